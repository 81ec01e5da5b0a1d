#pragma once
// What the tabs share: showing a tab's form to its player, and table rows of statistics.

#include <string>
#include <string_view>

#include "faunex/utils/tracing.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "platform/form.hpp"

namespace faunex_settings {

// Shows the form to the submitting player under the settings form's name.
void show(const sender_data& sender, platform::Form form);
// The element name "<kind>_<tab>_<name>" of the sender's visible tab.
std::string element_name(const sender_data& sender, std::string_view kind, std::string_view name);
// A label of plain text, escaped.
platform::form::Label label(double x, double y, std::string_view text);

// Number formats of the statistics rows: "%.2f%%" and "%6d".
std::string format_percent(double value);
std::string format_whole(double value);
using number_format = std::string (*)(double);

// One row of four labels at the height y: the caption (20 wide), the row's current value
// in the format (10), its absolute maximum as it stands (10) and its maximum in the format (10).
void printfac(platform::Form& form, std::string_view caption, const statistics_row& row, double y,
              number_format format);

}  // namespace faunex_settings
