// Gates: registration, columns that open and close together, the gateway test, the facing
// table and the owner lock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "faunex/faunex.hpp"
#include "gates/gates.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "dye/dye.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::PointedThing;
using platform::V3i;
using platform::Vec3;

constexpr V3i UP{0, 1, 0};
constexpr const char* PLAIN = "testgates:plain";
constexpr const char* PLAIN_OPEN = "testgates:plain_open";
constexpr const char* LOCKED = "testgates:locked";
constexpr const char* LOCKED_OPEN = "testgates:locked_open";

// Three gates for the tests: PLAIN sets the same fields in several places to show which wins,
// LOCKED has the owner lock, and the third has no options at all.
const platform::Package& test_gates() {
    static const platform::Package p{"testgates", {"gates"}, {}, [] {
        // The shared walkable=false meets walkable=true in the closed fields, and the shared
        // description meets one in the open fields. The drawtypes are not shared, so each node
        // keeps its own.
        gates::register_gate(PLAIN,
                             {.description = "Plain", .paramtype2 = "facedir", .walkable = false,
                              .open_on_rightclick = true},
                             {.description = "ignored, shared wins", .drawtype = "plantlike"},
                             {.drawtype = "normal", .walkable = true});
        gates::register_gate(LOCKED, {.paramtype2 = "facedir", .open_on_rightclick = true, .only_placer_can_open = true},
                             {}, {});
        gates::register_gate("testgates:inert", {}, {}, {});
    }};
    return p;
}

// A fresh world for each test, with Anna at z=-3 and Bert at z=3 of the column x=0, z=0 where the
// gates are built. At that distance neither stands in a gateway until a test moves them, so
// closing is not blocked by accident.
class Gates : public ::testing::Test {
protected:
    Gates()
        : world({.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &gates::package(),
                              &test_gates()}}) {
        world.area({-16, -8, -16}, {16, 16, 16});
        anna = world.player("anna", Vec3{0, 0, -3});
        bert = world.player("bert", Vec3{0, 0, 3});
    }
    // Writes the node directly, without the placing step that records an owner. The lock test
    // therefore places its gates with item_place instead.
    static void put(V3i p, const std::string& name, uint8_t facing = 0) {
        platform::swap_node(p, Node{name, 0, facing});
    }
    static Node at(V3i p) { return platform::get_node(p); }
    // Calls the handler as a right-click would and checks that the held stack comes back
    // unchanged, since toggling must not use up items. A failed ASSERT leaves only this helper,
    // not the test that called it.
    static void click(V3i p, platform::ObjectRef who) {
        const platform::NodeDef& d = platform::get_node_def(p);
        ASSERT_TRUE(bool(d.on_rightclick)) << d.name;
        auto fn = d.on_rightclick;
        auto left = fn(p, at(p), who, ItemStack(base::STICK, 3), PointedThing::node(p, p + UP));
        EXPECT_EQ(left, ItemStack(base::STICK, 3));
    }
    // The names of a column from the bottom up.
    static std::vector<std::string> column(V3i bottom, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(at(bottom + V3i{0, i, 0}).name);
        return out;
    }
    using names = std::vector<std::string>;

    // Declared before the players because members are built in this order and the constructor
    // takes both players from the world.
    platform::testing::TestWorld world;
    platform::ObjectRef anna, bert;
};

TEST_F(Gates, RegistrationBuildsBothNodesAndLogsWhatIsMissing) {
    const platform::NodeDef* open = platform::registered_node(PLAIN_OPEN);
    const platform::NodeDef* closed = platform::registered_node(PLAIN);
    ASSERT_TRUE(open && closed);
    EXPECT_EQ(open->description, "Plain");  // the shared field wins
    EXPECT_EQ(open->drawtype, "plantlike");
    EXPECT_FALSE(open->walkable);
    // The closed fields asked for true, so this shows the shared value winning over them.
    EXPECT_FALSE(closed->walkable);
    EXPECT_EQ(closed->drawtype, "normal");
    EXPECT_TRUE(open->on_rightclick && closed->on_rightclick);
    // Without open_on_rightclick a gate does not toggle.
    EXPECT_FALSE(platform::registered_node("testgates:inert")->on_rightclick);
    EXPECT_FALSE(platform::registered_node(PLAIN)->after_place_node);
    EXPECT_TRUE(platform::registered_node(LOCKED)->after_place_node);
    // The open node has no owner handler: it normally comes from swapping a closed gate that
    // already has its owner.
    EXPECT_FALSE(platform::registered_node(LOCKED_OPEN)->after_place_node);

    // Emptied first so that the count below covers this one call.
    world.capture().clear();
    EXPECT_FALSE(gates::register_gate("", {}, {}, {}));
    ASSERT_EQ(world.capture().log.size(), 1u);
    EXPECT_EQ(world.capture().log[0].text, "GATES: in function \"gates.register_gate\": missing node name!");
    EXPECT_EQ(world.capture().log[0].level, platform::LogLevel::error);
    // "_open" is what the suffix alone would have given, so its absence shows that the function
    // returned before registering anything.
    EXPECT_FALSE(platform::registered_node("_open"));

    world.capture().clear();
    // The leading ':' is part of the registration call only; the nodes are looked up below without
    // it. With no mode given, nothing is logged.
    gates::register_node(":testgates:older", {}, {}, {});
    EXPECT_TRUE(world.capture().log.empty());
    gates::register_node(":testgates:oldest", {}, {}, {}, "any mode");
    ASSERT_EQ(world.capture().log.size(), 1u);
    EXPECT_EQ(world.capture().log[0].text, "GATES: in function \"gates.register_node\": 'mode' depreciated!");
    // The message is logged with LOGLEVEL_INFO and arrives here as verbose.
    EXPECT_EQ(world.capture().log[0].level, platform::LogLevel::verbose);
    EXPECT_TRUE(platform::registered_node("testgates:oldest") && platform::registered_node("testgates:oldest_open"));
}

