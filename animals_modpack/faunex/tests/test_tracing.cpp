/*
 * Checks the timing helpers against a millisecond clock that the tests set by hand, so durations
 * and percentages come out exact. A call to faunex_warn_long_fct takes a start time and a name and
 * can feed three outputs: the "took too long" log line, the accumulator of a facility, and a
 * histogram per name. The accumulators and the histogram each depend on a world setting. The
 * statistics step turns accumulated milliseconds into rows and clears them. The last test loads
 * small packages to see which periodic actions are timed.
 */
#include <gtest/gtest.h>

#include <map>

#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "mob_fixture.hpp"

using namespace faunex_test;

namespace {

// A world without packages whose settings store is open; the millisecond clock is manual.
struct TracingTest : ::testing::Test {
    // Built before the constructor body runs, which needs a world for its settings and its clock.
    TestWorld world;
    TracingTest() {
        faunex_init_world_specific_settings();
        // Leaves room to subtract durations without going below zero. It is also the 10000 in the
        // first histogram report, so a change here changes that expected text.
        set_ms(10000);
    }
    void set_ms(double ms) { world.server().clock().set_manual_ms(ms); }
    double now() { return faunex_get_time_ms(); }
};

}  // namespace

TEST_F(TracingTest, TooLongLineAboveTwoHundredMilliseconds) {
    struct Case {
        double duration;
        std::string_view name;
        std::optional<std::string> line;
    };
    // Start times are computed backwards from now. Exactly 200 ms is still quiet and 200.5 is not;
    // an empty name is logged as "unknown"; -500 puts the start in the future and logs nothing.
    for (const Case& c : std::vector<Case>{{200, "f", std::nullopt},
                                           {200.5, "f", "FAUNEX: function f took too long: 200.5 ms"},
                                           {300, "", "FAUNEX: function unknown took too long: 300 ms"},
                                           {-500, "f", std::nullopt}}) {
        // Makes log[0] the line of the current row.
        world.capture().clear();
        faunex_warn_long_fct(now() - c.duration, c.name);
        if (c.line) {
            ASSERT_EQ(world.capture().log.size(), 1u) << c.duration;
            EXPECT_EQ(world.capture().log[0].text, *c.line);
            EXPECT_EQ(world.capture().log[0].level, LogLevel::error);
        } else {
            EXPECT_TRUE(world.capture().log.empty()) << c.duration;
        }
    }
    // NaN compares false with everything and would slip past the limit unnoticed, so it is
    // rejected by an assertion.
    EXPECT_THROW(faunex_warn_long_fct(NAN, "f"), AssertionFailure);
}

TEST_F(TracingTest, FacilitiesFeedTheirAccumulatorsWhileStatisticsAreOn) {
    using acc = double faunex_statistics_data::*;
    // A reference to the live data, so later checks see each change without fetching it again.
    faunex_statistics_data& s = faunex_statistics();
    faunex_warn_long_fct(now() - 10, "f", "on_step_total");
    EXPECT_EQ(s.total, 0);  // statistics are off

    faunex_set_world_setting("faunex_enable_statistics", true);
    struct Case {
        std::string_view facility;
        // Null for a facility that has no accumulator of its own to compare.
        acc own;
        bool adds_to_total;
    };
    for (const Case& c : std::vector<Case>{{"on_step_total", &faunex_statistics_data::onstep, true},
                                           {"onpunch_total", &faunex_statistics_data::onstep, true},
                                           {"onactivate_total", &faunex_statistics_data::activate, true},
                                           {"mapgen", &faunex_statistics_data::mapgen, true},
                                           {"spawn_onstep", &faunex_statistics_data::spawn_onstep, true},
                                           {"abm", &faunex_statistics_data::abms, true},
                                           {"delayed_processing", &faunex_statistics_data::queue_load, true},
                                           {"user_2", &faunex_statistics_data::user_2, false},
                                           {"movement", nullptr, false}}) {
        SCOPED_TRACE(std::string(c.facility));
        // A copy, since s keeps changing. Sums carry over from row to row: onstep stands at 20
        // after the first two rows, but each row added 10.
        faunex_statistics_data before = s;
        faunex_warn_long_fct(now() - 10, "f", c.facility);
        if (c.own) {
            EXPECT_EQ(s.*c.own - before.*c.own, 10);
        }
        EXPECT_EQ(s.total - before.total, c.adds_to_total ? 10 : 0);
        EXPECT_EQ(s.user_1 + s.user_3, 0);
    }
    // A start later than now is a duration of 0.
    double total = s.total;
    // A negative duration would lower the total by 50; it must count as 0 and leave the sum alone.
    faunex_warn_long_fct(now() + 50, "f", "on_step_total");
    EXPECT_EQ(s.total, total);
}

