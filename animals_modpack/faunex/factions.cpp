// The factions adapter and the faction form.

#include "faunex/factions.hpp"

#include <algorithm>

#include "faunex/faction_package.hpp"
#include "faunex/hooks.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/handles.hpp"
#include "faunex/utils/text.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_factions {

namespace {

// First part of every element name of the form, which reads prefix:name:handle. button_handler
// uses it to pick out its own elements, so neither the prefix nor a name may contain a colon.
constexpr const char* ELEMENT_PREFIX = "faunex_factions";

// The owner is the recorded spawner. The text is empty if the mob has no dynamic data, no spawning
// data or no spawner, so callers must not take an empty name for a real owner.
std::string owner_of(const mob_entity& m) {
    if (!m.dynamic_data || !m.dynamic_data->spawning || !m.dynamic_data->spawning->spawner) return {};
    return *m.dynamic_data->spawning->spawner;
}

// The mob behind a record, while it is still a live, active mob.
mob_entity* live_mob(platform::ObjectRef o) {
    mob_entity* m = faunex_mob(o);
    // The null test comes first because the later ones read through m, and dynamic_data is tested
    // before its initialized flag for the same reason.
    if (!m || !o.get_pos() || o.removal_pending() || m->removed || !m->dynamic_data || !m->dynamic_data->initialized)
        return nullptr;
    return m;
}

// Player-made text for a console line: control characters escaped.
std::string printable(std::string_view text) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 text passes
    // unchanged. It also keeps the index into HEX from being negative: byte 0x1b becomes "\x1b".
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
        else out += char(c);
    }
    return out;
}

bool listed(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The rows of both lists as they are now.
void draw_rows(menu_data& data) {
    data.mob_rows = faction_package::factions_of(data.entity);
    // The player is looked up by name at each redraw, since the menu data holds the name and not
    // an object reference.
    data.owner_rows = faction_package::factions_of(platform::get_player_by_name(data.player));
}

// The faction of a selected row as drawn, while it is still listed now.
std::optional<std::string> selected(int row, const std::vector<std::string>& drawn,
                                    const std::vector<std::string>& now) {
    // Rows count from 1, so 0 means that nothing is selected. The row is resolved against the list
    // the player saw: with a and b drawn, row 2 still means b even if a has since gone from the
    // current list.
    if (row < 1 || size_t(row) > drawn.size()) return std::nullopt;
    const std::string& name = drawn[size_t(row) - 1];
    if (!listed(now, name)) return std::nullopt;
    return name;
}

// A list event of the element selects a row of the list as drawn; anything else keeps the selection.
void select_row(int& selection, const platform::Fields& fields, std::string_view element,
                const std::vector<std::string>& drawn) {
    auto it = fields.find(element);
    textlist_event ev = explode_textlist_event(it == fields.end() ? std::nullopt : std::optional<std::string_view>(it->second));
    // With an empty list the form shows a placeholder row, but the drawn list has size 0, so
    // clicking that row selects nothing.
    if (ev.typ == "INV" || !ev.index || *ev.index < 1 || size_t(*ev.index) > drawn.size()) return;
    selection = *ev.index;
}

platform::form::TextList faction_list(std::string name, double x, const std::vector<std::string>& rows, int selected_row,
                                      int64_t handle) {
    platform::form::TextList list;
    list.x = x;
    list.y = 0.5;
    list.w = 3.8;
    list.h = 6;
    // The handle travels in the element name, which is how a later event finds the stored menu
    // data again.
    list.name = std::string(ELEMENT_PREFIX) + ":" + name + ":" + std::to_string(handle);
    if (rows.empty()) list.items = {NO_FACTION_ROW};
    // Faction names can contain characters with a meaning in the form syntax, so each is escaped
    // before it is added.
    for (const std::string& r : rows) list.items.push_back(platform::form_escape(r));
    list.selected = selected_row;
    return list;
}

// The order matters: the rows are refreshed first so that the stored lists are the ones shown, and
// the data is stored before drawing because the form needs the handle. The data is taken by value,
// so the caller's copy stays as it was.
void store_and_show(menu_data data) {
    draw_rows(data);
    int64_t handle = faunex_global_data_store(data, data.player);
    show_mob_factions_menu(handle, data);
}

}  // namespace

