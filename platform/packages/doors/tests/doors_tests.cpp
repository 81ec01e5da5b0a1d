/*
 * Places, clicks and removes doors in a small test world and checks the names of the nodes at two
 * fixed positions, one above the other. The fixture fetches the callbacks from the registry and
 * calls them directly. Two players take part, so that a door's placer can be told apart from
 * somebody else.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/base.hpp"
#include "doors/doors.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

constexpr V3i UP{0, 1, 0};

class DoorsTest : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(), &doors::package()};
        return s;
    }

    // A stone floor at y = 0 under air.
    void SetUp() override {
        world.flat(3, 0, base::STONE);
        alice = world.player("alice", platform::Vec3{0, 1, 2});
        bob = world.player("bob", platform::Vec3{2, 1, 2});
    }

    // The default count of 2 leaves one door after placing, so a test can see that exactly one was
    // taken.
    std::optional<ItemStack> place(const char* door, ObjectRef who, V3i under, int count = 2) {
        return platform::registered_item(door)->on_place(ItemStack(door, count), who,
                                                         PointedThing::node(under, under + UP));
    }
    // Reads the node anew at each click, because the callbacks are registered by node name and
    // that name changes when the door turns.
    void click(V3i p, ObjectRef who) {
        Node n = platform::get_node(p);
        platform::registered_node(n.name)->on_rightclick(p, n, who, ItemStack(), PointedThing::node(p, p));
    }

    // The world is built from spec() while the fixture is being constructed, which is why spec()
    // is static; the players join later, in SetUp.
    platform::testing::TestWorld world{spec()};
    ObjectRef alice, bob;
};

const V3i FLOOR{0, 0, 0};
const V3i BOTTOM{0, 1, 0};
const V3i TOP{0, 2, 0};

TEST_F(DoorsTest, PlacingPutsBothClosedHalvesFacingAlike) {
    auto left = place(doors::DOOR_WOOD, alice, FLOOR);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->count(), 1);
    Node bottom = platform::get_node(BOTTOM), top = platform::get_node(TOP);
    EXPECT_EQ(bottom.name, doors::DOOR_WOOD_BOTTOM);
    EXPECT_EQ(top.name, doors::DOOR_WOOD_TOP);
    // Compares the two facings with each other, so the test does not depend on which way alice
    // looks.
    EXPECT_EQ(bottom.param2, top.param2);
    EXPECT_TRUE(platform::registered_node(doors::DOOR_WOOD_BOTTOM)->walkable);
}

// The lower position is free and only the upper one is blocked, so this would catch a lower half
// set before the upper place is checked.
TEST_F(DoorsTest, NoRoomForTheUpperHalfPlacesNothing) {
    platform::set_node(TOP, Node{base::STONE});
    EXPECT_FALSE(place(doors::DOOR_WOOD, alice, FLOOR).has_value());
    EXPECT_EQ(platform::get_node(BOTTOM).name, "air");
}

TEST_F(DoorsTest, RightClickOpensAndClosesBothHalves) {
    place(doors::DOOR_WOOD, alice, FLOOR);
    // The first click is on the upper half and the second on the lower, to show that either one
    // turns both. It is bob who opens it, as a wooden door has no owner.
    click(TOP, bob);
    EXPECT_EQ(platform::get_node(BOTTOM).name, doors::DOOR_WOOD_BOTTOM_OPEN);
    EXPECT_EQ(platform::get_node(TOP).name, doors::DOOR_WOOD_TOP_OPEN);
    click(BOTTOM, alice);
    EXPECT_EQ(platform::get_node(BOTTOM).name, doors::DOOR_WOOD_BOTTOM);
    EXPECT_EQ(platform::get_node(TOP).name, doors::DOOR_WOOD_TOP);
}

TEST_F(DoorsTest, ALoneHalfTurnsAloneAndLeavesItsNeighbourAlone) {
    // Sets the upper half directly, above plain wood, to make a state that placing the item never
    // produces.
    platform::set_node(BOTTOM, Node{base::WOOD});
    platform::set_node(TOP, Node{doors::DOOR_WOOD_TOP});
    click(TOP, alice);
    EXPECT_EQ(platform::get_node(TOP).name, doors::DOOR_WOOD_TOP_OPEN);
    EXPECT_EQ(platform::get_node(BOTTOM).name, base::WOOD);
}

TEST_F(DoorsTest, SteelDoorOpensOnlyForItsPlacer) {
    place(doors::DOOR_STEEL, alice, FLOOR);
    click(BOTTOM, bob);
    EXPECT_EQ(platform::get_node(BOTTOM).name, doors::DOOR_STEEL_BOTTOM);
    // The click on the upper half must find the owner stored at the lower one.
    click(TOP, alice);
    EXPECT_EQ(platform::get_node(BOTTOM).name, doors::DOOR_STEEL_BOTTOM_OPEN);
    // Digging follows the same ownership rule, in the open state too.
    EXPECT_FALSE(platform::registered_node(doors::DOOR_STEEL_BOTTOM_OPEN)->can_dig(BOTTOM, bob));
}

TEST_F(DoorsTest, RemovingEitherHalfRemovesTheOther) {
    // Each round must clear both positions, or the next door would find no room.
    for (V3i removed : {BOTTOM, TOP}) {
        SCOPED_TRACE(removed.y);
        place(doors::DOOR_WOOD, alice, FLOOR);
        platform::remove_node(removed);
        EXPECT_EQ(platform::get_node(BOTTOM).name, "air");
        EXPECT_EQ(platform::get_node(TOP).name, "air");
    }
    // Only the lower half gives the door back.
    EXPECT_EQ(platform::get_node_drops(Node{doors::DOOR_WOOD_BOTTOM}), std::vector<std::string>{doors::DOOR_WOOD});
    EXPECT_TRUE(platform::get_node_drops(Node{doors::DOOR_WOOD_TOP}).empty());
}

}  // namespace
