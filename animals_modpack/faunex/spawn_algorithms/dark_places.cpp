// Spawn algorithms of dark places: ground open to the night sky, ground that stays dark at
// every time of day, and cave floors below a given height. Each pair has a periodic member
// and a spawner member.

#include <cmath>

#include "base/base.hpp"
#include "common.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/spawner.hpp"
#include "faunex/utils/generic.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace {

using platform::Vec3;

// Picks dark spots for mobs, either directly through a periodic node action or through spawner
// entities that map generation leaves behind. The mob spawn functions take a ground node, test its
// material and light or depth, and add the mob one node above. The placement functions take a
// column x, z, choose a height inside the generated range and put a spawner there, whose own
// cycles later call the same mob spawn function. The two halves meet through the name suffix, so a
// suffix used in placement has to equal the one registered for the entity.
constexpr double DAY_START = 0.20, DAY_END = 0.75;  // "at_night" declines strictly between
constexpr int FULL_SUNLIGHT = 15;
constexpr int MIDNIGHT_LIGHT_BELOW = 7;
constexpr int NIGHT_LIGHT_BELOW = 6;
// Inclusive, so light 6 still counts as dark for the shadow pair, while the current light at night
// has to be 5 or less.
constexpr int DARK_AT_MOST = 6;
constexpr int OPEN_AIR_MORE_THAN = 60;  // air or unloaded nodes of the 125 around a shadow spawner

const Vec3 UP{0, 1, 0};

// A position whose light is unknown fails whatever the test asks. An empty time_of_day asks for
// the light at the current time.
bool light_is(const Vec3& pos, std::optional<double> time_of_day, auto&& test) {
    std::optional<int> light = platform::get_node_light(platform::node_pos(pos), time_of_day);
    return light && test(*light);
}

bool ground_in(const std::vector<std::string>& list, const Vec3& pos) {
    return faunex_contains(list, platform::get_node(pos).name);
}

// Air or "ignore" nodes in the 5 by 5 by 5 cube around pos.
int open_nodes_around(const Vec3& pos) {
    // Unloaded nodes count as open, so a cube at the edge of the loaded map can reach the limit
    // with little real air in it.
    platform::V3i c = platform::node_pos(pos);
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dz = -2; dz <= 2; ++dz)
            for (int dx = -2; dx <= 2; ++dx) {
                platform::content_t id = platform::get_node_raw(c + platform::V3i{dx, dy, dz}).content;
                if (id == platform::CONTENT_AIR || id == platform::CONTENT_IGNORE) ++n;
            }
    return n;
}

// The result of the add is dropped, so the placement functions that call this report true even
// when no spawner came into being.
void add_spawner(const spawning_data& data, std::string_view suffix, const Vec3& pos, std::string_view caller) {
    spawn_algorithms::spawn_counted(spawner_entity_name(data, suffix), pos, caller);
}

}  // namespace

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// ground test and the periodic registration both read this list, which keeps the two in step when
// a node is added.
const std::vector<std::string>& AT_NIGHT_SPAWNER_SURFACES() {
    static const std::vector<std::string> l{base::STONE, base::DIRT_WITH_GRASS, base::DIRT, base::DESERT_STONE,
                                            base::DESERT_SAND};
    return l;
}

const std::vector<std::string>& SHADOWS_SPAWNER_SURFACES() {
    static const std::vector<std::string> l{base::STONE, base::GRAVEL, base::DIRT, base::SAND};
    return l;
}

const std::vector<std::string>& DEEP_LARGE_CAVE_SURFACES() {
    static const std::vector<std::string> l{base::STONE, base::GRAVEL, base::DIRT};
    return l;
}

