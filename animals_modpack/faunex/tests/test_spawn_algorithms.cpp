// The spawn algorithms: their set-up, their spawn and placement functions, and their
// periodic actions, each in a small scene. Time stands still unless a test sets it.

#include <gtest/gtest.h>

#include "faunex/loglevels.hpp"
#include "spawn_fixture.hpp"

using namespace spawn_test;

namespace {

constexpr const char* MOB = "testmobs:critter";

// A world with one kind of mob, whose spawning entries are the given ones followed by a "none"
// entry. The list must not be empty, as its first entry also goes into spawning_mob(). With
// time_speed at 0 the time of day stays where a test puts it.
struct algo_world {
    explicit algo_world(std::vector<spawning_parameters> entries = {{.algorithm = "none", .density = 10}},
                        std::string envid = "test_land")
        : w([&] {
              mob_prototype m = spawning_mob("critter", entries.front(), envid);
              m.spawning.primary_algorithms = entries;
              m.spawning.primary_algorithms.push_back({.algorithm = "none", .density = 10});
              WorldSpec spec = spawn_spec({.mobs = {m}});
              spec.conf["time_speed"] = "0";
              return spec;
          }()) {
        // Tests that call a spawn function directly pass this record and change height, min_depth,
        // minp or maxp in it beforehand; changing the entries would not reach those calls.
        data.name = MOB;
        data.density = 10;
        data.environment = environment::get(envid);
    }
    std::vector<ObjectRef> mobs() const { return objects_of(MOB); }
    TestWorld w;
    spawning_data data;  // for direct calls
};

// Level and whole text must match. count_log() also counts lines that merely contain the text and
// says nothing about their level, so the set-up test uses both.
bool logged(TestWorld& w, LogLevel level, std::string_view text) {
    for (const auto& l : w.capture().log)
        if (l.level == level && l.text == text) return true;
    return false;
}

TEST(AlgorithmSetup, LogsItsLineAndRegistersItsPeriodicAction) {
    struct setup_case {
        spawning_parameters entry;
        std::vector<std::pair<std::optional<LogLevel>, std::string>> lines;  // no level: the console
        std::vector<std::string> nodenames;                                   // empty: no periodic action
        double interval = 0;
        int chance = 0;
    };
    const std::string mob = MOB;
    const std::string willow_abm = "FAUNEX:\tregistering willow spawn abm callback for mob " + mob;
    const std::string shadow_abm = "FAUNEX:\tregistering shadow spawn abm callback for mob " + mob;
    // The name in the warning is not the entry's algorithm name: "forrest" is reported as
    // spawn_in_forrest, and both willow kinds as spawn_on_willow.
    auto deprecated = [](const char* old) {
        return std::pair{std::optional(LOGLEVEL_WARNING),
                         std::string("FAUNEX: using deprecated abm based spawn algorithm \"") + old +
                             "\" most likely causing lag in server!\t Use " + old + "_mapgen instead!"};
    };
    // Entries with node names get a periodic action. The _mapgen and _spawner entries log a mapgen
    // callback and get none. The last two lack a field they need and are refused with an error:
    // deep large caves needs min_depth but does without a density, while at_night cannot.
    const setup_case cases[] = {
        {{.algorithm = "at_night", .rate = 0.02, .density = 10},
         {{std::nullopt, "\tregistering night spawn abm callback for mob " + mob}},
         AT_NIGHT_SPAWNER_SURFACES(), 20, 50},
        {{.algorithm = "shadows", .rate = 0.002, .density = 10},
         {{LOGLEVEL_INFO, shadow_abm}}, SHADOWS_SPAWNER_SURFACES(), 60, 500},
        {{.algorithm = "deep large caves", .rate = 0.001, .min_depth = -20},
         {{LOGLEVEL_INFO, shadow_abm}}, DEEP_LARGE_CAVE_SURFACES(), 60, 1000},
        {{.algorithm = "forrest", .rate = 0.001, .density = 10},
         {deprecated("spawn_in_forrest"), {LOGLEVEL_INFO, "FAUNEX:\tregistering forrest spawn abm callback for mob " + mob}},
         {base::DIRT_WITH_GRASS}, 60, 1000},
        {{.algorithm = "willow", .rate = 0.001, .density = 10},
         {deprecated("spawn_on_willow"), {LOGLEVEL_INFO, willow_abm}}, {base::DIRT_WITH_GRASS}, 7200, 1000},
        {{.algorithm = "big_willow", .rate = 0.001, .density = 10},
         {deprecated("spawn_on_willow"), {LOGLEVEL_INFO, willow_abm}}, {base::DIRT_WITH_GRASS}, 7200, 1000},
        {{.algorithm = "deep_water", .rate = 0.02, .density = 10},
         {{LOGLEVEL_INFO, "FAUNEX: \tregistering deep water spawn abm callback for mob " + mob}},
         {base::WATER_SOURCE}, 60, 50},
        {{.algorithm = "in_shallow_water", .rate = 0.02, .density = 10},
         {{LOGLEVEL_INFO, "FAUNEX: \tregistering shallow water spawn abm callback for mob " + mob}},
         {base::WATER_SOURCE}, 60, 50},
        {{.algorithm = "in_air1", .rate = 0.001},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering in air 1 spawn abm callback for mob " + mob}},
         {base::DIRT, base::DIRT_WITH_GRASS}, 3600, 1000},
        {{.algorithm = "willow_mapgen", .density = 75},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering willow mapgen spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "big_willow_mapgen", .density = 75},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering willow mapgen spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "forrest_mapgen", .density = 75},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering forrest spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "at_night_spawner", .density = 75, .respawndelay = 60},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering at night mapgen spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "deep_water_spawner", .density = 75, .respawndelay = 60},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering in deep water mapgen spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "in_shallow_water_spawner", .density = 75, .respawndelay = 60},
         {{LOGLEVEL_INFO, "FAUNEX:\tregistering in shallow water mapgen spawn mapgen callback for mob " + mob}}},
        {{.algorithm = "deep large caves", .rate = 0.001},
         {{LOGLEVEL_ERROR,
           "FAUNEX: spawning entry \"deep large caves\" of testmobs:critter without a min_depth, not set up"}}},
        {{.algorithm = "at_night", .rate = 0.02},
         {{LOGLEVEL_ERROR, "FAUNEX: spawning entry \"at_night\" of testmobs:critter without a density, not set up"}}},
    };
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.entry.algorithm);
        // Each entry gets a world of its own, so a line logged for one case cannot be counted in
        // another.
        algo_world a({c.entry});
        for (const auto& [level, text] : c.lines) {
            if (level) {
                EXPECT_TRUE(logged(a.w, *level, text)) << text;
                EXPECT_EQ(a.w.capture().count_log(text), 1u) << "once per entry";
            } else {
                EXPECT_TRUE(a.w.capture().has_console(text)) << text;
            }
        }
        const AbmDef* abm = abm_of(c.entry.algorithm);
        // An assertion that ends the test, because a missing action where one is expected leaves
        // nothing to compare below. The cases without an action stop after this check.
        ASSERT_EQ(abm != nullptr, !c.nodenames.empty());
        if (!abm) continue;
        EXPECT_EQ(abm->nodenames, c.nodenames);
        EXPECT_EQ(abm->neighbors, environment::get("test_land")->media);
        EXPECT_EQ(abm->interval, c.interval);
        EXPECT_EQ(abm->chance, c.chance);
    }
}

