// The path store, its saved form, the marker tool and marker entity, patrols along stored
// paths, and the management chat command.

#include "faunex/path.hpp"

#include "faunex/loglevels.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/chat.hpp"
#include "platform/registry.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"

namespace faunex_path {

namespace {

using platform::Table;
using platform::Value;

// Keeps named lists of points per owner in one store on the server and saves them as serialized
// text in a world setting. init loads the store and then registers the marker, the form handler
// and the command. The marker tool spawns a marker and opens the form that leads to add_point,
// which changes memory alone; save writes the whole store. getpoints shares the point list itself,
// so a mob put on patrol by switch_patrol sees points added later.
constexpr const char* ADMIN_PRIV = "faunexw_admin";

struct path_store {
    path_data_t data;
};

// Removes itself once more than 30 s of step time have gathered; the count is not saved.
class path_marker_entity : public platform::EntityScript {
public:
    void on_step(double dtime) override {
        creationtime += dtime;
        if (creationtime > MARKER_LIFETIME_S) object.remove();
    }
    double creationtime = 0;
};

// The order must be kept, as a patrol counts its waypoints by their position in this list.
Value points_value(const std::vector<platform::Vec3>& points) {
    Table list;
    list.array.reserve(points.size());
    for (const platform::Vec3& p : points) list.array.push_back(platform::pos_value(p));
    return Value(std::move(list));
}

// Built by moves: an initializer list would copy every subtree.
Value data_value(const path_data_t& data) {
    Table users;
    for (const auto& [user, record] : data.users) {
        Table paths;
        for (const auto& [name, path] : record.paths) {
            Table entry;
            entry.set("locked", path.locked);
            entry.set("points", points_value(*path.points));
            paths.set(platform::Key(name), std::move(entry));
        }
        Table user_entry;
        user_entry.set("paths", std::move(paths));
        users.set(platform::Key(user), std::move(user_entry));
    }
    Table root;
    root.set("users", std::move(users));
    return Value(std::move(root));
}

// Reads a decoded store field by field; counts what it has to drop.
struct store_reader {
    size_t dropped = 0;

    std::optional<stored_path> path(const Value& v) {
        const Table* t = v.get_table();
        std::optional<bool> locked = t ? t->get("locked").get_bool() : std::nullopt;
        const Table* points = t ? t->get("points").get_table() : nullptr;
        // A path needs a boolean lock flag and a points table with nothing but array entries;
        // otherwise the whole path is dropped and counts as one. A bad point further down costs
        // just that point, and the later ones move up.
        if (!locked || !points || !points->fields.empty()) {
            ++dropped;
            return std::nullopt;
        }
        stored_path out;
        out.locked = *locked;
        out.points->reserve(points->array.size());
        for (const Value& p : points->array) {
            if (auto pos = platform::value_pos(p)) out.points->push_back(*pos);
            else ++dropped;
        }
        return out;
    }

    std::optional<path_user> user(const Value& v) {
        const Table* t = v.get_table();
        const Table* paths = t ? t->get("paths").get_table() : nullptr;
        if (!paths) {
            ++dropped;
            return std::nullopt;
        }
        path_user out;
        // Array entries have numbers for keys, not path names, so all of them are dropped. Two
        // array entries beside one good named path make dropped 2 and leave one path.
        dropped += paths->array.size();
        for (const auto& [key, value] : paths->fields) {
            if (key.is_number()) {
                ++dropped;
                continue;
            }
            // path() has already counted a failure, so an empty result is just skipped.
            if (auto p = path(value)) out.paths.emplace(key.string(), std::move(*p));
        }
        return out;
    }

