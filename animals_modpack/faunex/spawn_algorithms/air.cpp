// Spawn algorithms of the air (a flying spot 10 nodes above the surface), and "none".

#include <cmath>

#include "base/base.hpp"
#include "common.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/spawner.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace {

using platform::Vec3;

// Places mobs and their spawners in the open air above the ground. faunex_random_air_y_pos finds
// the height for a column, and the two spawn functions build on it, one for the mob itself and one
// for its spawner entity. "in_air1" runs the mob function from a periodic action on dirt, while
// "in_air1_spawner" has spawners placed during map generation and gives them the same mob
// function. "none" sets up nothing.
constexpr int FLYING_HEIGHT = 10;  // above the surface (the first air node over the ground)
constexpr int SEARCH_UP = 20;      // how far above its start the mob spawn function searches
constexpr int SURFACE_BELOW = 10;  // the second surface search reaches this far below miny

}  // namespace

// Gives the spot 10 above the surface, or nothing if it does not lie below maxy. With maxy 20, a
// surface at 5 gives 15, while one at 10 would give 20 and is refused.
std::optional<Vec3> faunex_random_air_y_pos(double x, double z, double miny, double maxy) {
    int nx = platform::node_coord(x), nz = platform::node_coord(z);
    int lo = platform::node_coord(miny), hi = platform::node_coord(maxy);
    std::optional<int> s = faunex_get_surface(nx, nz, lo, hi);
    // Ground slightly below the range still counts, as the spot 10 above it can lie inside.
    if (!s) s = faunex_get_surface(nx, nz, lo - SURFACE_BELOW, hi);
    if (!s) {
        // With no surface found, the column is used only if its lowest node is air; lo then stands
        // in for the surface.
        if (platform::get_node(Vec3{x, miny, z}).name != "air") return std::nullopt;
        s = lo;
    }
    if (!(maxy > *s + FLYING_HEIGHT)) return std::nullopt;
    return Vec3{x, double(*s + FLYING_HEIGHT), z};
}

bool faunex_spawner_air_above_grass_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    std::optional<Vec3> spot = faunex_random_air_y_pos(pos.x, pos.z, pos.y, pos.y + SEARCH_UP);
    if (!spot) return false;
    std::string node = platform::get_node(*spot).name;
    if (node != "air") {
        platform::console("FAUNEX: invalid pos: " + platform::printpos(*spot) + " " + node);
        return false;
    }
    // Beyond the free node itself, the mob needs open air above the spot.
    if (!faunex_air_above(*spot, FLYING_HEIGHT)) return false;
    return spawn_algorithms::spawn_counted(data.name, *spot, "air_above_grass") != nullptr;
}

// Searches between the definition's minp and maxp, which placement_y_range requires to be set and
// finite.
bool faunex_spawner_air_above_grass_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    std::optional<Vec3> spot = faunex_random_air_y_pos(x, z, miny, maxy);
    if (!spot) return false;
    platform::check(std::isfinite(spot->y), "a valid air spawner position");
    return spawn_algorithms::spawn_counted(spawner_entity_name(data, ""), *spot, "air_above_grass") != nullptr;
}

namespace spawn_algorithms {

void register_in_air1() {
    spawning::register_spawn_algorithm(
        "in_air1",
        [](const data_ptr& data) {
            platform::log(LOGLEVEL_INFO, "FAUNEX:\tregistering in air 1 spawn abm callback for mob " + data->name);
            register_spawn_abm(*data, {base::DIRT, base::DIRT_WITH_GRASS}, 3600, [data](platform::V3i p) {
                double start = faunex_get_time_ms();
                std::optional<Vec3> spot = faunex_random_air_y_pos(p.x, p.z, p.y, p.y + SEARCH_UP);
                if (!spot) return;
                // The entry is shared by all runs of this action, so its height range is set to
                // the current spot before each spawn and stays so afterwards.
                data->minp = spot->y;
                data->maxp = spot->y;
                // The function searches again from the spot it is given. For a surface at 1 the
                // spot is 11, and the lower search there starts at 11 - 10 = 1, back at that
                // surface.
                faunex_spawner_air_above_grass_spawnfunc(*data, *spot, nullptr);
                faunex_warn_long_fct(start, "faunex_spawn_air_above_grass_abm_done");
            });
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "in_air1_spawner",
        [](const data_ptr& data) {
            spawning::register_spawner_entity(data, faunex_spawner_air_above_grass_spawnfunc);
            spawning::register_mapgen_spawner_placement(data, faunex_spawner_air_above_grass_spawner_spawnfunc,
                                                        {.job_maxtries = 5, .requeue = true, .direct_maxtries = 2});
        },
        spawn_algorithm_kind::spawner);
}

void register_none() {
    // An empty setup lets a definition name "none" like any other algorithm.
    spawning::register_spawn_algorithm(
        "none", [](const data_ptr&) {}, spawn_algorithm_kind::none);
}

}  // namespace spawn_algorithms
