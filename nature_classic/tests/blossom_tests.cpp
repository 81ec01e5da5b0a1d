// Blossoming, unblossoming and apples: the queue's admission and pace, the tests a change
// must pass, the apple action and the outside tree package's road.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "nature_classic/nature_classic.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "trees/trees.hpp"

namespace {

using nature_classic::nature;
using nature_classic::nature_table;
using platform::Node;
using platform::V3i;

// Runs the package in a small test world and checks what its queue and its actions do to nodes.
// The fixture loads a recorder ahead of the packages, then sets a late game time and noon, so that
// age and light do not stand in the way unless a test changes them. A typical test places nodes,
// offers one to the queue by hand or through a recorded action, steps the world so that the queue
// is worked off, and reads back node, stamp and log. Random draws are scripted wherever the
// outcome depends on one; the pond test at the end leaves them free.
constexpr V3i UP{0, 1, 0};
constexpr double NOON = 0.5;
constexpr double OLD_WORLD_S = 100000;  // game time well past the first hour

// Records the periodic actions as they are registered, so a test can run one on a node.
struct RegisteredAbms {
    // Keyed by the action's label; a second registration under the same label would replace the
    // first here.
    std::map<std::string, platform::AbmDef> by_label;
};
const platform::Package& abm_recorder() {
    // Static, because spec() hands out the address of this package and it has to outlive the call.
    static const platform::Package p{"aaa_abm_recorder", {}, {}, [] {
        platform::wrap_abm_registration([](platform::AbmDef def, const std::function<void(platform::AbmDef)>& next) {
            // The copy has to come before the move into next, which gives def away. Calling next
            // keeps the registration going; without it the actions would be recorded but not
            // passed on.
            platform::server().state<RegisteredAbms>().by_label[def.label] = def;
            next(std::move(def));
        });
    }};
    return p;
}

platform::testing::WorldSpec spec(std::map<std::string, std::string> conf = {}) {
    platform::testing::WorldSpec s;
    s.packages = {&abm_recorder(), &base::package(), &trees::package(), &nature_classic::package()};
    s.conf = std::move(conf);
    return s;
}

// Each test gets a fresh world, since gtest builds a new fixture object per test. A derived
// fixture passes other settings through the constructor, because they must be known before the
// packages load.
class Blossoms : public ::testing::Test {
protected:
    explicit Blossoms(std::map<std::string, std::string> conf = {}) : world(spec(std::move(conf))) {
        world.area({-40, -8, -40}, {40, 24, 40});
        world.server().clock().set_game_time(OLD_WORLD_S);
        platform::set_timeofday(NOON);
    }

    // Goes through swap_node, so a test that uses a position again also sets its blossom_time back
    // to 0 itself.
    static void put(V3i p, const std::string& name) { platform::swap_node(p, Node{name, 0, 0}); }
    static std::string at(V3i p) { return platform::get_node(p).name; }
    // The game time of the node's last change in whole seconds; 0 stands for a node that has not
    // changed yet.
    static int64_t stamp(V3i p) { return platform::get_meta(p).get_int("blossom_time"); }

    // Leaves at p with a water source beside them.
    static void leaves_near_water(V3i p) {
        put(p, base::LEAVES);
        put(p + V3i{3, 0, 0}, base::WATER_SOURCE);
    }
    // Hands over the node as it is now. The queue keeps that copy, which is how an entry can later
    // be told from a node that was replaced in the meantime.
    void offer(V3i p, const std::string& target) { nature().enqueue_node(p, platform::get_node(p), target); }

    const platform::AbmDef& abm(const std::string& label) {
        auto& m = platform::server().state<RegisteredAbms>().by_label;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. For an unknown label the test is marked failed and the lookup below adds a
        // default definition.
        EXPECT_TRUE(m.count(label)) << label;
        return m[label];
    }
    // Calls the action directly, past its interval and its 1 in N chance, so any scripted draw is
    // left for the action's own code.
    void run_abm(const std::string& label, V3i p) { abm(label).action(p, platform::get_node(p), 0, 0); }

