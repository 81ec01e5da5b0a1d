// Spawner entities: their type, spawn cycles and waits, and the spawners of the dark-place,
// water and air algorithms in small scenes.

#include <gtest/gtest.h>

#include <deque>

#include "spawn_fixture.hpp"

using namespace spawn_test;

namespace {

// What the spawn function of the "test_spawner" algorithm was handed, and what it answers.
struct spawnfunc_record {
    std::vector<std::pair<double, Vec3>> calls;  // game time, position
    std::deque<bool> answers;                     // then false
};
// The record lives in the state of the running server, so each new world starts with an empty one
// and the loops below need not clear it.
spawnfunc_record& record() { return server().state<spawnfunc_record>(); }

// "test_spawner": registers a spawner type "<mob>_spawner_test" around the recorder;
// "test_water_spawner" the same with the water spawners' relaxed tests.
void register_test_spawners() {
    auto spawnfunc = [](spawning_data&, const Vec3& pos, faunex_spawner_entity* spawner) {
        EXPECT_NE(spawner, nullptr);
        record().calls.emplace_back(get_gametime(), pos);
        // The call is recorded before the answer is chosen, so failed tries count too. Once the
        // queued answers are used up, each further try fails.
        if (record().answers.empty()) return false;
        bool answer = record().answers.front();
        record().answers.pop_front();
        return answer;
    };
    spawning::register_spawn_algorithm(
        "test_spawner", [spawnfunc](const auto& data) { spawning::register_spawner_entity(data, spawnfunc, "_test"); },
        spawn_algorithm_kind::spawner);
    spawning::register_spawn_algorithm(
        "test_water_spawner",
        [spawnfunc](const auto& data) {
            data->relaxed_y_check = true;
            spawning::register_spawner_entity(data, spawnfunc, "_test");
        },
        spawn_algorithm_kind::spawner);
}

constexpr const char* SPAWNER = "testmobs:critter_spawner_test";

struct spawner_world {
    explicit spawner_world(spawning_parameters entry, std::map<std::string, Value> settings = {},
                           std::string envid = "test_meadow")
        : w(spawn_spec({.mobs = {spawning_mob("critter", std::move(entry), std::move(envid))},
                        .settings = std::move(settings),
                        .before = register_test_spawners})) {}
    TestWorld w;
};

// With these defaults the tries reach 0 to 4 nodes from the spawner in x and z, and the waits are
// 120 s after a success and 60 s after a failed cycle.
spawning_parameters test_entry(double density = 10, double respawndelay = 120) {
    return {.algorithm = "test_spawner", .density = density, .respawndelay = respawndelay};
}

spawner_entity* spawner_at(const Vec3& p, const char* type = SPAWNER) {
    return add_entity(p, type).entity_as<spawner_entity>();
}

// Steps of 0.25 s until the spawn function has been called n times; the game time then.
double run_until_calls(TestWorld& w, size_t n, double max_s = 400) {
    // A cycle makes its tries within one step, so the count can pass n: asking for 2 after one
    // success ends at 26. Running out of time is not reported, so callers check the count. A max_s
    // of 1.25 allows five steps, just enough for the first cycle.
    for (double t = 0; t < max_s && record().calls.size() < n; t += 0.25) w.step(0.25);
    return get_gametime();
}

// A wait reaches 0 in one step and the cycle runs in the next, which adds 0.25 s to each wait: 4 +
// 1 steps make 1.25 s, 480 + 1 make 120.25 s and 240 + 1 make 60.25 s.
TEST(SpawnerEntity, CyclesOneSecondAfterActivationThenAfterTheFullOrHalfDelay) {
    spawner_world s(test_entry());
    s.w.flat(12, 0, base::STONE);
    record().answers = {true};
    double t0 = get_gametime();
    ASSERT_NE(spawner_at({0, 2, 0}), nullptr);
    double first = run_until_calls(s.w, 1);
    EXPECT_DOUBLE_EQ(first - t0, 1.25) << "the wait of 1 s is over in the step after it reached 0";
    double second = run_until_calls(s.w, 2);
    EXPECT_DOUBLE_EQ(second - first, 120.25) << "after a success: respawndelay";
    EXPECT_EQ(record().calls.size(), 26u) << "a failed cycle makes 25 tries";
    double third = run_until_calls(s.w, 27);
    EXPECT_DOUBLE_EQ(third - second, 60.25) << "after a failed cycle: half of it";

    // Unloaded and loaded again, it starts over with 1 s, whatever time passed.
    record().answers = {true};
    // The count stands at 51 here, from cycles of 1, 25 and 25 calls. The success on call 52
    // leaves a wait of 120 s, far longer than the 30 s spent unloaded, so a cycle 1.25 s after
    // loading proves that the old wait was dropped.
    run_until_calls(s.w, 52);
    s.w.server().unload_area({-12, -1, -12}, {12, 8, 12});
    EXPECT_TRUE(objects_of(SPAWNER).empty());
    s.w.run(30, 0.25);
    s.w.area({-12, -1, -12}, {12, 8, 12});
    ASSERT_EQ(objects_of(SPAWNER).size(), 1u) << "stored with its type and position";
    double back = get_gametime();
    EXPECT_DOUBLE_EQ(run_until_calls(s.w, 53) - back, 1.25);
}

TEST(SpawnerEntity, TriesOnlyThePositiveQuarterUpToFourTenthsOfTheDensity) {
    spawner_world s(test_entry(250));
    s.w.area({-2, -1, -2}, {102, 4, 102});
    s.w.fill({-2, 0, -2}, {102, 0, 102}, base::STONE);
    spawner_at({0, 2, 0});
    // Four tenths of the density of 250 is 100. The draws go x first, then z, so the first pair
    // gives the offset 0, 100 and the second 100, 0. The other 23 tries are random and only held
    // to the range.
    s.w.random().script({0.0, 0.99999, 0.99999, 0.0});
    run_until_calls(s.w, 25);
    const auto& calls = record().calls;
    ASSERT_EQ(calls.size(), 25u);
    EXPECT_EQ(calls[0].second, (Vec3{0, 0, 100})) << "the ground node under the surface found";
    EXPECT_EQ(calls[1].second, (Vec3{100, 0, 0}));
    for (const auto& [t, p] : calls) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.z >= 0 && p.z <= 100) << printpos(p);
        EXPECT_EQ(p.y, 0);
    }
}

