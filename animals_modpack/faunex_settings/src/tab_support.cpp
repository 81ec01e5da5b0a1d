// Helpers of the settings form's tabs.

#include "tab_support.hpp"

#include <cmath>
#include <cstdio>

#include "platform/text.hpp"

namespace faunex_settings {

namespace {

// A row is 20 + 3 * 10 = 50 characters wide. The Stats tests match these padded widths exactly, so
// changing a width breaks them.
constexpr size_t CAPTION_WIDTH = 20;
constexpr size_t COLUMN_WIDTH = 10;
// printfac walks these in step with its four cells, so another column needs an entry here, a cell
// there and a higher loop bound.
constexpr double COLUMN_X[] = {0.25, 3.25, 4.75, 6.25};

}  // namespace

void show(const sender_data& sender, platform::Form form) {
    platform::show_form(sender.player.player_name(), formname, std::move(form));
}

std::string element_name(const sender_data& sender, std::string_view kind, std::string_view name) {
    return std::string(kind) + "_" + std::to_string(sender.tab) + "_" + std::string(name);
}

platform::form::Label label(double x, double y, std::string_view text) {
    return {.x = x, .y = y, .text = platform::form_escape(text)};
}

std::string format_percent(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

std::string format_whole(double value) {
    char text[64];
    // Casting a double outside the range of long long is undefined, so NaN, infinity and
    // magnitudes from 1e18 up become 0 first. The cast cuts toward zero: 7.9 prints as "     7".
    long long whole = std::isfinite(value) && std::fabs(value) < 1e18 ? static_cast<long long>(value) : 0;
    std::snprintf(text, sizeof text, "%6lld", whole);
    return text;
}

void printfac(platform::Form& form, std::string_view caption, const statistics_row& row, double y,
              number_format format) {
    // The variant holds either ready text, taken over unchanged, or a number. The number goes
    // through platform::format_number and not the row's own format, so a percentage row can show
    // 617 here without a percent sign.
    const std::string* maxabs_text = std::get_if<std::string>(&row.maxabs);
    std::string maxabs = maxabs_text ? *maxabs_text : platform::format_number(std::get<double>(row.maxabs));
    const std::string cells[] = {platform::fixed_width(caption, CAPTION_WIDTH),
                                 platform::fixed_width(format(row.current), COLUMN_WIDTH),
                                 platform::fixed_width(maxabs, COLUMN_WIDTH),
                                 platform::fixed_width(format(row.max), COLUMN_WIDTH)};
    for (size_t i = 0; i < 4; ++i) form.add(label(COLUMN_X[i], y, cells[i]));
}

}  // namespace faunex_settings
