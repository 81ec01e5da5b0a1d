// Young trees: the nodes, the generator's heights and what stands above the ground.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "plantlib/plantlib.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "youngtrees/youngtrees.hpp"

namespace {

using platform::Node;
using platform::V3i;

// A small world with nothing but the packages that young trees depend on; the area around the
// origin is loaded so that nodes can be set and read.
class YoungTrees : public ::testing::Test {
protected:
    YoungTrees() : world({.packages = {&base::package(), &plantlib::package(), &youngtrees::package()}}) {
        world.area({-8, -8, -8}, {8, 8, 8});
    }
    static void put(V3i p, const std::string& name) { platform::swap_node(p, Node{name, 0, 0}); }
    // Names of the n nodes over s from the lowest up, beginning one above s, in the same order as
    // the expected lists.
    static std::vector<std::string> above(V3i s, int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(platform::get_node(s + V3i{0, i, 0}).name);
        return out;
    }
    using names = std::vector<std::string>;
    platform::testing::TestWorld world;
};

TEST_F(YoungTrees, HeightsOneToThreeAndNoOther) {
    const V3i s{0, 0, 0};
    const std::string A = "air", T = youngtrees::TOP, M = youngtrees::MIDDLE, B = youngtrees::BOTTOM;
    struct Case { int height; names expected; };
    // Each list has four entries, one more than the tallest tree, so a tree that grew too high
    // would be seen.
    for (const Case& c : {Case{1, {T, A, A, A}}, Case{2, {B, T, A, A}}, Case{3, {B, M, T, A}}, Case{0, {A, A, A, A}},
                          Case{4, {A, A, A, A}}, Case{-1, {A, A, A, A}}}) {
        SCOPED_TRACE(c.height);
        // Clears the tree of the case before. Its lowest node is neither air nor jungle grass, so
        // it would keep the next tree from growing.
        world.fill({0, 1, 0}, {0, 5, 0}, "air");
        put(s, base::DIRT_WITH_GRASS);
        abstract_youngtrees::grow_youngtree_node(s, c.height);
        EXPECT_EQ(above(s, 4), c.expected);
    }
    // grow_youngtree draws the height.
    world.fill({0, 1, 0}, {0, 5, 0}, "air");
    // 0.5 falls into the middle third of the draw from 1 to 3.
    world.random().script_value(0.5);  // 2
    abstract_youngtrees::grow_youngtree(s);
    // The air in third place tells height 2 from height 3, which would also have the bottom node
    // first.
    EXPECT_EQ(above(s, 3), (names{B, T, A}));
}

// No surface node is put down, since grow_youngtree_node looks just at what is above it.
TEST_F(YoungTrees, OnlyAirOrJungleGrassMakesRoom) {
    const V3i s{0, 0, 0};
    const std::string T = youngtrees::TOP, M = youngtrees::MIDDLE, B = youngtrees::BOTTOM;
    struct Case { const char* what; names before; names after; };
    // The whole column is compared, so a refused tree must leave all three nodes as they were. In
    // the last case the leaves and the trunk do not count as obstacles, because only the lowest
    // node decides.
    const Case cases[] = {
        {"jungle grass is replaced", {base::JUNGLEGRASS, "air", "air"}, {B, M, T}},
        {"a solid node prevents it", {base::STONE, "air", "air"}, {base::STONE, "air", "air"}},
        {"grass prevents it", {"base:grass_2", "air", "air"}, {"base:grass_2", "air", "air"}},
        {"leaves higher up are overwritten", {"air", base::LEAVES, base::TREE}, {B, M, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes all three nodes for each case, which also removes the tree of the case before.
        for (int i = 0; i < 3; ++i) put(s + V3i{0, i + 1, 0}, c.before[size_t(i)]);
        abstract_youngtrees::grow_youngtree_node(s, 3);
        EXPECT_EQ(above(s, 3), c.after);
    }
}

TEST_F(YoungTrees, NodesAndTheirRule) {
    for (const char* n : {youngtrees::BAMBOO, youngtrees::YOUNGTREE2_MIDDLE, youngtrees::TOP, youngtrees::MIDDLE,
                          youngtrees::BOTTOM}) {
        const platform::NodeDef* d = platform::registered_node(n);
        ASSERT_NE(d, nullptr) << n;
        EXPECT_FALSE(d->walkable);
        EXPECT_EQ(platform::group_of(d->groups, "snappy"), 3);
        // The drop is the twig's name, although no package in this world registers it.
        EXPECT_EQ(platform::get_node_drops(Node{n}), std::vector<std::string>{youngtrees::TWIG});
    }
    EXPECT_EQ(platform::registered_node(youngtrees::TOP)->description, "Young Tree (top)");
    EXPECT_EQ(platform::registered_node(youngtrees::BAMBOO)->node_box.size(), 3u);
    // Box-shaped nodes get no inventory image by default, and bamboo does not set one.
    EXPECT_TRUE(platform::registered_node(youngtrees::BAMBOO)->inventory_image.empty());
    auto rules = plantlib::generation_rules();
    // ASSERT, because rules[0] is read next. It also shows that neither base nor plantlib adds a
    // rule of its own here.
    ASSERT_EQ(rules.size(), 1u);
    const auto& r = rules[0].rule;
    EXPECT_EQ(r.surface.front(), base::DIRT_WITH_GRASS);
    // All four surfaces stay in the rule, even those whose packages are absent.
    EXPECT_EQ(r.surface.size(), 4u);
    EXPECT_EQ(r.max_count, 55);
    EXPECT_EQ(r.rarity, 97);
    EXPECT_EQ(r.min_elevation, 1);
    EXPECT_EQ(r.noise_limit, -0.9);
    // The rule carries a grow function, so its node name is empty.
    EXPECT_TRUE(rules[0].node.empty());
}

// Uses a world of its own instead of the fixture, because the trees have to come from the map
// generator through the registered rule.
TEST(YoungTreesWorld, ANewClassicWorldHasYoungTreesOnGrass) {
    platform::testing::TestWorld w({.packages = {&base::package(), &plantlib::package(), &youngtrees::package()},
                                    .mapgen = "classic"});
    // Generates 160 x 80 x 160 nodes, so that there is enough grass for at least one tree.
    w.server().emerge_area({-32, -32, -32}, {127, 47, 127});
    // Middle nodes are not searched for; they turn up below as what a top node may stand on.
    auto trees = platform::find_nodes_in_area({-32, -32, -32}, {127, 47, 127}, {youngtrees::TOP, youngtrees::BOTTOM});
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(trees.empty());
    for (V3i p : trees) {
        const std::string below = platform::get_node(p - V3i{0, 1, 0}).name;
        // A bottom node has to stand on the ground, and grass is the one surface of the rule that
        // this world's packages provide.
        if (platform::get_node(p).name == youngtrees::BOTTOM) {
            EXPECT_EQ(below, base::DIRT_WITH_GRASS);
        } else {
            // The three choices are the three heights: grass under a tree of 1, the bottom node in
            // a tree of 2, the middle node in a tree of 3.
            EXPECT_TRUE(below == base::DIRT_WITH_GRASS || below == youngtrees::BOTTOM || below == youngtrees::MIDDLE)
                << below;
        }
    }
}

}  // namespace
