/*
 * Text helpers: escaping text for display, strict number parsing, number formatting, and trimming,
 * splitting and printing. The parsers check the whole form by hand before calling from_chars and
 * answer nullopt for anything else, so a prefix is never taken for a number. Escaping decodes
 * UTF-8 itself, so valid characters stay readable while control characters and stray bytes become
 * visible codes. The trimming functions return views into the caller's text and copy nothing.
 */
#include "platform/text.hpp"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Length of the run of digits at position i.
size_t digits_at(std::string_view s, size_t i) {
    size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
}

// Length of the UTF-8 sequence at i and its code point; 0 when the bytes there are not one.
size_t utf8_at(std::string_view s, size_t i, uint32_t& cp) {
    // Past the end this gives 0, which is no continuation byte, so a cut-off sequence is refused
    // by the range test.
    auto byte = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : 0; };
    uint8_t b0 = byte(0);
    // The first byte fixes the length. C0 and C1 could only start overlong forms, and F5 and up
    // lie past the last code point. ASCII also gives 0, so callers handle it beforehand.
    size_t n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (n == 0) return 0;
    uint8_t lo = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    uint8_t hi = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;  // no surrogates, nothing past U+10FFFF
    cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
        uint8_t b = byte(k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign. After a
        // failure cp may hold a partial value.
        cp = (cp << 6) | (b & 0x3F);
    }
    return n;
}

}  // namespace

std::string escape_text(std::string_view text, bool keep_layout) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, keep_layout);
    return out;
}

void append_escaped(std::string& out, std::string_view text, bool keep_layout) {
    static const char* HEX = "0123456789abcdef";
    // A backslash already in the text is copied unchanged, so the result is meant for reading and
    // cannot be reliably turned back.
    for (size_t i = 0; i < text.size();) {
        auto c = uint8_t(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            // A run of printable ASCII goes in at once.
            size_t j = i + 1;
            while (j < text.size() && uint8_t(text[j]) >= 0x20 && uint8_t(text[j]) < 0x7F) ++j;
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (c < 0x80) {
            if (keep_layout && (c == '\n' || c == '\t')) out += char(c);
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else out += {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t n = utf8_at(text, i, cp);
        if (n == 0) {
            // Only one byte is passed over, so a valid character right after a stray byte is still
            // recognised.
            out += {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
            ++i;
        } else if (cp <= 0x9F) {
            out += {'\\', 'u', '0', '0', HEX[cp >> 4], HEX[cp & 15]};
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

std::optional<double> parse_number(std::string_view s) {
    s = trim_blanks(s);
    // from_chars takes no leading plus, so it is removed. In "+-5" it stays and makes the digit
    // test fail.
    if (!s.empty() && s[0] == '+' && (s.size() == 1 || s[1] != '-')) s.remove_prefix(1);
    // Check the whole form first: from_chars alone would take "inf", "nan" and prefixes.
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    size_t whole = digits_at(s, i);
    i += whole;
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        fraction = digits_at(s, i + 1);
        i += 1 + fraction;
    }
    // One side of the point is enough: "5." and ".5" pass, "." does not.
    if (whole + fraction == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t exponent = digits_at(s, j);
        if (exponent == 0) return std::nullopt;
        i = j + exponent;
    }
    // Leftover text refuses the whole: "0x10" stops at the x.
    if (i != s.size()) return std::nullopt;

    double n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // Out of range covers overflow and underflow to zero: the text names no double.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(n)) return std::nullopt;
    return n;
}

std::optional<int64_t> parse_integer(std::string_view s) {
    // What plain_integer does not take gets the full check below, which also allows blanks around
    // the number and a plus sign.
    if (auto n = plain_integer(s)) return n;
    s = trim_blanks(s);
    size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t digits = digits_at(s, sign);
    if (digits == 0 || sign + digits != s.size()) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    int64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars reports a value outside the int64_t range, which is refused and not clipped.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return n;
}

std::string format_number(double n) {
    char buf[32];
    // Rounds to 14 significant digits, so the sum 0.1 + 0.2 gives "0.3". Large values switch to an
    // exponent: 1e14 gives "1e+14". The buffer holds the longest such result.
    auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 14);
    return std::string(buf, r.ptr);
}

std::string fixed_width(std::string_view s, size_t width) {
    // The width counts bytes, not characters: "stone" at 3 gives "sto", at 7 it gets two spaces.
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string_view trim(std::string_view s) {
    // Unlike trim_blanks, this also takes line breaks, vertical tabs and form feeds.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> split(std::string_view s, char sep, bool keep_empty) {
    std::vector<std::string> parts;
    for (;;) {
        size_t at = s.find(sep);
        // Without a further separator, at is npos and the piece is the whole rest. "a,,b" gives
        // three pieces with keep_empty and two without; an empty text gives one empty piece or
        // none.
        std::string_view piece = s.substr(0, at);
        if (keep_empty || !piece.empty()) parts.emplace_back(piece);
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return parts;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string printpos(const Vec3& p) { return printpos(p.x, p.y, p.z); }

// A missing position gives an empty string, while a missing coordinate in the overload below shows
// as a question mark: (1, ? ,3).
std::string printpos(const std::optional<Vec3>& p) { return p ? printpos(*p) : std::string(); }

std::string printpos(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    std::string out = "(";
    auto coord = [&out](const std::optional<double>& c) { out += c ? format_number(*c) : " ? "; };
    coord(x);
    out += ',';
    coord(y);
    out += ',';
    coord(z);
    out += ')';
    return out;
}

}  // namespace platform