// Installs the hooks even if the factions package is not loaded; setupmob, setupentity,
// cleanupentity and config_check each test for it themselves.
void init() {
    faunex_rtd_t& rtd = faunex_rtd();
    rtd.factions_available = platform::package_loaded("factions");
    rtd.factions_setupmob = setupmob;
    rtd.factions_setupentity = setupentity;
    rtd.factions_cleanupentity = cleanupentity;
    platform::register_on_player_receive_fields(button_handler);
    faunex::register_on_rightclick_callback({.name = "factions",
                                             .visiblename = std::string("Factions"),
                                             .handler = mob_rightclick_callback,
                                             .configcheck = config_check});
}

// Creates the factions a mob type names, so that its mobs can join them in setupentity. Factions
// that already exist are left alone.
void setupmob(const mob_prototype& definition) {
    if (!faction_package::available() || !definition.factions) return;
    for (const std::string& name : definition.factions->member)
        if (!faction_package::faction_exists(name)) faction_package::create_faction(name);
}

// Joins the factions of the mob type first, then those saved by cleanupentity. Without the package
// both are skipped.
void setupentity(mob_entity& entity, const platform::Value& restored) {
    if (!faction_package::available()) return;
    if (entity.data->factions)
        for (const std::string& name : entity.data->factions->member) faction_package::join_faction(name, entity);
    // Nothing saved ("" or no field), a list of texts, or something else that restores nothing.
    if (restored.is_nil() || (restored.is_string() && restored.get_string()->empty())) return;
    const platform::Table* list = restored.get_table();
    // All or nothing: one keyed field or one entry that is not text rejects the whole list, so no
    // mob ends up with part of its factions. An empty list passes and joins nothing.
    bool texts = list && list->fields.empty() &&
                 std::all_of(list->array.begin(), list->array.end(), [](const platform::Value& v) { return v.is_string(); });
    if (!texts) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: " + entity.data->name +
                                            ": factions of the save string are not a list of texts, none restored");
        return;
    }
    for (const platform::Value& v : list->array) faction_package::join_faction(*v.get_string(), entity);
}

// The counterpart of setupentity, giving the list of names it restores. Without the package it
// gives an empty text, which setupentity reads as nothing saved.
platform::Value cleanupentity(mob_entity& entity) {
    if (!faction_package::available()) return platform::Value("");
    platform::Table list;
    for (const std::string& name : faction_package::factions_of(entity.object)) list.push(platform::Value(name));
    return platform::Value(std::move(list));
}

// True only for a mob with a recorded spawner. Whether the clicking player is that owner is tested
// later, in show_mob_factions_menu.
bool config_check(mob_entity& entity) { return faction_package::available() && !owner_of(entity).empty(); }

void mob_rightclick_callback(mob_entity& entity, platform::ObjectRef player) {
    if (!player.is_player()) return;
    // Only the mob and the player are set here; store_and_show fills in the rows before the form
    // is drawn.
    store_and_show(menu_data{.entity = entity.object, .player = player.player_name()});
}

void show_mob_factions_menu(int64_t handle, const menu_data& data) {
    // The player name must not be empty: owner_of gives an empty text for a mob without an owner,
    // and the comparison below would then match.
    platform::check(data.entity.valid() && !data.player.empty(), "a faction menu names a mob and a player");
    mob_entity* mob = faunex_mob(data.entity);
    platform::Form f;
    // Anyone but the owner gets a small form with a notice and no elements to act on; the same
    // form appears if the object is no longer a mob.
    if (!mob || owner_of(*mob) != data.player) {
        f.w = 5;
        f.h = 1;
        f.add(platform::form::Label{.x = 0.25, .y = 0.25, .text = "This is not your mob keep away!"});
        platform::show_form(data.player, FORM_NAME, std::move(f));
        return;
    }
    f.w = 8;
    f.h = 8;
    f.add(platform::form::Label{.x = 0, .y = 0, .text = "Member of factions:"});
    f.add(faction_list("tl_mob_factions", 0, data.mob_rows, data.tl_mob_selected, handle));
    f.add(platform::form::Label{.x = 4.1, .y = 0, .text = "Owner factions:"});
    f.add(faction_list("tl_owner_factions", 4.1, data.owner_rows, data.tl_owner_selected, handle));
    auto button = [&](std::string name, double x, std::string caption) {
        return platform::form::Button{.x = x,
                                      .y = 7,
                                      .w = 3.8,
                                      .h = 0.5,
                                      .name = std::string(ELEMENT_PREFIX) + ":" + name + ":" + std::to_string(handle),
                                      .label = std::move(caption)};
    };
    f.add(button("btn_drop_mob_faction", 0, "Remove from faction"));
    f.add(button("btn_add_mob_faction", 4.1, "<-- Mob join faction"));
    platform::show_form(data.player, FORM_NAME, std::move(f));
}

