// The spawn algorithms' shared parts and their load order.

#include "common.hpp"

#include <climits>
#include <algorithm>
#include <cmath>
#include <map>

#include "base/base.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace spawn_algorithms {

namespace {

// Carries the parts that the spawn algorithms share. register_periodic_spawn wraps a spawn
// function in the tests of periodic_run and passes it to register_spawn_abm, which turns the
// entry's rate into a block action. The require_ checks belong before such a setup, since the
// crowd test reads the density without looking whether it is set. spawn_counted tallies successful
// spawns by name in the server's state, where faunex_spawns_by_type reads them.
// load_spawn_algorithms registers the algorithms.
struct spawn_counts {
    std::map<std::string, int> by_type;
};

spawn_counts& counts() { return platform::server().state<spawn_counts>(); }

// The result is false in each case, so a check can log and return in one statement.
bool refuse(const spawning_data& data, std::string_view algorithm, std::string_view what) {
    platform::log(LOGLEVEL_ERROR, "FAUNEX: spawning entry \"" + std::string(algorithm) + "\" of " + data.name + " " +
                                      std::string(what) + ", not set up");
    return false;
}

// Runs the tests of a periodic spawn action; the name of its exit.
std::string periodic_run(spawning_data& data, const periodic_tests& tests, const spawning::spawnfunc_t& spawnfunc,
                         const platform::Vec3& ground) {
    const platform::Vec3 above = ground + platform::Vec3{0, 1, 0};
    const platform::Vec3& tested = tests.tests_above_ground ? above : ground;
    // Numbers the tests that are switched on, so the same test can have different exits: the state
    // test is "r2" without the air test and "r3" with it.
    int exit = 0;
    auto refused = [&exit] { return "r" + std::to_string(exit); };
    ++exit;
    if (faunex_pos_is_zero(tested)) return refused();
    if (tests.air_test) {
        ++exit;
        // An entry without a height passes, but the test has still taken its number.
        if (data.height && !faunex_air_above(tested, *data.height)) return refused();
    }
    ++exit;
    if (!environment::evaluate_state(spawning::pos_quality(data, above), LT_SAFE_POS)) return refused();
    if (tests.crowd_test) {
        ++exit;
        // A single mob of either name within the density is enough to refuse.
        if (faunex_mob_around(data.name, data.name_secondary, above, *data.density, true) != 0) return refused();
    }
    // The spawn function finds the current ground height in the shared entry, so this has to come
    // before the call.
    data.minp = ground.y;
    data.maxp = ground.y;
    spawnfunc(data, ground, nullptr);
    return "done";
}

}  // namespace

// Returns null for a failed spawn, so callers can take a non-null result as a living mob that has
// been counted.
platform::EntityScript* spawn_counted(std::string_view name, const platform::Vec3& pos, std::string_view caller) {
    platform::EntityScript* e = spawning::spawn_and_check(name, pos, caller);
    // A mob that its own activation removed is no spawn.
    if (!e || e->object.removal_pending()) return nullptr;
    ++counts().by_type[std::string(name)];
    return e;
}

// A density of 0 is accepted; a missing, negative or NaN one is refused.
bool require_density(const spawning_data& data, std::string_view algorithm) {
    if (data.density && *data.density >= 0) return true;
    return refuse(data, algorithm, "without a density");
}

bool require_min_depth(const spawning_data& data, std::string_view algorithm) {
    if (data.min_depth) return true;
    return refuse(data, algorithm, "without a min_depth");
}

void register_spawn_abm(const spawning_data& data, std::vector<std::string> nodenames, double interval,
                        std::function<void(platform::V3i)> action) {
    platform::AbmDef def;
    def.label = "faunex spawning " + data.algorithm + " " + data.name;
    def.nodenames = std::move(nodenames);
    if (data.environment) def.neighbors = data.environment->media;
    def.interval = interval;
    // The action runs on one in this many matching nodes, and the rate must be set. A rate of 0.3
    // gives 3.33 and so 3; a rate above 1 gives 0, which is raised to 1. Very small rates are
    // capped before the cast, because a double too large for int has no defined conversion.
    double chance = std::floor(1 / *data.rate);
    def.chance = chance >= double(INT_MAX) ? INT_MAX : std::max(1, int(chance));
    def.action = [action = std::move(action)](platform::V3i pos, const platform::Node&, int, int) { action(pos); };
    platform::register_abm(std::move(def));
}

void register_periodic_spawn(const data_ptr& data, std::vector<std::string> nodenames, double interval,
                             periodic_tests tests, spawning::spawnfunc_t spawnfunc) {
    register_spawn_abm(*data, std::move(nodenames), interval, [data, tests, spawnfunc](platform::V3i pos) {
        double start = faunex_get_time_ms();
        std::string exit = periodic_run(*data, tests, spawnfunc, pos.to_vec());
        // The exit becomes part of the name reported for a slow run: tag "x" refused at its second
        // test gives "faunex_spawn_x_abm_r2".
        faunex_warn_long_fct(start, "faunex_spawn_" + tests.tag + "_abm_" + exit);
    });
}

// The cube has edges of 2 * reach + 1 nodes, so reach 1 looks at 27. Still and flowing water both
// count.
int water_in_cube(const platform::Vec3& pos, int reach) {
    platform::V3i c = platform::node_pos(pos), r{reach, reach, reach};
    return int(platform::find_nodes_in_area(c - r, c + r, {base::WATER_SOURCE, base::WATER_FLOWING}).size());
}

bool water_in_column(int x, int z, int lo, int hi) {
    return platform::any_node_in_area({x, lo, z}, {x, hi, z}, {base::WATER_SOURCE, base::WATER_FLOWING});
}

std::pair<int, int> placement_y_range(const spawning_data& data) {
    platform::check(data.minp && data.maxp && std::isfinite(*data.minp) && std::isfinite(*data.maxp),
                    "spawner placement with a numeric minp and maxp");
    // Rounds down on both sides of zero, so -0.5 becomes -1 where a plain cast would give 0. The
    // check above keeps NaN and infinity away from the cast.
    return {int(std::floor(*data.minp)), int(std::floor(*data.maxp))};
}

// Both ends can be drawn, so lo must not be above hi.
int random_y(int lo, int hi) { return int(platform::server().random().integer(lo, hi)); }

}  // namespace spawn_algorithms

const std::map<std::string, int>& faunex_spawns_by_type() { return spawn_algorithms::counts().by_type; }

// Hands out the list itself, not a copy, so callers can add names that later readers see.
std::vector<std::string>& FAUNEX_ADDITIONAL_TREE_NODES() {
    struct tree_nodes {
        std::vector<std::string> names;
    };
    return platform::server().state<tree_nodes>().names;
}

namespace faunex {

void load_spawn_algorithms() {
    using namespace spawn_algorithms;
    // In the order of the algorithm files.
    register_at_night();
    register_forrest();
    register_in_shallow_water();
    register_shadows();
    register_willow();
    register_big_willow();
    register_in_air1();
    register_none();
    register_deep_large_caves();
    register_deep_water();
}

}  // namespace faunex
