/*
 * Turns a Value into table-style text and reads such text back. Two writers walk a Value
 * recursively: write_value makes the compact one-line form that Reader parses, and dump_value an
 * indented form for people. They share the identifier test and the string quoting, so they agree
 * on which keys go bare, and Reader applies the same test to bare names. Reader is a recursive
 * descent parser with a single cursor; a false from any step is passed up until deserialize
 * returns nullopt.
 */
#include "platform/serialize.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/text.hpp"

namespace platform {

namespace {

// ---- shared pieces --------------------------------------------------------------------

constexpr std::string_view keywords[] = {
    "and",  "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
    "in",   "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while",
};

// ASCII only: the bytes of a UTF-8 letter do not count, so a key holding one is written quoted in
// brackets.
constexpr bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// Letters some keyword starts with, as bits of 'a'..'z'.
constexpr uint32_t make_keyword_starts() {
    // Bit 0 stands for 'a', so "and" sets bit 0 and "while" sets bit 22.
    uint32_t bits = 0;
    for (std::string_view k : keywords) bits |= 1u << (k[0] - 'a');
    return bits;
}
constexpr uint32_t keyword_starts = make_keyword_starts();

bool is_keyword(std::string_view s) {
    // Cheap tests come before the scan: the shortest keywords have 2 letters and "function", the
    // longest, has 8. The letter range must be tested before the shift, because shifting by a
    // negative or too large count is undefined. A word like "stone" ends here, as no keyword
    // starts with 's'.
    if (s.size() < 2 || s.size() > 8 || s[0] < 'a' || s[0] > 'z' || !(keyword_starts >> (s[0] - 'a') & 1))
        return false;
    for (std::string_view k : keywords)
        if (k == s) return true;
    return false;
}

// A key that may be written bare: name=value.
bool is_identifier(std::string_view s) {
    if (s.empty() || !ident_start(s[0])) return false;
    for (char c : s)
        if (!ident_char(c)) return false;
    // "end" passes the character test but is refused here, so as a key it is written
    // ["end"]=value.
    return !is_keyword(s);
}

// Characters a quoted string never holds raw. Braces and commas are included so that a
// layout which breaks lines at them cannot reach inside a string.
constexpr std::array<bool, 256> make_escape_table() {
    // Bytes from 0x80 up stay false, so UTF-8 text goes through unescaped.
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (unsigned char c : {'"', '\\', '{', '}', ',', '\x7f'}) t[c] = true;
    return t;
}
constexpr std::array<bool, 256> must_escape = make_escape_table();

// Appends s quoted. Control characters without a short escape become \ddd, and so do
// braces and commas when escape_layout is set (dump leaves them readable).
void write_string(std::string& out, std::string_view s, bool escape_layout) {
    out += '"';
    // Start of the stretch not yet copied. Plain bytes are only stepped over; they are appended in
    // one piece when an escape or the end is reached.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!must_escape[c] || (!escape_layout && (c == '{' || c == '}' || c == ','))) continue;
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: {
                // All three digits are written because the reader takes up to three. Byte 1
                // followed by the text "5" gives \0015, which reads back as byte 1 and '5', while
                // \15 would read as byte 15. A comma, byte 44, becomes \044.
                char esc[4] = {'\\', char('0' + c / 100), char('0' + c / 10 % 10), char('0' + c % 10)};
                out.append(esc, 4);
            }
        }
    }
    // If the last byte was escaped, run equals the size and this adds nothing.
    out.append(s, run, s.size() - run);
    out += '"';
}

// ---- writer ---------------------------------------------------------------------------

