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

}  // namespace

std::optional<double> parse_number(std::string_view s) {
    s = trim_blanks(s);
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
    if (whole + fraction == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t exponent = digits_at(s, j);
        if (exponent == 0) return std::nullopt;
        i = j + exponent;
    }
    if (i != s.size()) return std::nullopt;

    double n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // Out of range covers overflow and underflow to zero: the text names no double.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(n)) return std::nullopt;
    return n;
}

std::optional<int64_t> parse_integer(std::string_view s) {
    s = trim_blanks(s);
    size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t digits = digits_at(s, sign);
    if (digits == 0 || sign + digits != s.size()) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    int64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return n;
}

std::string format_number(double n) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 14);
    return std::string(buf, r.ptr);
}

std::string fixed_width(std::string_view s, size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> split(std::string_view s, char sep, bool keep_empty) {
    std::vector<std::string> parts;
    for (;;) {
        size_t at = s.find(sep);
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
