// Ground, stone and ores.

#include "base/base.hpp"
#include "internal.hpp"

namespace base::detail {

using platform::Drop;
using platform::NodeDef;

namespace {

// One row describes an ore node completely, so adding an ore to the table is enough to have it
// registered.
struct Ore {
    const char* name;
    const char* description;
    const char* drop;
    const char* mineral;  // overlay image drawn on stone
    int cracky;
    int level;
};

// The ratings go down from 3 for coal to 1 for veyra and diamond. Diamond is the one row with a
// level above zero.
constexpr Ore ORES[] = {
    {STONE_WITH_COAL, "Coal Ore", COAL_LUMP, "base_mineral_coal.png", 3, 0},
    {STONE_WITH_IRON, "Iron Ore", IRON_LUMP, "base_mineral_iron.png", 2, 0},
    {STONE_WITH_COPPER, "Copper Ore", COPPER_LUMP, "base_mineral_copper.png", 2, 0},
    {STONE_WITH_GOLD, "Gold Ore", GOLD_LUMP, "base_mineral_gold.png", 2, 0},
    {STONE_WITH_VEYRA, "Veyra Ore", VEYRA_CRYSTAL, "base_mineral_veyra.png", 1, 0},
    {STONE_WITH_DIAMOND, "Diamond Ore", DIAMOND, "base_mineral_diamond.png", 1, 2},
};

void register_dirt() {
    platform::register_node(solid_node(DIRT, "Dirt", {{"crumbly", 3}, {"soil", 1}}, node_sound_dirt()));

    NodeDef grass = solid_node(DIRT_WITH_GRASS, "Dirt with Grass",
                               {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}}, node_sound_dirt());
    // Three images replace the single one solid_node derived from the name. In the last, "^" lays
    // the grass edge over the dirt image.
    grass.tiles = {"base_grass.png", DIRT_IMAGE, "base_dirt.png^base_grass_side.png"};
    grass.drop = Drop::item(DIRT);
    // Replaces the footstep alone; the dig, dug and place sounds of dirt stay.
    grass.sounds.footstep = {"base_grass_footstep", 0.25};
    platform::register_node(grass);

    // Unlike plain grass, this variant is left out of the spreading_dirt_type group and hidden
    // from the creative inventory. It drops dirt as well, so digging does not hand out the
    // footprint node.
    NodeDef steps = solid_node(DIRT_WITH_GRASS_FOOTSTEPS, "Dirt with Grass and Footsteps",
                               {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}}, node_sound_dirt());
    steps.tiles = {"base_grass.png^base_footprint.png", DIRT_IMAGE, "base_dirt.png^base_grass_side.png"};
    steps.drop = Drop::item(DIRT);
    steps.sounds.footstep = {"base_grass_footstep", 0.25};
    platform::register_node(steps);
}

void register_stone() {
    NodeDef stone = solid_node(STONE, "Stone", {{"cracky", 3}, {"stone", 1}}, node_sound_stone());
    // Dug stone yields cobblestone, which the cooking recipes turn back into stone.
    stone.drop = Drop::item(COBBLE);
    platform::register_node(stone);

    // Cobblestone has stone rating 2, while stone, mossy cobblestone and desert stone have 1.
    platform::register_node(solid_node(COBBLE, "Cobblestone", {{"cracky", 3}, {"stone", 2}}, node_sound_stone()));
    platform::register_node(
        solid_node(MOSSYCOBBLE, "Mossy Cobblestone", {{"cracky", 3}, {"stone", 1}}, node_sound_stone()));
    platform::register_node(
        solid_node(DESERT_STONE, "Desert Stone", {{"cracky", 3}, {"stone", 1}}, node_sound_stone()));

    for (const Ore& ore : ORES) {
        platform::Groups groups{{"cracky", ore.cracky}};
        // The level group is added just for ores that need it, so the others have no such entry
        // instead of one with rating 0.
        if (ore.level > 0) groups["level"] = ore.level;
        NodeDef d = solid_node(ore.name, ore.description, std::move(groups), node_sound_stone());
        // The mineral is drawn over plain stone: the coal row gives
        // "base_stone.png^base_mineral_coal.png".
        d.tiles = {std::string("base_stone.png^") + ore.mineral};
        d.drop = Drop::item(ore.drop);
        platform::register_node(d);
    }
}

void register_loose_ground() {
    platform::register_node(
        solid_node(GRAVEL, "Gravel", {{"crumbly", 2}, {"falling_node", 1}}, node_sound_gravel()));
    platform::register_node(
        solid_node(SAND, "Sand", {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, node_sound_sand()));
    platform::register_node(
        solid_node(DESERT_SAND, "Desert Sand", {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, node_sound_sand()));

    NodeDef clay = solid_node(CLAY, "Clay", {{"crumbly", 3}}, node_sound_dirt());
    // An item string with a count: one clay node gives four lumps.
    clay.drop = Drop::item(std::string(CLAY_LUMP) + " 4");
    platform::register_node(clay);

    // A thin layer that a placed node replaces.
    NodeDef snow = solid_node(SNOW, "Snow", {{"crumbly", 3}, {"falling_node", 1}, {"snowy", 1}}, node_sound_snow());
    snow.drawtype = "nodebox";
    snow.paramtype = "light";
    // The item is shown as a snowball instead of the image derived from the node name.
    snow.inventory_image = "base_snowball.png";
    snow.buildable_to = true;
    snow.floodable = true;
    // The box runs from -0.5 to -0.25 in height, a quarter of a node.
    snow.node_box = {{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}};
    // Copied from node_box, so it must come after that assignment. Sharing the box keeps what
    // players collide with equal to what they see.
    snow.collision_box = snow.node_box;
    platform::register_node(snow);
}

}  // namespace

void register_terrain() {
    register_dirt();
    register_stone();
    register_loose_ground();
}

}  // namespace base::detail