// Gates at y=1 to 3 between stone at y=0 and y=4, clicked in the middle, at the bottom and at the
// top. The walk has to reach the whole column from any of them and leave the stone as it is.
TEST_F(Gates, AColumnOpensAndClosesTogether) {
    const V3i bottom{0, 1, 0};
    for (int i = 0; i < 3; ++i) put(bottom + V3i{0, i, 0}, PLAIN);
    put(bottom + V3i{0, 3, 0}, base::STONE);
    put(bottom - UP, base::STONE);
    click(bottom + UP, anna);
    EXPECT_EQ(column(bottom - UP, 5), (names{base::STONE, PLAIN_OPEN, PLAIN_OPEN, PLAIN_OPEN, base::STONE}));
    click(bottom, anna);
    EXPECT_EQ(column(bottom, 3), (names{PLAIN, PLAIN, PLAIN}));
    click(bottom + V3i{0, 2, 0}, anna);
    EXPECT_EQ(column(bottom, 3), (names{PLAIN_OPEN, PLAIN_OPEN, PLAIN_OPEN}));
}

TEST_F(Gates, AnOpenGateOverAClosedOne) {
    const V3i low{0, 1, 0}, high{0, 2, 0};
    // Clicking the closed one opens both.
    put(low, PLAIN);
    put(high, PLAIN_OPEN);
    // The clicked node is closed, so the walk also accepts the open gate above and sets it open
    // again.
    click(low, anna);
    EXPECT_EQ(column(low, 2), (names{PLAIN_OPEN, PLAIN_OPEN}));
    // Clicking the open one closes only the open one.
    put(low, PLAIN);
    put(high, PLAIN_OPEN);
    // The clicked gate closes, and the walk down ends at once because the lower one is already
    // closed.
    click(high, anna);
    EXPECT_EQ(column(low, 2), (names{PLAIN, PLAIN}));
    put(high, PLAIN_OPEN);
    put(low, PLAIN);
    put(low + UP + UP, PLAIN_OPEN);
    click(low + UP + UP, anna);  // closing walks down through open gates only
    EXPECT_EQ(column(low, 3), (names{PLAIN, PLAIN, PLAIN}));
}

// The gates at y=1 to 4 test the points y=0 to 3. A gate that must stay open does not stop the
// walk, so those beyond it still close.
TEST_F(Gates, EachNodeOfAColumnKeepsItsGatewayTest) {
    const V3i bottom{0, 1, 0};
    for (int i = 0; i < 4; ++i) put(bottom + V3i{0, i, 0}, PLAIN_OPEN);
    // Bert stands in the gateway of the third gate (its test point is the node below it).
    bert.set_pos(Vec3{0, 2, 0});
    click(bottom, anna);
    // Bert at y=2 is on the test point of the gate at y=3 and 1 away from the points at y=1 and
    // y=3, which is more than the radius of 0.9.
    EXPECT_EQ(column(bottom, 4), (names{PLAIN, PLAIN, PLAIN_OPEN, PLAIN}));
    // A dropped item in the lowest gateway keeps the clicked gate open too.
    bert.set_pos(Vec3{0, 40, 0});
    for (int i = 0; i < 4; ++i) put(bottom + V3i{0, i, 0}, PLAIN_OPEN);
    // About 0.36 from the lowest test point (0, 0, 0) and about 1.24 from the next one at y=1, so
    // it holds just the clicked gate.
    platform::add_item(Vec3{0.3, -0.2, 0}, ItemStack(base::STICK));
    click(bottom, anna);
    EXPECT_EQ(column(bottom, 4), (names{PLAIN_OPEN, PLAIN, PLAIN, PLAIN}));
}