TEST(SpawnerEntity, ATryNeedsASurfaceRoomARatingAndNoMobOfTheKindNear) {
    struct cycle_case {
        const char* what;
        spawning_parameters entry;
        std::string envid;
        std::function<void(TestWorld&)> scene;
        Vec3 spawner;
        bool reaches_spawnfunc;
    };
    auto floor = [](const char* node) { return [node](TestWorld& w) { w.fill({-8, 0, -8}, {8, 0, 8}, node); }; };
    // In the second case the free node over the floor is y 1, 11 nodes below the spawner at y 12
    // and so one past its reach.
    const cycle_case cases[] = {
        {"a floor within reach", test_entry(), "test_meadow", floor(base::STONE), {0, 2, 0}, true},
        {"no surface within 10 nodes", test_entry(), "test_meadow", floor(base::STONE), {0, 12, 0}, false},
        {"no room for its height",
         {.algorithm = "test_spawner", .density = 10, .height = 2, .respawndelay = 120},
         "test_meadow",
         [&](TestWorld& w) {
             floor(base::STONE)(w);
             // The layer leaves y 1 free, so a surface is still found and it is the room for a
             // height of 2 that is missing.
             w.fill({-8, 2, -8}, {8, 2, 8}, base::STONE);
         },
         {0, 1, 0},
         false},
        {"a ground its environment calls wrong", test_entry(), "meadow", floor(base::WOOD), {0, 2, 0}, false},
        {"a mob of the kind within 1.5 nodes",
         test_entry(1),
         "test_meadow",
         [&](TestWorld& w) {
             floor(base::STONE)(w);
             // The mob is 1.2 nodes from the spawner's column, outside the density of 1, so it is
             // the least radius of 1.5 that turns the tries down.
             add_mob({0, 1, 1.2});
         },
         {0, 2, 0},
         false},
        {"a mob of the kind within the density of every try",
         test_entry(),
         "test_meadow",
         [&](TestWorld& w) {
             floor(base::STONE)(w);
             // Tries fall at 0 to 4 in x and z. The one farthest from the mob, at 0, 0, is still
             // only about 8.5 nodes away, inside the density of 10.
             add_mob({6, 1, 6});
         },
         {0, 2, 0},
         false},
    };
    for (const cycle_case& c : cases) {
        SCOPED_TRACE(c.what);
        spawner_world s(c.entry, {}, c.envid);
        s.w.area({-8, -1, -8}, {8, 14, 8});
        c.scene(s.w);
        spawner_entity* sp = spawner_at(c.spawner);
        ASSERT_NE(sp, nullptr);
        run_until_calls(s.w, 1, 1.25);
        EXPECT_EQ(record().calls.size(), c.reaches_spawnfunc ? 25u : 0u);
        // This holds for both outcomes: the recorder has no answers queued, so a cycle that
        // reaches it fails as well. The value is exact because no step follows the cycle.
        EXPECT_EQ(sp->spawner_time_passed, 60) << "a failed cycle waits half the respawndelay";
    }
}

