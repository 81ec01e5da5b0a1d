#pragma once
// Stand-in of the stairs package: stairs and slabs of the base package's materials.

#include <string>

#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace stairs {

const platform::Package& package();

inline constexpr const char* SLAB_WOOD = "stairs:slab_wood";
inline constexpr const char* STAIR_WOOD = "stairs:stair_wood";
inline constexpr const char* SLAB_COBBLE = "stairs:slab_cobble";
inline constexpr const char* STAIR_COBBLE = "stairs:stair_cobble";
inline constexpr const char* SLAB_STONE = "stairs:slab_stone";
inline constexpr const char* STAIR_STONE = "stairs:stair_stone";

// The lower half of a node: what a slab is drawn as and collides with.
inline constexpr platform::Box SLAB_BOX{-0.5, -0.5, -0.5, 0.5, 0, 0.5};

struct Material {
    std::string subname;      // "wood": "stairs:stair_wood" and "stairs:slab_wood"
    std::string recipe_item;  // what both are crafted from
    platform::Groups groups;
    std::string image;
    std::string stair_description;
    std::string slab_description;
    platform::NodeSounds sounds;
};

// Registers "stairs:stair_<subname>" and "stairs:slab_<subname>" with their recipes; any
// package may call it while it loads.
void register_stair_and_slab(const Material& m);

}  // namespace stairs