    platform::testing::TestWorld world;
};

TEST_F(Blossoms, LoadsItsSettingsNodeAndActions) {
    const nature_table& t = nature();
    EXPECT_EQ(t.blossom_node, "nature:blossom");
    EXPECT_EQ(t.blossom_leaves, base::LEAVES);
    EXPECT_EQ(t.blossom_textures, "base_leaves.png^nature_blossom.png");
    EXPECT_EQ(t.distance_from_water, 20);
    EXPECT_EQ(t.minimum_growth_light, 8);
    EXPECT_EQ(t.blossomqueue_max, 1000u);
    // The step length is unset until the first server step; the apple test relies on this state.
    EXPECT_FALSE(t.dtime.has_value());
    EXPECT_TRUE(world.capture().has_log("[Nature Classic] loaded!"));
    // has_log looks at the text alone, so the level is checked on the line itself.
    for (auto& line : world.capture().log)
        if (line.text == "[Nature Classic] loaded!") {
            EXPECT_EQ(line.level, platform::LogLevel::info);
        }

    const platform::NodeDef* d = platform::registered_node("nature:blossom");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, "Apple blossoms");
    EXPECT_EQ(d->tiles, std::vector<std::string>{"base_leaves.png^nature_blossom.png"});
    EXPECT_EQ(platform::group_of(d->groups, "leafdecay"), 3);
    platform::CraftQuery fuel{.method = platform::CraftQuery::Method::fuel, .width = 1,
                              .items = {platform::ItemStack("nature:blossom")}};
    EXPECT_EQ(platform::get_craft_result(fuel).time, 2);

    struct Expect { const char* label; const char* node; double interval; int chance; };
    for (const Expect& e : {Expect{"nature_classic: blossoming", base::LEAVES, 240, 15},
                            Expect{"nature_classic: unblossoming", "nature:blossom", 720, 5},
                            Expect{"nature_classic: apples", "nature:blossom", 360, 10}}) {
        const platform::AbmDef& a = abm(e.label);
        EXPECT_EQ(a.nodenames, std::vector<std::string>{e.node}) << e.label;
        EXPECT_EQ(a.interval, e.interval) << e.label;
        EXPECT_EQ(a.chance, e.chance) << e.label;
    }
}

// The cases fit a draw from 1 to 100 that may not exceed (1000 - queued) / 2. At 900 the limit is
// 50, so 0.49 (50) is taken and 0.50 (51) is not; at 998 it is 1; at 999 it is 0.5, which no draw
// meets. At 800 the limit reaches 100 and no draw is made.
TEST_F(Blossoms, TheQueueThinsOffersFrom800AndTakesNoneFrom999) {
    struct Case {
        size_t queued;
        std::vector<double> draws;  // uniform values of the admission draw
        bool taken;
    };
    const Case cases[] = {
        {0, {}, true},
        {800, {}, true},
        {900, {0.49}, true},   // 50 of 100
        {900, {0.50}, false},  // 51
        {998, {0.0}, true},    // 1
        {998, {0.01}, false},  // 2
        {999, {0.0}, false},
        {1000, {}, false},
    };
    const V3i p{0, 0, 0};
    put(p, base::LEAVES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        nature_table& t = nature();
        // Fills the queue directly, past the admission, to get the exact length. The filler sits
        // at 5,5,5, so an entry at p can be recognised at the back.
        t.blossomqueue.assign(c.queued, nature_classic::queue_entry{{5, 5, 5}, Node{base::LEAVES}, t.blossom_node});
        // Drops the marker the previous case left unused.
        world.random().clear_script();
        for (double d : c.draws) world.random().script_value(d);
        world.random().script_value(0.999);  // a marker: no draw beyond the listed ones
        offer(p, t.blossom_node);
        EXPECT_EQ(t.blossomqueue.size(), c.queued + (c.taken ? 1 : 0));
        // Exactly one value left checks both ways: an extra draw would have used the marker, and a
        // skipped draw would leave two.
        EXPECT_EQ(world.random().scripted_left(), 1u);
        if (c.taken) {
            EXPECT_EQ(t.blossomqueue.back().pos, p);
        }
    }
    world.random().clear_script();
}

