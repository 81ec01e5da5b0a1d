#pragma once
// The spawn algorithms that come with the framework, their spawn and placement functions,
// and the count of what they added.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faunex/spawning.hpp"
#include "platform/vec.hpp"

class faunex_spawner_entity;

// Ground nodes of the dark-place algorithms.
const std::vector<std::string>& AT_NIGHT_SPAWNER_SURFACES();
const std::vector<std::string>& SHADOWS_SPAWNER_SURFACES();
const std::vector<std::string>& DEEP_LARGE_CAVE_SURFACES();
// Node names other packages add; each counts as a tree for the forest algorithms. Empty at load.
std::vector<std::string>& FAUNEX_ADDITIONAL_TREE_NODES();

inline constexpr double DEEP_WATER_MIN_DEPTH = -20;     // highest y of a deep-water spot
inline constexpr double DEEP_WATER_MAX_DEPTH = -50;     // lowest y of a deep-water spot
inline constexpr double SHALLOW_WATER_MAX_DEPTH = -10;  // lowest y of a shallow-water spot (highest: 0)

// Mob spawn functions: (record, ground or start position, the calling spawner or nullptr).
bool faunex_spawner_at_night_spawnfunc(spawning_data& data, const platform::Vec3& pos, faunex_spawner_entity* spawner);
bool faunex_spawner_in_shadows_spawnfunc(spawning_data& data, const platform::Vec3& pos, faunex_spawner_entity* spawner);
bool faunex_spawner_deep_large_caves_spawnfunc(spawning_data& data, const platform::Vec3& pos,
                                               faunex_spawner_entity* spawner);
bool faunex_spawner_willow_spawnfunc(spawning_data& data, const platform::Vec3& pos, faunex_spawner_entity* spawner);
bool faunex_spawner_in_forrest_spawnfunc(spawning_data& data, const platform::Vec3& pos, faunex_spawner_entity* spawner);
bool faunex_spawner_big_willow_spawnfunc(spawning_data& data, const platform::Vec3& pos,
                                         faunex_spawner_entity* spawner);
bool faunex_spawner_deep_water_spawnfunc(spawning_data& data, const platform::Vec3& pos, faunex_spawner_entity* spawner);
bool faunex_spawner_in_shallow_water_spawnfunc(spawning_data& data, const platform::Vec3& pos,
                                               faunex_spawner_entity* spawner);
bool faunex_spawner_air_above_grass_spawnfunc(spawning_data& data, const platform::Vec3& pos,
                                              faunex_spawner_entity* spawner);

// Spawner placement functions: (record with minp and maxp set, a whole-node column).
bool faunex_spawner_at_night_spawner_spawnfunc(spawning_data& data, int x, int z);
bool faunex_spawner_in_shadows_spawner_spawnfunc(spawning_data& data, int x, int z);
bool faunex_spawner_deep_large_caves_spawner_spawnfunc(spawning_data& data, int x, int z);
bool faunex_spawner_deep_water_spawner_spawnfunc(spawning_data& data, int x, int z);
bool faunex_spawner_in_shallow_water_spawner_spawnfunc(spawning_data& data, int x, int z);
bool faunex_spawner_air_above_grass_spawner_spawnfunc(spawning_data& data, int x, int z);

// The flying spot of a column: 10 nodes above its surface, or nothing.
std::optional<platform::Vec3> faunex_random_air_y_pos(double x, double z, double miny, double maxy);

// Entities the spawn algorithms added since the server started, by entity type name
// (mobs, and spawner entities under their own names).
const std::map<std::string, int>& faunex_spawns_by_type();

namespace faunex {
// Registers the algorithms, in the order their files load.
void load_spawn_algorithms();
}  // namespace faunex
