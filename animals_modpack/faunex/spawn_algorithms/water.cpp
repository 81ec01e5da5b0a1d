// Spawn algorithms of water: deep water between y -50 and -20, and shallow water between
// y -10 and 0 near a green coast. Each pair has a periodic member and a spawner member.

#include "base/base.hpp"
#include "common.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/spawner.hpp"
#include "faunex/environment.hpp"
#include "faunex/utils/generic.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace {

using platform::Vec3;

// Finds water at the right height and adds mobs there, or leaves spawners that do so later. The
// mob spawn functions search a column around the given position for a water spot, then test the
// room above it, the amount of water around it and the crowd before adding the mob one node
// higher. The placement functions search the generated height range instead and put the spawner in
// the spot itself. They leave the room and crowd tests to the mob spawn function, which searches
// again whenever a spawner tries.
const Vec3 UP{0, 1, 0};
// Depth limits are y coordinates, so the "min depth" of a band is its upper end and the "max
// depth" its lower end.
constexpr double SHALLOW_WATER_MIN_DEPTH = 0;  // highest y of a shallow-water spot
// The count is inclusive: 32 water nodes pass and 31 fail.
constexpr int DEEP_WATER_AROUND = 32;          // water nodes of the 125 around a deep spot
constexpr int SHALLOW_WATER_AROUND = 22;
constexpr int SHALLOW_AT_MOST = 10;            // water nodes from a shallow spot up to the air
constexpr int COAST_WITHIN = 10;
constexpr int DEEP_SCAN = 50, SHALLOW_SCAN = 10;  // the mob spawn functions' column reach

// Tested at the water spot, which can lie many nodes from the position a caller started at, so an
// earlier crowd test there does not cover it.
bool kind_nearby(const Vec3& pos, const spawning_data& data) {
    return spawning::position_in_use(pos, data) || spawning::population_density_limit(pos, data);
}

// The node the mob is added in, one above the spot, is of the mob's media.
bool room_above(const Vec3& spot, const spawning_data& data) {
    // An entry without an environment fails here, so neither mob spawn function adds anything for
    // it.
    return data.environment && faunex_contains(data.environment->media, platform::get_node(spot + UP).name);
}

bool coast_near(const Vec3& pos) {
    // Dirt or grass stands for the coast, so a shore of sand or stone alone does not count.
    return platform::find_node_near(platform::node_pos(pos), COAST_WITHIN, {base::DIRT, base::DIRT_WITH_GRASS})
        .has_value();
}

// Unlike a placement that ignores the outcome, the water placements report failure when the
// spawner did not come into being.
bool add_spawner(const spawning_data& data, std::string_view suffix, const Vec3& pos, std::string_view caller) {
    return spawn_algorithms::spawn_counted(spawner_entity_name(data, suffix), pos, caller) != nullptr;
}

}  // namespace

bool faunex_spawner_deep_water_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    // The scan reaches 50 nodes each way but stops at y 0. From y -30 it covers -80 to 0, and from
    // y -60 it covers -110 to -10.
    std::optional<Vec3> w = spawning::spawner_get_water_pos(pos, DEEP_WATER_MIN_DEPTH, DEEP_WATER_MAX_DEPTH,
                                                            pos.y - DEEP_SCAN, MIN(0, pos.y + DEEP_SCAN));
    // An empty result must be ruled out first, since the tests after it dereference the spot.
    if (!w || !room_above(*w, data)) return false;
    if (spawn_algorithms::water_in_cube(*w, 2) < DEEP_WATER_AROUND) return false;
    if (kind_nearby(*w, data)) return false;
    return spawn_algorithms::spawn_counted(data.name, *w + UP, "deep_water") != nullptr;
}

bool faunex_spawner_in_shallow_water_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    std::optional<Vec3> w = spawning::spawner_get_water_pos(pos, SHALLOW_WATER_MIN_DEPTH, SHALLOW_WATER_MAX_DEPTH,
                                                            pos.y - SHALLOW_SCAN, MIN(0, pos.y + SHALLOW_SCAN));
    if (!w || !room_above(*w, data)) return false;
    // Keeps the mob near the surface: a spot with more than 10 nodes up to the air is refused even
    // when its y is within the band.
    if (faunex_air_distance(*w) > SHALLOW_AT_MOST) return false;
    if (spawn_algorithms::water_in_cube(*w, 2) < SHALLOW_WATER_AROUND) return false;
    if (!coast_near(*w)) return false;
    // For spawners this is the only crowd test, because relaxed_y_check makes their cycle skip its
    // own.
    if (kind_nearby(*w, data)) return false;
    return spawn_algorithms::spawn_counted(data.name, *w + UP, "shallow_water") != nullptr;
}

