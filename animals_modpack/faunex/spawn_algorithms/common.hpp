#pragma once
// What the spawn algorithm files share: counted spawns, entry checks, the periodic spawn
// action, and small node counts.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faunex/spawning.hpp"
#include "faunex/spawning_mapgen.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

namespace spawn_algorithms {

using data_ptr = std::shared_ptr<spawning_data>;

// Adds an entity through spawn_and_check and counts it by type; nullptr when none came into being.
platform::EntityScript* spawn_counted(std::string_view name, const platform::Vec3& pos, std::string_view caller);

// False, with an ERROR line, when the entry lacks the density its tests need.
bool require_density(const spawning_data& data, std::string_view algorithm);
// False, with an ERROR line, when a cave entry has no min_depth.
bool require_min_depth(const spawning_data& data, std::string_view algorithm);

// Registers a periodic node action for the entry: the node names, the entry's media as
// neighbours (when it has them), the interval and the chance floor(1 / rate).
void register_spawn_abm(const spawning_data& data, std::vector<std::string> nodenames, double interval,
                        std::function<void(platform::V3i)> action);

// The shared run of a periodic spawn action at a ground node P, with A one node above:
// origin, air, rating and crowd tests, then the spawn function with P. Each exit is timed
// as "faunex_spawn_<tag>_abm_<exit>", the exits numbered r1, r2, ... in the order of the
// tests the action makes, and "done".
struct periodic_tests {
    std::string tag;
    bool tests_above_ground = false;  // origin and air tests at A instead of P
    bool air_test = true;
    bool crowd_test = true;
};
void register_periodic_spawn(const data_ptr& data, std::vector<std::string> nodenames, double interval,
                             periodic_tests tests, spawning::spawnfunc_t spawnfunc);

// Water nodes (source or flowing) in the cube of nodes within reach of pos.
int water_in_cube(const platform::Vec3& pos, int reach);
// True when a water node lies in the column x, z from y lo to hi.
bool water_in_column(int x, int z, int lo, int hi);
// The y range the division wrote into the record (asserted to be there).
std::pair<int, int> placement_y_range(const spawning_data& data);
// A whole y drawn uniformly from lo to hi.
int random_y(int lo, int hi);

// The registrations of each algorithm file.
void register_at_night();
void register_shadows();
void register_deep_large_caves();
void register_forrest();
void register_willow();
void register_big_willow();
void register_in_shallow_water();
void register_deep_water();
void register_in_air1();
void register_none();

}  // namespace spawn_algorithms
