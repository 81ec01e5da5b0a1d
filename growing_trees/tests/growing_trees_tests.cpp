// The growing-tree helpers: position text and comparison, neighbours, surfaces, trunk
// searches, trunk size and thickening, and the debug channel.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "growing_trees/growing_trees.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace {

using platform::Node;
using platform::V3i;
using platform::Vec3;

// Lists base next to growing_trees, whose package declares it as a dependency.
platform::testing::WorldSpec spec(std::map<std::string, std::string> conf = {}) {
    return {.packages = {&base::package(), &growing_trees::package()}, .conf = std::move(conf)};
}

// Each test gets a fresh fixture and so its own world. Tests must keep their nodes within the area
// set up here, x and z from -8 to 8 and y from -8 to 16.
class Trees : public ::testing::Test {
protected:
    explicit Trees(std::map<std::string, std::string> conf = {}) : world(spec(std::move(conf))) {
        world.area({-8, -8, -8}, {8, 16, 8});
    }
    static void put(const Vec3& p, const std::string& name) { platform::swap_node(platform::node_pos(p), Node{name}); }
    static std::string at(const Vec3& p) { return platform::get_node(p).name; }
    platform::testing::TestWorld world;
};

// The cases pin the number format: 14 significant digits, so 2/3 ends in a rounded 7, no trailing
// zeros, and an exponent for 1e15. A missing coordinate prints as a spaced question mark, while a
// wholly missing position prints as empty text.
TEST(GrowingTreesText, PositionText) {
    struct Case { std::optional<double> x, y, z; const char* text; };
    for (const Case& c : {Case{1, 2, 3, "(1,2,3)"}, Case{1.5, -0.25, 3, "(1.5,-0.25,3)"}, Case{-7, 0, -12, "(-7,0,-12)"},
                          Case{1, std::nullopt, 3, "(1, ? ,3)"}, Case{std::nullopt, 2, 3, "( ? ,2,3)"},
                          Case{1, 2, std::nullopt, "(1,2, ? )"}, Case{0.1, 1e15, 2.0 / 3, "(0.1,1e+15,0.66666666666667)"}})
        EXPECT_EQ(platform::printpos(c.x, c.y, c.z), c.text);
    EXPECT_EQ(platform::printpos(std::optional<Vec3>{}), "");
}

TEST(GrowingTreesText, SamePositionsAndMembership) {
    const growing_trees_pos a = Vec3{1, 2, 3}, b = Vec3{1, 2, 3.5}, none;
    EXPECT_TRUE(issamepos(a, Vec3{1, 2, 3}));
    EXPECT_FALSE(issamepos(a, b));
    EXPECT_FALSE(issamepos(a, none));
    EXPECT_FALSE(issamepos(none, a));
    EXPECT_FALSE(issamepos(none, none));
    EXPECT_FALSE(contains({}, a));
    EXPECT_TRUE(contains({b, a}, a));
    EXPECT_FALSE(contains({b, none, a}, a));  // the list ends at its gap
    EXPECT_FALSE(contains({a}, none));
    // The offsets 1, 2 and 2 give 1 + 4 + 4 = 9, whose root is exactly 3.
    EXPECT_DOUBLE_EQ(growing_trees_calc_distance({0, 0, 0}, {1, 2, 2}), 3);
}

// Compares whole lists, so a changed order fails as well as a wrong position; the vertical pair
// must come after the four flat ones.
TEST(GrowingTreesText, NeighbourPositionsInOrder) {
    const Vec3 p{1, 2, 3};
    const std::vector<Vec3> flat{{0, 2, 3}, {2, 2, 3}, {1, 2, 4}, {1, 2, 2}};
    EXPECT_EQ(growing_trees_neighbour_positions(p, false), flat);
    std::vector<Vec3> all = flat;
    all.push_back({1, 3, 3});
    all.push_back({1, 1, 3});
    EXPECT_EQ(growing_trees_neighbour_positions(p, true), all);
}

