/*
 * Names the base content in string constants, so that node definitions, recipes, aliases and other
 * packages share one spelling. A node or item constant holds "base:" plus a plain name, while the
 * image constants at the end hold file names. The sources of this package register definitions
 * under these names, and the recipes and map generator aliases then refer to them by the same
 * constants. Item strings also end up in chest metadata, so a changed value does not reach text
 * that is already stored.
 */
#pragma once
// The base content package: terrain, plants, liquids, building blocks, basic items, tools
// and crafts. Other packages name its nodes and items through these constants.

#include "base/sounds.hpp"
#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace base {

// Gives read-only access by reference, so a caller that only looks at the package needs no copy of
// it.
const platform::Package& package();

// The names below spell their "base:" prefix out themselves, so changing this constant alone does
// not rename a single node or item.
inline constexpr const char* PACKAGE = "base";

// The engine's highest artificial light (sunlight is one above).
inline constexpr int LIGHT_MAX = platform::LIGHT_MAX;

// Terrain.
inline constexpr const char* DIRT = "base:dirt";
// The constants are plain character pointers. Comparing one with a std::string compares the text,
// but == between two const char* values compares addresses.
inline constexpr const char* DIRT_WITH_GRASS = "base:dirt_with_grass";
// A node name of its own, so a check for DIRT_WITH_GRASS does not match it; code that means both
// has to test both.
inline constexpr const char* DIRT_WITH_GRASS_FOOTSTEPS = "base:dirt_with_grass_footsteps";
inline constexpr const char* STONE = "base:stone";
// Cooking turns this back into STONE (see register_cooking).
inline constexpr const char* COBBLE = "base:cobble";
inline constexpr const char* MOSSYCOBBLE = "base:mossycobble";
inline constexpr const char* GRAVEL = "base:gravel";
inline constexpr const char* SAND = "base:sand";
inline constexpr const char* DESERT_SAND = "base:desert_sand";
inline constexpr const char* DESERT_STONE = "base:desert_stone";
inline constexpr const char* CLAY = "base:clay";
inline constexpr const char* SNOW = "base:snow";
// Each of the six ores has a "mapgen_" alias in aliases.cpp; a new ore that the generators should
// find through an alias needs a row there too.
inline constexpr const char* STONE_WITH_COAL = "base:stone_with_coal";
inline constexpr const char* STONE_WITH_IRON = "base:stone_with_iron";
inline constexpr const char* STONE_WITH_COPPER = "base:stone_with_copper";
inline constexpr const char* STONE_WITH_VEYRA = "base:stone_with_veyra";
inline constexpr const char* STONE_WITH_GOLD = "base:stone_with_gold";
inline constexpr const char* STONE_WITH_DIAMOND = "base:stone_with_diamond";

// Liquids.
inline constexpr const char* WATER_SOURCE = "base:water_source";
// Source and flowing liquid are separate nodes, so a test for water has to look at both names.
// Only the source names have map generator aliases.
inline constexpr const char* WATER_FLOWING = "base:water_flowing";
inline constexpr const char* LAVA_SOURCE = "base:lava_source";
inline constexpr const char* LAVA_FLOWING = "base:lava_flowing";

// Trees and plants.
inline constexpr const char* TREE = "base:tree";
inline constexpr const char* LEAVES = "base:leaves";
inline constexpr const char* APPLE = "base:apple";
inline constexpr const char* SAPLING = "base:sapling";
inline constexpr const char* JUNGLETREE = "base:jungletree";
inline constexpr const char* JUNGLELEAVES = "base:jungleleaves";
inline constexpr const char* JUNGLESAPLING = "base:junglesapling";
// Not part of the GRASS array, so it has its own alias row and its own fuel entry.
inline constexpr const char* JUNGLEGRASS = "base:junglegrass";
inline constexpr const char* PAPYRUS = "base:papyrus";
// Grass plants of heights 1..5; the drop of every height is GRASS[0].
inline constexpr const char* GRASS[5] = {"base:grass_1", "base:grass_2", "base:grass_3", "base:grass_4",
                                         "base:grass_5"};
