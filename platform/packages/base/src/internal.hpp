#pragma once
// Shared helpers of the base package's registration files.

#include <string>
#include <vector>

#include "platform/defs.hpp"
#include "platform/registry.hpp"

namespace base::detail {

// A solid, full-size node with one tile drawn from "<name without package>.png".
platform::NodeDef solid_node(std::string name, std::string description, platform::Groups groups,
                             platform::NodeSounds sounds);
// An upright crossed-image plant: lit, sunlight passes, not walkable.
platform::NodeDef plant_node(std::string name, std::string description, platform::Groups groups,
                             platform::NodeSounds sounds);
// The image name of an item: "base_<name without package>.png".
std::string image_of(const std::string& name);

platform::ItemDef craft_item(std::string name, std::string description);

void register_terrain();
void register_liquids();
void register_plants();
void register_building();
void register_chests();
void register_items();
void register_tools();
void register_crafts();
void register_mapgen_aliases();

}  // namespace base::detail
