// The plant-stage registry, the growth timer and its expiry rules, day and night shares.

#include <cmath>

#include "farming_fixture.hpp"

namespace farming_test {
namespace {

using farming::plant_name_stage;
using farming::plant_stage;

TEST(StageNames, OnlyAPlainNumberAfterTheLastUnderscoreIsAStage) {
    struct Case {
        const char* name;
        const char* plant;
        int stage;
    };
    const Case cases[] = {
        {"farming:wheat_8", "farming:wheat", 8},
        {"farming:soil_wet", "farming:soil_wet", 0},
        {"farming:beanpole", "farming:beanpole", 0},
        {"a_b_3", "a_b", 3},
        {"x_0", "x", 0},
        {"x_1.5", "x_1.5", 0},
        {"x_08", "x_08", 0},
        {"x_1e1", "x_1e1", 0},
        {"x_0x8", "x_0x8", 0},
        {"x_-1", "x_-1", 0},
        {"x_+1", "x_+1", 0},
        {"x_ 1", "x_ 1", 0},
        {"x_99999999999", "x_99999999999", 0},
        {"x_", "x_", 0},
        {"_5", "_5", 0},
    };
    for (const Case& c : cases) {
        auto split = plant_name_stage(std::string_view(c.name));
        ASSERT_TRUE(split) << c.name;
        EXPECT_EQ(split->plant, c.plant) << c.name;
        EXPECT_EQ(split->stage, c.stage) << c.name;
    }
    EXPECT_FALSE(plant_name_stage(std::string_view("")));
    EXPECT_FALSE(plant_name_stage(std::string_view("ignore")));
}

const platform::Package& odd_stages_package() {
    static const platform::Package p{"t", {}, {}, [] {
                                         for (const char* name : {"t:odd_01", "t:odd_02", "t:lone_1"}) {
                                             platform::NodeDef d;
                                             d.name = name;
                                             d.groups = {{"growing", 1}};
                                             platform::register_node(d);
                                         }
                                     }};
    return p;
}

TEST(StageRegistry, ChainsFollowTheGrowingGroupAndOnlyGrowingStagesWithLaterStagesGetHandlers) {
    Farm f(farm_spec({}, {&odd_stages_package()}));
    const farming::PlantStage* wheat = plant_stage("farming:wheat_1");
    ASSERT_TRUE(wheat);
    EXPECT_EQ(wheat->plant_name, "farming:wheat");
    EXPECT_EQ(wheat->stage, 1);
    EXPECT_EQ(wheat->stages_left,
              (std::vector<std::string>{"farming:wheat_2", "farming:wheat_3", "farming:wheat_4", "farming:wheat_5",
                                        "farming:wheat_6", "farming:wheat_7", "farming:wheat_8"}));
    ASSERT_TRUE(plant_stage("farming:wheat_8"));
    EXPECT_TRUE(plant_stage("farming:wheat_8")->stages_left.empty());
    EXPECT_EQ(plant_stage("farming:beanpole_1")->stages_left.size(), 4u);
    EXPECT_EQ(plant_stage("farming:cocoa_1")->stages_left.size(), 2u);
    for (const char* none : {"farming:soil_wet", "farming:beanpole", "farming:wheat_9", "t:odd_01", "t:odd_02"})
        EXPECT_FALSE(plant_stage(none)) << none;
    // A growing stage without a successor has a record with nothing left.
    ASSERT_TRUE(plant_stage("t:lone_1"));
    EXPECT_TRUE(plant_stage("t:lone_1")->stages_left.empty());

    // After the scan at load every growing stage with later stages has the timer handler.
    int growing = 0;
    for (const std::string& name : platform::registered_node_names()) {
        const platform::NodeDef* d = platform::registered_node(name);
        bool has_later = plant_stage(name) && !plant_stage(name)->stages_left.empty();
        EXPECT_EQ(bool(d->on_timer), has_later) << name;
        if (platform::group_of(d->groups, "growing") > 0 && name.rfind("farming:", 0) == 0) {
            EXPECT_TRUE(has_later) << name;
            ++growing;
        }
    }
    // 13 crops with 80 stages, 4 bean stages and 2 pod stages grow on.
    EXPECT_EQ(growing, 80 - 13 + 4 + 2);
}

TEST(GrowthTimer, StartsWithAClampedNormalLengthAndAHeadStart) {
    Farm f;
    const V3i p{0, 1, 0};
    struct Case {
        double z;        // the normal draw in deviations from 160 s
        double u;        // the draw of the head start
        double length;   // seconds
        double elapsed;  // seconds
    };
    const double dev = farming::STAGE_LENGTH_DEV;
    const Case cases[] = {
        {0, 0, 160, 0},
        {0, 0.5, 160, -40},
        {(200 - 160) / dev, 0.99, 200, -79.2},
        {(30 - 160) / dev, 0, 80, 0},
        {(600 - 160) / dev, 0, 480, 0},
    };
    for (const Case& c : cases) {
        // Box-Muller: u1 = exp(-z^2 / 2), and u2 = 0 or 0.5 for the sign.
        f.random().script({std::exp(-c.z * c.z / 2), c.z < 0 ? 0.5 : 0.0, c.u});
        platform::set_node(p, Node{"farming:wheat_1"});
        platform::NodeTimerRef timer = platform::get_node_timer(p);
        ASSERT_TRUE(timer.is_started());
        EXPECT_NEAR(timer.get_timeout(), c.length, 1e-6);
        EXPECT_NEAR(timer.get_elapsed(), c.elapsed, 1e-9);
        EXPECT_EQ(f.random().scripted_left(), 0u);
        platform::remove_node(p);
        EXPECT_FALSE(timer.is_started());
    }
}

enum class Light {
    open,     // open sky: 15 at noon, 5 at midnight
    near,     // a lit lantern beside the node above the crop: at least 13
    far,      // a lit lantern two nodes off: 12 at midnight
    covered,  // stone on the crop: 0
};

TEST(GrowthTimer, ExpiryRules) {
    struct Case {
        const char* what;
        int stage;  // of wheat (8 stages)
        const char* below;
        Light light;
        double time_of_day;
        double elapsed;
        std::vector<double> draws;  // the Poisson draw, where one is made
        int stage_after;
        bool again;
    };
    const Case cases[] = {
        {"one stage at light 15", 1, farming::SOIL_WET, Light::open, NOON, 160, {}, 2, true},
        {"span too short", 1, farming::SOIL_WET, Light::open, NOON, 15, {}, 1, true},
        {"dry soil", 1, farming::SOIL, Light::open, NOON, 160, {}, 1, true},
        {"dirt", 1, base::DIRT, Light::open, NOON, 160, {}, 1, true},
        {"light 12", 1, farming::SOIL_WET, Light::far, MIDNIGHT, 160, {}, 1, true},
        {"light 13", 1, farming::SOIL_WET, Light::near, MIDNIGHT, 160, {}, 2, true},
        {"under 2 means: one stage", 1, farming::SOIL_WET, Light::open, NOON, 319, {}, 2, true},
        {"one left, long span, dark now", 7, farming::SOIL_WET, Light::open, MIDNIGHT, 900, {}, 7, true},
        {"one left, long span, lit now", 7, farming::SOIL_WET, Light::open, NOON, 900, {}, 8, false},
        // Poisson(600 / 160 = 3.75): P(X <= 1) = 0.112, P(X <= 2) = 0.277.
        {"only the day is lit: the day share", 1, farming::SOIL_WET, Light::open, NOON, 1200, {0.2}, 3, true},
        // At 0.7 the last 600 s hold 540 s of day: Poisson(3.375) gives 2 with 0.2, where the
        // night's 60 s would give nothing.
        {"only the day is lit, late in the day", 1, farming::SOIL_WET, Light::open, 0.7, 600, {0.2}, 3, true},
        // Poisson(1200 / 160 = 7.5): P(X <= 4) = 0.132, P(X <= 5) = 0.241.
        {"day and night are lit: the whole span", 1, farming::SOIL_WET, Light::near, NOON, 1200, {0.2}, 6, true},
        {"neither is lit", 1, farming::SOIL_WET, Light::covered, NOON, 1200, {}, 1, true},
        // Poisson(400 / 160 = 2.5): P(X = 0) = 0.082.
        {"a draw of 0", 1, farming::SOIL_WET, Light::open, NOON, 400, {0.01}, 1, true},
        {"a draw of all stages left", 1, farming::SOIL_WET, Light::open, NOON, 1200, {0.999999}, 8, false},
    };
    const V3i soil{0, 0, 0}, crop{0, 1, 0}, above{0, 2, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Farm f;
        Farm::put(soil, c.below);
        Farm::put(crop, "farming:wheat_" + std::to_string(c.stage));
        if (c.light == Light::near) Farm::put(above + V3i{1, 0, 0}, farming::JACKOLANTERN_ON);
        if (c.light == Light::far) Farm::put(above + V3i{2, 0, 0}, farming::JACKOLANTERN_ON);
        if (c.light == Light::covered) Farm::put(above, base::STONE);
        platform::set_timeofday(c.time_of_day);
        const std::optional<int> light_now = platform::get_node_light(above);
        switch (c.light) {
            case Light::open:
                EXPECT_EQ(light_now, c.time_of_day == MIDNIGHT ? 5 : 15);
                break;
            case Light::near:
                EXPECT_EQ(platform::get_node_light(above, MIDNIGHT), 13);
                break;
            case Light::far:
                EXPECT_EQ(light_now, 12);
                break;
            case Light::covered:
                EXPECT_EQ(light_now, 0);
                break;
        }

        f.random().clear_script();
        for (double d : c.draws) f.random().script_value(d);
        EXPECT_EQ(Farm::expire(crop, c.elapsed), c.again);
        EXPECT_EQ(Farm::at(crop), "farming:wheat_" + std::to_string(c.stage_after));
        EXPECT_EQ(f.random().scripted_left(), 0u);
    }
}

TEST(GrowthTimer, TheEngineRunsTheTimerOnAcrossStagesAndStopsItAtTheLast) {
    Farm f;
    const V3i crop{0, 1, 0};
    Farm::put({0, 0, 0}, farming::SOIL_WET);
    Farm::put({3, 0, 0}, base::WATER_SOURCE);
    f.script_plain_timer();
    platform::set_node(crop, Node{"farming:potato_1"});
    for (int stage = 2; stage <= 4; ++stage) {
        platform::set_timeofday(NOON);
        f.world.run(159, 1.0);
        EXPECT_EQ(Farm::at(crop), "farming:potato_" + std::to_string(stage - 1));
        f.world.run(1, 1.0);
        EXPECT_EQ(Farm::at(crop), "farming:potato_" + std::to_string(stage));
        EXPECT_EQ(platform::get_node_timer(crop).is_started(), stage < 4);
    }
    EXPECT_NEAR(platform::get_node_timer(crop).get_timeout(), 0, 1e-9);
}

// Draws just below and just above the boundaries of Poisson(3.75) (0.0235, 0.1117, 0.2771,
// 0.4838, 0.6776) pin the mean of the catch-up draw: a mean of 3.7 or 3.8 moves a boundary
// past one of them.
TEST(GrowthTimer, ALongAbsenceIsCaughtUpByOneDraw) {
    const std::pair<double, int> draws[] = {{0.020, 0}, {0.027, 1}, {0.108, 1}, {0.115, 2}, {0.274, 2},
                                            {0.280, 3}, {0.480, 3}, {0.487, 4}, {0.674, 4}, {0.681, 5}};
    for (auto [draw, stages] : draws) {
        SCOPED_TRACE(draw);
        Farm f;
        const platform::V3i crop{0, 1, 0};
        Farm::put({0, 0, 0}, farming::SOIL_WET);
        platform::set_timeofday(NOON);
        f.script_plain_timer();
        platform::set_node(crop, Node{"farming:wheat_1"});

        // Away for a day: nobody near, the area unloaded.
        f.world.server().leave_player("farmer");
        f.world.server().unload_area({-20, -8, -20}, {20, 12, 20});
        EXPECT_FALSE(platform::is_loaded(crop));
        platform::Clock& clock = f.world.server().clock();
        clock.set_game_time(clock.game_time() + 1200);
        clock.set_time_of_day(NOON);
        f.world.area({-20, -8, -20}, {20, 12, 20});
        EXPECT_NEAR(platform::get_node_timer(crop).get_elapsed(), 1200, 1e-6);

        // The night is dark, so only the day's 600 s count: one draw of Poisson(600 / 160).
        f.random().script({draw});
        f.world.step(0.01);
        EXPECT_EQ(Farm::at(crop), "farming:wheat_" + std::to_string(1 + stages));
        EXPECT_EQ(f.random().scripted_left(), 0u);
        EXPECT_TRUE(platform::get_node_timer(crop).is_started());
        EXPECT_NEAR(platform::get_node_timer(crop).get_timeout(), 160, 1e-9);
        EXPECT_NEAR(platform::get_node_timer(crop).get_elapsed(), 0, 1e-9);
    }
}

TEST(GrowthTimer, TheCatchAllActionStartsMissingTimersAndLeavesRunningOnes) {
    Farm f;
    const V3i bare{0, 1, 0}, timed{4, 1, 0};
    Farm::put(bare, "farming:wheat_1");  // as map generation places it: no timer
    f.script_plain_timer();
    platform::set_node(timed, Node{"farming:wheat_1"});
    f.world.run(299, 1.0);
    EXPECT_FALSE(platform::get_node_timer(bare).is_started());
    f.world.run(2, 1.0);
    EXPECT_TRUE(platform::get_node_timer(bare).is_started());
    // The running timer waited on stone twice and keeps its length.
    EXPECT_NEAR(platform::get_node_timer(timed).get_timeout(), 160, 1e-9);
    EXPECT_EQ(Farm::at(timed), "farming:wheat_1");
}

TEST(DayAndNight, SharesOfASpan) {
    Farm f;
    struct Case {
        double t, elapsed, day, night;
    };
    const Case cases[] = {
        {MIDNIGHT, 600, 300, 300}, {NOON, 300, 300, 0}, {NOON, 1200, 600, 600},
        {0.25, 300, 0, 300},       {0.75, 300, 300, 0}, {0.1, 3600, 1800, 1800},
        {NOON, 0, 0, 0},           {0.3, 60, 60, 0},    {0.8, 120, 60, 60},
    };
    for (const Case& c : cases) {
        platform::set_timeofday(c.t);
        EXPECT_NEAR(farming::day_time(c.elapsed), c.day, 1e-6) << c.t << " " << c.elapsed;
        EXPECT_NEAR(farming::night_time(c.elapsed), c.night, 1e-6) << c.t << " " << c.elapsed;
    }
    // Spans of many days against a count of their seconds.
    for (double t : {0.0, 0.13, 0.25, 0.6, 0.75, 0.99})
        for (double elapsed : {1.0, 777.0, 5000.0, 12345.6, 100000.0}) {
            platform::set_timeofday(t);
            const int n = 200000;
            double counted = 0, step = elapsed / n;
            for (int i = 0; i < n; ++i) {
                double when = t - (i + 0.5) * step / 1200;
                double tod = when - std::floor(when);
                if (tod >= 0.25 && tod < 0.75) counted += step;
            }
            double day = farming::day_time(elapsed), night = farming::night_time(elapsed);
            EXPECT_NEAR(day, counted, 2 * step + 1e-6) << t << " " << elapsed;
            EXPECT_NEAR(day + night, elapsed, 1e-6) << t << " " << elapsed;
        }
}

TEST(DayAndNight, TimeSpeedIsReadOnceAtLoad) {
    struct Case {
        const char* time_speed;
        std::optional<double> day_length;
    };
    const Case cases[] = {{"72", 1200}, {"144", 600}, {"0", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time_speed);
        Farm f(farm_spec({{"time_speed", c.time_speed}}));
        EXPECT_EQ(farming::secs_per_cycle(), c.day_length);
        if (c.day_length) continue;
        // Time stands still: the whole span lies where the day is now.
        platform::set_timeofday(NOON);
        EXPECT_EQ(farming::day_time(500), 500);
        EXPECT_EQ(farming::night_time(500), 0);
        platform::set_timeofday(0.9);
        EXPECT_EQ(farming::day_time(500), 0);
        EXPECT_EQ(farming::night_time(500), 500);
    }
    // A world with a time speed that is no number, or out of range, does not open.
    for (const char* bad : {"", "fast", "0x48", "inf", "nan", "-3", "1e-400", "1e300"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Farm(farm_spec({{"time_speed", bad}})), platform::WorldError);
    }
    // Days too short to count: half of any span is day.
    Farm f(farm_spec({{"time_speed", "86400"}}));
    EXPECT_EQ(farming::day_time(4e12), 2e12);
    EXPECT_EQ(farming::night_time(4e12), 2e12);
}

}  // namespace
}  // namespace farming_test
