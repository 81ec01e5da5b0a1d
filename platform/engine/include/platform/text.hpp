#pragma once
// Text helpers shared by every package.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vec.hpp"

namespace platform {

// Finite decimal number: optional surrounding blanks, sign, digits, fraction, exponent.
// No hex, inf, nan, empty text or trailing junk; a value beyond the double range (overflow,
// or underflow to zero) gives nothing too.
std::optional<double> parse_number(std::string_view s);
// Whole decimal number (optional blanks and sign, digits only), within int64.
std::optional<int64_t> parse_integer(std::string_view s);
// The common form of one: plain digits with an optional minus (at most 18 digits, which
// cannot overflow); nothing for any other text.
inline std::optional<int64_t> plain_integer(std::string_view s) {
    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() <= sign || s.size() - sign > 18) return std::nullopt;
    int64_t n = 0;
    for (const char* c = s.data() + sign; c != s.data() + s.size(); ++c) {
        const unsigned d = unsigned(uint8_t(*c)) - '0';
        if (d > 9) return std::nullopt;
        n = n * 10 + int64_t(d);
    }
    return sign ? -n : n;
}

// Shortest decimal form with up to 14 significant digits ("%.14g"); whole numbers
// have no decimal point, -0 gives "-0" as "%.14g" does.
std::string format_number(double n);

// The value cut or padded on the right with blanks to exactly width characters.
std::string fixed_width(std::string_view s, size_t width);

// Without leading and trailing white space (blanks, tabs, line ends).
std::string_view trim(std::string_view s);
// Splits at a separator; keep_empty false drops empty pieces.
std::vector<std::string> split(std::string_view s, char sep, bool keep_empty = true);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

// Outside text made safe for a log or console line: control characters (C0, DEL, and C1 written
// as UTF-8) and bytes that are not UTF-8 are escaped ("\n", "\r", "\t", "\x1b", "\u009b"), so
// that the text can neither start a new line nor steer a terminal. keep_layout leaves line
// ends and tabs as they are (for whole messages, whose layout is the program's own).
std::string escape_text(std::string_view text, bool keep_layout = false);
// The same, appended to out.
void append_escaped(std::string& out, std::string_view text, bool keep_layout = false);

// Position text of log, console and form lines: "(x,y,z)" with format_number
// coordinates; a missing coordinate is written " ? " ("(1, ? ,3)"); no position gives "".
std::string printpos(const Vec3& p);
std::string printpos(const std::optional<Vec3>& p);
std::string printpos(std::optional<double> x, std::optional<double> y, std::optional<double> z);

}  // namespace platform
