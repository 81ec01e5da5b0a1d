// Craft items and tools.

#include <map>

#include "base/base.hpp"
#include "internal.hpp"

namespace base::detail {

using platform::GroupCap;
using platform::ItemDef;
using platform::ToolCapabilities;

namespace {

// Defines the craft items and the tools as two tables and registers each row with the platform.
// Craft items get their definition from craft_item and add their groups, while tools are built
// field by field because they also carry digging and damage abilities. To add an entry, add a row;
// the loops need no change.
struct Craft {
    const char* name;
    const char* description;
    platform::Groups groups;
};

// Recipes that ask for "group:stick" rely on the stick row's group. An empty list means the item
// belongs to no group.
const Craft CRAFT_ITEMS[] = {
    {STICK, "Stick", {{"stick", 1}, {"flammable", 2}}},
    {PAPER, "Paper", {{"flammable", 3}}},
    {BOOK, "Book", {{"book", 1}, {"flammable", 3}}},
    {COAL_LUMP, "Coal Lump", {{"coal", 1}, {"flammable", 1}}},
    {IRON_LUMP, "Iron Lump", {}},
    {COPPER_LUMP, "Copper Lump", {}},
    {GOLD_LUMP, "Gold Lump", {}},
    {CLAY_LUMP, "Clay Lump", {}},
    {CLAY_BRICK, "Clay Brick", {}},
    {STEEL_INGOT, "Steel Ingot", {}},
    {COPPER_INGOT, "Copper Ingot", {}},
    {BRONZE_INGOT, "Bronze Ingot", {}},
    {GOLD_INGOT, "Gold Ingot", {}},
    {VEYRA_CRYSTAL, "Veyra Crystal", {}},
    {DIAMOND, "Diamond", {}},
};

// Dig times by group rating (the ratings a tool cannot dig are left out).
GroupCap cap(std::map<int, double> times, int uses, int maxlevel) {
    // For example, the stone pickaxe passes {2: 2.0, 3: 1.0}, 20 and 1: rating 3 takes half as
    // long as rating 2, and rating 1 has no entry.
    GroupCap c;
    c.times = std::move(times);
    c.uses = uses;
    c.maxlevel = maxlevel;
    return c;
}

// One row of the tool table. The image is named in full because these files do not follow the
// usual item image pattern.
struct Tool {
    const char* name;
    const char* description;
    const char* image;
    double full_punch_interval;
    int max_drop_level;
    // Keyed by dig group. The std::less<> comparator allows lookups by string_view or literal
    // without building a std::string.
    std::map<std::string, GroupCap, std::less<>> groupcaps;
    int fleshy;
};

// Holds maps, so it is filled during static initialisation; register_tools must run after that.
const Tool TOOLS[] = {
    {PICK_WOOD, "Wooden Pickaxe", "base_tool_woodpick.png", 1.2, 0, {{"cracky", cap({{3, 1.6}}, 10, 1)}}, 2},
    {PICK_STONE, "Stone Pickaxe", "base_tool_stonepick.png", 1.3, 0, {{"cracky", cap({{2, 2.0}, {3, 1.0}}, 20, 1)}}, 3},
    {PICK_STEEL, "Steel Pickaxe", "base_tool_steelpick.png", 1.0, 1, {{"cracky", cap({{1, 4.0}, {2, 1.6}, {3, 0.8}}, 20, 2)}}, 4},
    {PICK_VEYRA, "Veyra Pickaxe", "base_tool_veyrapick.png", 0.9, 3, {{"cracky", cap({{1, 2.4}, {2, 1.2}, {3, 0.6}}, 20, 3)}}, 5},
    {SHOVEL_STEEL, "Steel Shovel", "base_tool_steelshovel.png", 1.1, 1, {{"crumbly", cap({{1, 1.5}, {2, 0.9}, {3, 0.4}}, 30, 2)}}, 3},
    {AXE_STEEL, "Steel Axe", "base_tool_steelaxe.png", 1.0, 1, {{"choppy", cap({{1, 2.5}, {2, 1.4}, {3, 1.0}}, 20, 2)}}, 4},
    {SWORD_STEEL, "Steel Sword", SWORD_STEEL_IMAGE, 0.8, 1, {{"snappy", cap({{1, 2.5}, {2, 1.2}, {3, 0.35}}, 30, 2)}}, 6},
};

}  // namespace

void register_items() {
    for (const Craft& c : CRAFT_ITEMS) {
        ItemDef d = craft_item(c.name, c.description);
        // Replaces any groups that craft_item may have set instead of adding to them.
        d.groups = c.groups;
        platform::register_craftitem(d);
    }
}

void register_tools() {
    for (const Tool& t : TOOLS) {
        ItemDef d;
        d.name = t.name;
        d.type = platform::ItemType::tool;
        d.description = t.description;
        d.inventory_image = t.image;
        // Tools do not stack.
        d.stack_max = 1;
        ToolCapabilities caps;
        caps.full_punch_interval = t.full_punch_interval;
        caps.max_drop_level = t.max_drop_level;
        caps.groupcaps = t.groupcaps;
        // "fleshy" is the only damage group set here, from 2 for the wooden pickaxe to 6 for the
        // steel sword.
        caps.damage_groups = {{"fleshy", t.fleshy}};
        d.tool_capabilities = caps;
        platform::register_tool(d);
    }
}

}  // namespace base::detail
