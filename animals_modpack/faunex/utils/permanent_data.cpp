// The entity save string of a mob: the version-3 record written by the record serializer,
// and the older ";" form, read only. Reading type-checks every field.

#include "faunex/utils/permanent_data.hpp"

#include <limits>
#include <utility>

#include "faunex/entity.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace {

using platform::Table;
using platform::Value;

constexpr int PERMANENT_DATA_VERSION = 3;

// What a version-3 record holds, taken from a mob's run-time data.
struct saved_fields {
    // These defaults matter: for a placement awaiting activation just playerspawned and spawner
    // are set, and the rest is saved as it stands here.
    platform::Vec3 spawnpoint;
    bool playerspawned = false;
    double original_spawntime = -1;
    std::optional<std::string> spawner;
    std::string state = "default";
    // Both pointers borrow from the mob's run-time data, so the record has to be written while
    // that data is alive.
    const p_movement_record* path = nullptr;
    const Value* custom_persistent = nullptr;
};

// Needs dd.spawning to be set. The parameter is not const because an absent spawn time is filled
// in for good: the warning comes once, and later saves repeat the same time.
saved_fields fields_of(dynamic_data& dd) {
    spawning_dynamic_data& sp = *dd.spawning;
    if (!sp.original_spawntime) {
        sp.original_spawntime = faunex_get_current_time();
        platform::log(LOGLEVEL_WARNING, "FAUNEX: deactivating entity without spawntime setting current time");
    }
    saved_fields f{
        .spawnpoint = sp.spawnpoint,
        .playerspawned = sp.player_spawned,
        .original_spawntime = *sp.original_spawntime,
        .spawner = sp.spawner,
        .path = dd.p_movement.get(),
        .custom_persistent = dd.custom_persistent ? &*dd.custom_persistent : nullptr,
    };
    // Without a current state the default name stays.
    if (dd.state && dd.state->current) f.state = dd.state->current->name;
    return f;
}

// The record as serialize writes its table: the fields in key order, nil fields left out.
// The values are taken in the order the record was always built in, the factions adapter last.
std::string write_version3(mob_entity& entity, const saved_fields& f) {
    const p_movement_record* path = f.path;
    // Absent path parts are written as empty text instead of being left out, so after loading, an
    // absent pathname and an empty one look alike.
    std::string pathindex = path && path->next_path_index ? std::to_string(*path->next_path_index) : std::string();
    std::string pathowner = path && path->pathowner ? *path->pathowner : std::string();
    std::string pathname = path && path->pathname ? *path->pathname : std::string();
    std::string custom;
    // A nil value leaves custom empty, and the field is then omitted below.
    if (f.custom_persistent && !f.custom_persistent->is_nil()) platform::serialize_to(custom, *f.custom_persistent);
    // Without the factions package the adapter answers "".
    const auto& cleanup = faunex_rtd().factions_cleanupentity;
    const Value factions = cleanup ? cleanup(entity) : Value("");

    std::string out;
    out.reserve(192 + custom.size());
    out += '{';
    // Starts a field and returns the buffer for its value. The comma depends on the length: with
    // just the opening brace in it the size is 1 and none is added, so it does not matter which
    // optional field comes first.
    auto field = [&out](std::string_view key) -> std::string& {
        if (out.size() > 1) out += ',';
        out += key;
        out += '=';
        return out;
    };
    if (!custom.empty()) field("custom_persistent") += custom;
    if (!factions.is_nil()) platform::serialize_to(field("factions"), factions);
    platform::serialize_number_to(field("original_spawntime"), f.original_spawntime);
    platform::serialize_text_to(field("pathindex"), pathindex);
    platform::serialize_text_to(field("pathname"), pathname);
    platform::serialize_text_to(field("pathowner"), pathowner);
    field("playerspawned") += f.playerspawned ? "true" : "false";
    if (f.spawner) platform::serialize_text_to(field("spawner"), *f.spawner);
    // Key order is kept by hand: spawner goes before spawnpoint because e sorts before p. A new
    // field has to be put in at its alphabetical place.
    field("spawnpoint") += "{x=";
    platform::serialize_number_to(out, f.spawnpoint.x);
    out += ",y=";
    platform::serialize_number_to(out, f.spawnpoint.y);
    out += ",z=";
    platform::serialize_number_to(out, f.spawnpoint.z);
    out += '}';
    platform::serialize_text_to(field("state"), f.state);
    platform::serialize_number_to(field("version"), PERMANENT_DATA_VERSION);
    out += '}';
    return out;
}

// A number or other non-text value gives nullopt; it is not converted.
std::optional<std::string> text_field(const Table& t, std::string_view key) {
    if (const std::string* s = t.get(key).get_string()) return *s;
    return std::nullopt;
}

// The older form has no mark for an absent field, so an empty one is taken as absent.
std::optional<std::string> non_empty(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

// The range is tested before the cast, so 3000000000 gives nullopt instead of a wrapped index.
std::optional<int> path_index(std::string_view s) {
    std::optional<int64_t> n = platform::parse_integer(s);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*n);
}