// Looks for each trace a set-up could leave: a periodic action, a waiting job, a registered
// spawner entity and, after the world has run a while, a mob.
TEST(AlgorithmSetup, NoneSetsUpNothing) {
    algo_world a({{.algorithm = "none", .density = 10}});
    a.w.area({-32, -32, -32}, {47, 47, 47});
    EXPECT_TRUE(abms().empty());
    EXPECT_EQ(faunex_job_queue::pending(), 0u);
    for (const std::string& name : registered_entity_names())
        EXPECT_EQ(name.find("_spawner"), std::string::npos) << name;
    a.w.run(5);
    EXPECT_TRUE(a.mobs().empty());
}

// Result and spawn are separate columns because true does not prove a mob: by day the function
// answers true and adds nothing. Once past the time test, too much light, a roof or the wrong
// ground gives false.
TEST(AtNight, SpawnsOnlyOnOpenGroundWhenTheNightIsDark) {
    struct night_case {
        const char* what;
        double time_of_day;
        const char* ground;
        bool roof;
        bool result;
        bool spawns;
    };
    const night_case cases[] = {
        {"noon: done, nothing spawned", 0.5, base::DIRT, false, true, false},
        {"0.20 is night already", 0.20, base::DIRT, false, true, true},
        {"0.75 goes on to the light tests: light 10", 0.75, base::DIRT, false, false, false},
        {"dusk with light 6", 0.79, base::DIRT, false, false, false},
        {"night with light 5", 0.80, base::DIRT, false, true, true},
        {"under a roof", 0.9, base::DIRT, true, false, false},
        {"on sand", 0.9, base::SAND, false, false, false},
        {"on dirt with grass", 0.9, base::DIRT_WITH_GRASS, false, true, true},
    };
    for (const night_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a;
        a.w.flat(8, 0, c.ground);
        if (c.roof) a.w.fill({-8, 5, -8}, {8, 5, 8}, base::STONE);
        // Light depends on this time as well as on the scene: 0.79 still gives light 6 and is
        // refused, 0.80 gives 5 and spawns.
        set_timeofday(c.time_of_day);
        EXPECT_EQ(faunex_spawner_at_night_spawnfunc(a.data, {0, 0, 0}, nullptr), c.result);
        ASSERT_EQ(a.mobs().size(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            // The position passed in is the ground node; the mob stands one node higher.
            EXPECT_EQ(*a.mobs()[0].get_pos(), (Vec3{0, 1, 0}));
        }
    }
}

// A closed stone box: floor y = 0, roof y = 6, walls at x and z = +-12.
void stone_box(TestWorld& w) {
    w.area({-13, -1, -13}, {13, 8, 13});
    // Filled solid and then hollowed out, which leaves a shell one node thick with air from -11 to
    // 11 across and from 1 to 5 in height.
    w.fill({-12, 0, -12}, {12, 6, 12}, base::STONE);
    w.fill({-11, 1, -11}, {11, 5, 11}, "air");
}

// The limit itself still counts as dark. A torch gives 14 and loses 1 per node: from (0,1,8) it is
// 7 nodes to (0,1,1), leaving 7, which is refused; from (0,1,9) it is 8 nodes, leaving 6, which
// spawns.
TEST(Shadows, SpawnsWhereNoAirNearTheSpotIsLitAboveSixAtAnyTime) {
    struct shadow_case {
        const char* what;
        std::function<void(TestWorld&)> scene;
        std::optional<int> light_near;  // the light of (0, 1, 1) the scene makes
        bool spawns;
    };
    const shadow_case cases[] = {
        {"a closed box", stone_box, 0, true},
        {"a torch lighting the cube with 7",
         [](TestWorld& w) {
             stone_box(w);
             set_node(V3i{0, 1, 8}, {base::TORCH});
         },
         7, false},
        {"a torch lighting it with 6",
         [](TestWorld& w) {
             stone_box(w);
             set_node(V3i{0, 1, 9}, {base::TORCH});
         },
         6, true},
        {"an open floor", [](TestWorld& w) { w.flat(8, 0, base::STONE); }, std::nullopt, false},
        {"grass is no shadow ground",
         [](TestWorld& w) {
             stone_box(w);
             set_node(V3i{0, 0, 0}, {base::DIRT_WITH_GRASS});
         },
         0, false},
        // No air around the spot counts as dark, but the mob added inside the stone is removed
        // by its own activation: no spawn.
        {"no air around the spot",
         [](TestWorld& w) {
             stone_box(w);
             w.fill({-1, 1, -1}, {1, 2, 1}, base::STONE);
         },
         std::nullopt, false},
    };
    for (const shadow_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a;
        c.scene(a.w);
        if (c.light_near) {
            // Taken for noon, so a box that let in the sun would show here. Checking the scene
            // first keeps a wrong light from looking like a wrong spawn decision.
            ASSERT_EQ(get_node_light(V3i{0, 1, 1}, 0.5), c.light_near);
        }
        EXPECT_EQ(faunex_spawner_in_shadows_spawnfunc(a.data, {0, 0, 0}, nullptr), c.spawns);
        // Counted after a step, so a mob that was added and removed again is not taken for a
        // spawn.
        a.w.step(0.1);
        EXPECT_EQ(a.mobs().size(), c.spawns ? 1u : 0u);
    }
}

TEST(DarkPlacements, ChooseTheirHeightAndRefuseOpenAirOrHighGround) {
    algo_world a({{.algorithm = "at_night_spawner", .density = 20, .respawndelay = 60},
                  {.algorithm = "shadows_spawner", .density = 20, .respawndelay = 60},
                  {.algorithm = "deep_large_caves_spawner", .density = 20, .respawndelay = 60, .min_depth = 4}});
    a.w.flat(8, 0, base::DIRT);
    a.w.fill({2, 1, 2}, {6, 7, 6}, base::STONE);  // a rock
    // Gives the spawner listed last, which is taken to be the newest. After a refused call it
    // would still give an earlier one, so refusals are judged by the return value.
    auto placed = [](const char* suffix) {
        auto list = objects_of(std::string(MOB) + "_spawner" + suffix);
        return list.empty() ? std::optional<Vec3>() : list.back().get_pos();
    };
    // With a range of one height the random y has a single outcome, and no draw needs to be
    // scripted.
    auto at = [&](int y) {
        a.data.minp = y;
        a.data.maxp = y;
    };
    a.data.min_depth = 4;

    // This range contains the surface over the floor at y = 0, so the spawner goes to y = 1 and
    // not to a random height.
    a.data.minp = -5;
    a.data.maxp = 10;
    EXPECT_TRUE(faunex_spawner_at_night_spawner_spawnfunc(a.data, 0, 0));
    EXPECT_EQ(placed("_at_night"), (Vec3{0, 1, 0})) << "on the surface of its column";
    at(8);
    EXPECT_FALSE(faunex_spawner_at_night_spawner_spawnfunc(a.data, 0, 0)) << "no surface, a random y in the air";
    at(4);
    EXPECT_TRUE(faunex_spawner_at_night_spawner_spawnfunc(a.data, 4, 4));
    EXPECT_EQ(placed("_at_night"), (Vec3{4, 4, 4})) << "no surface, a random y in the rock";

    at(5);
    // Same height, two columns: at (-4,-4) the y of 5 is open air, while at (4,4) it lies inside
    // the rock, which reaches from 1 to 7 and two nodes to each side.
    EXPECT_FALSE(faunex_spawner_in_shadows_spawner_spawnfunc(a.data, -4, -4)) << "open daylit air";
    EXPECT_TRUE(faunex_spawner_in_shadows_spawner_spawnfunc(a.data, 4, 4)) << "inside the rock";
    EXPECT_EQ(placed("_shadows"), (Vec3{4, 5, 4}));

    at(4);
    // Despite its name min_depth is the highest y allowed: with 4, a spot at 4 passes and one at 5
    // is refused.
    EXPECT_TRUE(faunex_spawner_deep_large_caves_spawner_spawnfunc(a.data, -4, -4)) << "at min_depth";
    EXPECT_EQ(placed("_deep_large_cave"), (Vec3{-4, 4, -4}));
    at(5);
    EXPECT_FALSE(faunex_spawner_deep_large_caves_spawner_spawnfunc(a.data, -4, -4));

    // The cave mob: ground at min_depth, not above it.
    a.data.min_depth = 0;
    EXPECT_TRUE(faunex_spawner_deep_large_caves_spawnfunc(a.data, {-4, 0, -4}, nullptr));
    a.data.min_depth = -1;
    // Another node than in the call before, so the mob that now stands over the first cannot be
    // the reason for the refusal.
    EXPECT_FALSE(faunex_spawner_deep_large_caves_spawnfunc(a.data, {-5, 0, -5}, nullptr));
    EXPECT_EQ(a.mobs().size(), 1u);
}

// Both distances are included in their range: leaves at 8 and a trunk at 5 pass, a trunk at 6 does
// not. An added tree node can stand in for the trunk and has the wider reach of the leaves, so it
// passes at 8 and fails at 9.
TEST(Forrest, NeedsLeavesWithinEightAndATrunkWithinFiveOrAnAddedTreeNode) {
    struct forrest_case {
        const char* what;
        V3i leaves, trunk;
        std::optional<V3i> extra;
        bool spawns;
    };
    const forrest_case cases[] = {
        {"leaves 8 and a trunk 5 away", {8, 1, 0}, {0, 1, -5}, std::nullopt, true},
        {"the trunk 6 away", {8, 1, 0}, {0, 1, -6}, std::nullopt, false},
        {"an added tree node 8 away", {8, 1, 0}, {0, 1, -6}, V3i{-8, 1, 0}, true},
        {"an added tree node 9 away", {8, 1, 0}, {0, 1, -6}, V3i{-9, 1, 0}, false},
    };
    for (const forrest_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a;
        a.w.flat(10, 0, base::DIRT_WITH_GRASS);
        set_node(c.leaves, {base::LEAVES});
        set_node(c.trunk, {base::TREE});
        // The list is consulted when the spawn function runs, so adding to it after the world was
        // set up is early enough.
        FAUNEX_ADDITIONAL_TREE_NODES().push_back(base::JUNGLETREE);
        if (c.extra) set_node(*c.extra, {base::JUNGLETREE});
        EXPECT_EQ(faunex_spawner_in_forrest_spawnfunc(a.data, {0, 0, 0}, nullptr), c.spawns);
        EXPECT_EQ(a.mobs().size(), c.spawns ? 1u : 0u);
    }
}

// The odd nodes stand at corners two nodes out, so a search that covered less than 5 by 5 or
// skipped the corners would let them through. The room above is tested only when the mob has a
// height: the same stone refuses the spawn with height 1 and is ignored without one.
TEST(BigWillow, NeedsAFullGrassSquareWithRoomAboveEachNode) {
    struct square_case {
        const char* what;
        std::optional<V3i> dirt, roof;
        std::optional<double> height;
        bool spawns;
    };
    const square_case cases[] = {
        {"a full square", std::nullopt, std::nullopt, 1, true},
        {"one node of plain dirt", V3i{2, 0, -2}, std::nullopt, 1, false},
        {"a node above one of them, with a height", std::nullopt, V3i{-2, 1, 2}, 1, false},
        {"a node above one of them, without height", std::nullopt, V3i{-2, 1, 2}, std::nullopt, true},
    };
    for (const square_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a;
        a.data.height = c.height;
        a.w.flat(6, 0, base::DIRT_WITH_GRASS);
        if (c.dirt) set_node(*c.dirt, {base::DIRT});
        if (c.roof) set_node(*c.roof, {base::STONE});
        EXPECT_EQ(faunex_spawner_big_willow_spawnfunc(a.data, {0, 0, 0}, nullptr), c.spawns);
        ASSERT_EQ(a.mobs().size(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            EXPECT_EQ(*a.mobs()[0].get_pos(), (Vec3{0, 1, 0}));
        }
    }
    // No ground is laid in this world, so nothing here fits a willow mob and the result still is
    // true. Callers cannot learn from it whether a mob was added.
    algo_world a;
    EXPECT_TRUE(faunex_spawner_willow_spawnfunc(a.data, {0, 0, 0}, nullptr)) << "willow: true even without a mob";
}

// Periodic actions: the origin and air tests look at the ground node, or for big willow at
// the node above it; the crowd test looks for the kind within the density.
TEST(PeriodicActions, TestOriginAirRatingAndCrowdBeforeSpawning) {
    // One call of a periodic action: ground_y is the height of the floor, at the node the action
    // is called for, and mob_near an optional mob of the same kind placed beforehand.
    struct run_case {
        const char* what;
        spawning_parameters entry;
        int ground_y;
        V3i at;
        std::optional<Vec3> mob_near;
        bool spawns;
    };
    const spawning_parameters willow{.algorithm = "willow", .rate = 0.001, .density = 10};
    const spawning_parameters big{.algorithm = "big_willow", .rate = 0.001, .density = 10};
    const spawning_parameters forrest{.algorithm = "forrest", .rate = 0.001, .density = 10};
    const spawning_parameters caves{.algorithm = "deep large caves", .rate = 0.001, .min_depth = 10};
    const spawning_parameters night{.algorithm = "at_night", .rate = 0.02, .density = 10};
    // The node (0,0,0) is refused. Big willow tests one node higher, so for it the ground at
    // (0,-1,0) fails and (0,0,0) passes. In the crowd cases the density is 10: from (1,0,0) a mob
    // at (8,1,0) is about 7 away and blocks, one at (12,1,0) about 11 away and does not.
    const run_case cases[] = {
        {"willow at (0,0,0)", willow, 0, {0, 0, 0}, std::nullopt, false},
        {"willow at (0,-1,0)", willow, -1, {0, -1, 0}, std::nullopt, true},
        {"forrest at (0,0,0)", forrest, 0, {0, 0, 0}, std::nullopt, false},
        {"big willow at (0,0,0)", big, 0, {0, 0, 0}, std::nullopt, true},
        {"big willow at (0,-1,0)", big, -1, {0, -1, 0}, std::nullopt, false},
        {"willow with its kind within the density", willow, 0, {1, 0, 0}, Vec3{8, 1, 0}, false},
        {"willow with its kind farther off", willow, 0, {1, 0, 0}, Vec3{12, 1, 0}, true},
        {"caves make no crowd test", caves, 0, {1, 0, 0}, Vec3{2, 1, 0}, true},
        {"at night with its kind near", night, 0, {1, 0, 0}, Vec3{3, 1, 0}, false},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a({c.entry});
        a.w.area({-12, c.ground_y - 1, -12}, {12, c.ground_y + 8, 12});
        // Each algorithm gets ground it accepts, so a refusal comes from the test the case is
        // about.
        a.w.fill({-12, c.ground_y, -12}, {12, c.ground_y, 12},
                 c.entry.algorithm == "deep large caves" || c.entry.algorithm == "at_night" ? base::DIRT
                                                                                            : base::DIRT_WITH_GRASS);
        // Leaves and trunk stand about 3 nodes from the middle, well within 8 and 5, which leaves
        // the origin as the reason for the forrest refusal.
        if (c.entry.algorithm == "forrest") {
            set_node(V3i{3, c.ground_y + 1, 0}, {base::LEAVES});
            set_node(V3i{0, c.ground_y + 1, 3}, {base::TREE});
        }
        // Dark enough for at_night; by day its case would end without a mob for the wrong reason.
        set_timeofday(0.9);
        if (c.mob_near) add_mob(*c.mob_near);
        // The mob placed above is of the same kind, so only the difference tells what the action
        // added.
        size_t before = a.mobs().size();
        const AbmDef* abm = abm_of(c.entry.algorithm);
        ASSERT_NE(abm, nullptr);
        run_abm(*abm, c.at);
        EXPECT_EQ(a.mobs().size() - before, c.spawns ? 1u : 0u);
    }
}

// A water column at x = z = 0 over a stone floor, with water topped up around a spot.
struct water_scene {
    // The column starts one node above the floor and ends at top. The area reaches 12 nodes above
    // the water or above y = 0, whichever is higher.
    water_scene(TestWorld& w, int floor_y, int top) {
        w.area({-12, floor_y - 2, -12}, {12, std::max(top, 0) + 12, 12});
        w.fill({-12, floor_y, -12}, {12, floor_y, 12}, base::STONE);
        w.fill({0, floor_y + 1, 0}, {0, top, 0}, base::WATER_SOURCE);
    }
    // Adds water nodes in the cube of 5 around the spot until it holds n.
    static void top_up(const V3i& spot, int n) {
        // Water already in the cube counts towards n. With the floor at -36 and the spot at -35,
        // the cube spans -37 to -33 and holds three nodes of the column, so reaching 32 takes 29
        // more. Only air is replaced, lowest layer first, so the floor stays as it is.
        int have = int(find_nodes_in_area(spot - V3i{2, 2, 2}, spot + V3i{2, 2, 2}, {base::WATER_SOURCE}).size());
        for (int dy = -2; dy <= 2 && have < n; ++dy)
            for (int dz = -2; dz <= 2 && have < n; ++dz)
                for (int dx = -2; dx <= 2 && have < n; ++dx) {
                    V3i p = spot + V3i{dx, dy, dz};
                    if (get_node(p).name != "air") continue;
                    set_node(p, {base::WATER_SOURCE});
                    ++have;
                }
        // Fails if the cube runs out of air before n is reached. Such a failure ends this function
        // only; the calling test goes on.
        ASSERT_EQ(have, n);
    }
};

// The function picks a height by a random draw and judges the water around that spot, not around
// the start. Scripting the draw fixes the spot, and only then can the water be counted out to the
// exact limit.
TEST(WaterSpawnFunctions, NeedEnoughWaterTheRightDepthAndACoast) {
    struct water_case {
        const char* what;
        bool deep;
        int floor_y, top;
        Vec3 start;
        double draw;    // the draw of the spot's y: 0 gives the lowest
        V3i spot;       // the spot that draw gives
        int water;      // water nodes around it
        std::optional<V3i> coast;
        bool spawns;
    };
    // Neighbouring cases differ by one step across a limit: 32 water nodes for deep, 22 for
    // shallow, a coast at most 10 away. In the last two the water ends at y = 0: from -9 up that
    // makes 10 nodes, from -10 up 11, one too many.
    const water_case cases[] = {
        {"deep, 32 water nodes around", true, -36, -25, {0, -30, 0}, 0, {0, -35, 0}, 32, std::nullopt, true},
        {"deep, 31 water nodes around", true, -36, -25, {0, -30, 0}, 0, {0, -35, 0}, 31, std::nullopt, false},
        {"shallow, 22 water nodes", false, -6, 0, {0, -2, 0}, 0, {0, -5, 0}, 22, V3i{0, -5, 6}, true},
        {"shallow, 21 water nodes", false, -6, 0, {0, -2, 0}, 0, {0, -5, 0}, 21, V3i{0, -5, 6}, false},
        {"shallow, coast 10 away", false, -6, 0, {0, -2, 0}, 0, {0, -5, 0}, 30, V3i{10, -5, 0}, true},
        {"shallow, coast 11 away", false, -6, 0, {0, -2, 0}, 0, {0, -5, 0}, 30, V3i{11, -5, 0}, false},
        {"shallow, 10 water nodes up to the air", false, -21, 0, {0, -12, 0}, 0.1, {0, -9, 0}, 60, V3i{0, -9, 5},
         true},
        {"shallow, 11 water nodes up to the air", false, -21, 0, {0, -12, 0}, 0, {0, -10, 0}, 60, V3i{0, -10, 5},
         false},
    };
    for (const water_case& c : cases) {
        SCOPED_TRACE(c.what);
        algo_world a({{.algorithm = "none", .density = 10}}, "test_water");
        water_scene scene(a.w, c.floor_y, c.top);
        water_scene::top_up(c.spot, c.water);
        if (c.coast) set_node(*c.coast, {base::DIRT});
        // Scripted directly before the call, so that the choice of the height takes this draw.
        a.w.random().script({c.draw});
        bool result = c.deep ? faunex_spawner_deep_water_spawnfunc(a.data, c.start, nullptr)
                             : faunex_spawner_in_shallow_water_spawnfunc(a.data, c.start, nullptr);
        EXPECT_EQ(result, c.spawns);
        ASSERT_EQ(a.mobs().size(), c.spawns ? 1u : 0u);
        if (c.spawns) {
            EXPECT_EQ(*a.mobs()[0].get_pos(), (c.spot.to_vec() + Vec3{0, 1, 0}));
        }
    }
    // A mob that its own activation removes (a body stands where it is added) is no spawn.
    {
        // The player stands at y = -34, exactly one above the spot at -35, where the mob would be
        // added. With 40 water nodes around, well over the 32 needed, the water cannot be what
        // fails.
        algo_world a({{.algorithm = "none", .density = 10}}, "test_water");
        water_scene scene(a.w, -36, -25);
        water_scene::top_up({0, -35, 0}, 40);
        a.w.player("diver", Vec3{0, -34, 0});
        a.w.random().script({0.0});
        EXPECT_FALSE(faunex_spawner_deep_water_spawnfunc(a.data, {0, -30, 0}, nullptr));
        a.w.step(0.1);
        EXPECT_TRUE(a.mobs().empty());
        // A mob removed on its activation must not stay in the count of spawns either.
        EXPECT_EQ(faunex_spawns_by_type().count(MOB), 0u);
    }
    // A mob of the kind at the spot refuses it.
    algo_world a({{.algorithm = "none", .density = 10}}, "test_water");
    // The same scene without the player. The other mob is at the start position, 5 nodes above the
    // spot and so within the density of 10.
    water_scene scene(a.w, -36, -25);
    water_scene::top_up({0, -35, 0}, 40);
    add_mob({0, -30, 0});
    a.w.random().script({0.0});
    EXPECT_FALSE(faunex_spawner_deep_water_spawnfunc(a.data, {0, -30, 0}, nullptr));
}

TEST(WaterPlacements, ChunksOutsideTheWindowGetNoSpawner) {
    algo_world a({{.algorithm = "deep_water_spawner", .density = 20, .respawndelay = 60},
                  {.algorithm = "in_shallow_water_spawner", .density = 20, .respawndelay = 60}},
                 "test_water");
    water_scene scene(a.w, -60, 0);
    a.w.area({-12, -62, -12}, {12, 48, 12});
    // Widens the single column to a shaft 7 nodes across, from just above the floor up to y = 0,
    // so there is enough water at the heights of both windows.
    a.w.fill({-3, -59, -3}, {3, 0, 3}, base::WATER_SOURCE);
    struct range_case {
        bool deep;
        int miny, maxy;
        bool placed;
    };
    // The refused ranges end one node outside the window: for deep, -50 to -20, one begins at -19
    // and another ends at -51; for shallow, -10 to 0, one ends at -11. The others cover the whole
    // window and reach beyond it, so the height must be cut to the window and not drawn from the
    // full range.
    const range_case cases[] = {
        {true, -19, 40, false}, {true, -80, -51, false}, {true, -60, 0, true},
        {false, -80, -11, false}, {false, -30, 40, true},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.miny) + ".." + std::to_string(c.maxy));
        a.data.minp = c.miny;
        a.data.maxp = c.maxy;
        // A refused range may leave its draw unused. As each case scripts the same 0, a leftover
        // does not change the next result.
        a.w.random().script({0.0});
        bool result = c.deep ? faunex_spawner_deep_water_spawner_spawnfunc(a.data, 0, 0)
                             : faunex_spawner_in_shallow_water_spawner_spawnfunc(a.data, 0, 0);
        EXPECT_EQ(result, c.placed);
    }
    auto deep = objects_of(std::string(MOB) + "_spawner_deep_water");
    // One spawner for the one accepted range, so the refused calls have left none behind.
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].get_pos()->y, -50) << "the lowest spot of -50..-20";
    auto shallow = objects_of(std::string(MOB) + "_spawner_shallow_water");
    ASSERT_EQ(shallow.size(), 1u);
    EXPECT_EQ(shallow[0].get_pos()->y, -10) << "the lowest spot of -10..0";
}