// The queue against a plain deque: entries come out in arrival order while taking and
// offering wrap around its storage and while it grows with entries waiting.
TEST(BlossomQueue, KeepsArrivalOrderAcrossWrapAndGrowth) {
    // Each entry carries its running number both in pos.x and in target, so a slot whose fields
    // come from different entries would show.
    nature_classic::entry_queue q;
    std::deque<int> model;
    int next = 0;
    auto check = [&] {
        ASSERT_EQ(q.size(), model.size());
        ASSERT_EQ(q.empty(), model.empty());
        if (!model.empty()) {
            ASSERT_EQ(q.front().pos.x, model.front());
            ASSERT_EQ(q.back().pos.x, model.back());
            ASSERT_EQ(q.front().target, std::to_string(model.front()));
        }
    };
    // Rounds of offers and takes of changing sizes; the queue grows, drains and refills.
    for (const auto& [offers, takes] : std::vector<std::pair<int, int>>{
             {10, 7}, {20, 5}, {3, 21}, {40, 30}, {1, 1}, {100, 60}, {0, 50}, {17, 0}, {5, 22}}) {
        // After the nine rounds 3, 18, 0, 10, 10, 50, 0, 17 and 0 entries wait, with a peak of 110
        // in the sixth. No round takes more than is there, so pop_front does not meet an empty
        // queue.
        for (int i = 0; i < offers; ++i, ++next) {
            q.push_back({{next, 0, 0}, Node{base::LEAVES}, std::to_string(next)});
            model.push_back(next);
            check();
        }
        for (int i = 0; i < takes; ++i) {
            q.pop_front();
            model.pop_front();
            check();
        }
    }
    // Assigning after all those rounds checks that it starts afresh wherever the storage was left.
    q.assign(3, {{-1, 0, 0}, Node{base::LEAVES}, "-1"});
    model.assign(3, -1);
    check();
    q.clear();
    EXPECT_TRUE(q.empty());
}

TEST_F(Blossoms, AStepWorksOffEntriesByItsLength) {
    struct Case { double dtime; size_t processed; };
    for (const Case& c : {Case{0.2, 0}, Case{0.25, 0}, Case{0.1, 1}, Case{0.09, 5}, Case{0.05, 5}, Case{0.049, 15},
                          Case{0.01, 15}}) {
        SCOPED_TRACE(c.dtime);
        nature().blossomqueue.clear();
        for (int i = 0; i < 20; ++i) {
            // The leaves stand at even x from -20 to 18 and their water three further on, at odd
            // x, so no water source overwrites another entry's leaves.
            V3i p{-20 + 2 * i, 10, 0};
            leaves_near_water(p);
            offer(p, nature().blossom_node);
        }
        world.step(c.dtime);
        ASSERT_TRUE(nature().dtime.has_value());
        EXPECT_EQ(*nature().dtime, c.dtime);
        EXPECT_EQ(nature().blossomqueue.size(), 20 - c.processed);
        // Processed entries were applied, in arrival order; the rest are untouched.
        for (int i = 0; i < 20; ++i) {
            V3i p{-20 + 2 * i, 10, 0};
            EXPECT_EQ(at(p), size_t(i) < c.processed ? "nature:blossom" : base::LEAVES) << i;
            put(p, base::LEAVES);
            // Game time hardly moves between the cases, so without this the next case would find
            // nodes changed less than an hour ago and refuse them.
            platform::get_meta(p).set_int("blossom_time", 0);
        }
    }
}