bool faunex_spawner_deep_water_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    // Refuses a range that misses the band altogether. With the band from -50 to -20, a range of
    // -32 to 47 overlaps and goes on, while -19 to 60 and -130 to -51 are refused.
    if (maxy < DEEP_WATER_MAX_DEPTH || miny > DEEP_WATER_MIN_DEPTH) return false;
    // A column without any water in the range ends here, before a spot is looked for.
    if (!spawn_algorithms::water_in_column(x, z, miny, maxy)) return false;
    std::optional<Vec3> w =
        spawning::spawner_get_water_pos({double(x), 0, double(z)}, DEEP_WATER_MIN_DEPTH, DEEP_WATER_MAX_DEPTH, miny, maxy);
    if (!w) return false;
    if (spawn_algorithms::water_in_cube(*w, 2) < DEEP_WATER_AROUND) return false;
    // The spawner goes into the water spot itself, not one node above it as the mob does.
    return add_spawner(data, "_deep_water", *w, "deep_water");
}

bool faunex_spawner_in_shallow_water_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    // Only the lower end of the band is compared here, so a range that ends below it is refused.
    // Ranges that lie higher are left to the water tests that follow.
    if (maxy < SHALLOW_WATER_MAX_DEPTH) return false;
    if (!spawn_algorithms::water_in_column(x, z, miny, maxy)) return false;
    std::optional<Vec3> w = spawning::spawner_get_water_pos({double(x), 0, double(z)}, SHALLOW_WATER_MIN_DEPTH,
                                                            SHALLOW_WATER_MAX_DEPTH, miny, maxy);
    if (!w) return false;
    if (spawn_algorithms::water_in_cube(*w, 2) < SHALLOW_WATER_AROUND) return false;
    return add_spawner(data, "_shallow_water", *w, "shallow_water");
}

namespace spawn_algorithms {

namespace {

void setup_periodic(const data_ptr& data, const char* algorithm, const char* registering, periodic_tests tests,
                    spawning::spawnfunc_t spawnfunc) {
    // Without a density nothing is logged as registering and no periodic action is added.
    if (!require_density(*data, algorithm)) return;
    platform::log(LOGLEVEL_INFO, std::string(registering) + data->name);
    // Only source nodes start a run, while the water counts in the spawn functions accept flowing
    // water as well.
    register_periodic_spawn(data, {base::WATER_SOURCE}, 60, std::move(tests), std::move(spawnfunc));
}

void setup_spawner(const data_ptr& data, const char* registering, spawning::spawnfunc_t spawnfunc, const char* suffix,
                   spawning::spawner_spawnfunc_t placement) {
    platform::log(LOGLEVEL_INFO, std::string(registering) + data->name);
    // Lets a spawner with no surface within reach try at its own height, and makes its cycle skip
    // the air, environment and crowd tests, which the water spawn functions replace with their
    // own. The record is shared, so the setting reaches every user of this entry.
    data->relaxed_y_check = true;
    // The suffix has to equal the one the placement function uses, since the entity is later added
    // by that name.
    spawning::register_spawner_entity(data, std::move(spawnfunc), suffix);
    spawning::register_mapgen_spawner_placement(data, std::move(placement),
                                                {.job_maxtries = 15, .requeue = true, .direct_maxtries = 15});
}

}  // namespace

void register_deep_water() {
    spawning::register_spawn_algorithm(
        "deep_water",
        [](const data_ptr& data) {
            // The air test is off, as a run may start at a source with more water above it. The
            // shallow member keeps the test.
            setup_periodic(data, "deep_water", "FAUNEX: \tregistering deep water spawn abm callback for mob ",
                           {.tag = "deep_water", .air_test = false}, faunex_spawner_deep_water_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "deep_water_spawner",
        [](const data_ptr& data) {
            setup_spawner(data, "FAUNEX:\tregistering in deep water mapgen spawn mapgen callback for mob ",
                          faunex_spawner_deep_water_spawnfunc, "_deep_water",
                          faunex_spawner_deep_water_spawner_spawnfunc);
        },
        spawn_algorithm_kind::spawner);
}

void register_in_shallow_water() {
    spawning::register_spawn_algorithm(
        "in_shallow_water",
        [](const data_ptr& data) {
            setup_periodic(data, "in_shallow_water", "FAUNEX: \tregistering shallow water spawn abm callback for mob ",
                           {.tag = "in_shallow_water"}, faunex_spawner_in_shallow_water_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "in_shallow_water_spawner",
        [](const data_ptr& data) {
            setup_spawner(data, "FAUNEX:\tregistering in shallow water mapgen spawn mapgen callback for mob ",
                          faunex_spawner_in_shallow_water_spawnfunc, "_shallow_water",
                          faunex_spawner_in_shallow_water_spawner_spawnfunc);
        },
        spawn_algorithm_kind::spawner);
}

}  // namespace spawn_algorithms
