// Spawn algorithms of trees and grass: any grass, the middle of a flat grass square, and
// grass with trees near. Each pair has a map-generation member and a deprecated periodic one.

#include <cmath>

#include "base/base.hpp"
#include "common.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/utils/generic.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace {

using platform::Vec3;

// Places mobs on grass, with the mob added one node above the ground node that a spawn function
// receives. Each spawn function serves both the map-generation and the periodic registration, so a
// change to its tests affects both. Periodic registration first demands a density, then logs a
// warning and runs on dirt with grass. Map-generation registration hands the same function over
// together with the sunlight_surface finder and a budget of tries.
const Vec3 UP{0, 1, 0};
constexpr int LEAVES_WITHIN = 8, TRUNK_WITHIN = 5, EXTRA_TREE_WITHIN = 8;
// A reach of 2 gives 5 by 5, so 25 ground nodes are tested.
constexpr int SQUARE_REACH = 2;  // the big willow square spans x - 2 .. x + 2 and z - 2 .. z + 2

bool node_near(const Vec3& pos, int radius, const std::vector<std::string>& names) {
    return platform::find_node_near(platform::node_pos(pos), radius, names).has_value();
}

bool trees_around(const Vec3& pos) {
    // Leaves and trunk must both be found, each within its own radius. Leaves 7 nodes away with a
    // trunk 6 away fail this line, because the trunk limit is 5.
    if (node_near(pos, LEAVES_WITHIN, {base::LEAVES}) && node_near(pos, TRUNK_WITHIN, {base::TREE})) return true;
    const std::vector<std::string>& extra = FAUNEX_ADDITIONAL_TREE_NODES();
    // The additional nodes are an alternative to the pair above, and any one of them within 8
    // nodes is enough. An empty list means no alternative, so the search is skipped.
    return !extra.empty() && node_near(pos, EXTRA_TREE_WITHIN, extra);
}

// The suggested name is old_name with "_mapgen" appended, so "spawn_in_forrest" is reported as
// "spawn_in_forrest_mapgen".
void log_deprecated(const char* old_name) {
    platform::log(LOGLEVEL_WARNING, std::string("FAUNEX: using deprecated abm based spawn algorithm \"") + old_name +
                                        "\" most likely causing lag in server!\t Use " + old_name + "_mapgen instead!");
}

}  // namespace

// Makes no test of the ground itself. It relies on its callers: the periodic action is limited to
// dirt with grass, and map generation uses the sunlight_surface finder. True is returned even if
// no mob came into being.
bool faunex_spawner_willow_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    spawn_algorithms::spawn_counted(data.name, pos + UP, "on_willow_mapgen");
    return true;
}

bool faunex_spawner_in_forrest_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    platform::check(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z), "a valid ground position");
    // False means only that no trees were near. Once they are found the result is true, whether or
    // not the mob was added.
    if (!trees_around(pos)) return false;
    spawn_algorithms::spawn_counted(data.name, pos + UP, "in_forrest_mapgen");
    return true;
}

bool faunex_spawner_big_willow_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    // The first node that fails ends the search, so a mob is added only after all 25 have passed.
    for (int dx = -SQUARE_REACH; dx <= SQUARE_REACH; ++dx)
        for (int dz = -SQUARE_REACH; dz <= SQUARE_REACH; ++dz) {
            // The height stays that of the centre for the whole square, so a step of one node up
            // or down inside it makes the ground test fail.
            Vec3 p = pos + Vec3{double(dx), 0, double(dz)};
            if (platform::get_node(p).name != base::DIRT_WITH_GRASS) return false;
            // The mob's height in air is required above each node of the square, not just the
            // centre, which keeps it clear of overhangs and trunks. An entry without a height
            // skips this test.
            if (data.height && !faunex_air_above(p, *data.height)) return false;
        }
    spawn_algorithms::spawn_counted(data.name, pos + UP, "on_big_willow_mapgen");
    return true;
}

