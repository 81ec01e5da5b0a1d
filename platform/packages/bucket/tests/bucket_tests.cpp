/*
 * Runs the bucket callbacks in a small test world and checks the returned stack, the changed nodes
 * and the recorded protection violations. A helper package, loaded together with the buckets,
 * protects part of the world and logs violations into state held by the server, where the fixture
 * reads them back. The callbacks are fetched from the item registry and called directly, so the
 * tests cover the registration as well as the handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::PointedThing;
using platform::V3i;

// Positions with x >= 100 are protected against everybody.
constexpr int PROTECTED_X = 100;

// Held as server state, so that the helper package's callback and the fixture reach the same list
// without sharing a global.
struct Violations {
    std::vector<V3i> at;
};

// The package is static because the world spec takes its address, which must outlast the call.
const platform::Package& protector() {
    static const platform::Package pkg{.name = "protector",
                                       .depends = {},
                                       .optional_depends = {},
                                       .load =
                                           [] {
                                               platform::register_protection(
                                                   [](V3i p, std::string_view) { return p.x >= PROTECTED_X; });
                                               // The lambda captures nothing and looks the state up
                                               // when a violation happens, so it writes to the
                                               // server that is current at that time.
                                               platform::register_on_protection_violation([](V3i p, std::string_view) {
                                                   platform::server().state<Violations>().at.push_back(p);
                                               });
                                           },
                                       .needs_enable = false};
    return pkg;
}

class BucketTest : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(), &bucket::package(), &protector()};
        return s;
    }

    // A stone floor at y = 0 under air, around x = 0 and around x = PROTECTED_X.
    void SetUp() override {
        world.flat(3, 0, base::STONE);
        // The corners lie at x = 97 and x = 103, so this floor straddles the limit of 100; the
        // tests of protection use x = 100 itself, the first protected column.
        world.fill({PROTECTED_X - 3, 0, -3}, {PROTECTED_X + 3, 0, 3}, base::STONE);
        player = world.player("sam", platform::Vec3{0, 1, 2});
    }

    // Calls the callback itself and returns its answer: an empty optional means refused, a stack
    // is what should replace the one passed in. This helper puts nothing into the player's hand,
    // so tests look at the result.
    std::optional<ItemStack> use(const char* item, ItemStack stack, V3i under, V3i above) {
        return platform::registered_item(item)->on_use(std::move(stack), player, PointedThing::node(under, above));
    }
    std::optional<ItemStack> place(const char* item, ItemStack stack, V3i under, V3i above) {
        return platform::registered_item(item)->on_place(std::move(stack), player, PointedThing::node(under, above));
    }
    const std::vector<V3i>& violations() { return server.state<Violations>().at; }

    // The order of these members matters: server is initialized from world and must come after it.
    // The player is filled in by SetUp, once the floor is there to stand on.
    platform::testing::TestWorld world{spec()};
    platform::Server& server = world.server();
    platform::ObjectRef player;
};

TEST_F(BucketTest, EmptyBucketTakesAWaterSource) {
    const V3i water{0, 1, 0};
    platform::set_node(water, Node{base::WATER_SOURCE});
    // The empty bucket's handler reads only the lower position of the pointed thing, so the same
    // position can serve for both.
    auto result = use(bucket::BUCKET_EMPTY, ItemStack(bucket::BUCKET_EMPTY), water, water);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->to_string(), bucket::BUCKET_WATER);
    EXPECT_EQ(platform::get_node(water).name, "air");
}

TEST_F(BucketTest, OneOfAStackIsFilledIntoTheInventory) {
    const V3i water{0, 1, 0};
    platform::set_node(water, Node{base::WATER_SOURCE});
    // The count is written into the item string. One of the 3 is filled, so 2 come back and the
    // water bucket must turn up in the main list.
    auto result = use(bucket::BUCKET_EMPTY, ItemStack(std::string(bucket::BUCKET_EMPTY) + " 3"), water, water);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->to_string(), std::string(bucket::BUCKET_EMPTY) + " 2");
    EXPECT_TRUE(player.inventory()->contains_item("main", ItemStack(bucket::BUCKET_WATER)));
}

// The first three cases fail on the node's name, before protection is asked; the last has the
// right node and fails on protection alone.
TEST_F(BucketTest, EmptyBucketRefusesAnythingButAnUnprotectedSource) {
    struct Case {
        V3i pos;
        const char* node;
        bool violation;
    };
    const Case cases[] = {
        {{0, 1, 0}, base::WATER_FLOWING, false},
        {{0, 1, 0}, base::LAVA_SOURCE, false},
        {{0, 0, 0}, base::STONE, false},
        {{PROTECTED_X, 1, 0}, base::WATER_SOURCE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        platform::set_node(c.pos, Node{c.node});
        EXPECT_FALSE(use(bucket::BUCKET_EMPTY, ItemStack(bucket::BUCKET_EMPTY), c.pos, c.pos).has_value());
        // A refusal must also leave the node in the world as it was.
        EXPECT_EQ(platform::get_node(c.pos).name, c.node);
        // The cases share one world, so the violation list grows through the loop. The case that
        // adds an entry has to stay last, or the later ones would no longer find 0.
        EXPECT_EQ(violations().size(), c.violation ? 1u : 0u);
    }
}

TEST_F(BucketTest, WaterBucketPutsASourceAndGivesTheEmptyBucketBack) {
    // On top of the floor, and into a plant that can be built over.
    const V3i floor{0, 0, 0}, above{0, 1, 0};
    // Stone cannot be built over, so the handler passes over the pointed floor and fills the
    // position above it.
    auto result = place(bucket::BUCKET_WATER, ItemStack(bucket::BUCKET_WATER), floor, above);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->to_string(), bucket::BUCKET_EMPTY);
    EXPECT_EQ(platform::get_node(above).name, base::WATER_SOURCE);

    const V3i grass{1, 1, 0};
    platform::set_node(grass, Node{base::GRASS[0]});
    // Here the pointed node itself is the target, and the position above it must stay air.
    ASSERT_TRUE(place(bucket::BUCKET_WATER, ItemStack(bucket::BUCKET_WATER), grass, grass + V3i{0, 1, 0}).has_value());
    EXPECT_EQ(platform::get_node(grass).name, base::WATER_SOURCE);
    EXPECT_EQ(platform::get_node(grass + V3i{0, 1, 0}).name, "air");
}

TEST_F(BucketTest, WaterBucketRefusesABlockedOrProtectedPlace) {
    // The face in front of the pointed stone is stone too.
    const V3i floor{0, 0, 0}, blocked{0, 1, 0};
    platform::set_node(blocked, Node{base::STONE});
    // Neither candidate is free, so the handler gives up before it asks about protection.
    EXPECT_FALSE(place(bucket::BUCKET_WATER, ItemStack(bucket::BUCKET_WATER), floor, blocked).has_value());
    EXPECT_EQ(platform::get_node(blocked).name, base::STONE);

    const V3i pfloor{PROTECTED_X, 0, 0}, pabove{PROTECTED_X, 1, 0};
    EXPECT_FALSE(place(bucket::BUCKET_WATER, ItemStack(bucket::BUCKET_WATER), pfloor, pabove).has_value());
    EXPECT_EQ(platform::get_node(pabove).name, "air");
    // The one entry is the position where the water would have gone. The pointed floor is in the
    // protected range too, but is not recorded, since it was not the target.
    EXPECT_EQ(violations(), std::vector<V3i>{pabove});
}

TEST_F(BucketTest, BucketsAreCraftedFromSteel) {
    platform::CraftQuery q;
    // The two rows of the recipe one after the other: ingot, gap, ingot, then gap, ingot, gap. A
    // gap goes into the query as an empty stack.
    for (const char* s : {base::STEEL_INGOT, "", base::STEEL_INGOT, "", base::STEEL_INGOT, ""})
        q.items.push_back(*s ? ItemStack(s) : ItemStack());
    EXPECT_EQ(platform::get_craft_result(q).item.to_string(), bucket::BUCKET_EMPTY);
}

}  // namespace