void write_number(std::string& out, double n) {
    // Reader accepts no spelling of infinity or NaN, so such a number is written as nil and its
    // value is lost.
    if (!std::isfinite(n)) {
        out += "nil";
        return;
    }
    char buf[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    // That is at most 24 characters, so the buffer is large enough and the error code needs no
    // test.
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void write_value(std::string& out, const Value& v);

// Array items are written without keys, since their place gives the key on reading: the first is
// 1. A nil among them is still written, which keeps later items at their keys. Fields follow in
// the same list, as in {10,20,name="x"}, and both loops share one flag so that the comma between
// the two parts comes out right.
void write_table(std::string& out, const Table& t) {
    out += '{';
    bool first = true;
    for (const Value& v : t.array) {
        if (!first) out += ',';
        first = false;
        write_value(out, v);
    }
    for (const auto& [k, v] : t.fields) {
        // Table::set refuses such keys; one put into `fields` directly cannot be read back.
        if (k.is_number() && !std::isfinite(k.number())) continue;
        if (!first) out += ',';
        first = false;
        if (k.is_number()) {
            // The brackets mark a key: a bare 5 would be read as a positional item.
            out += '[';
            write_number(out, k.number());
            out += ']';
        } else if (is_identifier(k.string())) {
            out += k.string();
        } else {
            out += '[';
            write_string(out, k.string(), true);
            out += ']';
        }
        out += '=';
        write_value(out, v);
    }
    out += '}';
}

// The accessors are dereferenced untested because the case has already settled the type. Nested
// tables recurse through write_table, so stack use grows with the nesting of the value.
void write_value(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::nil: out += "nil"; break;
        case Value::Type::boolean: out += *v.get_bool() ? "true" : "false"; break;
        case Value::Type::number: write_number(out, *v.get_number()); break;
        case Value::Type::string: write_string(out, *v.get_string(), true); break;
        case Value::Type::table: write_table(out, *v.get_table()); break;
    }
}

// ---- reader ---------------------------------------------------------------------------

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Decides only how far a number reaches; parse_number judges its form. "1-2" is taken as one piece
// and then refused.
constexpr bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cursor moves only forward and is not put back after a failure, so a Reader that returned
// false is of no further use. It keeps a view, not a copy, so the text must outlive it.
class Reader {
public:
    Reader(std::string_view s, int max_depth) : s_(s), max_depth_(max_depth) {}

    // Exactly one value, with nothing but blanks around it.
    bool document(Value& out) {
        skip_space();
        if (!value(out, 0)) return false;
        skip_space();
        return i_ == s_.size();
    }

private:
    std::string_view s_;
    size_t i_ = 0;
    int max_depth_;

    // The end of the text looks like a NUL character. No branch accepts one as a start, so a
    // cut-off text fails like any unexpected character.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void skip_space() {
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
    }
    std::string_view word() {
        size_t start = i_;
        while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
        return s_.substr(start, i_ - start);
    }

    static bool literal(std::string_view w, Value& out) {
        // Reading "nil" is a success with an empty Value, so callers must go by the returned flag
        // and not by whether out is nil.
        if (w == "nil") out = Value();
        else if (w == "true") out = Value(true);
        else if (w == "false") out = Value(false);
        else return false;
        return true;
    }

    bool value(Value& out, int depth) {
        char c = peek();
        if (c == '{') {
            // The depth is the number of tables around this value. With a limit of 1, {1} is read
            // and {{}} is refused, which bounds the recursion.
            if (depth >= max_depth_) return false;
            return table(out, depth + 1);
        }
        if (c == '"') {
            std::string s;
            if (!string(s)) return false;
            out = Value(std::move(s));
            return true;
        }
        if (ident_start(c)) return literal(word(), out);
        double n;
        if (!number(n)) return false;
        out = Value(n);
        return true;
    }

    bool number(double& out) {
        size_t start = i_;
        while (i_ < s_.size() && number_char(s_[i_])) ++i_;
        // An unexpected character or the end of the text where a value should start ends up here,
        // because nothing was consumed.
        if (i_ == start) return false;
        auto n = parse_number(s_.substr(start, i_ - start));
        if (!n) return false;
        out = *n;
        return true;
    }

    bool string(std::string& out) {
        ++i_;  // opening quote
        for (;;) {
            size_t run = i_;
            // Looser than the writer's output: raw braces and commas are accepted inside quotes.
            // Only a quote, a backslash or a control character stops the run.
            while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20)
                ++i_;
            out.append(s_, run, i_ - run);
            if (i_ >= s_.size()) return false;
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') return false;  // raw control character
            if (!escape(out)) return false;
        }
    }

    bool escape(std::string& out) {
        if (i_ >= s_.size()) return false;
        char c = s_[i_++];
        switch (c) {
            case 'n': out += '\n'; return true;
            case 't': out += '\t'; return true;
            case 'r': out += '\r'; return true;
            case 'a': out += '\a'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'v': out += '\v'; return true;
            case '"': case '\'': case '\\': out += c; return true;
            case 'x': {
                // Both digits must be there before either is read. \x41 gives 4 * 16 + 1 = 65, the
                // letter A.
                if (i_ + 2 > s_.size()) return false;
                int hi = hex_digit(s_[i_]), lo = hex_digit(s_[i_ + 1]);
                if (hi < 0 || lo < 0) return false;
                i_ += 2;
                out += char(hi * 16 + lo);
                return true;
            }
            default: break;
        }
        if (c < '0' || c > '9') return false;
        // \ddd: one to three decimal digits, at most 255.
        int code = c - '0';
        for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; ++k)
            code = code * 10 + (s_[i_++] - '0');
        // \0651 gives 65 and leaves the 1 as plain text; \300 is refused because it does not fit a
        // byte.
        if (code > 255) return false;
        out += char(code);
        return true;
    }

    bool table(Value& out, int depth) {
        ++i_;  // '{'
        Table t;
        double next = 1;  // key of the next positional item
        skip_space();
        // After a comma the loop tests for '}' again, so {1,} is accepted, while {,} fails in
        // item. At the end of the text item fails too, so the loop cannot spin.
        while (peek() != '}') {
            if (!item(t, next, depth)) return false;
            skip_space();
            if (peek() == ',') {
                ++i_;
                skip_space();
            } else if (peek() != '}') {
                return false;
            }
        }
        ++i_;  // '}'
        out = Value(std::move(t));
        return true;
    }

    // After a bracketed key: the closing bracket and the equals sign.
    bool skip_to_value() {
        skip_space();
        if (peek() != ']') return false;
        ++i_;
        skip_space();
        if (peek() != '=') return false;
        ++i_;
        skip_space();
        return true;
    }

    // A string key never belongs to the array part; moving it in saves a copy.
    static void set_named(Table& t, Key&& key, Value&& v) {
        // A nil removes the key instead of storing it, so {a=1,a=nil} ends without a. Otherwise a
        // repeated key keeps its last value.
        if (v.is_nil())
            t.fields.erase(key);
        else
            t.fields.insert_or_assign(std::move(key), std::move(v));
    }

    // One table item: [key]=value, name=value or a positional value.
    bool item(Table& t, double& next, int depth) {
        Value v;
        if (peek() == '[') {
            ++i_;
            skip_space();
            if (peek() == '"') {
                std::string s;
                if (!string(s) || !skip_to_value() || !value(v, depth)) return false;
                set_named(t, Key(std::move(s)), std::move(v));
                return true;
            }
            double n;
            if (!number(n) || !skip_to_value() || !value(v, depth)) return false;
            // A number key may belong to the array part, so Table::set decides where it goes. It
            // leaves next alone: in {[1]=5,7} the 7 is also set at key 1.
            t.set(Key(n), std::move(v));
            return true;
        }
        if (ident_start(peek())) {
            // A bare word may be a field name or a literal such as true. Only the character after
            // it tells, so the word is read before deciding.
            std::string_view w = word();
            skip_space();
            if (peek() == '=') {
                // Keywords are refused as bare names, matching the writer: {end=1} fails and
                // {["end"]=1} is read.
                if (!is_identifier(w)) return false;
                ++i_;
                skip_space();
                if (!value(v, depth)) return false;
                set_named(t, Key(w), std::move(v));
                return true;
            }
            if (!literal(w, v)) return false;
        } else if (!value(v, depth)) {
            return false;
        }
        t.set(Key(next), std::move(v));
        // A nil item advances the key as well, so in {1,nil,3} the 3 is set at key 3.
        next += 1;
        return true;
    }
};