TEST_F(Gates, TheGateSwingsAwayFromTheClicker) {
    const V3i p{0, 1, 0};
    struct Case {
        uint8_t facing;
        Vec3 clicker;  // relative to the gate
        uint8_t expected;
    };
    // In the first row the clicker is at z=3, so the direction to the gate is -z, facing 2. That
    // is opposite to the gate's 0, and the gate turns to 2. In the second row the direction is
    // facing 0 already, so nothing turns.
    const Case cases[] = {
        {0, {0, 0, 3}, 2},   // direction to the gate -z: facing 2
        {0, {0, 0, -3}, 0},  // +z: 0
        {2, {0, 0, -3}, 0},
        {2, {0, 0, 3}, 2},
        {1, {3, 0, 0}, 3},   // -x: 3
        {1, {-3, 0, 0}, 1},
        {3, {-3, 0, 0}, 1},  // +x: 1
        {3, {3, 0, 0}, 3},
        {0, {3, 0, 0}, 0},   // across the swing: unchanged
        {1, {0, 0, 3}, 1},
        {0, {0, 4, 0}, 0},   // straight above: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.facing) + " from " + platform::printpos(c.clicker));
        // Closed again for each case, so every click is an opening one and the gateway test plays
        // no part.
        put(p, PLAIN, c.facing);
        anna.set_pos(p.to_vec() + c.clicker);
        click(p, anna);
        EXPECT_EQ(at(p), (Node{PLAIN_OPEN, 0, c.expected}));
    }
    // A clicker that is no longer there changes nothing of the facing.
    put(p, PLAIN, 1);
    // An empty reference has no position, so facing 1 stays. The gate still opens, because without
    // a lock the clicker's name is not looked at.
    click(p, platform::ObjectRef());
    EXPECT_EQ(at(p), (Node{PLAIN_OPEN, 0, 1}));
}

// The column belongs to Anna, Anna, Bert and Anna from the bottom up, so each walk meets a gate of
// the other player.
TEST_F(Gates, LockedGatesOpenForTheirOwnerOnly) {
    const V3i bottom{0, 1, 0};
    // Sneaking, so that placing on a gate does not click it.
    auto place = [&](V3i p, platform::ObjectRef who) {
        platform::PlayerControls sneak;
        sneak.sneak = true;
        who.set_player_control(sneak);
        // The pointed node is the one below p and the gate goes into p. Placing runs the handler
        // that writes the owner and the infotext.
        platform::item_place(ItemStack(LOCKED), who, PointedThing::node(p - UP, p));
        who.set_player_control({});
    };
    // The first gate needs a node to be placed against.
    put(bottom - UP, base::STONE);
    place(bottom, anna);
    place(bottom + UP, anna);
    place(bottom + V3i{0, 2, 0}, bert);
    place(bottom + V3i{0, 3, 0}, anna);
    ASSERT_EQ(column(bottom, 4), (names{LOCKED, LOCKED, LOCKED, LOCKED}));
    EXPECT_EQ(platform::get_meta(bottom).get_string("gates_owner"), "anna");
    EXPECT_EQ(platform::get_meta(bottom).get_string("infotext"), "Owned by anna");

    // A stranger's click does nothing.
    click(bottom, bert);
    EXPECT_EQ(column(bottom, 4), (names{LOCKED, LOCKED, LOCKED, LOCKED}));
    // The owner's click stops at another owner's gate.
    click(bottom, anna);
    // The top gate is Anna's too, but the walk ended at Bert's and did not reach it.
    EXPECT_EQ(column(bottom, 4), (names{LOCKED_OPEN, LOCKED_OPEN, LOCKED, LOCKED}));
    for (int i : {0, 1}) {
        // The metadata outlives the swap from the closed to the open node.
        EXPECT_EQ(platform::get_meta(bottom + V3i{0, i, 0}).get_string("gates_owner"), "anna");
        EXPECT_EQ(platform::get_meta(bottom + V3i{0, i, 0}).get_string("infotext"), "Owned by anna");
    }
    // Bert's gate toggles alone: anna's above and below are not his.
    click(bottom + V3i{0, 2, 0}, bert);
    // The gate below is open and would pass by name, so it is the owner check that ends the walk
    // there.
    EXPECT_EQ(column(bottom, 4), (names{LOCKED_OPEN, LOCKED_OPEN, LOCKED_OPEN, LOCKED}));
    EXPECT_EQ(platform::get_meta(bottom + V3i{0, 2, 0}).get_string("gates_owner"), "bert");
    // Closed again by their owners, the owners stay.
    click(bottom, anna);
    // Anna's click closes her two lower gates and stops at Bert's open one, which then needs his
    // own click.
    click(bottom + V3i{0, 2, 0}, bert);
    EXPECT_EQ(column(bottom, 4), (names{LOCKED, LOCKED, LOCKED, LOCKED}));
    EXPECT_EQ(platform::get_meta(bottom + UP).get_string("gates_owner"), "anna");
}

}  // namespace