// The three light tests share one position, the node above the ground, where the mob will stand.
bool faunex_spawner_at_night_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    double t = platform::get_timeofday();
    // In a spawner, true ends the cycle with the full respawn delay, whereas false would cost up
    // to 25 tries and then only half the delay. Times of exactly 0.20 and 0.75 still go on to the
    // tests.
    if (t > DAY_START && t < DAY_END) return true;  // by day: done, nothing spawned
    if (!ground_in(AT_NIGHT_SPAWNER_SURFACES(), pos)) return false;
    const Vec3 above = pos + UP;
    // Full light at noon means nothing shades the spot, which rules out caves and roofed places.
    if (!light_is(above, 0.5, [](int l) { return l == FULL_SUNLIGHT; })) return false;
    // Light that remains at midnight comes from sources such as torches, so a lit place is refused
    // at 7 or more.
    if (!light_is(above, 0.0, [](int l) { return l < MIDNIGHT_LIGHT_BELOW; })) return false;
    // The present light is tested as well, because dusk and dawn can be brighter than midnight.
    if (!light_is(above, std::nullopt, [](int l) { return l < NIGHT_LIGHT_BELOW; })) return false;
    return spawn_algorithms::spawn_counted(data.name, above, "at_night") != nullptr;
}

bool faunex_spawner_in_shadows_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    if (!ground_in(SHADOWS_SPAWNER_SURFACES(), pos)) return false;
    const Vec3 above = pos + UP;
    // Samples the day at 0.0, 0.1 and so on up to 1.0, so one bright moment is enough to refuse
    // the spot. The neighbours within 1 node count too, not just the node the mob is added in.
    for (int i = 0; i <= 10; ++i)
        if (faunex_max_light_around(above, 1, i / 10.0) > DARK_AT_MOST) return false;
    return spawn_algorithms::spawn_counted(data.name, above, "shadows") != nullptr;
}

bool faunex_spawner_deep_large_caves_spawnfunc(spawning_data& data, const Vec3& pos, faunex_spawner_entity*) {
    // These checks guard the height comparison below: a NaN y would compare false against
    // min_depth and slip through as deep enough.
    platform::check(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z), "a valid cave ground position");
    platform::check(data.min_depth.has_value(), "a cave entry with a min_depth");
    if (!ground_in(DEEP_LARGE_CAVE_SURFACES(), pos)) return false;
    // min_depth is a y coordinate and the limit is inclusive: with -100, ground at -100 passes and
    // ground at -99 is refused.
    if (pos.y > *data.min_depth) return false;
    return spawn_algorithms::spawn_counted(data.name, pos + UP, "deep_large_caves") != nullptr;
}

bool faunex_spawner_at_night_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    // A surface in the range is preferred. The random height is the fallback, and there a spawner
    // may sit inside solid ground, since its cycles look for a surface up to 10 nodes above and
    // below it.
    std::optional<int> y = faunex_get_surface(x, z, miny, maxy);
    if (!y) {
        y = spawn_algorithms::random_y(miny, maxy);
        if (platform::get_node(platform::V3i{x, *y, z}).name == "air") return false;
    }
    add_spawner(data, "_at_night", {double(x), double(*y), double(z)}, "at_night_spawner");
    return true;
}

bool faunex_spawner_in_shadows_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    const Vec3 pos{double(x), double(spawn_algorithms::random_y(miny, maxy)), double(z)};
    int lowest_noon_light = faunex_min_light_around(pos, 2, 0.5);
    // Both conditions must hold to refuse. A lowest noon light of 9 with 61 open nodes is refused,
    // while 9 with 60 open nodes, or light 4 in a fully open cube, is accepted.
    if (lowest_noon_light > DARK_AT_MOST && open_nodes_around(pos) > OPEN_AIR_MORE_THAN) return false;
    add_spawner(data, "_shadows", pos, "shadows_spawner");
    return true;
}

bool faunex_spawner_deep_large_caves_spawner_spawnfunc(spawning_data& data, int x, int z) {
    auto [miny, maxy] = spawn_algorithms::placement_y_range(data);
    platform::check(data.min_depth.has_value(), "a cave entry with a min_depth");
    int y = spawn_algorithms::random_y(miny, maxy);
    // The height is drawn from the whole range first, so a range that straddles min_depth fails
    // for part of its draws. A range wholly above it fails every time.
    if (y > *data.min_depth) return false;
    add_spawner(data, "_deep_large_cave", {double(x), double(y), double(z)}, "deep_large_caves_spawner");
    return true;
}

