/*
 * Checks the base package from outside, by loading it into a test world and asking the platform
 * what was registered. Most tests are tables of cases run through registry, drop or craft queries,
 * with a trace or message naming the case that failed. Others act in the world through joined
 * players: digging leaves and using a locked chest. Random drops are made repeatable by scripting
 * or seeding the server's random source. Names come mostly from the package's constants, while
 * item strings with counts are written out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "platform/form.hpp"
#include "platform/mapgen.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::V3i;

// GoogleTest constructs a new fixture for each test, so nodes, players and random state set
// through the world belong to one test.
class BaseTest : public ::testing::Test {
protected:
    // Static because it runs inside a member initializer, before the fixture is fully constructed.
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        // Storing the address is fine because package() returns a reference to a static object.
        s.packages = {&base::package()};
        return s;
    }
    platform::testing::TestWorld world{spec()};
    // Must be declared after world: members are initialized in declaration order, and this
    // reference comes from it.
    platform::Server& server = world.server();
};

// What a player relies on for the nodes other packages name by role.
struct NodeCase {
    const char* name;
    bool walkable;
    // One group to check and its exact rating, not the full list of the node's groups.
    const char* group;
    int rating;
    std::vector<std::string> drops;  // the drops of a dig by hand
};

// Each row pins down walkability, one group and the drops. The grass rows show that larger sizes
// drop the smallest, and the clay row that the count is part of the drop string. Liquids expect an
// empty list. Leaves are absent because their drop is random; they have a test of their own.
TEST_F(BaseTest, NodesHaveTheirPromisedShape) {
    const NodeCase cases[] = {
        {base::DIRT, true, "soil", 1, {base::DIRT}},
        {base::DIRT_WITH_GRASS, true, "soil", 1, {base::DIRT}},
        {base::DIRT_WITH_GRASS_FOOTSTEPS, true, "crumbly", 3, {base::DIRT}},
        {base::STONE, true, "stone", 1, {base::COBBLE}},
        {base::COBBLE, true, "cracky", 3, {base::COBBLE}},
        {base::MOSSYCOBBLE, true, "cracky", 3, {base::MOSSYCOBBLE}},
        {base::GRAVEL, true, "falling_node", 1, {base::GRAVEL}},
        {base::SAND, true, "sand", 1, {base::SAND}},
        {base::DESERT_SAND, true, "falling_node", 1, {base::DESERT_SAND}},
        {base::DESERT_STONE, true, "cracky", 3, {base::DESERT_STONE}},
        {base::CLAY, true, "crumbly", 3, {"base:clay_lump 4"}},
        {base::STONE_WITH_COAL, true, "cracky", 3, {base::COAL_LUMP}},
        {base::STONE_WITH_IRON, true, "cracky", 2, {base::IRON_LUMP}},
        {base::STONE_WITH_COPPER, true, "cracky", 2, {base::COPPER_LUMP}},
        {base::STONE_WITH_GOLD, true, "cracky", 2, {base::GOLD_LUMP}},
        {base::STONE_WITH_VEYRA, true, "cracky", 1, {base::VEYRA_CRYSTAL}},
        {base::STONE_WITH_DIAMOND, true, "cracky", 1, {base::DIAMOND}},
        {base::WATER_SOURCE, false, "water", 3, {}},
        {base::WATER_FLOWING, false, "water", 3, {}},
        {base::LAVA_SOURCE, false, "lava", 3, {}},
        {base::TREE, true, "tree", 1, {base::TREE}},
        {base::JUNGLETREE, true, "tree", 1, {base::JUNGLETREE}},
        {base::APPLE, false, "dig_immediate", 3, {base::APPLE}},
        {base::SAPLING, false, "attached_node", 1, {base::SAPLING}},
        {base::JUNGLEGRASS, false, "flora", 1, {base::JUNGLEGRASS}},
        {base::GRASS[0], false, "grass", 1, {base::GRASS[0]}},
        {base::GRASS[2], false, "attached_node", 1, {base::GRASS[0]}},
        {base::GRASS[4], false, "flora", 1, {base::GRASS[0]}},
        {base::PAPYRUS, false, "snappy", 3, {base::PAPYRUS}},
        {base::ROSE, false, "flower", 1, {base::ROSE}},
        {base::DANDELION_YELLOW, false, "flora", 1, {base::DANDELION_YELLOW}},
        {base::TORCH, false, "attached_node", 1, {base::TORCH}},
        {base::LADDER, false, "choppy", 2, {base::LADDER}},
        {base::RAIL, false, "attached_node", 1, {base::RAIL}},
        {base::SIGN_WALL, false, "attached_node", 1, {base::SIGN_WALL}},
        {base::WOOD, true, "wood", 1, {base::WOOD}},
        {base::GLASS, true, "cracky", 3, {base::GLASS}},
        {base::BRICK, true, "cracky", 3, {base::BRICK}},
        {base::FENCE_WOOD, true, "fence", 1, {base::FENCE_WOOD}},
        {base::SNOW, true, "crumbly", 3, {base::SNOW}},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::NodeDef* def = platform::registered_node(c.name);
        // An assertion, not an expectation, because the pointer is used right below. It ends the
        // whole test, so the rows after a missing node are not checked.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->walkable, c.walkable);
        EXPECT_EQ(platform::group_of(def->groups, c.group), c.rating);
        EXPECT_EQ(platform::get_node_drops(Node{c.name}), c.drops);
    }
}

TEST_F(BaseTest, PlantsAndLiquidsCanBeBuiltOverAndLetLightThrough) {
    // All five grass sizes are listed because each is registered separately in a loop.
    for (const char* name : {base::GRASS[0], base::GRASS[1], base::GRASS[2], base::GRASS[3], base::GRASS[4],
                             base::JUNGLEGRASS, base::WATER_SOURCE, base::WATER_FLOWING, base::SNOW}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::registered_node(name)->buildable_to);
    }
    for (const char* name : {base::LEAVES, base::JUNGLELEAVES, base::APPLE, base::GRASS[0], base::TORCH, base::GLASS}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::registered_node(name)->sunlight_propagates);
    }
    // Ordinary solid nodes serve as the counterpart: neither property may be set on them.
    for (const char* name : {base::STONE, base::DIRT, base::TREE, base::WOOD}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::registered_node(name)->buildable_to);
        EXPECT_FALSE(platform::registered_node(name)->sunlight_propagates);
    }
}

TEST_F(BaseTest, LiquidsNameTheirAlternativesAndCannotBePointed) {
    const platform::NodeDef& source = *platform::registered_node(base::WATER_SOURCE);
    const platform::NodeDef& flowing = *platform::registered_node(base::WATER_FLOWING);
    EXPECT_EQ(source.liquidtype, "source");
    EXPECT_EQ(flowing.liquidtype, "flowing");
    // The same two names are expected on both nodes, so each must name itself as well as its
    // partner.
    for (const platform::NodeDef* d : {&source, &flowing}) {
        EXPECT_EQ(d->liquid_alternative_source, base::WATER_SOURCE);
        EXPECT_EQ(d->liquid_alternative_flowing, base::WATER_FLOWING);
        EXPECT_FALSE(d->pointable);
    }
    const platform::NodeDef& lava = *platform::registered_node(base::LAVA_SOURCE);
    EXPECT_GT(lava.damage_per_second, 0);
    EXPECT_GT(lava.light_source, 0);
    // Lava may glow up to the maximum but not beyond it. The test leaves its exact light open.
    EXPECT_LE(lava.light_source, base::LIGHT_MAX);
}

// The torch must match LIGHT_MAX exactly, whereas lava just has to stay within it.
TEST_F(BaseTest, TorchGivesTheHighestArtificialLightAndLadderIsClimbable) {
    const platform::NodeDef& torch = *platform::registered_node(base::TORCH);
    EXPECT_EQ(torch.light_source, base::LIGHT_MAX);
    EXPECT_EQ(torch.paramtype2, "wallmounted");
    EXPECT_TRUE(platform::registered_node(base::LADDER)->climbable);
}

TEST_F(BaseTest, LeavesGiveASaplingOneTimeInTwentyAndElseThemselves) {
    struct Case {
        double draw;
        std::vector<std::string> drops;
    };
    // A draw in the lowest twentieth gives the sapling, and max_items 1 then stops.
    const Case cases[] = {{0.01, {base::SAPLING}}, {0.5, {base::LEAVES}}, {0.99, {base::LEAVES}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        // Removes scripted values left from the previous case, so the draw queued next is the one
        // that gets used.
        server.random().clear_script();
        server.random().script_value(c.draw);
        EXPECT_EQ(platform::get_node_drops(Node{base::LEAVES}), c.drops);
    }
    server.random().clear_script();
    // From here the drops come from the seeded generator, so the count below is the same on each
    // run. Jungle leaves are used to cover the second tree too.
    server.random().seed(7);
    int saplings = 0;
    constexpr int DIGS = 4000;
    for (int i = 0; i < DIGS; ++i) {
        auto drops = platform::get_node_drops(Node{base::JUNGLELEAVES});
        // Guards the access to drops[0] and also confirms that a dig never gives both a sapling
        // and leaves.
        ASSERT_EQ(drops.size(), 1u);
        if (drops[0] == base::JUNGLESAPLING) ++saplings;
    }
    // The ideal is 200 saplings in 4000 digs. The tolerance of 0.02 accepts shares from 0.03 to
    // 0.07, roughly 120 to 280 saplings.
    EXPECT_NEAR(double(saplings) / DIGS, 1.0 / 20, 0.02);
}

// Follows a drop through a real dig: the node turns to air and the item lands in the player's main
// list.
TEST_F(BaseTest, DugLeavesGoIntoTheDiggersInventory) {
    const V3i p{3, 40, 3};
    // The area is loaded first so that the node can be set there.
    server.emerge_area(p, p);
    platform::ObjectRef player = server.join_player("digger", p.to_vec() + platform::Vec3{1, 0, 0});
    ASSERT_TRUE(platform::set_node(p, Node{base::LEAVES}));
    // Queued right before the dig, so that the dig is what uses it. The value 0.01 lies below 1/20
    // = 0.05 and therefore selects the sapling.
    server.random().script_value(0.01);
    ASSERT_TRUE(platform::dig_node(p, player));
    EXPECT_EQ(platform::get_node(p).name, "air");
    EXPECT_TRUE(player.inventory()->contains_item("main", ItemStack(base::SAPLING)));
    // The sapling replaces the leaves; it is not an extra.
    EXPECT_FALSE(player.inventory()->contains_item("main", ItemStack(base::LEAVES)));
}

// Checks the aliases in two ways: a selection by name, then the resolved set of content ids the
// generators work with.
TEST_F(BaseTest, MapgenAliasesResolveToBaseNodes) {
    struct Case {
        const char* alias;
        const char* node;
    };
    const Case cases[] = {
        {"mapgen_stone", base::STONE},
        {"mapgen_dirt", base::DIRT},
        {"mapgen_dirt_with_grass", base::DIRT_WITH_GRASS},
        {"mapgen_water_source", base::WATER_SOURCE},
        {"mapgen_lava_source", base::LAVA_SOURCE},
        {"mapgen_tree", base::TREE},
        {"mapgen_leaves", base::LEAVES},
        {"mapgen_apple", base::APPLE},
        {"mapgen_junglegrass", base::JUNGLEGRASS},
        {"mapgen_stone_with_veyra", base::STONE_WITH_VEYRA},
        {"mapgen_grass_1", base::GRASS[0]},
        {"mapgen_grass_5", base::GRASS[4]},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::resolve_alias(c.alias), c.node) << c.alias;

    // Every node the generators place is there.
    platform::MapgenContent m = platform::MapgenContent::resolve();
    // This list goes beyond the alias table above, with cobblestone, the jungle tree and the ores
    // among others. An id equal to CONTENT_IGNORE would mean that a name did not resolve to a
    // node.
    for (platform::content_t id :
         {m.stone, m.dirt, m.dirt_with_grass, m.sand, m.gravel, m.desert_sand, m.desert_stone, m.water_source,
          m.lava_source, m.tree, m.leaves, m.apple, m.jungletree, m.jungleleaves, m.junglegrass, m.cobble,
          m.mossycobble, m.stone_with_coal, m.stone_with_iron, m.stone_with_copper, m.stone_with_gold,
          m.stone_with_diamond, m.stone_with_veyra, m.grass[0], m.grass[1], m.grass[2], m.grass[3], m.grass[4]})
        EXPECT_NE(id, platform::CONTENT_IGNORE);
}

// Runs one craft query. The grid is listed row by row, width cells to a row, and cells after the
// last one given may be left out. Cooking and fuel queries pass a width of 1 with a single item.
platform::CraftResult craft(std::vector<std::string> grid, int width = 3,
                            platform::CraftQuery::Method method = platform::CraftQuery::Method::normal) {
    platform::CraftQuery q;
    q.method = method;
    q.width = width;
    // An empty string stands for an empty cell and keeps the cells after it in position.
    for (const std::string& s : grid) q.items.push_back(s.empty() ? ItemStack() : ItemStack(s));
    return platform::get_craft_result(q);
}

// Covers the shape, the position and the count of crafts. The result is compared as an item
// string, so a count of one appears as the bare name, as with paper.
TEST_F(BaseTest, CraftsGiveTheirResults) {
    struct Case {
        std::vector<std::string> grid;  // 3 wide
        std::string result;
    };
    const std::string S = base::STICK, I = base::STEEL_INGOT, W = base::WOOD;
    // Index 3 starts the second row. Coal at 0 and the stick at 3 stand one above the other, and
    // so do 2 and 5 in the last column; both make torches. Coal beside the stick at 0 and 1 does
    // not. The sword uses 0, 3 and 6, a full column.
    const Case cases[] = {
        {{base::TREE}, "base:wood 4"},
        {{base::JUNGLETREE}, "base:junglewood 4"},
        {{W}, "base:stick 4"},
        {{base::JUNGLEWOOD}, "base:stick 4"},
        {{base::COAL_LUMP, "", "", S}, "base:torch 4"},
        {{"", "", base::COAL_LUMP, "", "", S}, "base:torch 4"},  // anywhere in the grid
        {{S, base::COAL_LUMP}, ""},                              // wrong shape
        {{base::PAPYRUS, base::PAPYRUS, base::PAPYRUS}, base::PAPER},
        {{I, "", "", I, "", "", S}, base::SWORD_STEEL},
        {{S, "", S, S, S, S, S, "", S}, "base:ladder 5"},
        {{W, W, W, W, W, W, "", S, ""}, "base:sign_wall 3"},
        {{base::COPPER_INGOT, I, base::COPPER_INGOT, base::COPPER_INGOT}, "base:bronze_ingot 4"},
        {{base::VEYRA_BLOCK}, "base:veyra_crystal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(craft(c.grid).item.to_string(), c.result);
    }
}

TEST_F(BaseTest, CookingAndFuels) {
    struct Case {
        const char* input;
        std::string result;
    };
    // Both sands must give glass. Dirt has no cooking result, which shows that the query does not
    // simply return something for any input.
    const Case cooked[] = {{base::IRON_LUMP, base::STEEL_INGOT},
                           {base::COBBLE, base::STONE},
                           {base::SAND, base::GLASS},
                           {base::DESERT_SAND, base::GLASS},
                           {base::GOLD_LUMP, base::GOLD_INGOT},
                           {base::DIRT, ""}};
    for (const Case& c : cooked)
        EXPECT_EQ(craft({c.input}, 1, platform::CraftQuery::Method::cooking).item.name(), c.result) << c.input;

    struct Fuel {
        const char* input;
        double burntime;
    };
    // The burn time comes back in the result's time field. Whole numbers like these are exact as
    // doubles, so plain equality works.
    const Fuel fuels[] = {{base::TREE, 30}, {base::JUNGLEWOOD, 7}, {base::COAL_LUMP, 40}, {base::STICK, 1}};
    for (const Fuel& f : fuels)
        EXPECT_EQ(craft({f.input}, 1, platform::CraftQuery::Method::fuel).time, f.burntime) << f.input;
}

TEST_F(BaseTest, SteelSwordHurtsFlesh) {
    const platform::ItemDef* sword = platform::registered_item(base::SWORD_STEEL);
    ASSERT_NE(sword, nullptr);
    // Checked with an assertion because the optional is dereferenced on the next line.
    ASSERT_TRUE(sword->tool_capabilities.has_value());
    // at() throws if the "fleshy" entry is missing, which also fails the test.
    EXPECT_GT(sword->tool_capabilities->damage_groups.at("fleshy"), 0);
    EXPECT_EQ(ItemStack(base::SWORD_STEEL).stack_max(), 1);
}

// Walks through the life of a locked chest: placed by one player, refused to another, opened by
// its owner, then filled and protected from digging. The steps build on one another, so their
// order matters.
TEST_F(BaseTest, LockedChestKeepsItsOwnerAndRefusesOthers) {
    const V3i p{0, 40, 0};
    server.emerge_area(p, p);
    platform::ObjectRef owner = server.join_player("owner", platform::Vec3{1, 40, 0});
    platform::ObjectRef other = server.join_player("other", platform::Vec3{-1, 40, 0});
    ASSERT_TRUE(platform::set_node(p, Node{base::CHEST_LOCKED}));
    const platform::NodeDef& def = *platform::registered_node(base::CHEST_LOCKED);
    // set_node is given no player, so the placing callback is called by hand to tell the chest who
    // its owner is.
    def.after_place_node(p, owner, ItemStack(base::CHEST_LOCKED), platform::PointedThing::node(p, p));

    const platform::PointedThing pt = platform::PointedThing::node(p, p);
    def.on_rightclick(p, platform::get_node(p), other, ItemStack(), pt);
    // The other player tries first and must not be shown any form.
    EXPECT_FALSE(platform::last_form("other").has_value());
    def.on_rightclick(p, platform::get_node(p), owner, ItemStack(), pt);
    ASSERT_TRUE(platform::last_form("owner").has_value());

    // What the owner puts in is kept in the node and stops the chest from being dug.
    owner.inventory()->add_item("main", ItemStack("base:stick 5"));
    // The inventory name contains the chest's position, here 0, 40, 0. It has to change together
    // with p.
    const std::string chest = "detached:base_chest_0_40_0";
    // The call returns how many items moved. The sticks are expected in the first slot of the
    // owner's main list, and all five go into the chest.
    EXPECT_EQ(platform::inventory_move(owner, {"current_player", "main", 0}, {chest, "main", 0}, 5), 5);
    // The other player gets nothing out, so the chest is still full for the checks that follow.
    EXPECT_EQ(platform::inventory_move(other, {chest, "main", 0}, {"current_player", "main", 0}, 5), 0);
    // Even the owner cannot dig the chest while it holds items.
    EXPECT_FALSE(def.can_dig(p, owner));
    // The contents must also be written to the node's metadata, not just held in the detached
    // inventory.
    EXPECT_NE(platform::get_meta(p).get_string("base:inventory"), "");
}

}  // namespace