TEST(Air, TheFlyingSpotIsTenNodesAboveTheSurface) {
    algo_world a({{.algorithm = "in_air1", .rate = 0.001}, {.algorithm = "in_air1_spawner", .density = 20,
                                                            .respawndelay = 60}},
                 "test_meadow");
    a.w.area({-8, -2, -8}, {8, 40, 8});
    a.w.fill({-8, -1, -8}, {8, -1, 8}, base::DIRT_WITH_GRASS);
    // The ground node is at -1, so the surface is the air node at 0 and the spot lies at 10. An
    // upper end of 19 is enough, while 10 gives nothing although the spot itself would be at 10.
    EXPECT_EQ(faunex_random_air_y_pos(0, 0, -1, 19), (Vec3{0, 10, 0}));
    EXPECT_EQ(faunex_random_air_y_pos(0, 0, -1, 10), std::nullopt);

    // The periodic action searches again from its spot: its mob flies 20 above the surface.
    run_abm(*abm_of("in_air1"), {0, -1, 0});
    auto mobs = a.mobs();
    ASSERT_EQ(mobs.size(), 1u);
    EXPECT_EQ(*mobs[0].get_pos(), (Vec3{0, 20, 0}));

    // A spawner stands 10 above the surface.
    a.data.minp = -1;
    a.data.maxp = 40;
    EXPECT_TRUE(faunex_spawner_air_above_grass_spawner_spawnfunc(a.data, 3, 3));
    // This kind of spawner has no suffix after "_spawner", unlike those of the dark and water
    // algorithms.
    auto spawners = objects_of(std::string(MOB) + "_spawner");
    ASSERT_EQ(spawners.size(), 1u);
    EXPECT_EQ(*spawners[0].get_pos(), (Vec3{3, 10, 3}));

    // A spot that is not air is refused with a console line.
    set_node(V3i{-3, 10, -3}, {base::STONE});
    // The stone sits exactly at the flying spot over the ground node passed in, 10 above the
    // surface. The line printed names that spot and the node found there, not the ground node.
    EXPECT_FALSE(faunex_spawner_air_above_grass_spawnfunc(a.data, {-3, -1, -3}, nullptr));
    EXPECT_TRUE(a.w.capture().has_console("FAUNEX: invalid pos: (-3,10,-3) base:stone"));
}

}  // namespace
