// The path forms: adding a marked point to a path, sending a mob on patrol, and managing
// paths; one handler serves all three. Element names carry handles and escaped names only.

#include <algorithm>

#include "faunex/hooks.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/path.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/handles.hpp"
#include "faunex/utils/text.hpp"
#include "platform/chat.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_path {

namespace {

namespace form = platform::form;

// Shows the path forms and turns their submitted fields into changes of the store or of a mob's
// patrol. button_handler picks the submit function by form name, and that function splits element
// names at ':' to find what was pressed. Points and mobs travel as handles to data stored for the
// player, paths by name, and the store is looked up again on submission. The management form keeps
// no state between events: its element names repeat the selection, and the form is built anew from
// it.
constexpr const char* PREFIX = "faunexpath";
constexpr const char* NEW_NAME_FIELD = "new_path_name";
constexpr const char* SEPARATOR = "-----------------------------";
constexpr double MARKER_SEARCH_RADIUS = 0.5;
constexpr double ROW_STEP = 0.75;

// The rest of a split element name from piece `first` on, joined again and unescaped: a
// name holding ":" comes back whole.
std::string name_from(const std::vector<std::string>& parts, size_t first) {
    // The pieces "a" and "b" from index `first` on become "a:b".
    std::string joined;
    for (size_t i = first; i < parts.size(); ++i) {
        if (i > first) joined += ':';
        joined += parts[i];
    }
    return platform::form_unescape(joined);
}

bool has_control_character(std::string_view s) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
    // count as control characters.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool has_path(std::string_view owner, std::string_view name) { return getpoints(owner, name) != nullptr; }

// The pointer leads into the store itself, so a change through it changes the stored path; it must
// not be used after that path is erased.
stored_path* find_path(const std::optional<std::string>& owner, const std::optional<std::string>& name) {
    if (!owner || !name) return nullptr;
    auto& users = path_data().users;
    auto user = users.find(*owner);
    if (user == users.end()) return nullptr;
    auto path = user->second.paths.find(*name);
    return path == user->second.paths.end() ? nullptr : &path->second;
}

// Only the owner or an admin acts on an owned mob's patrol.
bool may_control(const mob_entity& mob, std::string_view player) {
    const auto& sp = mob.dynamic_data->spawning;
    // A mob without a recorded spawner belongs to nobody, so any player may direct it.
    if (!sp || !sp->spawner || sp->spawner->empty()) return true;
    return *sp->spawner == player || is_admin(player);
}

// ---- add-point form ---------------------------------------------------------------------

// Adds the point unless a bound refuses it; a refusal is told in chat.
void add_checked_point(std::string_view player, const std::string& name, const platform::Vec3& point) {
    const auto& users = path_data().users;
    auto user = users.find(player);
    const stored_path* existing = nullptr;
    if (user != users.end())
        if (auto p = user->second.paths.find(name); p != user->second.paths.end()) existing = &p->second;
    const char* refusal = nullptr;
    if (existing) {
        // For a path that exists just the number of points is limited; the rules for names and for
        // the number of paths apply when a new one would be created.
        if (existing->points->size() >= MAX_POINTS) refusal = "This path already holds 1000 points; no point added.";
    } else if (name.find(':') != std::string::npos) {
        // The colon separates the pieces of element names, so it is kept out of new path names.
        refusal = "Path names may not contain \":\"; no point added.";
    } else if (name.size() > MAX_NAME_BYTES || has_control_character(name)) {
        // The length is counted in bytes, so a letter that takes two bytes in UTF-8 counts twice.
        refusal = "Path names are at most 64 bytes long, without control characters; no point added.";
    } else if (user != users.end() && user->second.paths.size() >= MAX_PATHS) {
        refusal = "You already have 100 paths; no point added.";
    }
    if (refusal) {
        platform::chat_send_player(player, refusal);
        return;
    }
    add_point(player, name, point);
    save();
}

void add_point_submitted(const std::string& player, const platform::Fields& fields) {
    for (const auto& [field, value] : fields) {
        std::vector<std::string> parts = platform::split(field, ':');
        // An element name holds the prefix, "addnew" and a handle, or the prefix, "existing", a
        // handle and the path name. The text field's own name has no colon, so it yields one piece
        // and is passed over here.
        if (parts.size() < 3 || parts[0] != PREFIX) continue;
        std::string name;
        if (parts[1] == "addnew" && parts.size() == 3) {
            // The button carries no text, so the typed name is taken from its own field of the
            // same submission.
            auto typed = fields.find(NEW_NAME_FIELD);
            if (typed != fields.end()) name = typed->second;
        } else if (parts[1] == "existing" && parts.size() >= 4) {
            name = name_from(parts, 3);
        } else {
            continue;
        }
        std::optional<platform::Vec3> point = faunex_global_data_get_as<platform::Vec3>(parts[2], player);
        if (!point || name.empty()) continue;
        add_checked_point(player, name, *point);
    }
}

// ---- assign form ------------------------------------------------------------------------

void assign_submitted(const std::string& player, const platform::Fields& fields) {
    for (const auto& [field, value] : fields) {
        std::vector<std::string> parts = platform::split(field, ':');
        if (parts.size() < 3 || parts[0] != PREFIX) continue;
        std::optional<platform::ObjectRef> ref = faunex_global_data_get_as<platform::ObjectRef>(parts[1], player);
        // The mob may have gone since the form was opened, so the handle is resolved to a live mob
        // at this point.
        mob_entity* mob = ref ? faunex::live_mob(*ref) : nullptr;
        std::string name = name_from(parts, 2);
        if (!mob || name.empty() || !has_path(player, name) || !mob->data->patrol || !may_control(*mob, player))
            continue;
        switch_patrol(*mob, player, name);
    }
}

// ---- management form --------------------------------------------------------------------

std::string make_button_name(std::string_view id, const manage_menu_data& data) {
    // The closing colon gives a fourth, empty piece when the name is split, which
    // parse_button_name tests for: "lock_path:home:owner1:" splits into lock_path, home, owner1
    // and an empty piece.
    return std::string(id) + ":" + platform::form_escape(data.pathname.value_or("")) + ":" +
           platform::form_escape(data.ownername.value_or("")) + ":";
}

// {buttonid, pathname, ownername} of an element name "<id>:<path>:<owner>:"; nothing for a
// name not built like that.
std::optional<manage_menu_data> parse_button_name(std::string_view text) {
    std::vector<std::string> parts = platform::split(text, ':');
    if (parts.size() != 4 || parts[0].empty() || !parts[3].empty()) return std::nullopt;
    manage_menu_data data;
    data.buttonid = parts[0];
    // An owner without a path is ignored, so the parsed selection has both names or neither.
    if (!parts[1].empty()) {
        data.pathname = platform::form_unescape(parts[1]);
        data.ownername = platform::form_unescape(parts[2]);
    }
    return data;
}

platform::Value data_value(const manage_menu_data& d) {
    platform::Table t;
    if (d.buttonid) t.set("buttonid", *d.buttonid);
    if (d.pathname) t.set("pathname", *d.pathname);
    if (d.ownername) t.set("ownername", *d.ownername);
    if (d.selected_path) t.set("selected_path", *d.selected_path);
    return platform::Value(std::move(t));
}

platform::Form manage_form(const manage_menu_data& data, bool isadmin, const std::vector<pathlist_entry>& list) {
    platform::Form f;
    f.w = 13;
    f.h = 10;
    f.add(form::Label{.x = 0.25, .y = 0.25, .text = "Faunex path management"});
    f.add(form::Label{.x = 0.25, .y = 0.75, .text = "Pathname"});
    if (isadmin) f.add(form::Label{.x = 3.5, .y = 0.75, .text = "Owner"});
    f.add(form::Label{.x = 7, .y = 0.75, .text = "Points"});
    form::TextList paths{.x = 0.25, .y = 1.25, .w = 6.5, .h = 8.5, .name = make_button_name("tl_paths", data)};
    for (size_t i = 0; i < list.size(); ++i) {
        paths.items.push_back(platform::form_escape(list[i].pathname + " (" + list[i].ownername + ")"));
        // Rows count from 1, as show_manage_menu expects them back; without a selection the
        // comparisons are false and no row is chosen here.
        if (data.pathname == list[i].pathname && data.ownername == list[i].ownername) paths.selected = int(i + 1);
    }
    f.add(std::move(paths));

    const stored_path* selected = find_path(data.ownername, data.pathname);
    if (!selected) return f;
    f.add(form::Label{.x = 7, .y = 1.25, .text = platform::form_escape(*data.pathname)});
    f.add(form::Label{.x = 10, .y = 1.25, .text = platform::form_escape(*data.ownername)});
    double x = 7;
    auto button = [&](const char* id, const char* caption) {
        f.add(form::Button{.x = x, .y = 2, .w = 1.4, .h = 0.5, .name = make_button_name(id, data), .label = caption});
        // Buttons are 1.4 wide at steps of 1.5, so they stand at 7, 8.5, 10 and 11.5; a locked
        // path has one button less and ends at 10.
        x += 1.5;
    };
    if (!selected->locked) {
        button("lock_path", "lock");
        button("delete_path", "delete");
    } else {
        button("unlock_path", "unlock");
    }
    button("show_points", "show points");
    button("unused", "unused");
    form::TextList points{.x = 7, .y = 2.75, .w = 5.75, .h = 7, .name = make_button_name("tl_path_points", data)};
    int row = 0;
    for (const platform::Vec3& p : *selected->points)
        points.items.push_back(
            platform::form_escape(platform::fixed_width(std::to_string(++row) + ": ", 5) + platform::printpos(p)));
    f.add(std::move(points));
    return f;
}

void manage_submitted(const std::string& player, const platform::Fields& fields) {
    for (const auto& [field, value] : fields) {
        std::optional<manage_menu_data> data = parse_button_name(field);
        if (!data) continue;  // the close event, or a name not built like the form's
        const std::string& id = *data->buttonid;
        stored_path* path = find_path(data->ownername, data->pathname);
        // The owner is read only when path is not null, and find_path returns a path only if both
        // names are set.
        bool may_edit = path && (*data->ownername == player || is_admin(player));
        if (id == "lock_path" || id == "unlock_path") {
            if (may_edit) {
                path->locked = id == "lock_path";
                save();
            }
        } else if (id == "show_points") {
            if (may_edit) mark_points(*path->points);
        } else if (id == "delete_path") {
            if (may_edit) {
                // From here on path points to an erased entry. The selection is cleared below so
                // that the form shown next does not refer to the deleted path.
                path_data().users[*data->ownername].paths.erase(*data->pathname);
                save();
                data->pathname.reset();
                data->ownername.reset();
            }
        } else if (id == "tl_paths") {
            // The element name holds the old selection; the clicked row comes in the field's
            // value, and show_manage_menu turns it into names.
            data->selected_path = explode_textlist_event(value).index;
        }
        platform::console("FAUNEX: Got button click with id: " + faunex_printable(id));
        // Each recognized event opens the form again with the current selection, which is why a
        // close event has to fail the parse: otherwise closing would bring the form back.
        show_manage_menu(player, std::move(data));
    }
}

}  // namespace