// Unlike read_legacy this does not start from the default record: a table without a state leaves
// state unset, not "default".
permanent_data read_version3(const Table& t) {
    permanent_data d;
    d.spawnpoint = platform::value_pos(t.get("spawnpoint"));
    d.playerspawned = t.get("playerspawned").get_bool();
    d.original_spawntime = t.get("original_spawntime").get_number();
    d.spawner = text_field(t, "spawner");
    d.version = t.get("version").get_number();
    d.state = text_field(t, "state");
    if (const std::string* index = t.get("pathindex").get_string()) d.pathindex = path_index(*index);
    d.pathowner = text_field(t, "pathowner");
    d.pathname = text_field(t, "pathname");
    // Taken over whatever its type, nil included.
    d.custom_persistent = t.get("custom_persistent");
    d.factions = t.get("factions");  // judged by the factions adapter
    return d;
}

// Up to ten fields, each ended by ";"; reading stops at the first field without one. A
// spawn point coordinate that is read but is no number leaves the spawn point unsaved.
permanent_data read_legacy(std::string_view text) {
    // Starting from the defaults lets a short string work: "true;10;" gives a player-spawned mob
    // at (10, 0, 0) with spawn time -1 and state "default". A seventh field that is present but
    // empty does unset the state.
    permanent_data d = default_permanent_data();
    std::optional<double> coords[3] = {0.0, 0.0, 0.0};
    size_t start = 0;
    for (int field = 1; field <= 10; ++field) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) break;
        std::string_view f = text.substr(start, end - start);
        start = end + 1;
        switch (field) {
            case 1:
                // Other text leaves the default, false.
                if (f == "true") d.playerspawned = true;
                break;
            case 2:
            case 3:
            // Fields 2, 3 and 4 go to indices 0, 1 and 2, which are x, y and z. A failed parse
            // replaces the 0.0 with nullopt, and that is what the test after the loop looks for.
            case 4: coords[field - 2] = platform::parse_number(f); break;
            case 5: d.original_spawntime = platform::parse_number(f); break;
            case 6: d.spawner = non_empty(f); break;
            case 7: d.state = non_empty(f); break;
            case 8: d.pathindex = path_index(f); break;
            case 9: d.pathowner = non_empty(f); break;
            case 10: d.pathname = non_empty(f); break;
        }
    }
    if (coords[0] && coords[1] && coords[2])
        d.spawnpoint = platform::Vec3{*coords[0], *coords[1], *coords[2]};
    else
        d.spawnpoint.reset();
    return d;
}

}  // namespace

// Used when there is no save string or an unreadable one, and as the base that read_legacy fills
// in.
permanent_data default_permanent_data() {
    permanent_data d;
    d.spawnpoint = platform::Vec3{0, 0, 0};
    d.playerspawned = false;
    d.original_spawntime = -1;
    d.state = "default";
    return d;
}

// The order of the cases decides which data wins. The activation string comes first, and while it
// is non-empty, changes to the run-time data do not reach the save. Next come a replaced mob's
// handed-over data, the mob's own data and a waiting placement. A mob with none of these is
// reported and saved as an empty string.
std::string faunex_serialize_permanent_entity_data(mob_entity& entity) {
    dynamic_data* dd = entity.dynamic_data.get();
    // A mob whose activation is pending hands back the string it was activated with.
    if (dd && dd->last_static_data && !dd->last_static_data->empty()) return *dd->last_static_data;
    // A replacement's hand-over record carries the replaced mob's data.
    if (entity.dyndata_delayed && entity.dyndata_delayed->data && entity.dyndata_delayed->data->spawning)
        return write_version3(entity, fields_of(*entity.dyndata_delayed->data));
    if (dd && dd->spawning) return write_version3(entity, fields_of(*dd));
    // A placement waiting for the activation: the default record, placed by the placer.
    if (dd && dd->delayed_placement)
        return write_version3(entity, {.playerspawned = true, .spawner = dd->delayed_placement->spawner});

    std::string type = !entity.name.empty() ? entity.name : entity.data ? entity.data->full_name() : std::string();
    faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: >\"" + type + "\"< removed=" + (entity.removed ? "true" : "false") +
                                           " entity=" + entity.identity() +
                                           " No spawning information available on saving mob");
    return "";
}

permanent_data faunex_deserialize_permanent_entity_data(std::optional<std::string_view> text) {
    if (!text) return default_permanent_data();
    // Tried before the search for ";", because a version-3 record may hold that character inside a
    // text. The presence of the version key selects the reader, not its value.
    if (std::optional<Value> v = platform::deserialize(*text))
        if (const Table* t = v->get_table(); t && t->has("version")) return read_version3(*t);
    if (text->find(';') != std::string_view::npos) return read_legacy(*text);
    // An empty string is what a mob without spawning data saves, so it gets the default record
    // without a warning.
    if (!text->empty())
        platform::log(LOGLEVEL_WARNING, "FAUNEX: unreadable entity save string (" + std::to_string(text->size()) +
                                            " bytes), using the default record");
    return default_permanent_data();
}
