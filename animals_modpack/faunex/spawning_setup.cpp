// The spawn algorithm registry, the set-up of a mob's spawning entries, entity creation and
// the position tests every algorithm uses.

#include <cmath>
#include <map>

#include "base/base.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace spawning {

namespace {

// Algorithms by name. The transparent comparison lets get_spawn_algorithm search with a
// string_view without building a string.
struct algorithm_registry {
    std::map<std::string, spawn_algorithm, std::less<>> faunex_spawn_algorithms;
};

algorithm_registry& reg() { return platform::server().state<algorithm_registry>(); }

constexpr double IN_USE_RADIUS = 1.5;

// An absent number passes; only a present NaN or infinity fails.
bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

// Why an entry cannot be set up for its algorithm's kind, or nothing when it can.
std::optional<std::string> entry_error(const spawning_parameters& e, spawn_algorithm_kind kind) {
    // Both kinds need a density, since both divide a chunk into cells of that size.
    bool mapgen = kind == spawn_algorithm_kind::mapgen || kind == spawn_algorithm_kind::spawner;
    if (mapgen && !(e.density && *e.density > 0)) return "without a positive density";
    // A rate of 1 is accepted and 0 is not. Written as a negated condition, the test also turns
    // away NaN.
    if (kind == spawn_algorithm_kind::periodic && !(e.rate && *e.rate > 0 && *e.rate <= 1))
        return "without a rate between 0 and 1";
    if (kind == spawn_algorithm_kind::spawner && !e.respawndelay) return "without a respawndelay";
    return std::nullopt;
}

void assert_validpos(const platform::Vec3& p) {
    platform::check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a valid spawn position");
}

}  // namespace

// The first registration of a name stays: emplace does not overwrite, and a second one returns
// false.
bool register_spawn_algorithm(const std::string& name, initialize_spawning_fn initialize_spawning,
                              spawn_algorithm_kind kind) {
    return reg().faunex_spawn_algorithms.emplace(name, spawn_algorithm{std::move(initialize_spawning), kind}).second;
}

// Null for an unknown name. The pointer stays good while other algorithms are added, as a std::map
// does not move its elements.
const spawn_algorithm* get_spawn_algorithm(std::string_view name) {
    auto& m = reg().faunex_spawn_algorithms;
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// Decides whether a mob may be registered at all: its spawning numbers must be finite and a crowd
// radius must exist. Both lists are checked, whether or not the secondary one will be used.
bool check_definition(const mob_prototype& definition) {
    const spawning_section& s = definition.spawning;
    bool ok = finite(s.lifetime) && finite(s.density);
    for (const auto* list : {&s.primary_algorithms, &s.secondary_algorithms})
        for (const spawning_parameters& e : *list)
            ok = ok && finite(e.rate) && finite(e.density) && finite(e.height) && finite(e.respawndelay) &&
                 finite(e.min_depth);
    if (!ok) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: spawning section of " + definition.full_name() +
                                          " holds a number that is not finite, not registering mob");
        return false;
    }
    // The crowd check of every mob needs a radius.
    if (!population_density_get_min(definition)) {
        // This also hits a mob whose primary entries all lack a density while the section has one.
        // Letting it through would fail the assertion in population_density_check later.
        platform::log(LOGLEVEL_ERROR, "FAUNEX: spawning section of " + definition.full_name() +
                                          " gives no density, not registering mob");
        return false;
    }
    return true;
}

// Turns one entry into a data record and hands it to its algorithm. An unknown algorithm, or one
// without a set-up function, is passed over silently; an unsuitable entry is logged and skipped,
// and the mob's other entries still go ahead.
void setup_algorithm(const std::string& mob_name, const std::string& secondary_name, const spawning_parameters& entry,
                     const std::string& envid) {
    const spawn_algorithm* algorithm = get_spawn_algorithm(entry.algorithm);
    if (!algorithm || !algorithm->initialize_spawning) return;
    if (auto error = entry_error(entry, algorithm->kind)) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: spawning entry \"" + entry.algorithm + "\" of " + mob_name + " " +
                                          *error + ", not set up");
        return;
    }
    // Shared because callbacks and queued jobs hold on to the record long after this call returns.
    auto data = std::make_shared<spawning_data>();
    // Assigns just the parameter part of the record from the entry; the names and the environment
    // are filled in below.
    static_cast<spawning_parameters&>(*data) = entry;
    data->name = mob_name;
    data->name_secondary = secondary_name;
    data->environment = environment::get(envid);
    algorithm->initialize_spawning(data);
}

// Sets up every primary entry of a mob, and the secondary ones only when their setting is on. The
// environment is looked up first, so setup_algorithm can rely on finding it.
void register_mob(const mob_prototype& definition) {
    if (faunex_world_setting_true("faunex_disable_animal_spawning")) return;
    if (!environment::get(definition.generic.envid)) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: specified mob >" + definition.name + "< without environment!");
        return;
    }
    // The name the mob turns into when harvested; crowd tests count it together with the mob's own
    // name.
    std::string secondary = definition.harvest ? definition.harvest->transforms_to : std::string();
    const spawning_section& s = definition.spawning;
    // One old-style declaration turns down the whole mob, including any entries in the two lists.
    if (s.algorithm) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: legacy spawning declaration for mob: " + definition.name +
                                            "!!! not supported any longer!");
        return;
    }
    std::string name = definition.full_name();
    for (const spawning_parameters& e : s.primary_algorithms)
        setup_algorithm(name, secondary, e, definition.generic.envid);
    if (faunex_world_setting_true("faunex_animal_spawning_secondary"))
        for (const spawning_parameters& e : s.secondary_algorithms)
            setup_algorithm(name, secondary, e, definition.generic.envid);
}