void mark_points(const std::vector<platform::Vec3>& points) {
    for (const platform::Vec3& p : points) {
        bool marked = false;
        // A marker within 0.5 of the point is enough, so repeated requests do not stack markers.
        // One that is about to be removed does not count, and the point gets a new one.
        for (platform::ObjectRef o : platform::get_objects_inside_radius(p, MARKER_SEARCH_RADIUS))
            if (o.is_entity() && o.entity_name() == MARKER_ENTITY && !o.removal_pending()) marked = true;
        // "ignore" is the node name the engine gives for map that is not loaded; no marker is
        // spawned there.
        if (marked || platform::get_node(p).name == "ignore") continue;
        spawning::spawn_and_check(MARKER_ENTITY, p, "mark_path");
    }
}

// The order of the result fixes the row numbers of the management list: show_manage_menu maps a
// clicked row back through a fresh list built the same way. Non-admins get their own paths alone;
// locked paths are included.
std::vector<pathlist_entry> get_pathlist(std::string_view playername, bool isadmin) {
    std::vector<pathlist_entry> out;
    for (const auto& [owner, user] : path_data().users) {
        if (!isadmin && owner != playername) continue;
        for (const auto& [name, path] : user.paths) out.push_back({owner, name});
    }
    return out;
}

void show_add_point_menu(std::string_view playername, const std::optional<std::vector<std::string>>& pathnames,
                         const platform::Vec3& point) {
    // The form carries just this number; the point itself stays on the server until the player
    // submits.
    std::string handle = std::to_string(faunex_global_data_store(point, playername));
    platform::Form f;
    f.w = 4.5;
    double y = 0.25;
    if (pathnames)
        for (const std::string& name : *pathnames) {
            f.add(form::Button{.x = 0.25,
                               .y = y,
                               .w = 4,
                               .h = 0.5,
                               .name = std::string(PREFIX) + ":existing:" + handle + ":" + platform::form_escape(name),
                               .label = platform::form_escape(name),
                               .exit = true});
            y += ROW_STEP;
        }
    f.add(form::Label{.x = 0.25, .y = y, .text = SEPARATOR});
    y += ROW_STEP;
    f.add(form::Field{.x = 0.25, .y = y, .w = 4, .h = 0.5, .name = NEW_NAME_FIELD});
    y += ROW_STEP;
    f.add(form::Button{.x = 0.25,
                       .y = y,
                       .w = 4,
                       .h = 0.5,
                       .name = std::string(PREFIX) + ":addnew:" + handle,
                       .label = "new path",
                       .exit = true});
    // y is the top of the last button, so one more step leaves room for it: with two paths the
    // rows are at 0.25, 1, 1.75, 2.5 and 3.25, and the height is 4.
    f.h = y + ROW_STEP;
    platform::show_form(playername, ADD_POINT_FORM, std::move(f));
}