    path_data_t data(const Value& v) {
        path_data_t out;
        const Table* t = v.get_table();
        const Table* users = t ? t->get("users").get_table() : nullptr;
        if (!users) {
            ++dropped;
            return out;
        }
        dropped += users->array.size();
        for (const auto& [key, value] : users->fields) {
            if (key.is_number()) {
                ++dropped;
                continue;
            }
            if (auto u = user(value)) out.users.emplace(key.string(), std::move(*u));
        }
        return out;
    }
};

void on_marker_place(platform::ObjectRef placer, const platform::PointedThing& pt) {
    if (!pt.is_node()) return;
    platform::Vec3 pos = pt.above.to_vec();
    // The form opens only once the marker stands; if the spawn fails, the click ends here.
    if (!spawning::spawn_and_check(MARKER_ENTITY, pos, "path_marker_click")) return;
    handle_path_marker_place(placer, pos);
}

void register_marker() {
    platform::EntityDef marker;
    marker.name = MARKER_ENTITY;
    auto& p = marker.initial_properties;
    p.physical = false;
    p.collisionbox = {-0.5, -0.5, -0.5, 0.5, 1.5, 0.5};
    p.selectionbox = p.collisionbox;
    p.visual = "mesh";
    p.mesh = "faunex_path_marker.b3d";
    p.textures = {"faunex_path_marker.png"};
    p.initial_sprite_basepos = {0, 0};
    p.automatic_rotate = 2;
    marker.factory = [] { return std::make_unique<path_marker_entity>(); };
    platform::register_entity(std::move(marker));

    platform::ItemDef tool;
    tool.name = MARKER_TOOL;
    tool.type = platform::ItemType::craft;
    tool.description = "Path marker tool";
    tool.inventory_image = "faunex_path_marker_item.png";
    // The tool is not used up.
    tool.on_place = [](platform::ItemStack, platform::ObjectRef placer,
                       const platform::PointedThing& pt) -> std::optional<platform::ItemStack> {
        on_marker_place(placer, pt);
        return std::nullopt;
    };
    platform::register_craftitem(std::move(tool));
}

}  // namespace

path_data_t& path_data() { return platform::server().state<path_store>().data; }

bool is_admin(std::string_view player) {
    // In singleplayer the player counts as admin without holding the privilege.
    return platform::check_player_privs(player, {ADMIN_PRIV}) || platform::is_singleplayer();
}

void save() { faunex_set_world_setting(SETTING, platform::serialize(data_value(path_data()))); }

void load() {
    Value stored = faunex_get_world_setting(SETTING);
    // Emptied before anything is read, so each early return leaves an empty store and not the
    // paths of an earlier load.
    path_data() = {};
    if (stored.is_nil()) return;
    const std::string* text = stored.get_string();
    // A setting that is not a string is handled like text that does not decode.
    std::optional<Value> decoded = text ? platform::deserialize(*text) : std::nullopt;
    if (!decoded) {
        // Kept aside before the store starts empty and the next save writes over it.
        faunex_set_world_setting(BROKEN_SETTING, stored);
        platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: the world setting \"") + SETTING +
                                          "\" does not decode, kept as \"" + BROKEN_SETTING +
                                          "\"; starting with no paths");
        return;
    }
    store_reader reader;
    path_data() = reader.data(*decoded);
    if (reader.dropped > 0)
        platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: the world setting \"") + SETTING + "\" holds " +
                                          std::to_string(reader.dropped) + " malformed entries, dropped them");
}

// Creates the player's entry and the path when they are new. It checks no limits and does not
// save; the add-point form does both around this call.
void add_point(std::string_view playername, std::string_view pathname, const platform::Vec3& point) {
    auto& users = path_data().users;
    auto user = users.find(playername);
    if (user == users.end()) user = users.emplace(std::string(playername), path_user{}).first;
    auto& paths = user->second.paths;
    auto path = paths.find(pathname);
    if (path == paths.end()) path = paths.emplace(std::string(pathname), stored_path{}).first;
    path->second.points->push_back(point);
}

// The caller gets shared ownership, so the list stays alive for a patrolling mob even after the
// path is deleted; null means no such owner or path.
std::shared_ptr<std::vector<platform::Vec3>> getpoints(std::string_view owner, std::string_view name) {
    auto& users = path_data().users;
    auto user = users.find(owner);
    if (user == users.end()) return nullptr;
    auto path = user->second.paths.find(name);
    if (path == user->second.paths.end()) return nullptr;
    return path->second.points;
}

