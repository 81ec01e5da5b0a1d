// Decoding of a form's text list events ("DCL:3", "CHG:1"), and client text for console lines.

#include "faunex/utils/text.hpp"

#include <limits>

#include "platform/text.hpp"

// Splits the event at its one colon: "DCL:3" gives "DCL" and 3. Absent text, no colon or a second
// one, or an index that is no integer or does not fit an int gives "INV" without an index.
textlist_event explode_textlist_event(std::optional<std::string_view> text) {
    textlist_event invalid{"INV", std::nullopt};
    if (!text) return invalid;
    size_t colon = text->find(':');
    if (colon == std::string_view::npos || text->find(':', colon + 1) != std::string_view::npos) return invalid;
    std::optional<int64_t> index = platform::parse_integer(text->substr(colon + 1));
    if (!index || *index < std::numeric_limits<int>::min() || *index > std::numeric_limits<int>::max())
        return invalid;
    return {std::string(platform::trim(text->substr(0, colon))), int(*index)};
}

// Control bytes become escapes, so client text cannot break a console line: byte 27 turns into
// \027, in decimal. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact.
std::string faunex_printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f)
            out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += std::string{'\\', char('0' + u / 100), char('0' + u / 10 % 10), char('0' + u % 10)};
    }
    return out;
}
