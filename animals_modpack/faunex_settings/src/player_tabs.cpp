// The tabs every player sees: "Tools", "Stats" and "Info".

#include <cstdio>

#include "faunex/mob_preserve.hpp"
#include "faunex/path.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/item.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "tab_support.hpp"

namespace faunex_settings {

namespace {

// Draws three tabs open to every player. The tools tab alone reacts to its elements: it hands out
// an item or passes control to another module, and its input step reports whether the tab should
// be drawn again. The other two read the framework's statistics and run-time data and redraw on
// whatever event arrives. statistics_of supplies their rows and gives a default one for a key that
// is not there.
constexpr double ROW_STEP = 0.4;

// True when the tab is to be shown again.
bool handle_tools_tab_input(const sender_data& sender) {
    std::string player = sender.player.player_name();
    if (sender.name == "pathmaker_tool") {
        // The inventory may be null, in which case nothing is handed out and the tab is still
        // drawn.
        if (platform::Inventory* inv = sender.player.inventory())
            inv->add_item("main", platform::ItemStack(faunex_path::MARKER_TOOL));  // what does not fit is not given
        return true;
    }
    if (sender.name == "preserved_mobs") {
        mob_preserve::handle_command(player, "");
        // False makes handle_tools_tab skip its drawing, which would otherwise follow straight
        // after this call.
        return false;
    }
    if (sender.name == "path_manager") {
        faunex_path::show_manage_menu(player, std::nullopt);
        return false;
    }
    // Names without an action here, such as "maintab" from a tab change or "init" from the chat
    // command, only draw the tab.
    return true;
}

void show_tools_tab(const sender_data& sender) {
    platform::Form f = form_header(sender);
    auto button = [&](double y, const char* name, const char* caption) {
        f.add(platform::form::Button{.x = 0.25, .y = y, .w = 7.5, .h = 0.75,
                                     .name = element_name(sender, "btn", name),
                                     .label = platform::form_escape(caption)});
    };
    button(1, "pathmaker_tool", "Give pathmarker tool");
    button(2, "preserved_mobs", "Show preserved mobs gui");
    button(3, "path_manager", "Show path manager");
    show(sender, std::move(f));
}

const statistics_row& statistics_of(const char* key) {
    // Static because the function returns a reference, and a plain local row would be gone when
    // the caller reads it.
    static const statistics_row none;
    const auto& data = faunex_statistics().data;
    auto it = data.find(key);
    return it == data.end() ? none : it->second;
}

void show_statistics_tab(const sender_data& sender) {
    platform::Form f = form_header(sender);
    f.add(label(0.25, 0.5, platform::fixed_width("Facility", 20) + platform::fixed_width("Current", 10) +
                               platform::fixed_width("Abs.Max", 10) + platform::fixed_width("Maximum", 10)));
    // Fifty dashes span the columns above: 20 + 10 + 10 + 10.
    f.add(label(0.25, 0.9, std::string(50, '-')));
    struct facility {
        const char* caption;
        const char* row;
    };
    // The second text is the key in the statistics data; a key missing there shows a default row
    // and gives no error. Seven rows from 1.3 in steps of 0.4 end at 3.7, well above the user
    // rows.
    const facility facilities[] = {{"Total", "total"},   {"Onstep", "onstep"}, {"Job processing", "queue_load"},
                                   {"ABM", "abm"},       {"MapGen", "mapgen"}, {"Spawn onstep", "spawn_onstep"},
                                   {"Activate", "activate"}};
    double y = 1.3;
    for (const facility& c : facilities) {
        printfac(f, c.caption, statistics_of(c.row), y, format_percent);
        y += ROW_STEP;
    }
    // The user rows stand apart at the foot.
    const facility users[] = {{"User 1", "user_1"}, {"User 2", "user_2"}, {"User 3", "user_3"}};
    y = 6.8;
    for (const facility& c : users) {
        printfac(f, c.caption, statistics_of(c.row), y, format_percent);
        y += ROW_STEP;
    }
    show(sender, std::move(f));
}

void show_info_tab(const sender_data& sender) {
    platform::Form f = form_header(sender);
    f.add(label(0.25, 0.5, "Timesource:"));
    f.add(label(3.25, 0.5, platform::fixed_width(faunex_rtd().timesource, 30)));
    char daytime[32];
    // Two decimals, so 0.5 shows as 0.50; snprintf cuts off whatever would overrun the 32 bytes.
    std::snprintf(daytime, sizeof daytime, "%.2f", platform::get_timeofday());
    f.add(label(0.25, 1, "Daytime:"));
    f.add(label(3.25, 1, daytime));
    printfac(f, "Active Mobs", statistics_of("mobs"), 1.5, format_whole);
    printfac(f, "Jobqueue", statistics_of("queue"), 2, format_whole);
    f.add(label(0.25, 2.5, "Mobs spawned by mapgen this session:"));
    f.add(label(6.25, 2.5, std::to_string(faunex_rtd().total_spawned)));
    show(sender, std::move(f));
}

}  // namespace

void handle_tools_tab(sender_data& sender) {
    if (handle_tools_tab_input(sender)) show_tools_tab(sender);
}

void handle_statistics_tab(sender_data& sender) { show_statistics_tab(sender); }

void handle_info_tab(sender_data& sender) { show_info_tab(sender); }

}  // namespace faunex_settings
