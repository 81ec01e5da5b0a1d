// Decoding of a form's text list events ("DCL:3", "CHG:1").

#include "faunex/utils/text.hpp"

#include <limits>

#include "platform/text.hpp"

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
