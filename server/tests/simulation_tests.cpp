// Wandering players, the fast-forward loop and its summary.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "bots.hpp"
#include "faunex/spawning.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "runner.hpp"
#include "summary.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

using platform::Vec3;

// Each test builds its world from this spec, on top of the game's packages. The test package is
// added because its dummy entity and its error line on demand are used below. The spec holds plain
// pointers, which stay valid because test_package() returns a function-local static.
platform::testing::WorldSpec flat_world(uint64_t seed = 12345) {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.packages.push_back(&testing::test_package());
    spec.mapgen = "flat";  // ground at y = 8: a walker stands at 8.5
    spec.seed = seed;
    return spec;
}

// Moves the bots and then steps the world until the time is up, and returns the final positions in
// the order of b.names(), so two runs can be compared element by element.
std::vector<Vec3> walk(platform::testing::TestWorld& world, int bots, double seconds) {
    Bots b(world.server(), bots);
    const double dt = 0.1;
    // Adding 0.1 over and over falls slightly short: after 100 additions t is about
    // 9.99999999999998. Without the 1e-9 slack a 10 second walk would take a 101st step and could
    // pass the distance limit checked below.
    for (double t = 0; t < seconds - 1e-9; t += dt) {
        b.move(dt);
        world.step(dt);
    }
    std::vector<Vec3> out;
    // The position is dereferenced unchecked, so every bot must still be connected when the loop
    // ends.
    for (auto& name : b.names()) out.push_back(*platform::get_player_by_name(name).get_pos());
    return out;
}

TEST(Bots, WalkAwayFromTheSpawnPointAtGroundHeight) {
    platform::testing::TestWorld world(flat_world());
    auto pos = walk(world, 3, 10);
    ASSERT_EQ(pos.size(), 3u);
    for (auto& p : pos) {
        // Distance from x = z = 0, which the test takes as the spawn point. A bot that turned in
        // tight circles would stay under the lower bound, and none can get farther than speed
        // times time; the 1e-6 absorbs rounding.
        double dist = std::hypot(p.x, p.z);
        EXPECT_GT(dist, 25) << "about walking speed in a slowly turning direction";
        EXPECT_LE(dist, BOT_WALK_SPEED * 10 + 1e-6);
        EXPECT_DOUBLE_EQ(p.y, 8.5);
    }
    EXPECT_NE(pos[0], pos[1]);
    // The Bots object was destroyed when walk returned, yet its players remain connected.
    EXPECT_EQ(platform::connected_players().size(), 3u);
    EXPECT_TRUE(platform::get_player_by_name("bot3").get_player_control().up);
}

TEST(Bots, TheSameSeedWalksTheSameWay) {
    platform::testing::TestWorld a(flat_world(7));
    // The positions are copied out, so the comparison does not depend on the state of the first
    // world. They must match exactly, without a tolerance.
    auto first = walk(a, 2, 5);
    platform::testing::TestWorld b(flat_world(7));
    EXPECT_EQ(walk(b, 2, 5), first);
    platform::testing::TestWorld c(flat_world(8));
    EXPECT_NE(walk(c, 2, 5), first);
}

TEST(Bots, GroundHeightClimbsOntoWhatStandsInTheColumn) {
    platform::testing::TestWorld world(flat_world());
    // Loads the columns near the origin. The column at 500, 500 stays outside, which is what the
    // last check needs.
    world.area({-4, 0, -4}, {4, 20, 4});
    EXPECT_EQ(ground_height(1, 1, 9), 8.5);
    // The wood floats, with air between it and the ground at y = 8. The result is still its upper
    // face, 12 + 0.5, so a gap below does not hide a higher node.
    platform::set_node(platform::V3i{1, 12, 1}, platform::Node{"base:wood"});
    EXPECT_EQ(ground_height(1, 1, 9), 12.5);
    platform::set_node(platform::V3i{2, 9, 2}, platform::Node{"base:water_source"});
    EXPECT_EQ(ground_height(2, 2, 9), 9.5) << "a walker stays on the water";
    EXPECT_EQ(ground_height(500, 500, 9), std::nullopt) << "not loaded";
}

TEST(Simulation, RunsExactlyTheSecondsAndCountsErrorLines) {
    platform::testing::TestWorld world(flat_world());
    // The flag lives in the state of this server, so it has to be set after the world exists, and
    // other worlds start with it off.
    testing::record().log_errors = true;
    RunInfo info = run_simulation(world.server(), 1.0, 1);
    EXPECT_DOUBLE_EQ(info.seconds_simulated, 1.0);
    EXPECT_DOUBLE_EQ(platform::get_gametime(), 1.0);
    // 11 steps of 0.09 s and a last one of 0.01 s, one error line each.
    EXPECT_EQ(world.server().stats().steps, 12u);
    EXPECT_EQ(info.error_log_lines, 12u);
    EXPECT_FALSE(info.interrupted);
}