std::optional<std::vector<std::string>> get_editable_path_names(std::string_view playername) {
    auto& users = path_data().users;
    auto user = users.find(playername);
    if (user == users.end()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [name, path] : user->second.paths)
        if (!path.locked) names.push_back(name);
    // A player whose paths are all locked gets the same answer as one without paths: no value
    // rather than an empty list.
    if (names.empty()) return std::nullopt;
    return names;
}

void handle_path_marker_place(platform::ObjectRef placer, const platform::Vec3& pos) {
    platform::check(placer.valid(), "a placer of the path marker");
    if (!placer.is_player()) return;
    std::string name = placer.player_name();
    show_add_point_menu(name, get_editable_path_names(name), pos);
}

// patrol_state_before doubles as the sign that a patrol is running and as the name of the state to
// go back to. With both an owner and a name the mob starts or changes its patrol; if one is
// absent, or no patrol state is configured, the patrol ends.
void switch_patrol(mob_entity& entity, std::optional<std::string> pathowner, std::optional<std::string> pathname) {
    platform::check(entity.data->patrol.has_value(), "a patrol section of " + entity.data->name);
    dynamic_data& dd = *entity.dynamic_data;
    const patrol_section& patrol = *entity.data->patrol;

    if (!pathowner || !pathname || patrol.state.empty()) {
        if (!dd.patrol_state_before) return;
        const state_definition* before = mob_state::get_state_by_name(entity, *dd.patrol_state_before);
        platform::check(before != nullptr, "the state " + *dd.patrol_state_before + " of " + entity.data->name);
        // Called while the mob is still locked, which change_state ignores. Its handlers may
        // replace the mob, so the record is read again through entity and dd is not used after
        // this.
        mob_state::change_state(entity, before);
        if (!entity.dynamic_data) return;
        entity.dynamic_data->patrol_state_before.reset();
        mob_state::lock(entity, false);
        return;
    }

    // Filled once per patrol: a mob that walks, is sent on one path and then on a second still
    // returns to walking.
    if (!dd.patrol_state_before) {
        const state_definition* current = dd.state ? dd.state->current : nullptr;
        // The patrol state itself is not remembered, or ending the patrol would change back into
        // it.
        dd.patrol_state_before = current && current->name != patrol.state ? current->name : std::string("default");
        // Stops callback from leaving the patrol state by chance; ending the patrol unlocks the
        // mob again.
        mob_state::lock(entity, true);
    }
    const state_definition* patrol_state = mob_state::get_state_by_name(entity, patrol.state);
    platform::check(patrol_state != nullptr, "the patrol state " + patrol.state + " of " + entity.data->name);
    mob_state::change_state(entity, patrol_state);
    if (!entity.dynamic_data) return;
    dynamic_data& now = *entity.dynamic_data;
    // Set after change_state, because a generator switch there runs init_dynamic_data, which may
    // build the records anew. When the mob is already in the patrol state no switch happens, and
    // these lines alone put it on the new path.
    if (now.p_movement) {
        now.p_movement->pathowner = *pathowner;
        now.p_movement->pathname = *pathname;
        now.p_movement->path = getpoints(*pathowner, *pathname);
        now.p_movement->next_path_index = 1;
    }
    // Heads for waypoint 1 of the new path, not the old path's waypoint.
    if (now.movement) now.movement->target = std::monostate{};
}

void init() {
    load();
    // The path generator finds a restored mob's stored path here.
    p_mov_gen::set_path_lookup(getpoints);
    register_marker();
    platform::register_on_player_receive_fields(button_handler);
    platform::register_chatcommand("faunex_manage_paths",
                                   {.params = "",
                                    .description = "Manage paths for faunex",
                                    .privs = {ADMIN_PRIV},
                                    .func = [](std::string_view name, std::string_view) -> std::pair<bool, std::string> {
                                        show_manage_menu(name, std::nullopt);
                                        return {true, ""};
                                    }});
}

}  // namespace faunex_path
