#pragma once
// Text helpers of the framework's forms.

#include <optional>
#include <string>
#include <string_view>

// A decoded list event of a form: its type ("DCL" for a double click, "CHG" for a plain
// selection, "INV" when the text does not parse) and the entry's index counted from 1.
struct textlist_event {
    std::string typ;
    std::optional<int> index;
};

textlist_event explode_textlist_event(std::optional<std::string_view> text);