TEST_F(Trees, TypesSurfacesAndRandomSideSteps) {
    put({0, 1, 0}, growing_trees::TRUNK);
    put({1, 1, 0}, growing_trees::BRANCH);
    put({2, 1, 0}, base::LEAVES);
    // The base package's own tree node is no growing trunk, though both are wood.
    put({3, 1, 0}, base::TREE);
    EXPECT_TRUE(growing_trees_is_tree_structure({0, 1, 0}));
    EXPECT_TRUE(growing_trees_is_tree_structure({1, 1, 0}));
    EXPECT_FALSE(growing_trees_is_tree_structure({2, 1, 0}));
    EXPECT_FALSE(growing_trees_is_tree_structure({3, 1, 0}));
    EXPECT_TRUE(growing_trees::is_type(growing_trees::node_type::static_trunk, growing_trees::BIG_TRUNK));
    EXPECT_FALSE(growing_trees::is_type(growing_trees::node_type::static_trunk, growing_trees::BRANCH));

    // Two grass nodes in one column show that the scan returns the lower one, unless ymin starts
    // above it.
    put({5, 2, 5}, base::DIRT_WITH_GRASS);
    put({5, 4, 5}, base::DIRT_WITH_GRASS);
    EXPECT_EQ(growing_trees_get_surface(5, 5, 0, 6), 2);
    EXPECT_EQ(growing_trees_get_surface(5, 5, 3, 6), 4);
    EXPECT_EQ(growing_trees_get_surface(5, 5, 5, 9), std::nullopt);

    const Vec3 p{0, 0, 0};
    const std::vector<Vec3> steps{{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    for (int i = 0; i < 4; ++i) {
        // Scripts the middle of each quarter: 0.125, 0.375, 0.625 and 0.875 make the draw from 1
        // to 4 come out as 1, 2, 3 and 4 in turn.
        world.random().script_value((i + 0.5) / 4);
        EXPECT_EQ(growing_trees_get_random_next_to(p), steps[size_t(i)]);
    }
}

TEST_F(Trees, TrunkSearchesAndADiagonalChain) {
    // A chain climbing diagonally: (0,1,0), (1,2,1), (1,3,1), (0,4,1).
    const std::vector<Vec3> chain{{0, 1, 0}, {1, 2, 1}, {1, 3, 1}, {0, 4, 1}};
    for (const Vec3& p : chain) put(p, growing_trees::TRUNK);
    put({-1, 3, 0}, growing_trees::TRUNK);  // a second candidate in that layer: x runs first
    EXPECT_EQ(growing_trees_get_trunk_above({0, 1, 0}), (Vec3{1, 2, 1}));
    EXPECT_EQ(growing_trees_get_trunk_above({1, 2, 1}), (Vec3{1, 3, 1}));  // straight above wins
    // Straight below, (0,3,1) is air, so the layer scan runs. It meets (-1,3,0) at dx = -1, before
    // it gets to the chain's own (1,3,1) at dx = 1.
    EXPECT_EQ(growing_trees_get_trunk_below({0, 4, 1}), (Vec3{-1, 3, 0}));
    EXPECT_EQ(growing_trees_get_trunk_below({0, 1, 0}), std::nullopt);
    EXPECT_EQ(growing_trees_get_trunk_above({5, 5, 5}), std::nullopt);
    // Without this the walk down from (0,4,1) would turn to (-1,3,0) and end there, as (1,2,1) is
    // two columns away from it, and the size would be 2 instead of 4.
    put({-1, 3, 0}, "air");

    // From the second node, two above and one below plus itself make 4. The next two lines start
    // at the root and at the top and must agree on size and root.
    EXPECT_EQ(growing_trees_get_tree_size({1, 2, 1}), (std::pair{4, std::optional<Vec3>{Vec3{0, 1, 0}}}));
    EXPECT_EQ(growing_trees_get_tree_size({0, 1, 0}), (std::pair{4, std::optional<Vec3>{Vec3{0, 1, 0}}}));
    EXPECT_EQ(growing_trees_get_tree_size({0, 4, 1}), (std::pair{4, std::optional<Vec3>{Vec3{0, 1, 0}}}));
    EXPECT_EQ(growing_trees_get_tree_size({3, 3, 3}), (std::pair{0, std::optional<Vec3>{}}));
    // A branch is part of the tree structure but not a static trunk, so it has size 0, just like
    // air.
    put({3, 3, 3}, growing_trees::BRANCH);
    EXPECT_EQ(growing_trees_get_tree_size({3, 3, 3}).first, 0);
}

TEST_F(Trees, ThickeningMakesTheLowerHalfBigAndTheRestMedium) {
    const std::string BIG = growing_trees::BIG_TRUNK, MED = growing_trees::MEDIUM_TRUNK, T = growing_trees::TRUNK;
    const std::string A = "air";
    struct Case {
        int trunk_height;
        int height;
        std::vector<std::string> expected;  // from the root up, one more than the trunk
    };
    // With the root at y = 1, height 4 makes layers below 3 big and layers below 5 medium, so the
    // top two of six stay small. Height 1 gives the limits 1.5 and 2: one big layer and no medium
    // one. Height 0 changes nothing.
    const Case cases[] = {
        {5, 5, {BIG, BIG, BIG, MED, MED, A}},
        {6, 4, {BIG, BIG, MED, MED, T, T, A}},
        {3, 1, {BIG, T, T, A}},
        {2, 5, {BIG, BIG, A}},  // stops where no trunk lies above
        {1, 0, {T, A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trunk_height) + " high, thickened by " + std::to_string(c.height));
        // Clears the whole column first, or trunks of a taller earlier case would stand above a
        // shorter one and be climbed.
        world.fill({0, 1, 0}, {0, 10, 0}, "air");
        for (int y = 1; y <= c.trunk_height; ++y) put({0, double(y), 0}, T);
        growing_trees_make_trunk_big({0, 1, 0}, c.height);
        // The last expected entry lies one above the trunk and must still be air, which shows that
        // thickening adds no height.
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(at({0, 1.0 + double(i), 0}), c.expected[i]) << i;
    }
}

// Height 3 gives the limits 2.5 and 4. Layer 1 turns the root and its side trunk big and moves the
// climb to x = 1; layer 2 is still big and layer 3 is medium.
TEST_F(Trees, ThickeningTakesASideTrunkAlongAndClimbsFromIt) {
    // Root (0,1,0); a side trunk at (1,1,0) continues up at (1,2,0), (1,3,0).
    world.fill({-2, 1, -2}, {2, 6, 2}, "air");
    put({0, 1, 0}, growing_trees::TRUNK);
    put({1, 1, 0}, growing_trees::TRUNK);
    put({1, 2, 0}, growing_trees::TRUNK);
    put({1, 3, 0}, growing_trees::TRUNK);
    growing_trees_make_trunk_big({0, 1, 0}, 3);
    EXPECT_EQ(at({0, 1, 0}), growing_trees::BIG_TRUNK);
    EXPECT_EQ(at({1, 1, 0}), growing_trees::BIG_TRUNK);
    EXPECT_EQ(at({1, 2, 0}), growing_trees::BIG_TRUNK);
    EXPECT_EQ(at({1, 3, 0}), growing_trees::MEDIUM_TRUNK);
}

TEST_F(Trees, TheDebugChannelIsSilentByDefault) {
    put({0, 1, 0}, growing_trees::TRUNK);
    // Drops whatever was captured while the world started and the node was placed, so that the
    // checks see only the output of the thickening.
    world.capture().clear();
    growing_trees_make_trunk_big({0, 1, 0}, 1);
    EXPECT_TRUE(world.capture().console.empty());
    EXPECT_TRUE(world.capture().log.empty());
}

// The setting has to go in through the base constructor, because the package reads it while the
// world loads; setting it in a test body would be too late.
class TreesDebugging : public Trees {
protected:
    TreesDebugging() : Trees({{growing_trees::DEBUG_SETTING, "true"}}) {}
};

TEST_F(TreesDebugging, TheThickeningLineIsNoErrorOfTheRun) {
    put({0, 1, 0}, growing_trees::TRUNK);
    world.capture().clear();
    // Taken before the call, so the comparison shows that a line labelled "error" leaves the count
    // as it was.
    const uint64_t errors = world.server().stats().log_errors;
    growing_trees_make_trunk_big({0, 1, 0}, 1);
    EXPECT_EQ(world.capture().console,
              std::vector<std::string>{"error: Growing_Trees: replacing small trunk at: (0,1,0)"});
    EXPECT_EQ(world.server().stats().log_errors, errors);
}

}  // namespace
