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

// Client or player text with its control characters written as escapes ("\n", "\t", "\r",
// else a backslash and three decimal digits: "\027"), for log and console lines.
std::string faunex_printable(std::string_view text);