// ---- dump -----------------------------------------------------------------------------

void dump_value(std::string& out, const Value& v, int indent);

void dump_key(std::string& out, const Key& k) {
    if (k.is_number()) {
        out += '[';
        out += format_number(k.number());
        out += ']';
    } else if (is_identifier(k.string())) {
        out += k.string();
    } else {
        out += '[';
        write_string(out, k.string(), false);
        out += ']';
    }
}

// The indent is a nesting level of two spaces each. Each item ends with a comma, the last one
// included, so {1,a=2} becomes the lines "{", "  1,", "  a = 2," and "}".
void dump_table(std::string& out, const Table& t, int indent) {
    if (t.array.empty() && t.fields.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    const std::string pad(size_t(indent + 1) * 2, ' ');
    for (const Value& v : t.array) {
        out += pad;
        dump_value(out, v, indent + 1);
        out += ",\n";
    }
    for (const auto& [k, v] : t.fields) {
        out += pad;
        dump_key(out, k);
        out += " = ";
        dump_value(out, v, indent + 1);
        out += ",\n";
    }
    out.append(size_t(indent) * 2, ' ');
    out += '}';
}

// Numbers go through format_number, which rounds to 14 significant digits: the sum 0.1 + 0.2 shows
// as 0.3 here, while write_value gives 0.30000000000000004. Use serialize where exact values
// matter.
void dump_value(std::string& out, const Value& v, int indent) {
    switch (v.type()) {
        case Value::Type::nil: out += "nil"; break;
        case Value::Type::boolean: out += *v.get_bool() ? "true" : "false"; break;
        case Value::Type::number: out += format_number(*v.get_number()); break;
        case Value::Type::string: write_string(out, *v.get_string(), false); break;
        case Value::Type::table: dump_table(out, *v.get_table(), indent); break;
    }
}

}  // namespace

// These three append to what out already holds, so a caller can build a larger text in one buffer.
void serialize_to(std::string& out, const Value& v) { write_value(out, v); }
void serialize_text_to(std::string& out, std::string_view text) { write_string(out, text, true); }
void serialize_number_to(std::string& out, double n) { write_number(out, n); }

std::string serialize(const Value& v) {
    std::string out;
    out.reserve(64);
    write_value(out, v);
    return out;
}

std::optional<Value> deserialize(std::string_view text, const SerializeLimits& limits) {
    // Tested before any parsing; a text of exactly max_input bytes is still read.
    if (text.size() > limits.max_input) return std::nullopt;
    try {
        Value v;
        if (!Reader(text, limits.max_depth).document(v)) return std::nullopt;
        return v;
    } catch (...) {
        // Out of memory on a hostile text: unreadable, like any other.
        return std::nullopt;
    }
}

std::string dump(const Value& v) {
    std::string out;
    dump_value(out, v, 0);
    return out;
}

}  // namespace platform