void show_manage_menu(std::string_view playername, std::optional<manage_menu_data> given) {
    platform::check(!playername.empty(), "a player for the path management form");
    manage_menu_data data = given.value_or(manage_menu_data{});
    bool isadmin = is_admin(playername);
    std::vector<pathlist_entry> list = get_pathlist(playername, isadmin);
    platform::console("data: " + platform::dump(data_value(data)));
    // A clicked row takes precedence over the names in data; row 1 is list[0], and a row outside
    // the list clears the selection.
    if (data.selected_path) {
        int row = *data.selected_path;
        if (row >= 1 && size_t(row) <= list.size()) {
            data.pathname = list[size_t(row) - 1].pathname;
            data.ownername = list[size_t(row) - 1].ownername;
        } else {
            data.pathname.reset();
            data.ownername.reset();
        }
    }
    // A selection of no stored path, or of another player's path for a non-admin, is dropped.
    if (!find_path(data.ownername, data.pathname) || (!isadmin && data.ownername != playername)) {
        data.pathname.reset();
        data.ownername.reset();
    }
    platform::console("data2: " + platform::dump(data_value(data)));
    platform::show_form(playername, MANAGE_FORM, manage_form(data, isadmin, list));
}

// True tells that the form was one of these three and is dealt with, even if no field led to a
// change; false is for any other form.
bool button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields) {
    std::string name = player.player_name();
    if (formname == ADD_POINT_FORM) {
        add_point_submitted(name, fields);
        return true;
    }
    if (formname == ASSIGN_FORM) {
        assign_submitted(name, fields);
        return true;
    }
    if (formname == MANAGE_FORM) {
        manage_submitted(name, fields);
        return true;
    }
    return false;
}

