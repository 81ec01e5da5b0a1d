#pragma once
// Houses for traders: two blueprints, the builder that tests the ground and sets a
// blueprint's nodes and entities at an origin, the spawn algorithm "building_spawner" that
// builds houses at map generation at least a density apart, and the chat command
// "build_house".

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vec.hpp"

struct spawning_data;

// One wall entry: a material set over the box of two corners (offsets from the origin).
struct wall_entry {
    std::string material;
    platform::V3i first, second;
    int orientation = 0;  // param2: the wall-mount code of a torch
};

struct blueprint_entity {
    platform::Vec3 offset;
    std::string mob;
    double yaw = 0;
};

struct blueprint {
    int size_x = 0, size_z = 0;  // the largest x and z offsets of the walls
    std::vector<wall_entry> walls;
    std::vector<blueprint_entity> entities;
};

const blueprint& blueprint_normalhouse();
const blueprint& blueprint_hut();
// Number 1 is the normal house, number 2 the hut.
const std::vector<const blueprint*>& mob_npc_houses();

namespace building_spawner {

inline constexpr const char* SPAWNPOS_SETTING = "faunex_building_spawner_spawnpos";

// The origins of the houses the spawn algorithm built, as stored.
const std::vector<platform::Vec3>& spawnpositions();
// Reads the stored list (storing an empty one when there is none).
void load_spawnpositions();

// False when a stored origin lies nearer than the distance (exactly the distance is allowed).
bool checkdistance(const platform::Vec3& pos, double distance);
void addspawnpoint(const platform::Vec3& pos);
// Sets the box of the corners, plane by plane; false (nothing set) when the corners differ
// in all three coordinates or the second is smaller in any.
bool buid_wall(std::string_view material, const platform::Vec3& first, const platform::Vec3& second, int orientation);
// The ground test of every column of a flat rectangle.
bool checkfloor(const platform::Vec3& first, const platform::Vec3& second);
// One column: among the loaded nodes y-1..y+2 at least one air and one ground node.
bool column_passes(double x, double y, double z);
// Builds the blueprint with its entities (of the mob given, else their own); false, with
// nothing changed, when the ground test fails or a node to set is not loaded.
bool builder(const platform::Vec3& origin, const blueprint& print, const std::optional<std::string>& mob);

}  // namespace building_spawner

// The house spawn function of map generation: (spawning data, the ground position).
bool mob_npc_house_spawnfunc(spawning_data& data, const platform::Vec3& ground);
// The set-up of the spawn algorithm "building_spawner".
void mob_npc_spawn_building(const std::shared_ptr<spawning_data>& data);
// The "build_house" command: (success, message) for the player.
std::pair<bool, std::string> build_house_cmd_handler(std::string_view name, std::string_view param);

namespace mob_npc {
// Loads the house list and registers the command and the spawn algorithm.
void load_houses();
}  // namespace mob_npc
