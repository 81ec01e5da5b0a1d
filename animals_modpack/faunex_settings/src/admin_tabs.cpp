// The admins' tabs: "Known Mobs", where mob types are disabled and enabled, and "Settings",
// the framework's switches. Both act only for a sender who is an admin at submission.

#include <algorithm>
#include <array>

#include "faunex/blacklist.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/text.hpp"
#include "tab_support.hpp"

namespace faunex_settings {

namespace {

// Draws two admin forms and applies what is done in them. A double-click on a mob flips its place
// in the blacklist, and a ticked or cleared box writes one world setting. Each public handler
// first turns away a sender without is_admin, then applies the event, then draws, so the new form
// already shows the change. The settings form and its handler both walk SWITCHES, which ties an
// element name to its label and setting key.
struct switch_row {
    const char* element;
    const char* label;
    const char* setting;
};

// The 13 must equal the number of rows: with fewer rows the last entries would hold null pointers,
// which the handler compares with a string. Rows start at 0.5 and step by 0.6, so the thirteenth
// sits at 7.7; a fourteenth would land at 8.3, close to the version label at 8.5.
const std::array<switch_row, 13> SWITCHES{{
    {"disable_animal_spawning", "Disable mob spawning", "faunex_disable_animal_spawning"},
    {"disable_3d_mode", "Disable 3D mobs", "faunex_disable_3d_mode"},
    {"animal_spawning_secondary", "Enable secondary spawning", "faunex_animal_spawning_secondary"},
    {"delete_disabled_mobs", "Delete disabled mobs+spawners", "faunex_delete_disabled_mobs"},
    {"log_bug_warnings", "Log FAUNEX bug warnings", "faunex_log_bug_warnings"},
    {"grevil_3d_burn_animation_enabled", "Grevil 3D burn animation", "grevil_3d_burn_animation_enabled"},
    {"log_removed_entities", "Log all removed mobs", "faunex_log_removed_entities"},
    {"grief_protection", "Enable grief protection", "faunex_grief_protection"},
    {"lifebar", "Show mob lifebar", "faunex_lifebar"},
    {"enable_statistics", "Enable statistics", "faunex_enable_statistics"},
    {"delayed_spawning", "Delay spawning at mapgen", "faunex_delayed_spawning"},
    {"disable_pathfinding", "Disable core pathfinding support", "faunex_disable_pathfinding"},
    {"show_spawners", "Show spawner entities", "faunex_show_spawners"},
}};

void handle_main_tab_input(const sender_data& sender) {
    if (sender.type != "tl" || sender.name != "mobs") return;
    textlist_event event = explode_textlist_event(sender.value);
    const std::vector<std::string>& known = faunex_rtd().registred_mob;
    // Indices count from 1, so index 3 means known[2]. The value comes from the client, so the
    // range is tested before the subtraction and the lookup.
    if (event.typ != "DCL" || !event.index || *event.index < 1 || size_t(*event.index) > known.size()) return;
    const std::string& clicked = known[size_t(*event.index - 1)];
    std::vector<std::string> list = faunex_get_blacklist();
    if (contains(&list, clicked))
        std::erase(list, clicked);
    else
        list.push_back(clicked);
    faunex_set_blacklist(list);
}

void show_main_tab(const sender_data& sender) {
    platform::Form f = form_header(sender);
    f.add(label(0.25, 0.5, "Mobs:"));
    const std::vector<std::string> blacklist = faunex_get_blacklist();
    platform::form::TextList mobs{.x = 0.25, .y = 1, .w = 7.5, .h = 6.25, .name = element_name(sender, "tl", "mobs")};
    // Listed in the order of registred_mob, because the handler maps a clicked index straight back
    // onto that vector. The colour prefix stays outside form_escape, so that only the name is
    // escaped.
    for (const std::string& name : faunex_rtd().registred_mob)
        mobs.items.push_back(std::string(contains(&blacklist, name) ? COLOR_RED : COLOR_GREEN) +
                             platform::form_escape(name));
    f.add(std::move(mobs));
    f.add(label(0.25, 7.5, "doubleclick to change!"));
    f.add(label(0.25, 7.9, "green=enabled, red=disabled"));
    show(sender, std::move(f));
}

void handle_settings_tab_input(const sender_data& sender) {
    for (const switch_row& row : SWITCHES)
        if (sender.name == row.element) faunex_set_world_setting(row.setting, tobool(sender.value));
}

void show_settings_tab(const sender_data& sender) {
    platform::Form f = form_header(sender);
    double y = 0.5;
    for (const switch_row& row : SWITCHES) {
        f.add(platform::form::Checkbox{.x = 0.25,
                                       .y = y,
                                       .name = element_name(sender, "cb", row.element),
                                       .label = platform::form_escape(row.label),
                                       .selected = setting_gettext(row.setting) == "true"});
        y += 0.6;
    }
    show(sender, std::move(f));
}

}  // namespace

bool tobool(std::string_view text) { return text == "true"; }

std::string setting_gettext(std::string_view key) {
    platform::Value v = faunex_get_world_setting(key);
    // Anything but nil or a bool false yields "true", so a stored number 0 would also tick the
    // box.
    return v.is_nil() || (v.is_bool() && !v.as_bool()) ? "false" : "true";
}

void handle_main_tab(sender_data& sender) {
    if (!sender.is_admin) return;
    handle_main_tab_input(sender);
    show_main_tab(sender);
}

void handle_settings_tab(sender_data& sender) {
    if (!sender.is_admin) return;
    handle_settings_tab_input(sender);
    show_settings_tab(sender);
}

}  // namespace faunex_settings