// False only for another form's name. Events of this form give true even if no element acts.
bool button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields) {
    if (formname != FORM_NAME) return false;
    if (!player.is_player()) return true;
    // Fields arrive sorted by name, so the first element that acts is always the same one.
    for (const auto& [element, value] : fields) {
        std::vector<std::string> parts = platform::split(element, ':');
        if (parts.empty() || parts[0] != ELEMENT_PREFIX) continue;
        // The first element that yields menu data ends the loop, so one event leads to at most one
        // redraw. Button names sort before the list names, so a valid button press wins over a
        // list event sent with it.
        if (std::optional<menu_data> data = handle_rightclick(parts, fields, formname, player, element)) {
            store_and_show(std::move(*data));
            break;
        }
    }
    return true;
}

// Carries out one element's action and returns the updated menu data, or nothing if the element
// must not act, in which case the form is not redrawn for it.
std::optional<menu_data> handle_rightclick(const std::vector<std::string>& parts, const platform::Fields& fields,
                                           std::string_view, platform::ObjectRef player, std::string_view element) {
    platform::Table shown;
    for (const std::string& p : parts) shown.push(platform::Value(p));  // the dump escapes control characters
    platform::console("current_fields: " + platform::dump(platform::Value(std::move(shown))));
    // The three parts are the prefix, the element's name and the handle.
    if (parts.size() != 3) return std::nullopt;
    std::string name = player.player_name();
    // The handle comes from the client, so the data is fetched by handle and player name together
    // and its player is compared once more.
    std::optional<menu_data> data = faunex_global_data_get_as<menu_data>(parts[2], name);
    if (!data || data->player != name) return std::nullopt;
    // The form can stay open while the mob dies, is removed or is unloaded, so its state and its
    // owner are tested again before any change.
    mob_entity* mob = live_mob(data->entity);
    if (!mob || owner_of(*mob) != name) return std::nullopt;

    const std::string& what = parts[1];
    if (what == "btn_add_mob_faction") {
        // Checks against the player's current factions, so a player who has left a faction since
        // the form was drawn cannot add the mob to it.
        if (auto f = selected(data->tl_owner_selected, data->owner_rows, faction_package::factions_of(player)))
            faction_package::join_faction(*f, data->entity);
    } else if (what == "btn_drop_mob_faction") {
        if (auto f = selected(data->tl_mob_selected, data->mob_rows, faction_package::factions_of(data->entity))) {
            // Being the mob's owner is not enough: the player must also belong to the faction the
            // mob is to leave. Otherwise only a console line is written.
            if (faction_package::is_faction_member(*f, player))
                faction_package::leave_faction(*f, data->entity);
            else
                platform::console("FAUNEX Factions you're not member of " + printable(*f) +
                                  " so you can't remove a mob from it");
        } else {
            platform::console("FAUNEX Factions: trying to delete from faction but no faction selected");
        }
    } else if (what == "tl_mob_factions") {
        select_row(data->tl_mob_selected, fields, element, data->mob_rows);
    } else if (what == "tl_owner_factions") {
        select_row(data->tl_owner_selected, fields, element, data->owner_rows);
    }
    // Also reached when an action was refused or the name is unknown, so the form is redrawn with
    // current rows in those cases too.
    return data;
}

}  // namespace faunex_factions