TEST_F(Blossoms, BlossomingNeedsWaterWithinTwentyUnblossomingNone) {
    const V3i p{0, 10, 0};
    // A water_dx of 0 places no water; a distance of -1 switches the water test off.
    struct Case { const char* what; int water_dx; int distance; bool blossoms; };
    const Case cases[] = {
        {"water at 20", 20, 20, true},
        {"water at 21", 21, 20, false},
        {"no water, -1", 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also removes the previous case's water, which at 20 would let the case with water at 21
        // blossom.
        world.fill({-30, 10, 0}, {30, 10, 0}, "air");
        put(p, base::LEAVES);
        platform::get_meta(p).set_int("blossom_time", 0);
        if (c.water_dx) put(p + V3i{c.water_dx, 0, 0}, base::WATER_SOURCE);
        nature().distance_from_water = c.distance;
        offer(p, nature().blossom_node);
        world.step(0.1);
        // The entry is used up whether or not the node changed.
        EXPECT_TRUE(nature().blossomqueue.empty());
        EXPECT_EQ(at(p), c.blossoms ? "nature:blossom" : base::LEAVES);
    }
    // With the limit back at 20 and no water in the row, the blossom below shows that the water
    // test does not apply to the way back.
    nature().distance_from_water = 20;
    // A blossom far from any water still loses its blossoms.
    world.fill({-30, 10, 0}, {30, 10, 0}, "air");
    put(p, "nature:blossom");
    platform::get_meta(p).set_int("blossom_time", 0);
    offer(p, base::LEAVES);
    world.step(0.1);
    EXPECT_EQ(at(p), base::LEAVES);
}

TEST_F(Blossoms, AChangeNeedsLightEightAndAnOldNode) {
    const V3i p{0, 10, 0};
    leaves_near_water(p);
    // Light 7 (shortly after dawn) leaves the entry consumed and the node as it was.
    platform::set_timeofday(0.22);
    // Guards the premise: if the light at this time of day were different, the test would stop
    // here and not pass for the wrong reason.
    ASSERT_EQ(platform::get_node_light(p), 7);
    offer(p, nature().blossom_node);
    world.step(0.1);
    // A refused entry is not kept for later; the node has to be offered again.
    EXPECT_TRUE(nature().blossomqueue.empty());
    EXPECT_EQ(at(p), base::LEAVES);
    // Offered again at light 8, it blossoms, and the line names the change.
    platform::set_timeofday(0.23);
    ASSERT_EQ(platform::get_node_light(p), 8);
    // Empties the log so that the line found below can come from this change alone.
    world.capture().clear();
    offer(p, nature().blossom_node);
    world.step(0.1);
    EXPECT_EQ(at(p), "nature:blossom");
    EXPECT_EQ(stamp(p), int64_t(platform::get_gametime()));
    ASSERT_TRUE(world.capture().has_log("nature:blossom has grown at 0,10,0"));
    for (auto& line : world.capture().log)
        if (line.text.find("has grown") != std::string::npos) {
            EXPECT_EQ(line.level, platform::LogLevel::info);
        }

    // Within the hour it does not change back; after it, it does.
    platform::set_timeofday(NOON);
    offer(p, base::LEAVES);
    // The stamp is 100000 and the clock stands near 100000.2, so the step runs at an age of about
    // 3599.3 seconds, just short of the hour. The second jump, by one second, brings it to about
    // 3600.4.
    world.server().clock().set_game_time(platform::get_gametime() + 3599);
    world.step(0.1);
    EXPECT_EQ(at(p), "nature:blossom");
    offer(p, base::LEAVES);
    world.server().clock().set_game_time(platform::get_gametime() + 1);
    world.step(0.1);
    EXPECT_EQ(at(p), base::LEAVES);
}

// An unstamped node counts as changed at time 0, so at 3598.51 it is still younger than an hour,
// in both directions.
TEST_F(Blossoms, InTheWorldsFirstHourNothingChanges) {
    const V3i p{0, 10, 0}, q{4, 10, 4};
    leaves_near_water(p);
    put(q, "nature:blossom");
    world.server().clock().set_game_time(3598.5);
    offer(p, nature().blossom_node);
    offer(q, base::LEAVES);
    // A step this short handles up to fifteen entries, so both are decided in it.
    world.step(0.01);
    EXPECT_EQ(at(p), base::LEAVES);
    EXPECT_EQ(at(q), "nature:blossom");
    EXPECT_TRUE(nature().blossomqueue.empty());
}

TEST_F(Blossoms, APositionQueuedTwiceChangesOnce) {
    const V3i p{0, 10, 0};
    leaves_near_water(p);
    offer(p, nature().blossom_node);
    offer(p, nature().blossom_node);
    world.capture().clear();
    // Both entries are worked off in this one step. When the second comes up, the node is already
    // a blossom with a fresh stamp and no longer the leaves that were queued.
    world.step(0.01);
    EXPECT_TRUE(nature().blossomqueue.empty());
    EXPECT_EQ(at(p), "nature:blossom");
    EXPECT_EQ(world.capture().count_log("has grown at"), 1u);
}

TEST_F(Blossoms, AnEntryWhoseNodeChangedSinceTheOfferIsSkipped) {
    const V3i p{0, 10, 0};
    leaves_near_water(p);
    offer(p, nature().blossom_node);
    // A player puts a chest where the leaves were, before the queue gets there.
    platform::set_node(p, Node{base::CHEST});
    // The owner is there to show that skipping leaves the metadata alone as well as the node.
    platform::get_meta(p).set_string("owner", "anna");
    world.step(0.1);
    EXPECT_TRUE(nature().blossomqueue.empty());
    EXPECT_EQ(at(p), base::CHEST);
    EXPECT_EQ(platform::get_meta(p).get_string("owner"), "anna");
}

TEST_F(Blossoms, TheBlossomingActionsOfferOneInTheirChance) {
    const V3i leaves{0, 10, 0}, blossom{6, 10, 0};
    put(leaves, base::LEAVES);
    put(blossom, "nature:blossom");
    struct Case { const char* label; V3i at; double draw; bool offered; const char* target; };
    const Case cases[] = {
        {"nature_classic: blossoming", leaves, 0.0, true, "nature:blossom"},
        {"nature_classic: blossoming", leaves, 0.5, false, ""},
        {"nature_classic: unblossoming", blossom, 0.0, true, base::LEAVES},
        {"nature_classic: unblossoming", blossom, 0.5, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.draw));
        // An empty queue admits without a draw, so the one scripted value goes to the action's own
        // chance.
        nature().blossomqueue.clear();
        world.random().script_value(c.draw);
        run_abm(c.label, c.at);
        EXPECT_EQ(world.random().scripted_left(), 0u);
        ASSERT_EQ(nature().blossomqueue.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(nature().blossomqueue.front().target, c.target);
            EXPECT_EQ(nature().blossomqueue.front().node.name, at(c.at));
            // Offering changes nothing in the world.
            EXPECT_EQ(at(c.at), c.label == std::string("nature_classic: blossoming") ? base::LEAVES : "nature:blossom");
        }
    }
}