TEST_F(TracingTest, HistogramReportsEveryThousandCallsWithBandsSinceTheFirst) {
    faunex_set_world_setting("faunex_enable_callback_statistics", true);
    // 999 calls of 0 ms fill the first band and stop one short of a report.
    for (int i = 0; i < 999; ++i) faunex_warn_long_fct(now(), "f");
    EXPECT_EQ(world.capture().count_log("Statistics for:"), 0u);
    // The report includes this call's time but not yet its band: 999 calls are shown, with 200 ms
    // of 10000, or 2 %. As 200 is not above the limit, no "too long" line appears.
    faunex_warn_long_fct(now() - 200, "f");  // the 1000th call; 200 ms lands in `more`, after the report
    EXPECT_TRUE(world.capture().has_log("Statistics for: f: 999,0,0,0,0,0,0 (200 / 10000) 2%"));
    EXPECT_FALSE(world.capture().count_log("took too long"));

    // The next thousand calls without the clock moving: a window of 0 gives 0 %.
    for (int i = 0; i < 1000; ++i) faunex_warn_long_fct(now() - 7, "f");
    // Bands keep counting from the first call, while time restarts after a report: 1000 calls of 7
    // ms give 7000, not 7200. The second band shows 999 because the reporting call is again not
    // sorted in yet, and the last band now holds the 200 ms call.
    EXPECT_TRUE(world.capture().has_log("Statistics for: f: 999,999,0,0,0,0,1 (7000 / 0) 0%"));
    EXPECT_EQ(world.capture().count_log("Statistics for:"), 2u);
    // Names are counted apart.
    faunex_warn_long_fct(now(), "g");
    // If names shared a counter, this call would still be far from a report; what matters is that
    // "g" produces no line of its own after one call.
    EXPECT_EQ(world.capture().count_log("Statistics for:"), 2u);
}

TEST_F(TracingTest, BugWarningsPassOnlyWhileTheirSwitchIsOn) {
    // The switch is off by default and applies whatever the level is, errors included.
    for (LogLevel level : {LogLevel::error, LogLevel::action, LogLevel::info, LogLevel::verbose})
        faunex_bug_warning(level, "FAUNEX BUG!!! hidden");
    EXPECT_EQ(world.capture().count_log("FAUNEX BUG!!! hidden"), 0u);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    faunex_bug_warning(LogLevel::action, "FAUNEX BUG!!! shown");
    ASSERT_TRUE(world.capture().has_log("FAUNEX BUG!!! shown"));
    EXPECT_EQ(world.capture().log.back().level, LogLevel::action);
}

TEST(Statistics, StepTurnsAccumulatorsIntoRowsEveryFiveSeconds) {
    TestWorld w(mob_spec());
    meadow(w);
    // Set before the statistics are initialised, so that the first window starts at 0.
    w.server().clock().set_manual_ms(0);
    faunex_set_world_setting("faunex_enable_statistics", true);
    faunex_init_statistics();
    faunex_statistics_data& s = faunex_statistics();
    EXPECT_EQ(s.data.size(), 12u);
    EXPECT_EQ(s.data["mobs"].maxabs, (std::variant<double, std::string>(std::string(" "))));

    w.server().clock().set_manual_ms(6000);
    // 6000 ms have passed, more than 5 s, so this step calculates and starts the next window at
    // 6000.
    w.step();
    EXPECT_EQ(s.data["mobs"].current, 0);
    EXPECT_EQ(s.lastcalc, 6000);

    ASSERT_NE(add_mob({1, 0, 1}), nullptr);
    ASSERT_NE(add_mob({3, 0, 3}), nullptr);
    faunex_warn_long_fct(faunex_get_time_ms() - 100, "f", "on_step_total");
    w.server().clock().set_manual_ms(11000);
    // 11000 - 6000 is exactly 5000, which is not enough, so the 100 ms stay in the accumulator.
    w.step();  // not more than 5 s since the last step
    EXPECT_EQ(s.total, 100);
    w.server().clock().set_manual_ms(16000);
    w.step();
    for (const char* row : {"total", "onstep"}) {
        SCOPED_TRACE(row);
        EXPECT_DOUBLE_EQ(s.data[row].current, 1);  // 100 ms of a 10000 ms window
        EXPECT_EQ(s.data[row].maxabs, (std::variant<double, std::string>(50.0)));
        EXPECT_DOUBLE_EQ(s.data[row].max, 1);
    }
    EXPECT_EQ(s.data["abm"].current, 0);
    // Calculating a row uses up its accumulator; otherwise the same 100 ms would count again in
    // the next window.
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.onstep, 0);
    EXPECT_EQ(s.data["mobs"].current, 2);
    EXPECT_EQ(s.data["mobs"].max, 2);
    EXPECT_EQ(s.data["mobs"].maxabs, (std::variant<double, std::string>(std::string(" "))));
    EXPECT_EQ(s.data["queue"].current, 0);

    // 5001 ms after the last calculation, just enough for another. Nothing was timed in between,
    // so current drops to 0 while the maxima stay.
    w.server().clock().set_manual_ms(21001);
    w.step();
    EXPECT_EQ(s.data["total"].current, 0);
    EXPECT_DOUBLE_EQ(s.data["total"].max, 1);
    EXPECT_EQ(s.data["total"].maxabs, (std::variant<double, std::string>(50.0)));
}