TEST(SpawnerEntity, TheWaterSpawnersTestNothingAndFallBackToTheirOwnHeight) {
    spawner_world s({.algorithm = "test_water_spawner", .density = 10, .height = 2, .respawndelay = 120});
    s.w.area({-8, -1, -8}, {8, 20, 8});
    s.w.fill({-8, 0, -8}, {8, 0, 8}, base::STONE);
    s.w.fill({-8, 2, -8}, {8, 2, 8}, base::STONE);  // no room for the height
    add_mob({2, 1, 2});                                  // a mob of the kind near
    spawner_at({0, 1, 0});
    spawner_at({0, 15, 0});  // no surface within 10 nodes of it
    run_until_calls(s.w, 50, 1.25);
    // Both spawners cycle in the same step with 25 tries each, the one added first going first, so
    // calls 0 to 24 belong to the low spawner and 25 to 49 to the high one.
    ASSERT_EQ(record().calls.size(), 50u);
    EXPECT_EQ(record().calls[0].second.y, 0) << "the ground under the surface, tests or not";
    EXPECT_EQ(record().calls[25].second.y, 14) << "one node below its own height";
}

TEST(SpawnerEntity, IsInvisibleAndImmortalAndReportsPunchesOnlyWhenShown) {
    for (bool show : {false, true}) {
        SCOPED_TRACE(show ? "shown" : "hidden");
        spawner_world s(test_entry(), {{"faunex_show_spawners", show}});
        s.w.flat(8, 0, base::STONE);
        const EntityDef* def = registered_entity(SPAWNER);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->initial_properties.textures,
                  std::vector<std::string>{show ? "spawner.png"
                                                : "invisible.png^[makealpha:128,0,0^[makealpha:128,128,0"});
        EXPECT_EQ(def->initial_properties.collisionbox[3], show ? 0.5 : 0);
        EXPECT_FALSE(def->initial_properties.physical);
        spawner_entity* sp = spawner_at({0, 2, 0});
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sp->spawner_mob_name, "testmobs:critter");
        EXPECT_EQ(sp->spawner_suffix, "_test");
        ObjectRef player = s.w.player("ann", Vec3{3, 1, 3});
        double hp = sp->object.get_hp();
        sp->object.punch(player, 1, ToolCapabilities{.damage_groups = {{"fleshy", 5}}});
        EXPECT_EQ(sp->object.get_hp(), hp);
        bool reported = false;
        // The line is matched by its start and its end, because the min_light value between them
        // is not what this test is about. Searching backwards from position 0 finds the text only
        // at the very start.
        for (const std::string& line : s.w.capture().console)
            if (line.rfind("FAUNEX: punched spawner: testmobs:critter_spawner_test spawning: testmobs:critter "
                           "spawner suffix _test air_around: 100 min_light: ",
                           0) == 0 &&
                line.ends_with(" ignore y check: false"))
                reported = true;
        EXPECT_EQ(reported, show);
    }
}

// The spawners of the algorithm families in small scenes. Time stands still.