TEST_F(Blossoms, ApplesFallBelowBlossomsWithRoomAndNoAppleNear) {
    const char* APPLES = "nature_classic: apples";
    const V3i b{0, 10, 0}, below = b - UP;
    auto reset = [&] {
        // Clears everything the cases place near the blossom, including an apple three nodes away
        // and one that fell in the case before.
        world.fill({-4, 6, -4}, {4, 12, 4}, "air");
        put(b, "nature:blossom");
    };
    // Before the first server step no step length is known: no apple.
    reset();
    // A draw of 0.0 would let an apple fall, so its absence is down to the unknown step length.
    world.random().script_value(0.0);
    run_abm(APPLES, b);
    EXPECT_EQ(at(below), "air");

    world.step(0.1);
    struct Case {
        const char* what;
        double draw;
        // The offset 0,5,0 with air is a filler for cases that need no other node.
        V3i other;  // relative to the blossom; a node put there first
        const char* other_node;
        bool apple;
    };
    const Case cases[] = {
        {"room below, nothing near", 0.0, {0, 5, 0}, "air", true},
        {"the draw misses", 0.1, {0, 5, 0}, "air", false},
        {"an apple two nodes away", 0.0, {2, 0, 0}, base::APPLE, false},
        {"an apple three nodes away", 0.0, {3, 0, 0}, base::APPLE, true},
        {"a solid node below", 0.0, {0, -1, 0}, base::DIRT, false},
        {"its apple still below", 0.0, {0, -1, 0}, base::APPLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        put(b + c.other, c.other_node);
        world.random().script_value(c.draw);
        run_abm(APPLES, b);
        // The draw is used up even when there is no room or an apple is near.
        EXPECT_EQ(world.random().scripted_left(), 0u);
        // Where the case puts a node right below the blossom, that node must still be there;
        // otherwise the place holds a new apple or stays air.
        const std::string expected = c.apple ? base::APPLE : c.other == V3i{0, -1, 0} ? c.other_node : "air";
        EXPECT_EQ(at(below), expected);
        EXPECT_EQ(at(b), "nature:blossom");
    }
    // After a slow step the action does nothing.
    reset();
    // Replaces the remembered step length by 0.2, the length at which the queue pauses too.
    world.step(0.2);
    world.random().script_value(0.0);
    run_abm(APPLES, b);
    EXPECT_EQ(at(below), "air");
}

TEST_F(Blossoms, ATreeByAPondBlossomsOverTimeAtMostFiveChangesAStep) {
    // A crown of leaves beside a pond, in daylight, at the world's step length.
    world.fill({-5, 9, -5}, {5, 11, 5}, base::LEAVES);
    // The farthest leaves are 13 nodes from the near edge of the pond along x, well within the
    // distance of 20.
    world.fill({8, 8, -3}, {11, 8, 3}, base::WATER_SOURCE);
    int blossoms = 0;
    size_t max_changes = 0;
    world.capture().clear();
    // 16666 steps of 0.09 make about 1500 seconds, enough for the 240 second blossoming action to
    // come round six times and the 720 second unblossoming action twice.
    for (int i = 0; i < int(1500 / 0.09); ++i) {
        size_t before = world.capture().count_log("has grown at");
        world.step(0.09);
        // Each step moves the time of day on, so it is set back to noon to keep the light from
        // ending the changes.
        platform::set_timeofday(NOON);
        // The log lines added during a step count its changes; at 0.09 a step may work off five
        // entries.
        max_changes = std::max(max_changes, world.capture().count_log("has grown at") - before);
        ASSERT_LE(nature().blossomqueue.size(), 1000u);
    }
    for (V3i p : platform::find_nodes_in_area({-5, 9, -5}, {5, 11, 5}, {"nature:blossom"})) {
        ++blossoms;
        // A stamp from this test's own time shows that the blossom came through the queue.
        EXPECT_GE(stamp(p), int64_t(OLD_WORLD_S));
    }
    // The draws are not scripted here, so the test asks for some blossoms and not for a number.
    EXPECT_GT(blossoms, 0);
    EXPECT_LE(max_changes, 5u);
}

class BlossomsOfTheTreePackage : public Blossoms {
protected:
    // The setting goes in through the base fixture, before the packages load and choose their
    // leaves and blossom.
    BlossomsOfTheTreePackage() : Blossoms({{"load_package_trees", "true"}}) {}
};

TEST_F(BlossomsOfTheTreePackage, AppleTreesBlossomInsteadOfTheBaseLeaves) {
    const nature_table& t = nature();
    EXPECT_EQ(t.blossom_node, trees::BLOSSOM_APPLE);
    EXPECT_EQ(t.blossom_leaves, trees::LEAVES_APPLE);
    EXPECT_EQ(t.blossom_textures, "trees_leaves_apple.png^nature_blossom.png");
    // With the tree package in charge, the package's own blossom name leads to plain base leaves
    // and no separate node.
    EXPECT_EQ(platform::resolve_alias("nature:blossom"), base::LEAVES);
    const platform::NodeDef* d = platform::registered_node(trees::BLOSSOM_APPLE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, "Apple blossoms");
    EXPECT_EQ(abm("nature_classic: blossoming").nodenames, std::vector<std::string>{trees::LEAVES_APPLE});
    EXPECT_EQ(abm("nature_classic: apples").nodenames, std::vector<std::string>{trees::BLOSSOM_APPLE});

    const V3i p{0, 10, 0};
    put(p, trees::LEAVES_APPLE);
    put(p + V3i{3, 0, 0}, base::WATER_SOURCE);
    world.random().script_value(0.0);
    run_abm("nature_classic: blossoming", p);
    world.step(0.1);
    EXPECT_EQ(at(p), trees::BLOSSOM_APPLE);
    world.random().script_value(0.0);
    run_abm("nature_classic: unblossoming", p);
    // The offer was made while the blossom was fresh. The age is judged when the queue reaches the
    // entry, so moving the clock an hour on now is enough for the change.
    world.server().clock().set_game_time(platform::get_gametime() + 3600);
    world.step(0.1);
    EXPECT_EQ(at(p), trees::LEAVES_APPLE);
}

}  // namespace