namespace spawn_algorithms {

void register_at_night() {
    spawning::register_spawn_algorithm(
        "at_night",
        [](const data_ptr& data) {
            // Leaving here skips the periodic action for this entry, while the algorithm itself
            // stays registered for others.
            if (!require_density(*data, "at_night")) return;
            platform::console("\tregistering night spawn abm callback for mob " + data->name);
            register_periodic_spawn(data, AT_NIGHT_SPAWNER_SURFACES(), 20, {.tag = "at_night"},
                                    faunex_spawner_at_night_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "at_night_spawner",
        [](const data_ptr& data) {
            platform::log(LOGLEVEL_INFO, "FAUNEX:\tregistering at night mapgen spawn mapgen callback for mob " + data->name);
            // The suffix must match the one the placement function passes to add_spawner, or it
            // would ask for an entity name that was never registered.
            spawning::register_spawner_entity(data, faunex_spawner_at_night_spawnfunc, "_at_night");
            spawning::register_mapgen_spawner_placement(data, faunex_spawner_at_night_spawner_spawnfunc,
                                                        {.job_maxtries = 5, .requeue = true, .direct_maxtries = 2});
        },
        spawn_algorithm_kind::spawner);
}

void register_shadows() {
    spawning::register_spawn_algorithm(
        "shadows",
        [](const data_ptr& data) {
            if (!require_density(*data, "shadows")) return;
            platform::log(LOGLEVEL_INFO, "FAUNEX:\tregistering shadow spawn abm callback for mob " + data->name);
            register_periodic_spawn(data, SHADOWS_SPAWNER_SURFACES(), 60, {.tag = "in_shadows"},
                                    faunex_spawner_in_shadows_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "shadows_spawner",
        [](const data_ptr& data) {
            spawning::register_spawner_entity(data, faunex_spawner_in_shadows_spawnfunc, "_shadows");
            spawning::register_mapgen_spawner_placement(data, faunex_spawner_in_shadows_spawner_spawnfunc,
                                                        {.job_maxtries = 5, .requeue = true, .direct_maxtries = 2});
        },
        spawn_algorithm_kind::spawner);
}

void register_deep_large_caves() {
    spawning::register_spawn_algorithm(
        "deep large caves",
        [](const data_ptr& data) {
            if (!require_min_depth(*data, "deep large caves")) return;
            platform::log(LOGLEVEL_INFO, "FAUNEX:\tregistering shadow spawn abm callback for mob " + data->name);
            // With the crowd test off, the periodic run does not limit how many of the kind
            // gather, and the spawn function has no such test either.
            register_periodic_spawn(data, DEEP_LARGE_CAVE_SURFACES(), 60,
                                    {.tag = "in_deep_large_caves", .crowd_test = false},
                                    faunex_spawner_deep_large_caves_spawnfunc);
        },
        spawn_algorithm_kind::periodic);
    spawning::register_spawn_algorithm(
        "deep_large_caves_spawner",
        [](const data_ptr& data) {
            // Leaving before both registrations keeps the min_depth checks in the placement and
            // spawn functions from failing later.
            if (!require_min_depth(*data, "deep_large_caves_spawner")) return;
            spawning::register_spawner_entity(data, faunex_spawner_deep_large_caves_spawnfunc, "_deep_large_cave");
            spawning::register_mapgen_spawner_placement(
                data, faunex_spawner_deep_large_caves_spawner_spawnfunc,
                {.job_maxtries = 30, .requeue = true, .spawned = 0, .direct_maxtries = 2});
        },
        spawn_algorithm_kind::spawner);
}

}  // namespace spawn_algorithms