std::string buttontext(mob_entity& entity) {
    // The remembered state is set for the length of a patrol, so it tells which action the next
    // click will take.
    return entity.dynamic_data && entity.dynamic_data->patrol_state_before ? "Disable path" : "Select path";
}

// switch_patrol fails its check on a mob without a patrol section.
bool config_check(mob_entity& entity) { return entity.data->patrol.has_value(); }

void mob_rightclick_callback(mob_entity& entity, platform::ObjectRef player) {
    std::string name = player.player_name();
    if (!entity.dynamic_data || !may_control(entity, name)) return;
    if (entity.dynamic_data->patrol_state_before) {
        // With a patrol running the click ends it at once and no form appears.
        switch_patrol(entity, std::nullopt, std::nullopt);
        return;
    }
    std::string handle = std::to_string(faunex_global_data_store(entity.object, name));
    platform::Form f;
    f.w = 4.5;
    double y = 0.25;
    // Passing false lists the player's own paths even for an admin, matching assign_submitted,
    // which looks the name up under the submitting player.
    for (const pathlist_entry& e : get_pathlist(name, false)) {
        f.add(form::Button{.x = 0.25,
                           .y = y,
                           .w = 4,
                           .h = 0.5,
                           .name = std::string(PREFIX) + ":" + handle + ":" + platform::form_escape(e.pathname),
                           .label = platform::form_escape(e.pathname),
                           .exit = true});
        y += ROW_STEP;
    }
    f.h = f.elements.empty() ? 0 : y;
    platform::show_form(name, ASSIGN_FORM, std::move(f));
}

}  // namespace faunex_path