TEST(Simulation, AStopRequestEndsItEarly) {
    platform::testing::TestWorld world(flat_world());
    // The request comes before the run, so the loop has to look at it before its first step: not
    // even one step of game time may pass.
    request_stop();
    RunInfo info = run_simulation(world.server(), 100, 1);
    // Withdrawn here so that it cannot end a later run in the same process.
    clear_stop_request();
    EXPECT_TRUE(info.interrupted);
    EXPECT_EQ(info.seconds_simulated, 0);
}

TEST(Summary, CollectsRowsFromTheServer) {
    platform::testing::TestWorld world(flat_world());
    RunInfo info = run_simulation(world.server(), 2, 2);
    // Added after the run, so the entity rows must come from the server as it is when the summary
    // is collected, not from the run info.
    platform::add_entity({1, 9, 1}, testing::DUMMY);
    platform::add_entity({2, 9, 1}, testing::DUMMY);
    Summary s = collect_summary(world.server(), info);

    // A missing row becomes a readable text instead of a null dereference, so the failing check
    // names the label.
    auto value = [&](std::string_view label) {
        const std::string* v = s.find(label);
        return v ? *v : "(no row " + std::string(label) + ")";
    };
    EXPECT_EQ(value("game seconds simulated"), "2");
    EXPECT_EQ(value("game time"), "2");
    EXPECT_NE(value("chunks generated"), "0");
    // One row per type under the count (the farm animals the map spawned among them).
    int by_type = 0;
    bool under = false;
    // The order of the three tests matters. "players" ends the section before its row is added,
    // since stoi would read 2 from "2 (bot1, bot2)". "active entities" opens it after the
    // addition, so the total is not counted into itself.
    for (const SummaryRow& r : s.rows()) {
        if (r.label == "players") under = false;
        if (under) by_type += std::stoi(r.value);
        if (r.label == "active entities") under = true;
    }
    EXPECT_EQ(value("active entities"), std::to_string(by_type));
    EXPECT_EQ(value("  testpkg:dummy"), "2");
    EXPECT_EQ(value("players"), "2 (bot1, bot2)");
    // 2 s is 22 steps of 0.09 s, which make 1.98 s, and a last one of 0.02 s.
    EXPECT_EQ(value("steps"), "23");
    EXPECT_EQ(value("error log lines"), "0");
    for (auto label : {"blocks loaded", "blocks saved", "step time mean (ms)", "step time max (ms)"})
        EXPECT_NE(s.find(label), nullptr) << label;
    EXPECT_EQ(s.find("stopped early"), nullptr);
    EXPECT_EQ(value("removals"), "0");
    EXPECT_EQ(value("eggs laid"), "0");

    std::ostringstream out;
    // Values line up behind the longest label: "a:" is padded to the 13 characters of "longer
    // label:", then one space follows.
    Summary small;
    small.add("a", "1");
    small.add("longer label", 2.5);
    small.print(out);
    EXPECT_EQ(out.str(), "Summary\n  a:            1\n  longer label: 2.5\n");
}

TEST(Summary, CountsRemovalsByReason) {
    platform::testing::WorldSpec spec = flat_world();
    spec.packages.push_back(&testing::mob_package());
    platform::testing::TestWorld world(spec);
    world.area({-4, 8, -4}, {4, 12, 4});
    // The last reason starts with a blank, yet its row below has just one space after "removed",
    // so the summary must drop it.
    for (auto [x, reason] : {std::pair{0, "cought"}, {2, "cought"}, {-2, " limited mob lifetime"}}) {
        mob_entity* m = faunex_mob(platform::add_entity({double(x), 9.5, 0}, testing::CALF));
        ASSERT_NE(m, nullptr);
        spawning::remove(*m, reason);
        // The first reason counts. Three mobs removed twice must give 3 removals and no row for
        // "again".
        spawning::remove(*m, "again");  // once per mob
    }
    // An empty run info is enough, because the removal counts are kept by the server.
    Summary s = collect_summary(world.server(), {});
    auto value = [&](std::string_view label) {
        const std::string* v = s.find(label);
        return v ? *v : "(no row " + std::string(label) + ")";
    };
    EXPECT_EQ(value("removals"), "3");
    EXPECT_EQ(value("  removed cought"), "2");
    EXPECT_EQ(value("  removed limited mob lifetime"), "1");
    EXPECT_EQ(s.find("  removed again"), nullptr);
}

}  // namespace
}  // namespace faunex_server