// Adds an entity and returns its script, or null after a logged error. A position that is not
// finite or an empty name fails an assertion instead.
platform::EntityScript* spawn_and_check(std::string_view name, const platform::Vec3& pos, std::string_view caller) {
    assert_validpos(pos);
    platform::check(!name.empty(), "a name of the entity to spawn");
    platform::ObjectRef obj = platform::add_entity(pos, name);
    if (!obj.valid()) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!! no " + std::string(name) + " object has been created by " +
                                               std::string(caller) + "!");
        return nullptr;
    }
    // Asked for only after the object proved valid; an object can exist without a script entity,
    // which is reported separately.
    platform::EntityScript* e = obj.entity();
    if (!e) {
        faunex_bug_warning(LOGLEVEL_ERROR, "BUG!!! no " + std::string(name) + " entity has been created by " +
                                               std::string(caller) + "!");
        return nullptr;
    }
    platform::log(LOGLEVEL_INFO, "FAUNEX: spawning " + std::string(name) + " entity by " + std::string(caller) +
                                     " at position " + platform::printpos(pos));
    return e;
}

// Judges a spot as for a mob that cannot fly, whatever the mob; divide_mapgen uses this for its
// candidate spots.
position_quality pos_quality(const spawning_data& data, const platform::Vec3& pos) {
    return environment::pos_quality(pos, position_subject{.environment = data.environment, .canfly = false});
}

// Looks only at the immediate surroundings and ignores the entry's density, unlike
// population_density_limit.
bool position_in_use(const platform::Vec3& pos, const spawning_data& data) {
    return faunex_mob_around(data.name, data.name_secondary, pos, IN_USE_RADIUS, true) > 0;
}

// True as soon as one mob of either name is within the density radius. This is stricter than the
// crowd check on living mobs, which tolerates a count of 5.
bool population_density_limit(const platform::Vec3& pos, const spawning_data& data) {
    assert_validpos(pos);
    platform::check(!data.name.empty() && data.density.has_value(), "spawning data with a name and a density");
    return faunex_mob_around(data.name, data.name_secondary, pos, *data.density, true) > 0;
}

// Picks a random height in the water column at x and z, or nothing when none fits. Both depths are
// y coordinates: max_depth is the lowest height allowed and min_depth the highest. The y passed in
// is not read, only replaced.
std::optional<platform::Vec3> spawner_get_water_pos(platform::Vec3 pos, double min_depth, double max_depth,
                                                    double min_y, double max_y) {
    // Runs ahead of the casts to whole numbers below, which need finite values of limited size.
    for (double v : {pos.x, pos.z, min_depth, max_depth, min_y, max_y})
        if (!std::isfinite(v) || std::abs(v) > platform::WORLD_LIMIT) return std::nullopt;
    if (max_depth > max_y || min_depth < min_y) return std::nullopt;
    const std::vector<std::string> water_and_air{base::WATER_FLOWING, base::WATER_SOURCE, "air"};
    // Searches down from max_y with water and air both counted as passable, so the distance leads
    // to the bed and not to the surface.
    int ground_distance = faunex_ground_distance({pos.x, max_y, pos.z}, water_and_air, int(max_y - min_y));
    // The node just above the bed: max_y 10 and a distance of 15 give -4. It must be water, or the
    // column is dry.
    double ground_level = max_y - ground_distance + 1;
    std::string at_ground = platform::get_node(platform::Vec3{pos.x, ground_level, pos.z}).name;
    if (at_ground != base::WATER_SOURCE && at_ground != base::WATER_FLOWING) return std::nullopt;
    int water_depth = faunex_air_distance({pos.x, ground_level, pos.z});
    if (water_depth <= 0) return std::nullopt;
    double surface_y = ground_level + water_depth;
    // With ground level -4 and a water depth of 5 the surface is at 1. Limits of -10 and -2 then
    // give low = -4 and high = min(-1, -2) = -2, so y is drawn from -4 to -2.
    double low = std::max(ground_level, max_depth);
    // A mob is added one node above the spot: that node must be water too, not the air above.
    double high = std::min(surface_y - 2, min_depth);
    // The lowest allowed height lies above the water, so the figures are printed to the console
    // before giving up.
    if (low > surface_y) {
        platform::console("FAUNEX: WD:" + platform::format_number(water_depth) +
                          " GD: " + platform::format_number(ground_distance));
        platform::console("FAUNEX: MAXD:" + platform::format_number(max_depth) + " " + platform::format_number(min_y) +
                          "<->" + platform::format_number(max_y));
        platform::console("FAUNEX: faunex_spawner_get_water_pos GL: " + platform::format_number(ground_level) +
                          " WDPT: " + platform::format_number(water_depth) +
                          " WSP: " + platform::format_number(surface_y));
        return std::nullopt;
    }
    // A range with a single height is turned down too, so low must be strictly below high.
    if (low >= high) return std::nullopt;
    pos.y = double(platform::server().random().integer(int64_t(std::ceil(low)), int64_t(std::floor(high))));
    return pos;
}

}  // namespace spawning
