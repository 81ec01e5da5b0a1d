// The wooden gates: their definitions, crafts and older names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "faunex/faunex.hpp"
#include "gates/gates.hpp"
#include "gates_wooden/gates_wooden.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "dye/dye.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::V3i;

// Loads the wooden gates with the packages they build on and gives one player, who digs the gates
// and whose items are counted.
class WoodenGates : public ::testing::Test {
protected:
    WoodenGates()
        : world({.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &gates::package(),
                              &gates_wooden::package()}}) {
        world.area({-8, -8, -8}, {8, 8, 8});
        player = world.player("anna", platform::Vec3{0, 0, -3});
    }
    int count(const std::string& item) { return platform::testing::count_items(player, item); }
    platform::testing::TestWorld world;
    platform::ObjectRef player;
};

using platform::testing::craft;

// Checks both nodes of each gate, as most looks come from the shared fields and have to reach the
// open and the closed one alike.
TEST_F(WoodenGates, ThreeGatesWithTheirLooks) {
    // The classic gate is expected to drop the older name as written, since a definition's drop is
    // compared before any alias is followed.
    struct Expect { const char* name; const char* description; const char* drop; bool open_walkable; };
    for (const Expect& e : {Expect{gates_wooden::LONG, "Long Gate", "gates_wooden:long", true},
                            Expect{gates_wooden::SHORT, "Short Gate", "gates_wooden:short", true},
                            Expect{gates_wooden::CLASSIC, "Gate", "gates:gate", false}}) {
        SCOPED_TRACE(e.name);
        const platform::NodeDef* closed = platform::registered_node(e.name);
        const platform::NodeDef* open = platform::registered_node(std::string(e.name) + "_open");
        ASSERT_TRUE(closed && open);
        for (const platform::NodeDef* d : {closed, open}) {
            EXPECT_EQ(d->description, e.description);
            EXPECT_EQ(platform::group_of(d->groups, "choppy"), 2);
            EXPECT_EQ(platform::group_of(d->groups, "dig_immediate"), 2);
            ASSERT_TRUE(d->drop.has_value());
            EXPECT_EQ(d->drop->items.at(0).items, std::vector<std::string>{e.drop});
            EXPECT_TRUE(bool(d->on_rightclick));
            // None of the wooden gates asks for the owner lock, so no owner is recorded on
            // placing.
            EXPECT_FALSE(bool(d->after_place_node));
        }
        EXPECT_TRUE(closed->walkable);
        // Only the classic gate turns walkable off when open. The short one shares true between
        // its states, and the long one leaves the open state at the default.
        EXPECT_EQ(open->walkable, e.open_walkable);
    }
    EXPECT_EQ(platform::registered_node(gates_wooden::LONG)->node_box.size(), 1u);
    EXPECT_EQ(platform::registered_node("gates_wooden:long_open")->node_box.size(), 2u);
    EXPECT_EQ(platform::registered_node(gates_wooden::SHORT)->node_box.size(), 5u);
    const auto& leaves = platform::registered_node("gates_wooden:short_open")->node_box;
    ASSERT_EQ(leaves.size(), 8u);
    // The fifth box is the first one of the right leaf: the first left box with x moved to 0.4 to
    // 0.5 and the rest unchanged.
    EXPECT_EQ(leaves[4], (platform::Box{0.4, -0.15, -0.06, 0.5, 0.4, 0.19}));
    EXPECT_EQ(platform::registered_node(gates_wooden::CLASSIC_OPEN)->visual_scale, 1.5);
    EXPECT_EQ(platform::registered_node(gates_wooden::CLASSIC_OPEN)->selection_box.size(), 4u);
}

TEST_F(WoodenGates, CraftsAndOlderNames) {
    const std::string S = base::STICK, P = base::WOOD;
    EXPECT_EQ(craft({{S, P, S}, {S, P, S}}).item, ItemStack(gates_wooden::CLASSIC, 2));
    EXPECT_EQ(craft({{S, P, S}}).item, ItemStack(gates_wooden::LONG));
    // The single row also matches when it lies in the second row of the grid.
    EXPECT_EQ(craft({{"", "", ""}, {S, P, S}}).item, ItemStack(gates_wooden::LONG));
    EXPECT_EQ(craft({{S, S}}).item, ItemStack(gates_wooden::SHORT));
    EXPECT_EQ(platform::resolve_alias("gates:gate"), gates_wooden::CLASSIC);
    EXPECT_EQ(platform::resolve_alias("gates:gate_open"), gates_wooden::CLASSIC_OPEN);
}

// The drop is a shared field that names the closed gate, so digging an open one gives back an item
// that can be placed as usual.
TEST_F(WoodenGates, ADugOpenGateGivesAClosedOne) {
    const V3i p{0, 0, 0};
    // One position serves all three, because each dig has to succeed and clears it for the next
    // gate.
    for (const char* open : {"gates_wooden:classic_open", "gates_wooden:long_open", "gates_wooden:short_open"}) {
        platform::set_node(p, Node{open});
        ASSERT_TRUE(platform::dig_node(p, player)) << open;
    }
    // The classic gate drops "gates:gate", so this count also shows that the alias is followed
    // when the item is handed over.
    EXPECT_EQ(count(gates_wooden::CLASSIC), 1);
    EXPECT_EQ(count(gates_wooden::LONG), 1);
    EXPECT_EQ(count(gates_wooden::SHORT), 1);
    // A stored older open gate is the classic one.
    platform::set_node(p, Node{"gates:gate_open"});
    // The alias is already resolved in the stored node: reading it back gives the present name,
    // which is the one the click handler compares with.
    EXPECT_EQ(platform::get_node(p).name, gates_wooden::CLASSIC_OPEN);
}

}  // namespace
