/*
 * Exercises the engine's services through their public functions: periodic node actions, node
 * timers, drops, digging, placing, tools, crafting, inventories, chat, forms and sounds. Every
 * test builds a TestWorld before it touches the map or registers anything, because calls such as
 * set_node, register_abm and run_chat_line take no world argument and act on the one that exists.
 * Time moves only when a test calls step or run, so timed expectations are exact. Callbacks count
 * or append to variables of the test, which are compared afterwards, while random values come from
 * a script and logs, chat and sounds are read back from the capture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

// The soil count is 5: four dirt nodes in the row and the one at (0, 1, 5). With interval 2
// nothing runs in the first second, all five run by the second, and five more by the fourth, which
// makes 10.
TEST(PeriodicActions, ChanceOneRunsOnEveryMatchingNodeOncePerInterval) {
    TestWorld w(test_spec());
    w.area({0, 0, 0}, {15, 15, 15});
    for (int x = 0; x < 4; ++x) set_node(V3i{x, 1, 0}, {"t:dirt"});
    // No definition exists for this name, yet an action that lists the exact name must still find
    // the node. With interval 1 it runs twice in the first two seconds.
    set_node(V3i{8, 1, 0}, {"unregistered:old"});
    set_node(V3i{0, 1, 5}, {"t:dirt"});
    // The water sits directly on the dirt at (0, 1, 5), so that is the one dirt node of five that
    // meets the neighbour condition of "wet".
    set_node(V3i{0, 2, 5}, {"t:water"});
    int all = 0, unregistered = 0;
    std::vector<V3i> near_water;
    register_abm({.label = "all", .nodenames = {"group:soil"}, .interval = 2, .chance = 1,
                  .action = [&](V3i, const Node&, int, int) { ++all; }});
    register_abm({.label = "old", .nodenames = {"unregistered:old"}, .interval = 1, .chance = 1,
                  .action = [&](V3i, const Node& n, int, int) {
                      EXPECT_EQ(n.name, "unregistered:old");
                      ++unregistered;
                  }});
    register_abm({.label = "wet", .nodenames = {"t:dirt"}, .neighbors = {"group:water"}, .interval = 2, .chance = 1,
                  .action = [&](V3i p, const Node&, int, int) { near_water.push_back(p); }});
    // One second in two steps of 0.5 is half of the interval of 2, so this proves that an action
    // waits a full interval before its first run.
    w.run(1.0, 0.5);
    EXPECT_EQ(all, 0);
    w.run(1.0, 0.5);
    EXPECT_EQ(all, 5);
    EXPECT_EQ(unregistered, 2);
    EXPECT_EQ(near_water, (std::vector<V3i>{{0, 1, 5}}));
    w.run(2.0, 0.5);
    EXPECT_EQ(all, 10);
}

// A neighbour in the next block counts, across a face or only a corner, also one written after
// the blocks' contents were noted.
TEST(PeriodicActions, NeighboursInTheNextBlockCount) {
    TestWorld w(test_spec());
    // Blocks are 16 nodes wide, so this area covers two blocks along each axis and gives (15, 15,
    // 15) neighbours in other blocks on three sides and at the corners.
    w.area({0, 0, 0}, {31, 31, 31});
    std::vector<V3i> wet;
    register_abm({.nodenames = {"t:dirt"}, .neighbors = {"t:water"}, .interval = 1, .chance = 1,
                  .action = [&](V3i p, const Node&, int, int) { wet.push_back(p); }});
    // The three nodes play different parts: (15, 15, 15) gets water across a corner, (20, 5, 5)
    // gets it from the node beside it, and (5, 5, 5) never gets any and must stay out of every
    // result.
    for (V3i p : {V3i{15, 15, 15}, V3i{20, 5, 5}, V3i{5, 5, 5}}) set_node(p, {"t:dirt"});
    // This pass runs before there is any water. The later writes therefore have to be noticed in
    // blocks that have already been scanned once.
    w.step(1.0);
    EXPECT_TRUE(wet.empty());
    swap_node(V3i{16, 16, 16}, {"t:water"});  // across the corner of block (0, 0, 0)
    w.step(1.0);
    EXPECT_EQ(wet, (std::vector<V3i>{{15, 15, 15}}));
    // The water at (16, 16, 16) stays, so (15, 15, 15) is due again in the next pass. Without the
    // clear its earlier entry would appear twice.
    wet.clear();
    set_node(V3i{21, 5, 5}, {"t:water"});
    w.step(1.0);
    // The two nodes lie in different blocks. Sorting keeps the test from depending on the order in
    // which the pass visits blocks.
    std::sort(wet.begin(), wet.end(), [](V3i a, V3i b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    EXPECT_EQ(wet, (std::vector<V3i>{{15, 15, 15}, {20, 5, 5}}));
}

TEST(PeriodicActions, ChanceDrawsFromTheRandomSourceAndAThrowingActionDoesNotStopOthers) {
    TestWorld w(test_spec());
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{0, 0, 0}, {"t:dirt"});
    set_node(V3i{1, 0, 0}, {"t:dirt"});
    // Two nodes with chance 2 take one draw each. Of the scripted values only one lets the action
    // run, so the count is 1 however the nodes are ordered.
    int ran = 0;
    register_abm({.nodenames = {"t:dirt"}, .interval = 1, .chance = 2, .action = [&](V3i, const Node&, int, int) {
                      ++ran;
                      throw std::runtime_error("boom");
                  }});
    w.random().script({0.7, 0.2});  // integer(1, 2): 2 then 1
    w.step(1.0);
    EXPECT_EQ(ran, 1);
    // The exception does not leave step. It ends up in the log, once for the single run that
    // threw.
    EXPECT_EQ(w.capture().count_log("boom"), 1u);
}

// An action that unloads the blocks ends the scan of its own block and skips the others.
TEST(PeriodicActions, AnActionThatUnloadsTheBlocksEndsTheirScan) {
    TestWorld w(test_spec());
    // Two blocks side by side: the dirt at x = 0 and x = 1 shares the first, and x = 16 is in the
    // second. A scan that carried on in its own block or went on to the other would add a second
    // entry.
    w.area({0, 0, 0}, {31, 15, 15});
    for (V3i p : {V3i{0, 0, 0}, V3i{1, 0, 0}, V3i{16, 0, 0}}) set_node(p, {"t:dirt"});
    std::vector<V3i> ran;
    register_abm({.nodenames = {"t:dirt"}, .interval = 1, .chance = 1, .action = [&](V3i p, const Node&, int, int) {
                      ran.push_back(p);
                      // The blocks go away while the pass that called this action is still working
                      // on them, so the pass may not rely on block data it looked up before the
                      // call.
                      w.server().unforce_active();
                      w.server().unload_unused_blocks();
                  }});
    w.step(1.0);
    // An assertion that ends the test, because the next line reads the first element. Which node
    // ran first is left open; only the number of runs is fixed.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_FALSE(is_loaded(ran[0]));
}

namespace {

// Where the slab and sand action of `written_nodes_package` ran.
std::vector<V3i>& acted_at() {
    static std::vector<V3i> at;
    return at;
}

// Dirt becomes a slab by an action, then an action on slabs and sand records where it runs.
const Package& written_nodes_package() {
    static const Package p{"tw", {"t"}, {}, [] {
        // Points the ground material of the map generator at the slab, so freshly generated
        // terrain contains nodes that the recording action looks for.
        register_alias("mapgen_dirt", "t:slab");
        register_alias("mapgen_stone", "t:stone");
        // This action is registered ahead of the recording one. A dirt node thus turns into a slab
        // early in a pass, and the recording action must still find that slab in the same pass.
        register_abm({.nodenames = {"t:dirt"}, .interval = 1, .chance = 1,
                      .action = [](V3i p, const Node&, int, int) { swap_node(p, {"t:slab"}); }});
        register_abm({.nodenames = {"t:slab", "t:sand"}, .interval = 1, .chance = 1,
                      .action = [](V3i p, const Node&, int, int) { acted_at().push_back(p); }});
    }};
    return p;
}

}  // namespace

// Blocks whose contents were noted in a pass that found nothing: whatever road then writes the
// nodes, the next pass runs on exactly the slab and sand nodes of the active blocks.
TEST(PeriodicActions, FindTheNodesOfEveryRoadThatWritesThem) {
    // The main region is two blocks by two by one. The far region is the single block at x = 80 to
    // 95, apart from the first, so that it can be generated after the first pass has run.
    const V3i lo{0, 0, 0}, hi{31, 31, 15}, far_lo{80, 0, 0}, far_hi{95, 15, 15};
    // One way for a node to get into the map: a label for failure messages, the generator the
    // world uses, and the function that does the write.
    struct Road {
        const char* name;
        std::string mapgen;
        std::function<void(TestWorld&)> write;
    };
    const std::vector<Road> roads = {
        {"set_node", "empty", [](TestWorld&) { set_node(V3i{3, 2, 3}, {"t:slab"}); }},
        {"swap_node", "empty", [](TestWorld&) { swap_node(V3i{20, 17, 9}, {"t:slab"}); }},
        {"fill", "empty", [](TestWorld& w) { w.fill({14, 1, 1}, {17, 1, 2}, "t:slab"); }},
        {"falling into another block", "empty",
         [](TestWorld&) {
             // The sand starts in the block that covers y = 16 to 31 and falls until the stone
             // floor at y = 0 stops it. It ends up in the block below, which is the one that has
             // to notice it.
             set_node(V3i{20, 25, 3}, {"t:sand"});
             check_for_falling({20, 25, 3});
         }},
        {"an earlier action", "empty", [](TestWorld&) { set_node(V3i{30, 30, 14}, {"t:dirt"}); }},
        {"generation", "flat",
         [&](TestWorld& w) {
             w.area(far_lo, far_hi);
             w.step(0);
         }},
        {"loading", "empty",
         [&](TestWorld& w) {
             // The slab is written before the restart, so after it the node comes from the stored
             // world and not from a write to a live block. The area has to be requested again
             // because the restarted world begins without it.
             set_node(V3i{5, 20, 5}, {"t:slab"});
             w.restart();
             w.area(lo, hi);
             w.step(0);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh directory for each road keeps a stored map from leaking into the next one, while
        // the restart within a road still finds what it saved.
        TempDir dir;
        WorldSpec spec = test_spec(road.mapgen);
        // Packages, directory and generator have to be in the spec before the world is constructed
        // from it.
        spec.packages.push_back(&written_nodes_package());
        spec.world_dir = dir.path();
        TestWorld w(spec);
        w.area(lo, hi);
        w.step(0);
        // Gives falling nodes a floor, and covers the bottom layer with a node that neither action
        // looks for.
        w.fill({0, 0, 0}, {31, 0, 15}, "t:stone");
        w.step(1.0);  // a pass over the blocks before the write
        road.write(w);
        // Cleared after the write and right before the measured pass, since a road may step the
        // world itself and earlier runs would otherwise be counted.
        acted_at().clear();
        w.step(1.0);
        // The expectation is read from the map after the pass instead of being listed by hand.
        // This way it also covers nodes whose position or name changed on the way, such as fallen
        // sand and dirt that became a slab.
        std::vector<V3i> expected;
        for (auto [a, b] : {std::pair{lo, hi}, std::pair{far_lo, far_hi}})
            for (int z = a.z; z <= b.z; ++z)
                for (int y = a.y; y <= b.y; ++y)
                    for (int x = a.x; x <= b.x; ++x)
                        if (std::string n = get_node(V3i{x, y, z}).name; n == "t:slab" || n == "t:sand")
                            expected.push_back({x, y, z});
        std::vector<V3i> ran = acted_at();
        // Both lists are put in the same order because the order of runs does not matter here.
        // Duplicates survive the sort, so a node that was acted on twice still makes the
        // comparison fail.
        auto order = [](V3i a, V3i b) { return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x); };
        std::sort(ran.begin(), ran.end(), order);
        std::sort(expected.begin(), expected.end(), order);
        // Guards against a road that wrote nothing, where two empty lists would compare equal and
        // the test would pass without checking anything.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ran, expected) << ran.size() << " runs, " << expected.size() << " nodes";
    }
}

TEST(PeriodicActions, TheRegistrationCanBeWrapped) {
    TestWorld w(test_spec());
    std::vector<std::string> seen;
    // The wrapper has to be in place before register_abm is called. It receives the definition by
    // value, may change it, and registers it by handing it to `next`.
    wrap_abm_registration([&](AbmDef d, const std::function<void(AbmDef)>& next) {
        seen.push_back(d.label);
        // Copies the action before it is replaced. The new lambda holds that copy by value because
        // it runs long after this function has returned and `d` has been moved away.
        auto inner = d.action;
        d.action = [&seen, inner](V3i p, const Node& n, int a, int b) {
            seen.push_back("timed");
            inner(p, n, a, b);
        };
        next(std::move(d));
    });
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{0, 0, 0}, {"t:dirt"});
    register_abm({.label = "x", .nodenames = {"t:dirt"}, .interval = 1, .chance = 1,
                  .action = [&](V3i, const Node&, int, int) { seen.push_back("ran"); }});
    w.step(1.0);
    // The label is noted once, at registration. "timed" comes before "ran" because the replacement
    // action writes its entry and then calls the original.
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "timed", "ran"}));
}

TEST(NodeTimers, FireAfterTheirTimeoutAndRestartOnTrue) {
    TestWorld w(test_spec());
    std::vector<double> fired;
    // Read and lowered on each firing: 2 and 1 give true and restart the timer, 0 gives false and
    // stops it. That makes three firings in all.
    int restarts = 2;
    override_node("t:dirt", [&](NodeDef& d) {
        d.on_timer = [&](V3i, double elapsed) {
            fired.push_back(elapsed);
            return restarts-- > 0;
        };
    });
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{1, 1, 1}, {"t:dirt"});
    // Timeout 3 with an elapsed time of -1 means four seconds to wait. Nothing has fired at 3.5,
    // and the firing at 4.0 reports the 3 seconds that the timer had counted.
    get_node_timer({1, 1, 1}).set(3, -1);
    w.run(3.5, 0.5);
    EXPECT_TRUE(fired.empty());
    w.run(0.5, 0.5);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_DOUBLE_EQ(fired[0], 3.0);
    // The restarted timer counts from zero, so it fires at 7 and at 10 seconds. The last call
    // returns false, and the remaining time up to 14 brings no more.
    w.run(10, 0.5);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_FALSE(get_node_timer({1, 1, 1}).is_started());
    // A timer on a position whose block is gone does nothing.
    get_node_timer({900, 0, 0}).start(1);
    EXPECT_FALSE(get_node_timer({900, 0, 0}).is_started());
}

// Timers fire in block order, in blocks whose first timer came after the pass last looked too,
// and in a loaded block that was not active only once it is.
TEST(NodeTimers, FireInEveryActiveBlockInBlockOrder) {
    TestWorld w(test_spec());
    std::vector<V3i> fired;
    override_node("t:dirt", [&](NodeDef& d) {
        d.on_timer = [&](V3i p, double) {
            fired.push_back(p);
            return false;
        };
    });
    w.area({0, 0, 0}, {47, 15, 15});
    // Loads a fourth block without making it active. Its timer can be set but must not fire in the
    // first round.
    w.server().emerge_area({48, 0, 0}, {63, 15, 15});
    // Deliberately out of order, so that firing in the order in which timers were set would give a
    // different list from firing in block order.
    const std::vector<V3i> spots{{40, 1, 1}, {1, 1, 1}, {50, 1, 1}, {20, 1, 1}};
    for (V3i p : spots) set_node(p, {"t:dirt"});
    // Lets a pass see the blocks while they have no timers, so the timers set next are the first
    // ones in blocks that were already looked at.
    w.step(0.5);
    for (V3i p : spots) get_node_timer(p).set(1, 0);
    w.step(1.0);
    EXPECT_EQ(fired, (std::vector<V3i>{{1, 1, 1}, {20, 1, 1}, {40, 1, 1}}));
    fired.clear();
    w.area({48, 0, 0}, {63, 15, 15});
    // Half a second is less than the timeout of 1, so the second that went by while the block was
    // inactive has to count for the timer to fire here.
    w.step(0.5);
    EXPECT_EQ(fired, (std::vector<V3i>{{50, 1, 1}}));
}

TEST(Drops, RaritiesAreDrawnPerEntryAndMaxItemsCountsEntries) {
    TestWorld w(test_spec());
    NodeDef d;
    d.name = "t:leafy";
    // The leading 2 limits how many entries may drop, and the number after each item list is its
    // rarity, where 1 is certain. An entry may hold several items and still uses up one place.
    d.drop = Drop{2, {{{"t:stick"}, 4}, {{"t:dirt", "t:stone"}, 1}, {{"unknown:thing"}, 1}}};
    register_node(d);
    // integer(1, 4) == 1 for u < 0.25.
    w.random().script({0.1});
    // The draw lets the stick through, and the dirt and stone entry is the second and last one
    // allowed. That gives three items from two entries, and the unknown item is not reached.
    EXPECT_EQ(get_node_drops({"t:leafy"}), (std::vector<std::string>{"t:stick", "t:dirt", "t:stone"}));
    w.random().script({0.9});
    // Here the stick misses its draw and takes no place, so the limit leaves room for the third
    // entry. Its item is returned although nothing registered that name.
    EXPECT_EQ(get_node_drops({"t:leafy"}), (std::vector<std::string>{"t:dirt", "t:stone", "unknown:thing"}));
    // A node without a drop of its own gives itself.
    EXPECT_EQ(get_node_drops({"t:stone"}), (std::vector<std::string>{"t:stone"}));
}

TEST(DigAndPlace, DigGivesDropsAndProtectionRefuses) {
    TestWorld w(test_spec());
    w.flat(4, 0, "t:stone");
    ObjectRef p = w.player("ann", Vec3{0, 1, 0});
    // Protects every node with x = 3 at any height against everyone but "owner". The same rule
    // therefore refuses both the dig in the floor and the later placement on top of it.
    register_protection([](V3i pos, std::string_view who) { return pos.x == 3 && who != "owner"; });
    EXPECT_TRUE(dig_node({1, 0, 0}, p));
    EXPECT_EQ(get_node(V3i{1, 0, 0}).name, "air");
    EXPECT_TRUE(p.inventory()->contains_item("main", ItemStack("t:stone")));
    EXPECT_FALSE(dig_node({3, 0, 0}, p));
    EXPECT_EQ(get_node(V3i{3, 0, 0}).name, "t:stone");
    // Counted before the placement below, which is also refused by the protection and could add to
    // the log.
    EXPECT_EQ(w.capture().count_log("ann tried to change a protected node at (3,0,0)"), 1u);

    // Placing onto the top face puts the node above.
    p.set_wielded_item(ItemStack("t:dirt 2"));
    // The function returns what is left of the stack, one of two here, and the test passes that
    // leftover on to the next call itself.
    auto left = item_place(p.get_wielded_item(), p, PointedThing::node({0, 0, 0}, {0, 1, 0}));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->count(), 1);
    EXPECT_EQ(get_node(V3i{0, 1, 0}).name, "t:dirt");
    left = item_place(*left, p, PointedThing::node({3, 0, 0}, {3, 1, 0}));
    // A refused placement hands the stack back unchanged.
    EXPECT_EQ(left->count(), 1);
    EXPECT_EQ(get_node(V3i{3, 1, 0}).name, "air");
}

TEST(DigAndPlace, PunchingANodeRunsItsHandlerAndAPlayersDigPunchesFirst) {
    TestWorld w(test_spec());
    w.flat(4, 0, "t:stone");
    std::vector<std::string> punches;
    NodeDef bell;
    bell.name = "t:bell";
    bell.on_punch = [&](V3i pos, const Node& n, ObjectRef puncher, const PointedThing& pt) {
        punches.push_back(n.name + " " + printpos(pos.to_vec()) + " by " + puncher.player_name() + " above " +
                          printpos(pt.above.to_vec()));
        // A punch turns the bell to stone: the dig that follows digs the stone.
        set_node(pos, {"t:stone"});
    };
    register_node(bell);
    ObjectRef p = w.player("ann", Vec3{0, 1, 0});
    set_node(V3i{1, 0, 0}, {"t:bell"});
    // The face is given explicitly here and reaches the handler as the `above` position. Without
    // it, as in the dig below, the handler sees the node on top: (2, 1, 0) for (2, 0, 0).
    EXPECT_TRUE(punch_node({1, 0, 0}, p, V3i{2, 0, 0}));
    EXPECT_EQ(punches, (std::vector<std::string>{"t:bell (1,0,0) by ann above (2,0,0)"}));
    // The first punch left stone behind. The return value tells whether a handler ran, not whether
    // there was a node.
    EXPECT_FALSE(punch_node({1, 0, 0}, p)) << "stone has no punch handler";
    EXPECT_FALSE(punch_node({0, 100, 0}, p)) << "nothing is punched where the map is not loaded";

    set_node(V3i{2, 0, 0}, {"t:bell"});
    EXPECT_TRUE(dig_node({2, 0, 0}, p));
    EXPECT_EQ(punches.back(), "t:bell (2,0,0) by ann above (2,1,0)");
    EXPECT_TRUE(p.inventory()->contains_item("main", ItemStack("t:stone"))) << "the punched node was dug";
    // Only a player's dig punches.
    set_node(V3i{3, 0, 0}, {"t:bell"});
    EXPECT_TRUE(dig_node({3, 0, 0}, ObjectRef()));
    // Still the two entries from before: the explicit punch and the one caused by the player's
    // dig.
    EXPECT_EQ(punches.size(), 2u);
}

TEST(DigAndPlace, FallingAndAttachedNodes) {
    TestWorld w(test_spec());
    w.flat(4, 0, "t:stone");
    ObjectRef p = w.player("ann", Vec3{0, 1, 0});
    set_node(V3i{1, 1, 0}, {"t:stone"});
    // The sand rests on the stone that is dug first, and the floor at y = 0 catches it one node
    // lower. The grass stands on a floor node of its own, so the two cases do not disturb each
    // other.
    set_node(V3i{1, 2, 0}, {"t:sand"});
    set_node(V3i{2, 1, 0}, {"t:grass"});
    dig_node({1, 1, 0}, p);
    // Checked without a step in between, so the fall and the loss of attached nodes are finished
    // by the time dig_node returns.
    EXPECT_EQ(get_node(V3i{1, 1, 0}).name, "t:sand");
    EXPECT_EQ(get_node(V3i{1, 2, 0}).name, "air");
    dig_node({2, 0, 0}, p);
    EXPECT_EQ(get_node(V3i{2, 1, 0}).name, "air");
    bool grass_dropped = false;
    // What the player digs goes into the inventory, so an item entity in the world is the sign
    // that the grass was dropped and did not just vanish.
    for (auto& o : active_entities()) grass_dropped |= o.entity_name() == "__builtin:item";
    EXPECT_TRUE(grass_dropped);
}

TEST(DigAndPlace, WallMountedNodesHangOnTheFaceTheyWerePlacedOn) {
    TestWorld w(test_spec());
    w.flat(4, 0, "t:stone");
    ObjectRef p = w.player("ann", Vec3{0, 1, -3});
    NodeDef sign;
    sign.name = "t:sign";
    sign.paramtype2 = "wallmounted";
    sign.walkable = false;
    // This group makes the sign depend on the node it hangs on, which the dig at the end of each
    // round relies on.
    sign.groups = {{"attached_node", 1}};
    register_node(sign);
    const V3i wall{0, 2, 0};
    for (V3i face : {V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}, V3i{0, 1, 0}, V3i{0, -1, 0}}) {
        SCOPED_TRACE(printpos(face.to_vec()));
        EXPECT_EQ(wallmounted_to_dir(dir_to_wallmounted(face)), face);
        // Set again in every round because the previous one ended by digging it away.
        set_node(wall, {"t:stone"});
        item_place_node(ItemStack("t:sign"), p, PointedThing::node(wall, wall + face));
        ASSERT_EQ(get_node(wall + face).name, "t:sign");
        // The stored direction points from the sign back to its support. For the face (1, 0, 0)
        // the sign sits at (1, 2, 0) and its param2 decodes to (-1, 0, 0).
        EXPECT_EQ(wallmounted_to_dir(get_node(wall + face).param2), V3i{} - face);
        dig_node(wall, p);
        // For the lower face the sign sits at (0, 1, 0), right above the floor, and must still
        // fall off. Its support is the node it was placed on, not whatever lies below.
        EXPECT_EQ(get_node(wall + face).name, "air");
    }
}

TEST(Tools, WearBreaksPastTheMaximumAndEatingGivesTheReturnItem) {
    TestWorld w(test_spec());
    ItemDef hoe;
    hoe.name = "t:hoe";
    register_tool(hoe);
    ItemStack tool("t:hoe");
    EXPECT_EQ(tool.stack_max(), 1);
    // Exactly 65535 is the most wear a tool can carry and still exist. One more point makes
    // add_wear return false and empties the stack.
    EXPECT_TRUE(tool.add_wear(65535));
    EXPECT_EQ(tool.wear(), 65535);
    EXPECT_FALSE(tool.add_wear(1));
    EXPECT_TRUE(tool.empty());
    // Anything that is no tool never wears: not food, not a single item, not an unknown one.
    for (const char* item : {"t:stick 5", "t:stick", "t:dirt", "unknown:thing 3"}) {
        ItemStack s(item);
        // The two amounts together go well past the breaking point of a tool, so an item that
        // recorded wear would break or change its text form.
        EXPECT_TRUE(s.add_wear(30000)) << item;
        EXPECT_TRUE(s.add_wear(65535)) << item;
        EXPECT_EQ(s.to_string(), item);
    }

    ObjectRef p = w.player("ann", Vec3{0, 1, 0});
    p.set_hp(10);
    auto eat = item_eat(4, "t:stick");
    // One item is eaten, and since the stack still holds another, the stick cannot take its place
    // and goes to the player's inventory.
    auto left = eat(ItemStack("t:dirt 2"), p, {});
    EXPECT_EQ(left->to_string(), "t:dirt");
    EXPECT_DOUBLE_EQ(p.get_hp(), 14);
    EXPECT_TRUE(p.inventory()->contains_item("main", ItemStack("t:stick")));
    // This eats the last item, so the now empty stack is replaced by the stick, which comes back
    // as the leftover.
    left = eat(*left, p, {});
    EXPECT_EQ(left->to_string(), "t:stick");
}

TEST(Crafting, ShapedShapelessCookingAndFuel) {
    TestWorld w(test_spec());
    register_craft({.output = "t:stone 4", .grid = {{"t:dirt", "t:dirt"}, {"", "group:soil"}}});
    register_craft({.type = CraftRecipe::Type::shapeless, .output = "t:stick 2", .items = {"t:stone", "group:soil"}});
    register_craft({.type = CraftRecipe::Type::cooking, .output = "unknown:brick", .input = "t:dirt", .cooktime = 5});
    register_craft({.type = CraftRecipe::Type::fuel, .input = "t:stick", .burntime = 7});
    // Turns names into the flat list of slots that a query expects, row by row, with an empty
    // stack for a blank name.
    auto grid = [](std::vector<std::string> names) {
        std::vector<ItemStack> out;
        for (auto& n : names) out.push_back(n.empty() ? ItemStack() : ItemStack(n));
        return out;
    };
    // The shaped recipe matches wherever it sits in the grid.
    auto r = get_craft_result({.items = grid({"", "", "", "", "t:dirt", "t:dirt", "", "", "t:dirt"})});
    EXPECT_EQ(r.item.to_string(), "t:stone 4");
    // The same three dirt as in the matching query but in slots 0, 1 and 3 instead of 4, 5 and 8.
    // The pattern may move as a whole, yet its shape has to stay the same.
    EXPECT_TRUE(get_craft_result({.items = grid({"t:dirt", "t:dirt", "", "t:dirt", "", "", "", "", ""})}).item.empty());
    // A shapeless recipe asks only for its ingredients, so stone and dirt may lie anywhere, and
    // dirt counts as "group:soil".
    r = get_craft_result({.items = grid({"", "t:dirt", "", "", "", "", "t:stone", "", ""})});
    EXPECT_EQ(r.item.to_string(), "t:stick 2");
    r = get_craft_result({.method = CraftQuery::Method::cooking, .width = 1, .items = grid({"t:dirt"})});
    EXPECT_EQ(r.item.name(), "unknown:brick");
    EXPECT_EQ(r.time, 5);
    r = get_craft_result({.method = CraftQuery::Method::fuel, .width = 1, .items = grid({"t:stick"})});
    EXPECT_EQ(r.time, 7);
    // A shaped recipe wins over a shapeless one registered before it for the same items.
    register_craft({.type = CraftRecipe::Type::shapeless, .output = "t:dirt", .items = {"t:stick", "t:stick"}});
    register_craft({.output = "t:sand", .grid = {{"t:stick", "t:stick"}}});
    EXPECT_EQ(get_craft_result({.items = grid({"t:stick", "t:stick", "", "", "", "", "", "", ""})}).item.name(), "t:sand");
    // Two sticks above each other do not fit the shaped row, so the shapeless recipe gets its
    // turn.
    EXPECT_EQ(get_craft_result({.items = grid({"t:stick", "", "", "t:stick", "", "", "", "", ""})}).item.name(), "t:dirt");
}

TEST(Inventories, AddSpreadsAndReturnsTheLeftover) {
    TestWorld w(test_spec());
    InventoryList l(2);
    EXPECT_TRUE(l.add(ItemStack("t:dirt 150")).empty());
    // A stack holds at most 99, so 150 is split into 99 and 51. Both slots are then taken by dirt,
    // and the stone that follows finds no room and comes back whole.
    EXPECT_EQ(l.get(0).count(), 99);
    EXPECT_EQ(l.get(1).count(), 51);
    ItemStack left = l.add(ItemStack("t:stone 5"));
    EXPECT_EQ(left.to_string(), "t:stone 5");
    EXPECT_EQ(l.remove(ItemStack("t:dirt 60")).count(), 60);
    // 150 less the 60 removed leaves 90, so 90 is contained and 91 is not.
    EXPECT_TRUE(l.contains(ItemStack("t:dirt 90")));
    EXPECT_FALSE(l.contains(ItemStack("t:dirt 91")));
}

TEST(Inventories, DetachedPermissionsMergeAndSwap) {
    TestWorld w(test_spec());
    ObjectRef p = w.player("ann", Vec3{0, 0, 0});
    std::vector<std::string> events;
    Inventory* inv = create_detached_inventory(
        "shop", {.allow_put = [](std::string_view list, int, const ItemStack&, ObjectRef) { return list == "pay" ? -1 : 0; },
                 .allow_take = [](std::string_view list, int, const ItemStack&, ObjectRef) { return list == "goods" ? 1 : -1; },
                 .on_put = [&](std::string_view list, int, const ItemStack& s, ObjectRef) {
                     events.push_back("put " + std::string(list) + " " + s.to_string());
                 },
                 .on_take = [&](std::string_view list, int, const ItemStack& s, ObjectRef) {
                     events.push_back("take " + std::string(list) + " " + s.to_string());
                 }});
    inv->set_size("pay", 1);
    inv->set_size("goods", 1);
    inv->set_size("locked", 1);
    inv->set_stack("goods", 0, ItemStack("t:stick 5"));
    p.inventory()->set_stack("main", 0, ItemStack("t:dirt 3"));
    InventoryLocation mine{"current_player", "main", 0};
    EXPECT_EQ(inventory_move(p, mine, {"detached:shop", "locked", 0}, 3), 0);
    EXPECT_EQ(inventory_move(p, mine, {"detached:shop", "pay", 0}, 2), 2);
    // Five are asked for but the callback permits one, so one moves and the event names a single
    // stick. The refused move into "locked" left no event at all.
    EXPECT_EQ(inventory_move(p, {"detached:shop", "goods", 0}, {"current_player", "main", 1}, 5), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"put pay t:dirt 2", "take goods t:stick"}));
    // Same item merges, a different item swaps.
    p.inventory()->set_stack("main", 2, ItemStack("t:dirt 1"));
    // Slot 0 holds one dirt, as two of its three went to the shop, so merging makes two.
    EXPECT_EQ(inventory_move(p, {"current_player", "main", 2}, mine, 1), 1);
    EXPECT_EQ(p.inventory()->get_stack("main", 0).to_string(), "t:dirt 2");
    // A count of 0 moves the whole stack. The target holds sticks, so the stacks change places and
    // the return value is the 2 dirt that moved.
    EXPECT_EQ(inventory_move(p, mine, {"current_player", "main", 1}, 0), 2);
    EXPECT_EQ(p.inventory()->get_stack("main", 0).to_string(), "t:stick");
    EXPECT_EQ(p.inventory()->get_stack("main", 1).to_string(), "t:dirt 2");
}

TEST(Inventories, ADetachedInventoryCreatedAgainKeepsItsOneInventory) {
    TestWorld w(test_spec());
    ObjectRef p = w.player("ann", Vec3{0, 0, 0});
    Inventory* first = create_detached_inventory("shop", {});
    first->set_size("goods", 2);
    first->set_stack("goods", 0, ItemStack("t:stick 5"));
    // Created again (a trader activating again), with a take callback that creates it once more.
    Inventory* again = create_detached_inventory(
        "shop", {.allow_take = [](std::string_view, int, const ItemStack&, ObjectRef) {
            // Replaces the callbacks of the inventory while one of them is running. The move in
            // progress must still finish with the answer this callback returns.
            create_detached_inventory("shop", {});
            return -1;
        }});
    // The pointer from the first call stays valid and the contents stay in place. Only the
    // callbacks are exchanged, so code that holds the pointer need not fetch it again.
    EXPECT_EQ(again, first);
    EXPECT_EQ(get_detached_inventory("shop"), first);
    EXPECT_EQ(first->get_stack("goods", 0).to_string(), "t:stick 5") << "nothing is lost";
    EXPECT_EQ(inventory_move(p, {"detached:shop", "goods", 0}, {"current_player", "main", 0}, 2), 2);
    EXPECT_EQ(first->get_stack("goods", 0).to_string(), "t:stick 3");
    // A callback that removes the inventory stops the move.
    create_detached_inventory("shop", {.allow_take = [](std::string_view, int, const ItemStack&, ObjectRef) {
                                  remove_detached_inventory("shop");
                                  return -1;
                              }});
    // The inventory disappears between the permission check and the transfer. The answer of -1
    // then counts for nothing, the player keeps the 2 sticks from before, and `first` must not be
    // used from here on.
    EXPECT_EQ(inventory_move(p, {"detached:shop", "goods", 0}, {"current_player", "main", 0}, 1), 0);
    EXPECT_EQ(p.inventory()->get_stack("main", 0).to_string(), "t:stick 2");
    EXPECT_EQ(get_detached_inventory("shop"), nullptr);
}

TEST(Chat, CommandsCheckPrivilegesBeforeTheHandler) {
    TestWorld w(test_spec());
    w.player("ann", Vec3{0, 0, 0});
    int ran = 0;
    register_privilege("boss", {"Boss things"});
    register_chatcommand("secret", {.params = "<x>", .description = "Secret things", .privs = {"boss"},
                                    .func = [&](std::string_view, std::string_view param) {
                                        ++ran;
                                        return std::pair{true, "got " + std::string(param)};
                                    }});
    EXPECT_EQ(run_chat_line("ann", "/secret 1"),
              "You don't have permission to run this command (missing privileges: boss)");
    EXPECT_EQ(ran, 0);
    // The help text lists a command only for callers who hold its privileges, so "ann" does not
    // see it while "admin" does.
    EXPECT_EQ(run_chat_line("ann", "/help").find("/secret"), std::string::npos);
    // The handler gets its parameter without the blanks around it, but those inside remain.
    EXPECT_EQ(run_chat_line("admin", "/secret  a b "), "got a b");
    EXPECT_NE(run_chat_line("admin", "/help").find("/secret <x>: Secret things"), std::string::npos);
    EXPECT_NE(run_chat_line("admin", "/grant ann boss").find("boss"), std::string::npos);
    // A granted privilege takes effect with the very next line.
    EXPECT_EQ(run_chat_line("ann", "/secret z"), "got z");
    EXPECT_EQ(run_chat_line("ann", "/revoke ann boss").substr(0, 26), "Your privileges are insuff");
    EXPECT_EQ(run_chat_line("ann", "/nothing"), "Invalid command: /nothing");
    run_chat_line("ann", "hello");
    EXPECT_EQ(w.capture().chat.back().text, "<ann> hello");
}

TEST(Chat, PrivilegeCommandsReplyWhatReallyHappened) {
    TestWorld w(test_spec());
    register_privilege("fly", {"Can fly"});
    w.player("ann", Vec3{0, 0, 0});
    struct Case {
        const char* caller;
        const char* line;
        const char* reply;
    };
    // The cases run in order on one world, and each reply depends on the ones before it. Moving,
    // adding or removing a grant or a revoke changes what later cases must expect.
    const Case cases[] = {
        {"admin", "/revoke admin all",
         "admin still holds basic_privs, fly, give, interact, privs, server, shout: admin holds every privilege. "
         "Privileges of admin: basic_privs, fly, give, interact, privs, server, shout"},
        {"admin", "/grant ann ,,,", "Invalid parameters (see /help grant)"},
        {"admin", "/revoke ann", "Invalid parameters (see /help revoke)"},
        {"admin", "/privs nobody", "Player nobody does not exist."},
        {"admin", "/grant nobody fly", "Player nobody does not exist."},
        {"admin", "/grant ann bogus, fly", "Unknown privilege: bogus"},
        {"ann", "/grant ann fly", "Your privileges are insufficient."},
        {"admin", "/privs ann", "Privileges of ann: interact, shout"},
        {"admin", "/grant ann fly", "Granted fly to ann. Privileges of ann: fly, interact, shout"},
        {"admin", "/grant ann fly, shout", "ann already holds fly, shout. Privileges of ann: fly, interact, shout"},
        {"admin", "/revoke ann fly,server",
         "Revoked fly from ann. ann does not hold server. Privileges of ann: interact, shout"},
        {"admin", "/revoke ann all", "Revoked interact, shout from ann. Privileges of ann: (none)"},
        {"ann", "/privs", "Privileges of ann: (none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_chat_line(c.caller, c.line), c.reply) << c.caller << " " << c.line;

    WorldSpec single = test_spec();
    single.conf["singleplayer"] = "true";
    // A second world is built while the first still exists, and chat lines now go to the new one.
    // "fly" is missing from its reply because that privilege was registered for the first world
    // only.
    TestWorld one(single);
    one.player("ann", Vec3{0, 0, 0});
    EXPECT_EQ(run_chat_line("admin", "/revoke ann interact"),
              "ann still holds interact: in a single-player game every player holds every privilege. "
              "Privileges of ann: basic_privs, give, interact, privs, server, shout");
}

TEST(Chat, PlayerTextReachesTheConsoleAndTheLogEscaped) {
    TestWorld w(test_spec());
    w.player("ann", Vec3{0, 0, 0});
    // Control characters must come out as visible text, so that one message stays one line and
    // cannot move the cursor or clear the screen.
    run_chat_line("ann", "hi\x1b[2J\r<admin> fake\nline\x07");
    EXPECT_EQ(w.capture().chat.back().text, "<ann> hi\\x1b[2J\\r<admin> fake\\nline\\x07");
    EXPECT_EQ(w.capture().console.back(), "<ann> hi\\x1b[2J\\r<admin> fake\\nline\\x07");
    run_chat_line("admin", "/privs \x1b]0;x\x07");
    EXPECT_TRUE(w.capture().has_log("admin invokes /privs, with parameters \"\\x1b]0;x\\x07\""));
    // A message's own layout stays; no other control character reaches a line.
    console("two\nlines\tand a tab\x1b");
    EXPECT_EQ(w.capture().console.back(), "two\nlines\tand a tab\\x1b");
}

TEST(Interaction, APlayerWithoutInteractCannotDigPlaceOrPunch) {
    TestWorld w(test_spec());
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{1, 1, 1}, {"t:stone"});
    ObjectRef bob = w.player("bob", Vec3{1, 2, 1});
    ObjectRef target = w.player("ann", Vec3{2, 2, 1});
    bob.inventory()->add_item("main", ItemStack("t:dirt 5"));
    ToolCapabilities fist;
    fist.damage_groups = {{"fleshy", 2}};
    // Tries all three actions in a fixed order and returns their results together. A missing
    // leftover becomes -1, which cannot be mistaken for a real count.
    auto attempt = [&] {
        bool dug = dig_node(V3i{1, 1, 1}, bob);
        auto left = item_place(bob.get_wielded_item(), bob, PointedThing::node(V3i{1, 1, 1}, V3i{1, 2, 1}));
        double damage = target.punch(bob, 1, fist);
        return std::tuple{dug, left ? left->count() : -1, damage};
    };
    EXPECT_EQ(run_chat_line("admin", "/revoke bob interact"), "Revoked interact from bob. Privileges of bob: shout");
    EXPECT_FALSE(may_interact(bob));
    // Nothing dug, all five dirt still in the stack and no damage dealt. The map, the target's
    // health and the inventory are then checked as well, since return values alone would not show
    // a side effect.
    EXPECT_EQ(attempt(), (std::tuple{false, 5, 0.0}));
    EXPECT_EQ(get_node(V3i{1, 1, 1}).name, "t:stone");
    EXPECT_EQ(get_node(V3i{1, 2, 1}).name, "air");
    EXPECT_EQ(target.get_hp(), 20);
    EXPECT_TRUE(bob.inventory()->contains_item("main", ItemStack("t:dirt 5")));

    run_chat_line("admin", "/grant bob interact");
    EXPECT_EQ(attempt(), (std::tuple{true, 4, 2.0}));
    // The dig emptied the pointed node before the placement, so the dirt goes into that spot and
    // not onto the face above it.
    EXPECT_EQ(get_node(V3i{1, 1, 1}).name, "t:dirt") << "dug, then placed into";
    EXPECT_TRUE(bob.inventory()->contains_item("main", ItemStack("t:stone")));
}

TEST(Forms, SubmissionsGoToHandlersInOrderUntilOneTakesThem) {
    TestWorld w(test_spec());
    w.player("ann", Vec3{0, 0, 0});
    std::vector<std::string> seen;
    register_on_player_receive_fields([&](ObjectRef, std::string_view name, const Fields&) {
        seen.push_back("first " + std::string(name));
        // Returning true claims the submission and ends the search. For "one" the second handler
        // is never asked, while "two" passes on to it.
        return name == "one";
    });
    register_on_player_receive_fields([&](ObjectRef p, std::string_view name, const Fields& f) {
        seen.push_back("second " + std::string(name) + " " + p.player_name());
        for (auto& [k, v] : f) seen.push_back(k + "=" + v);
        return true;
    });
    Form f;
    f.add(form::Field{.name = "text", .text = "abc"})
        .add(form::Button{.name = "ok", .label = "OK", .exit = true})
        .add(form::Checkbox{.name = "cb", .selected = true})
        .add(form::TextList{.name = "list", .items = {"a", "b"}});
    show_form("ann", "two", f);
    EXPECT_EQ(last_form("ann")->name, "two");
    // The player is looking at "two" while "one" is submitted. The handlers get it under the
    // submitted name, and the form on show stays.
    EXPECT_TRUE(submit_form("ann", "one", {}));
    EXPECT_TRUE(submit_form("ann", "two", press(f, "ok")));
    // Pressing the exit button sends its label, the text field and quit=true, and afterwards the
    // player has no form on show.
    EXPECT_EQ(seen, (std::vector<std::string>{"first one", "first two", "second two ann", "ok=OK", "quit=true",
                                              "text=abc"}));
    EXPECT_FALSE(last_form("ann"));
    // A press on a checkbox sends its new state, so one that was selected reports false.
    EXPECT_EQ(press(f, "cb").at("cb"), "false");
    // The last argument asks for a double click, which gives the prefix DCL followed by the chosen
    // index.
    EXPECT_EQ(select(f, "list", 2, true).at("list"), "DCL:2");
    EXPECT_EQ(form_escape("a[b];c,d\\"), "a\\[b\\]\\;c\\,d\\\\");
    for (std::string_view text : {"", "plain", "a[b];c,d\\", "\\\\[", "tail\\", "x:y\n"})
        EXPECT_EQ(form_unescape(form_escape(text)), text);
    EXPECT_EQ(form_unescape("lone\\"), "lone\\") << "a trailing backslash stays";
    EXPECT_FALSE(submit_form("nobody", "two", {}));
}

TEST(Sounds, PlayersWithinHearingDistanceHearAndEachLookTakesWhatWasHeard) {
    TestWorld w(test_spec());
    ObjectRef near = w.player("near", Vec3{0, 0, 0});
    w.player("far", Vec3{30, 0, 0});
    // Set before the sounds are played, because each heard sound carries the game time of its
    // playing.
    w.server().clock().set_game_time(12);
    // From the origin the distance is the root of 36 + 64, which is exactly 10, so the limit
    // itself still counts as within hearing. The player at x = 30 is about 25 away and must not
    // hear it.
    sound_play({.name = "bell", .gain = 0.4, .max_hear_distance = 10, .loop = true}, Vec3{6, 0, 8});
    sound_play({.name = "thunder"}, std::nullopt);
    ASSERT_EQ(w.capture().sounds.size(), 2u);
    EXPECT_EQ(w.capture().sounds[0].gain, 0.4);
    EXPECT_EQ(w.capture().sounds[0].max_hear_distance, 10);
    EXPECT_TRUE(w.capture().sounds[0].loop);

    auto heard = take_heard_sounds("near");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].spec.name, "bell") << "exactly at its hearing distance";
    EXPECT_EQ(heard[0].pos, (Vec3{6, 0, 8}));
    EXPECT_EQ(heard[0].game_time, 12);
    EXPECT_EQ(heard[1].spec.name, "thunder") << "a sound without a place reaches everybody";
    EXPECT_TRUE(take_heard_sounds("near").empty()) << "taken";
    auto far = take_heard_sounds("far");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].spec.name, "thunder");
    EXPECT_TRUE(take_heard_sounds("nobody").empty());

    // Between two looks only the latest 64 are kept; a player who left hears nothing.
    for (int i = 0; i < 70; ++i) sound_play({.name = "tick" + std::to_string(i)}, near.get_pos());
    heard = take_heard_sounds("near");
    ASSERT_EQ(heard.size(), 64u);
    // Of ticks 0 to 69 the oldest six are dropped, which leaves 6 to 69.
    EXPECT_EQ(heard.front().spec.name, "tick6");
    w.server().leave_player("far");
    sound_play({.name = "thunder"}, std::nullopt);
    EXPECT_TRUE(take_heard_sounds("far").empty());
}