inline constexpr const char* DANDELION_WHITE = "base:dandelion_white";
inline constexpr const char* DANDELION_YELLOW = "base:dandelion_yellow";
inline constexpr const char* GERANIUM = "base:geranium";
inline constexpr const char* ROSE = "base:rose";
inline constexpr const char* TULIP = "base:tulip";
inline constexpr const char* VIOLA = "base:viola";

// Building blocks and placed things.
inline constexpr const char* WOOD = "base:wood";  // wooden planks
// Shares the "wood" group with WOOD, so recipes that ask for "group:wood" take either kind of
// planks.
inline constexpr const char* JUNGLEWOOD = "base:junglewood";
inline constexpr const char* GLASS = "base:glass";
inline constexpr const char* BRICK = "base:brick";
inline constexpr const char* BOOKSHELF = "base:bookshelf";
inline constexpr const char* FENCE_WOOD = "base:fence_wood";
// The string has no underscore before "block", unlike the constant; the same holds for
// STEEL_BLOCK. Use the constant instead of deriving the string from its name.
inline constexpr const char* VEYRA_BLOCK = "base:veyrablock";
inline constexpr const char* STEEL_BLOCK = "base:steelblock";
inline constexpr const char* CHEST = "base:chest";
// The locking check in chests.cpp goes by this node name, so a node registered under another name
// is treated as an unlocked chest.
inline constexpr const char* CHEST_LOCKED = "base:chest_locked";
inline constexpr const char* TORCH = "base:torch";
inline constexpr const char* LADDER = "base:ladder";
inline constexpr const char* RAIL = "base:rail";
inline constexpr const char* SIGN_WALL = "base:sign_wall";

// Craft items.
inline constexpr const char* STICK = "base:stick";
inline constexpr const char* PAPER = "base:paper";
inline constexpr const char* BOOK = "base:book";
inline constexpr const char* COAL_LUMP = "base:coal_lump";
inline constexpr const char* IRON_LUMP = "base:iron_lump";
inline constexpr const char* COPPER_LUMP = "base:copper_lump";
inline constexpr const char* GOLD_LUMP = "base:gold_lump";
inline constexpr const char* CLAY_LUMP = "base:clay_lump";
// The single item, not the block: four of these craft into one BRICK.
inline constexpr const char* CLAY_BRICK = "base:clay_brick";
inline constexpr const char* STEEL_INGOT = "base:steel_ingot";
inline constexpr const char* COPPER_INGOT = "base:copper_ingot";
inline constexpr const char* BRONZE_INGOT = "base:bronze_ingot";
inline constexpr const char* GOLD_INGOT = "base:gold_ingot";
inline constexpr const char* VEYRA_CRYSTAL = "base:veyra_crystal";
inline constexpr const char* DIAMOND = "base:diamond";

// Tools.
inline constexpr const char* PICK_WOOD = "base:pick_wood";
inline constexpr const char* PICK_STONE = "base:pick_stone";
inline constexpr const char* PICK_STEEL = "base:pick_steel";
inline constexpr const char* PICK_VEYRA = "base:pick_veyra";
inline constexpr const char* SHOVEL_STEEL = "base:shovel_steel";
inline constexpr const char* AXE_STEEL = "base:axe_steel";
inline constexpr const char* SWORD_STEEL = "base:sword_steel";

// Images other packages draw with.
inline constexpr const char* DIRT_IMAGE = "base_dirt.png";
// Also drawn by the bookshelf and the fence in building.cpp, so a new image changes them as well.
inline constexpr const char* WOOD_IMAGE = "base_wood.png";
inline constexpr const char* LEAVES_IMAGE = "base_leaves.png";
// This file name does not follow the "base_<name>.png" pattern of image_of, so it has to be given
// explicitly, as the tool table in items.cpp does.
inline constexpr const char* SWORD_STEEL_IMAGE = "base_tool_steelsword.png";

}  // namespace base