namespace {

// Packages that each register one periodic action on "air"; every run of it takes 1 ms.
std::map<std::string, int>& abm_runs() {
    // Lives as long as the program, so a test has to clear it before counting.
    static std::map<std::string, int> runs;
    return runs;
}

void register_counting_abm() {
    // Read now and captured by value: the name is that of the package being loaded, and the action
    // runs long after loading.
    std::string package = current_package();
    register_abm({.label = package, .nodenames = {"air"}, .interval = 1, .chance = 1,
                  .action = [package](V3i, const Node&, int, int) {
                      ++abm_runs()[package];
                      // Makes elapsed time equal the number of runs, so the two can be compared
                      // directly.
                      server().clock().advance_manual_ms(1);
                  }});
}

// The other packages depend on this one and so load after it. Statistics have to be on by then,
// because the timing is wrapped around an action when it is registered.
const Package STATISTICS_ON{"aaa_statistics_on", {}, {}, [] {
    faunex_init_world_specific_settings();
    faunex_set_world_setting("faunex_enable_statistics", true);
    faunex_init_statistics();
}};
const Package ZIVO{"zivovozivezidaz", {"aaa_statistics_on"}, {}, register_counting_abm};
const Package MOB_NPC{"mob_npc", {"aaa_statistics_on"}, {}, register_counting_abm};
const Package FARMING{"farming", {"aaa_statistics_on"}, {}, register_counting_abm};
const Package BARN{"barn", {"aaa_statistics_on"}, {}, register_counting_abm};

}  // namespace

TEST(Statistics, PeriodicActionsOfMobPackagesAreTimed) {
    abm_runs().clear();
    TestWorld w(WorldSpec{.packages = {&STATISTICS_ON, &ZIVO, &MOB_NPC, &FARMING, &BARN}});
    auto& cap = w.capture();
    EXPECT_TRUE(cap.has_log("FAUNEX: tracing enabled instrumenting abm for mod zivovozivezidaz"));
    EXPECT_TRUE(cap.has_log("FAUNEX: tracing enabled instrumenting abm for mod mob_npc"));
    EXPECT_EQ(cap.count_log("instrumenting abm for mod farming"), 0u);
    EXPECT_EQ(cap.count_log("instrumenting abm for mod barn"), 0u);

    w.area({0, 0, 0}, {0, 0, 0});
    w.server().clock().set_manual_ms(1000);
    // One full second reaches the interval of 1, and a chance of 1 leaves nothing to luck.
    w.step(1.0);
    auto& runs = abm_runs();
    // These guard the sums below: without any runs, 0 would equal 0 and prove nothing. The farming
    // action has to run as well, to show that its time is left out.
    ASSERT_GT(runs["zivovozivezidaz"], 0);
    ASSERT_GT(runs["farming"], 0);
    faunex_statistics_data& s = faunex_statistics();
    // At 1 ms per run, the accumulator must equal the runs of the two instrumented packages. Time
    // from farming or barn would make it larger.
    EXPECT_EQ(s.abms, runs["zivovozivezidaz"] + runs["mob_npc"]);
    EXPECT_EQ(s.total, s.abms);
}