struct family_world {
    // The algorithm, density and respawndelay are set over whatever extra holds, so it serves for
    // other fields such as min_depth. The lambda is called at once because w has to be built from
    // a finished spec.
    family_world(const char* algorithm, std::string envid, spawning_parameters extra = {})
        : w([&] {
              spawning_parameters entry = extra;
              entry.algorithm = algorithm;
              entry.density = 10;
              entry.respawndelay = 60;
              WorldSpec spec = spawn_spec({.mobs = {spawning_mob("critter", entry, std::move(envid))}});
              spec.conf["time_speed"] = "0";
              return spec;
          }()) {}
    // Lets the spawn jobs of the scene's chunks run, then clears what they placed.
    void settle() {
        // The jobs go first: one still waiting would place its entities after the removal, and
        // they would mix with those of the spawner under test.
        drain_jobs(w);
        for (ObjectRef o : active_entities()) o.remove();
        w.step(0.1);
    }
    spawner_entity* spawner(const Vec3& p, const std::string& suffix) {
        // This clears the active entities and runs jobs that may draw random numbers, so a test
        // must add mobs of its own and script its draws after the spawner is placed.
        settle();
        return add_entity(p, "testmobs:critter_spawner" + suffix).entity_as<spawner_entity>();
    }
    // Steps past the spawner's first cycle.
    void first_cycle() { w.run(1.25, 0.25); }
    std::vector<ObjectRef> mobs() { return objects_of("testmobs:critter"); }
    TestWorld w;
};

