// Recipes: shaped and shapeless crafts, cooking and fuels.

#include <string>

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "internal.hpp"

namespace base::detail {

namespace {

// Registers the recipes of the package through the short forms in recipes.hpp. Each group of
// crafts has its own function, fuels come from a table, and register_crafts runs them all. Inputs
// are either exact item names or "group:" names that accept any member, which is how both kinds of
// planks fit one recipe. Outputs are always exact names, with a count where more than one is made.
constexpr const char* ANY_WOOD = "group:wood";
constexpr const char* ANY_STICK = "group:stick";
constexpr const char* ANY_STONE = "group:stone";

// A block of nine and back.
void compress(const char* block, const char* item) {
    // Nine items give one block and the block gives nine items back, so nothing is gained or lost
    // by going round.
    craft_shaped(block, {{item, item, item}, {item, item, item}, {item, item, item}});
    craft_shaped(item_count(item, 9), {{block}});
}

void register_material_crafts() {
    // One trunk gives 4 planks, and each plank gives 4 sticks, so a trunk is worth 16 sticks.
    craft_shaped(item_count(WOOD, 4), {{TREE}});
    craft_shaped(item_count(JUNGLEWOOD, 4), {{JUNGLETREE}});
    craft_shaped(item_count(STICK, 4), {{ANY_WOOD}});
    craft_shaped(PAPER, {{PAPYRUS, PAPYRUS, PAPYRUS}});
    // Each inner list is a row, so this is a column of three, while the paper above is a single
    // row of three.
    craft_shaped(BOOK, {{PAPER}, {PAPER}, {PAPER}});
    craft_shaped(CLAY, {{CLAY_LUMP, CLAY_LUMP}, {CLAY_LUMP, CLAY_LUMP}});
    craft_shaped(BRICK, {{CLAY_BRICK, CLAY_BRICK}, {CLAY_BRICK, CLAY_BRICK}});
    // Three copper and one steel give four bronze, so the number of ingots stays the same. Being
    // shapeless, the recipe does not depend on their places.
    craft_shapeless(item_count(BRONZE_INGOT, 4), {COPPER_INGOT, COPPER_INGOT, COPPER_INGOT, STEEL_INGOT});
    compress(STEEL_BLOCK, STEEL_INGOT);
    compress(VEYRA_BLOCK, VEYRA_CRYSTAL);
}

void register_placed_crafts() {
    craft_shaped(item_count(TORCH, 4), {{COAL_LUMP}, {ANY_STICK}});
    // The empty strings hold the gaps open and are part of the shape. Seven sticks make five
    // ladders.
    craft_shaped(item_count(LADDER, 5), {{ANY_STICK, "", ANY_STICK}, {ANY_STICK, ANY_STICK, ANY_STICK}, {ANY_STICK, "", ANY_STICK}});
    craft_shaped(item_count(SIGN_WALL, 3), {{ANY_WOOD, ANY_WOOD, ANY_WOOD}, {ANY_WOOD, ANY_WOOD, ANY_WOOD}, {"", ANY_STICK, ""}});
    craft_shaped(item_count(FENCE_WOOD, 2), {{ANY_STICK, ANY_STICK, ANY_STICK}, {ANY_STICK, ANY_STICK, ANY_STICK}});
    craft_shaped(item_count(RAIL, 16), {{STEEL_INGOT, "", STEEL_INGOT}, {STEEL_INGOT, ANY_STICK, STEEL_INGOT}, {STEEL_INGOT, "", STEEL_INGOT}});
    craft_shaped(BOOKSHELF, {{ANY_WOOD, ANY_WOOD, ANY_WOOD}, {BOOK, BOOK, BOOK}, {ANY_WOOD, ANY_WOOD, ANY_WOOD}});
    craft_shaped(CHEST, {{ANY_WOOD, ANY_WOOD, ANY_WOOD}, {ANY_WOOD, "", ANY_WOOD}, {ANY_WOOD, ANY_WOOD, ANY_WOOD}});
    // The same ring of eight planks as the plain chest; only the ingot in the middle tells the two
    // recipes apart.
    craft_shaped(CHEST_LOCKED, {{ANY_WOOD, ANY_WOOD, ANY_WOOD}, {ANY_WOOD, STEEL_INGOT, ANY_WOOD}, {ANY_WOOD, ANY_WOOD, ANY_WOOD}});
}

void register_tool_crafts() {
    // The pickaxes share one shape, three of the head material over two sticks, and differ in the
    // material only.
    craft_shaped(PICK_WOOD, {{ANY_WOOD, ANY_WOOD, ANY_WOOD}, {"", ANY_STICK, ""}, {"", ANY_STICK, ""}});
    craft_shaped(PICK_STONE, {{ANY_STONE, ANY_STONE, ANY_STONE}, {"", ANY_STICK, ""}, {"", ANY_STICK, ""}});
    craft_shaped(PICK_STEEL, {{STEEL_INGOT, STEEL_INGOT, STEEL_INGOT}, {"", ANY_STICK, ""}, {"", ANY_STICK, ""}});
    craft_shaped(PICK_VEYRA, {{VEYRA_CRYSTAL, VEYRA_CRYSTAL, VEYRA_CRYSTAL}, {"", ANY_STICK, ""}, {"", ANY_STICK, ""}});
    craft_shaped(SHOVEL_STEEL, {{STEEL_INGOT}, {ANY_STICK}, {ANY_STICK}});
    craft_shaped(AXE_STEEL, {{STEEL_INGOT, STEEL_INGOT}, {STEEL_INGOT, ANY_STICK}, {"", ANY_STICK}});
    // Two ingots over one stick; the shovel, also a column of three, has one ingot over two
    // sticks.
    craft_shaped(SWORD_STEEL, {{STEEL_INGOT}, {STEEL_INGOT}, {ANY_STICK}});
}

void register_cooking() {
    // None of these passes a cooktime, so each uses the default of 3 from recipes.hpp.
    craft_cooking(STEEL_INGOT, IRON_LUMP);
    craft_cooking(COPPER_INGOT, COPPER_LUMP);
    craft_cooking(GOLD_INGOT, GOLD_LUMP);
    craft_cooking(STONE, COBBLE);
    craft_cooking(GLASS, "group:sand");
    craft_cooking(CLAY_BRICK, CLAY_LUMP);
}

// One row of the fuel table; the input is an item name or a "group:" name.
struct Fuel {
    const char* input;
    double burntime;
};

// Working a fuel further can lower its yield: a trunk burns for 30, its 4 planks for 4 × 7 = 28,
// and the 4 sticks from one plank for 4 × 1 = 4 instead of 7.
constexpr Fuel FUELS[] = {
    {"group:tree", 30}, {"group:wood", 7},  {"group:stick", 1}, {COAL_LUMP, 40}, {"group:sapling", 10},
    {"group:leaves", 1}, {"group:grass", 2}, {JUNGLEGRASS, 2},  {PAPYRUS, 1},   {BOOKSHELF, 30},
    {FENCE_WOOD, 15},   {LADDER, 2},        {SIGN_WALL, 10},    {TORCH, 4},     {CHEST, 30},
    {CHEST_LOCKED, 30},
};

}  // namespace

void register_crafts() {
    register_material_crafts();
    register_placed_crafts();
    register_tool_crafts();
    register_cooking();
    for (const Fuel& f : FUELS) craft_fuel(f.input, f.burntime);
}

}  // namespace base::detail
