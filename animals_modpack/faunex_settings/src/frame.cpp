// The settings form frame: tab registry, sender parsing, the admin decision, visible to real
// tab numbers, the common header and the two chat commands.

#include <algorithm>

#include "faunex/api.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "platform/chat.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_settings {

namespace {

// Turns a submission of the settings form into a call to one tab's handler. load fills the
// registry, hooks handle_event to incoming forms and adds the commands, which open the form by
// passing handle_event a made-up submission. handle_event parses the fields, settles whether the
// player is an admin, maps the visible tab number to the registered tab and runs its handler.
// Mapping and header apply the same visibility test, so the numbers in the form and in the
// registry stay in step.
constexpr double FORM_W = 8;
constexpr double FORM_H = 9;
constexpr const char* ADMIN_PRIV = "faunexw_admin";

struct settings_state {
    std::vector<settings_tab> tabs;
};

settings_state& state() { return platform::server().state<settings_state>(); }

bool is_sender_kind(std::string_view kind) { return kind == "btn" || kind == "cb" || kind == "tl" || kind == "th"; }

bool visible_to(const settings_tab& tab, bool is_admin) { return is_admin || !tab.admin; }

void open_form(std::string_view player_name) {
    platform::ObjectRef player = platform::get_player_by_name(player_name);
    if (!player.valid()) return;
    // No tab acts on an element called "init", so the first tab this player may see only draws
    // itself: Known Mobs for an admin, Tools for others.
    handle_event(player, formname, {{"btn_1_init", "init"}});
}

void register_commands() {
    platform::register_chatcommand(
        "faunex_settings",
        {.params = "",
         .description = "show faunex settings",
         .func = [](std::string_view name, std::string_view) -> std::pair<bool, std::string> {
             platform::chat_send_player(name, "FAUNEX: >faunex_settings< is DEPRECATED use >faunex<");
             open_form(name);
             return {true, ""};
         }});
    platform::register_chatcommand(
        "faunex", {.params = "",
                   .description = "show faunex settings",
                   .func = [](std::string_view name, std::string_view) -> std::pair<bool, std::string> {
                       open_form(name);
                       return {true, ""};
                   }});
}

void register_tabs() {
    register_tab("Known Mobs", true, handle_main_tab);
    register_tab("Settings", true, handle_settings_tab);
    register_tab("Tools", false, handle_tools_tab);
    // Tested once, at load, so a change to the statistics setting alters the tab list only at the
    // next load. The order of these calls fixes the tab numbers.
    if (faunex_world_setting_true("faunex_enable_statistics")) register_tab("Stats", false, handle_statistics_tab);
    register_tab("Info", false, handle_info_tab);
    if (faunex_rtd().factions_available) register_tab("Factions", false, handle_factions_tab);
}

void load() {
    platform::log_action("MOD: faunex_settings mod loading ... ");
    // Empties the registry first, so a second load on the same server does not list the tabs
    // twice.
    state().tabs.clear();
    register_tabs();
    platform::register_on_player_receive_fields(handle_event);
    register_commands();
    platform::log_action(std::string("MOD: faunex_settings mod           version ") + version + " loaded");
}

}  // namespace

const std::vector<settings_tab>& tabs() { return state().tabs; }

void register_tab(std::string caption, bool admin, std::function<void(sender_data&)> handler) {
    state().tabs.push_back({std::move(caption), admin, std::move(handler)});
}

std::optional<sender_data> get_sender_data(const platform::Fields& fields) {
    // Fields arrive sorted by name: the first sender field in that order wins.
    for (const auto& [field, value] : fields) {
        // For "btn_3_path_manager" the pieces are btn, 3, path and manager; the name starts after
        // 3 + 1 + 2 = 6 characters and is "path_manager". Text boxes such as "te_factionname" have
        // too few pieces and are passed over.
        std::vector<std::string> pieces = platform::split(field, '_');
        if (pieces.size() < 3 || !is_sender_kind(pieces[0])) continue;
        std::optional<int64_t> tab = platform::parse_integer(pieces[1]);
        if (!tab) return std::nullopt;
        sender_data s;
        s.type = pieces[0];
        s.tab = *tab;
        // The rest of the name, which may hold "_" itself.
        s.name = field.substr(pieces[0].size() + pieces[1].size() + 2);
        s.value = value;
        return s;
    }
    return std::nullopt;
}

// Counts only the tabs this player may see. With Known Mobs, Settings, Tools and Info registered,
// visible 2 for a non-admin skips the first two, counts Tools as 1 and Info as 2, and returns 4;
// for an admin it returns 2.
std::optional<size_t> real_tab_number(int64_t visible, bool is_admin) {
    if (visible < 1) return std::nullopt;
    int64_t seen = 0;
    const auto& all = tabs();
    for (size_t i = 0; i < all.size(); ++i)
        if (visible_to(all[i], is_admin) && ++seen == visible) return i + 1;
    return std::nullopt;
}

bool handle_event(platform::ObjectRef player, std::string_view name, const platform::Fields& fields) {
    if (name != formname) return false;
    std::optional<sender_data> sender = get_sender_data(fields);
    if (!sender || !player.is_player()) return true;
    // A click on the tab header carries the old tab in its name and the new one in its value, so
    // "th_1_maintab" with value 3 goes to tab 3. No handler acts on the name "maintab", so the new
    // tab is only drawn.
    if (sender->name == "maintab") {
        std::optional<int64_t> clicked = platform::parse_integer(sender->value);
        if (!clicked) return true;
        sender->tab = *clicked;
    }
    sender->player = player;
    sender->formname = std::string(name);
    sender->fields = fields;
    // Checked again at every submission: the fields come from the client.
    sender->is_admin = platform::check_player_privs(player.player_name(), {ADMIN_PRIV}) || platform::is_singleplayer();
    std::optional<size_t> real = real_tab_number(sender->tab, sender->is_admin);
    if (!real) return true;
    // Refers into the registry's vector, so a handler must not register tabs while it runs.
    const settings_tab& tab = tabs()[*real - 1];
    if (tab.admin && !sender->is_admin) return true;
    if (tab.handler) tab.handler(*sender);
    return true;
}

platform::Form form_header(const sender_data& sender) {
    platform::Form f;
    f.w = FORM_W;
    f.h = FORM_H;
    f.add(platform::form::Label{.x = 0, .y = FORM_H - 0.5,
                                .text = platform::form_escape("FAUNEX version: " + faunex_get_version())});
    platform::form::TabHeader header;
    header.name = "th_" + std::to_string(sender.tab) + "_maintab";
    for (const settings_tab& tab : tabs())
        if (visible_to(tab, sender.is_admin)) header.captions.push_back(platform::form_escape(tab.caption));
    header.current = int(sender.tab);
    f.add(std::move(header));
    return f;
}

bool contains(const std::vector<std::string>* list, std::string_view element) {
    if (!list) return false;
    return std::find(list->begin(), list->end(), element) != list->end();
}

// Built once, on first use. The dependency on faunex matters because load reads that package's
// settings and run-time data.
const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex"},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace faunex_settings