namespace spawn_algorithms {

namespace {

using spawning::mapgen_budget;

// A deprecated periodic member on dirt with grass.
void setup_periodic(const data_ptr& data, const char* algorithm, const char* old_name, const char* registering,
                    double interval, periodic_tests tests, spawning::spawnfunc_t spawnfunc) {
    // Comes before the log lines, so an entry without a density produces neither the warning nor
    // the registration message.
    if (!require_density(*data, algorithm)) return;
    log_deprecated(old_name);
    platform::log(LOGLEVEL_INFO, std::string(registering) + data->name);
    // The node name list narrows the periodic action to dirt with grass, which the willow spawn
    // function depends on.
    register_periodic_spawn(data, {base::DIRT_WITH_GRASS}, interval, std::move(tests), std::move(spawnfunc));
}

void setup_mapgen(const data_ptr& data, const char* registering, spawning::spawnfunc_t spawnfunc,
                  const mapgen_budget& budget) {
    platform::log(LOGLEVEL_INFO, std::string(registering) + data->name);
    // No density is demanded on this path, unlike the periodic one.
    spawning::register_mapgen_spawning(data, std::move(spawnfunc), spawning::sunlight_surface, budget);
}

// These prefixes end in a space because the mob name is appended directly.
constexpr const char* FORREST_ABM = "FAUNEX:\tregistering forrest spawn abm callback for mob ";
constexpr const char* WILLOW_ABM = "FAUNEX:\tregistering willow spawn abm callback for mob ";
constexpr const char* FORREST_MAPGEN = "FAUNEX:\tregistering forrest spawn mapgen callback for mob ";
constexpr const char* WILLOW_MAPGEN = "FAUNEX:\tregistering willow mapgen spawn mapgen callback for mob ";

}  // namespace

void register_forrest() {
    spawning::register_spawn_algorithm(
        "forrest",
        [](const data_ptr& data) {
            // The tag becomes part of the timing names, so this one is reported under names such
            // as "faunex_spawn_in_forrest_abm_done".
            setup_periodic(data, "forrest", "spawn_in_forrest", FORREST_ABM, 60, {.tag = "in_forrest"},
                           faunex_spawner_in_forrest_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "forrest_mapgen",
        [](const data_ptr& data) {
            setup_mapgen(data, FORREST_MAPGEN, faunex_spawner_in_forrest_spawnfunc,
                         {.job_maxtries = 5, .direct_maxtries = 5});
        },
        spawn_algorithm_kind::mapgen);
}

void register_willow() {
    spawning::register_spawn_algorithm(
        "willow",
        [](const data_ptr& data) {
            setup_periodic(data, "willow", "spawn_on_willow", WILLOW_ABM, 7200, {.tag = "on_willow"},
                           faunex_spawner_willow_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "willow_mapgen",
        [](const data_ptr& data) {
            setup_mapgen(data, WILLOW_MAPGEN, faunex_spawner_willow_spawnfunc,
                         {.job_maxtries = 5, .direct_maxtries = 5, .time_queued = false});
        },
        spawn_algorithm_kind::mapgen);
}

void register_big_willow() {
    spawning::register_spawn_algorithm(
        "big_willow",
        [](const data_ptr& data) {
            // The origin and air tests run at the node above the ground here, but the spawn
            // function still receives the ground node, which its square test needs.
            setup_periodic(data, "big_willow", "spawn_on_willow", WILLOW_ABM, 7200,
                           {.tag = "on_big_willow", .tests_above_ground = true}, faunex_spawner_big_willow_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "big_willow_mapgen",
        [](const data_ptr& data) {
            setup_mapgen(data, WILLOW_MAPGEN, faunex_spawner_big_willow_spawnfunc,
                         {.job_maxtries = 20, .requeue = true, .spawned = 0, .direct_maxtries = 20});
        },
        spawn_algorithm_kind::mapgen);
}

}  // namespace spawn_algorithms
