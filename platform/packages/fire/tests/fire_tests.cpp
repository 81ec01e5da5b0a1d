/*
 * Checks that the fire package registers its flame only when enabled, then lets game time pass
 * over placed flames. The burning tests share a fixture with a stone floor, so a flame at y = 1
 * has only the fuel a test puts beside it. Their run times follow the burn range in the package's
 * header.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/base.hpp"
#include "fire/fire.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::Node;
using platform::V3i;

// The base package is listed because fire depends on it.
platform::testing::WorldSpec spec(bool enable_fire) {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(), &fire::package()};
    if (enable_fire) s.conf["load_package_fire"] = "true";
    return s;
}

TEST(FireTest, AbsentUnlessTheWorldEnablesIt) {
    {
        platform::testing::TestWorld world(spec(false));
        EXPECT_FALSE(platform::package_loaded(fire::PACKAGE));
        EXPECT_EQ(platform::registered_node(fire::BASIC_FLAME), nullptr);
        // Stone is present, so only fire is missing.
        EXPECT_NE(platform::registered_node(base::STONE), nullptr);
    }
    platform::testing::TestWorld world(spec(true));
    EXPECT_TRUE(platform::package_loaded(fire::PACKAGE));
    const platform::NodeDef* flame = platform::registered_node(fire::BASIC_FLAME);
    ASSERT_NE(flame, nullptr);
    EXPECT_FALSE(flame->walkable);
    EXPECT_TRUE(flame->buildable_to);
    EXPECT_GT(flame->light_source, 0);
    EXPECT_GT(flame->damage_per_second, 0);
}

class BurningTest : public ::testing::Test {
protected:
    // A stone floor at y = 0 with air above, kept active.
    void SetUp() override { world.flat(4, 0, base::STONE); }
    // Each test gets a fresh fixture, hence a fresh world.
    platform::testing::TestWorld world{spec(true)};
};

TEST_F(BurningTest, AFlameWithNothingToBurnGoesOut) {
    const V3i p{0, 1, 0};
    platform::set_node(p, Node{fire::BASIC_FLAME});
    // At 29 s even the shortest burn time, 30 s, has not passed.
    world.run(fire::BURN_MIN_S - 1);
    EXPECT_EQ(platform::get_node(p).name, fire::BASIC_FLAME);
    // Adds 32 s, 61 s in all, past the longest burn time.
    world.run(fire::BURN_MAX_S - fire::BURN_MIN_S + 2);
    EXPECT_EQ(platform::get_node(p).name, "air");
}

TEST_F(BurningTest, FlamesEatFlammableNeighboursAndThenGoOut) {
    const V3i flame{0, 1, 0}, wood{1, 1, 0}, stone{-1, 1, 0};
    platform::set_node(flame, Node{fire::BASIC_FLAME});
    platform::set_node(wood, Node{base::WOOD});
    platform::set_node(stone, Node{base::STONE});
    // Leaves ample time for the wood to catch, at 16 s on average, and for both flames to run out
    // of fuel.
    world.run(600);
    EXPECT_EQ(platform::get_node(wood).name, "air");
    EXPECT_EQ(platform::get_node(flame).name, "air");
    EXPECT_EQ(platform::get_node(stone).name, base::STONE);
}

}  // namespace