TEST(FamilySpawners, AtNightOnlyUnderTheOpenNightSky) {
    struct night_case {
        const char* what;
        double time_of_day;
        bool roof;
        bool spawns;
        // Tells a finished cycle from a failed one when no mob appears: 60 is the full
        // respawndelay and 30 half of it. By day the spawner counts its cycle as done, so it waits
        // 60 without having spawned.
        double wait;
    };
    const night_case cases[] = {
        {"by day: done without a mob", 0.5, false, false, 60},
        {"at night under the sky", 0.9, false, true, 60},
        {"in the dusk, light 6", 0.79, false, false, 30},
        {"under a roof at night", 0.9, true, false, 30},
    };
    for (const night_case& c : cases) {
        SCOPED_TRACE(c.what);
        family_world f("at_night_spawner", "test_land");
        f.w.flat(10, 0, base::DIRT);
        if (c.roof) f.w.fill({-10, 4, -10}, {10, 4, 10}, base::STONE);
        set_timeofday(c.time_of_day);
        spawner_entity* sp = f.spawner({0, 1, 0}, "_at_night");
        // The cycle runs in the last of the five steps, so the wait read below has not begun to
        // count down.
        f.first_cycle();
        auto mobs = f.mobs();
        ASSERT_EQ(mobs.size(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            Vec3 p = *mobs[0].get_pos();
            EXPECT_EQ(p.y, 1) << "one node above the ground";
            EXPECT_TRUE(p.x >= 0 && p.x <= 4 && p.z >= 0 && p.z <= 4);
        }
        EXPECT_EQ(sp->spawner_time_passed, c.wait);
    }
}

// A closed stone box: floor y = 0, roof y = 6, walls at x and z = +-12.
void stone_box(TestWorld& w) {
    w.area({-13, -1, -13}, {13, 8, 13});
    w.fill({-12, 0, -12}, {12, 6, 12}, base::STONE);
    // The hollow is cut after the solid block is laid, which leaves walls one node thick; in the
    // other order the stone would fill it again.
    w.fill({-11, 1, -11}, {11, 5, 11}, "air");
}

TEST(FamilySpawners, ShadowsWhereItStaysDarkAllDay) {
    for (bool boxed : {true, false}) {
        SCOPED_TRACE(boxed ? "in a closed box" : "on an open floor");
        family_world f("shadows_spawner", "test_land");
        if (boxed)
            stone_box(f.w);
        else
            f.w.flat(12, 0, base::STONE);
        // At midnight the open floor is dark as well, so what keeps the mob away there is the
        // light the place would get by day.
        set_timeofday(0.0);
        f.spawner({0, 2, 0}, "_shadows");
        f.first_cycle();
        auto mobs = f.mobs();
        ASSERT_EQ(mobs.size(), boxed ? 1u : 0u);
        if (boxed) {
            EXPECT_EQ(mobs[0].get_pos()->y, 1);
        }
    }
}

TEST(FamilySpawners, DeepLargeCavesAtOrBelowTheirDepth) {
    // The ground at -41 lies below -30 and qualifies, but above -45 and does not.
    for (double min_depth : {-30.0, -45.0}) {
        SCOPED_TRACE(min_depth);
        family_world f("deep_large_caves_spawner", "test_land", {.min_depth = min_depth});
        f.w.area({-10, -45, -10}, {10, -35, 10});
        f.w.fill({-10, -41, -10}, {10, -41, 10}, base::STONE);
        f.spawner({0, -39, 0}, "_deep_large_cave");
        f.first_cycle();
        EXPECT_EQ(f.mobs().size(), min_depth == -30 ? 1u : 0u) << "ground at y -41";
    }
}

TEST(FamilySpawners, WaterSpawnersSpawnInTheWaterOfTheirDepth) {
    struct water_case {
        const char* algorithm;
        const char* suffix;
        int floor_y;  // water from above it up to water_top
        int water_top;
        double y_draw;                // 0 draws the lowest spot of the window, 0.99999 the highest
        std::optional<double> mob_y;  // one node above the spot
    };
    // With the floor at -4 the lowest spot is -3, the first water node, and the mob appears at -2.
    // In deep water up to -15 the highest spot is -20, giving a mob at -19; with water only up to
    // -25 the water sets the limit, so the spot is -26 and the mob is at -25.
    const water_case cases[] = {
        {"in_shallow_water_spawner", "_shallow_water", -4, 0, 0, -2},
        // The top of the window: the node above the highest spot is still water.
        {"in_shallow_water_spawner", "_shallow_water", -4, 0, 0.99999, 0},
        {"in_shallow_water_spawner", "_shallow_water", -8, -3, 0.99999, -3},
        {"deep_water_spawner", "_deep_water", -45, -15, 0, -43},
        {"deep_water_spawner", "_deep_water", -45, -15, 0.99999, -19},
        {"deep_water_spawner", "_deep_water", -45, -25, 0.99999, -25},
        {"deep_water_spawner", "_deep_water", -15, 0, 0, std::nullopt},  // no water below -20
    };
    for (const water_case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " floor " + std::to_string(c.floor_y) + " top " +
                     std::to_string(c.water_top) + " draw " + std::to_string(c.y_draw));
        family_world f(c.algorithm, "test_water");
        f.w.area({-10, c.floor_y - 2, -10}, {10, std::max(c.water_top + 4, 2), 10});
        f.w.fill({-10, c.floor_y, -10}, {10, c.floor_y, 10}, base::DIRT);
        f.w.fill({-10, c.floor_y + 1, -10}, {10, c.water_top, 10}, base::WATER_SOURCE);
        spawner_entity* sp = f.spawner({0, double(c.floor_y + 2), 0}, c.suffix);
        EXPECT_TRUE(sp->spawner_mob_spawndata->relaxed_y_check);
        // The two zeros keep the first try in the spawner's own column, which is why x and z are 0
        // in the position expected below.
        f.w.random().script({0.0, 0.0, c.y_draw});  // the first column, then the spot's y
        f.first_cycle();
        // One more step shows that the mob survives in the water. It also takes 0.25 s off the new
        // wait, hence 59.75 below.
        f.w.step(0.25);
        auto mobs = f.mobs();
        ASSERT_EQ(mobs.size(), c.mob_y ? 1u : 0u) << "the mob came alive and stays";
        if (!c.mob_y) continue;
        Vec3 p = *mobs[0].get_pos();
        EXPECT_EQ(p, (Vec3{0, *c.mob_y, 0}));
        EXPECT_EQ(get_node(p).name, base::WATER_SOURCE);
        EXPECT_EQ(sp->spawner_time_passed, 60 - 0.25) << "a spawn: the full wait";
    }
}

TEST(FamilySpawners, AirSpawnersPutTheirMobTenNodesAboveFlatGround) {
    family_world f("in_air1_spawner", "test_meadow");
    f.w.area({-10, -1, -10}, {10, 30, 10});
    f.w.fill({-10, 0, -10}, {10, 0, 10}, base::DIRT_WITH_GRASS);
    // The spawner stands 10 above the first air node over the ground, as its placement puts it.
    f.spawner({0, 11, 0}, "");
    // The largest draw gives the largest offset, 4 at density 10. The spawner at y 11 has the free
    // node at y 1 exactly 10 below it, the edge of its reach.
    f.w.random().script({0.99999, 0.99999});  // the column (4, 4)
    f.first_cycle();
    auto mobs = f.mobs();
    ASSERT_EQ(mobs.size(), 1u);
    EXPECT_EQ(*mobs[0].get_pos(), (Vec3{4, 11, 4})) << "10 nodes above the first air node over the ground";
}

}  // namespace
