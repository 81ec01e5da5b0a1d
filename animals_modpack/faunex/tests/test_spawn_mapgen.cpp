// Map-generation spawning: cells, tries per cell, spawn jobs, and the map-generation kinds
// in generated worlds.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "faunex/runtime.hpp"
#include "spawn_fixture.hpp"

using namespace spawn_test;

namespace {

using spawning::chunk_cell;

// A grass patch at y = 0 around the origin, and a record for a mob of the test package.
struct division_world {
    explicit division_world(std::vector<mob_prototype> mobs = {spawning_mob("critter", {.algorithm = "none"})})
        : w(spawn_spec({.mobs = std::move(mobs)})) {
        w.flat(24, 0, base::DIRT_WITH_GRASS);
        data.name = "testmobs:critter";
        // Several numbers in the tests hang on this value: mobs at x 18 and x 22 fall on either
        // side of it, and a range of 0 to 9 makes one cell while 0 to 24 makes two.
        data.density = 20;
        data.environment = environment::get("test_land");
    }
    TestWorld w;
    spawning_data data;
};

// Finds ground at y 0 whatever column and y range it is asked about, so a try that uses it cannot
// fail for want of a surface.
std::optional<int> grass_at_0(double, double, int, int) { return 0; }

TEST(ChunkCells, CutEachAxisIntoDensityCells) {
    struct cell_case {
        double min, max, density;
        std::vector<std::pair<double, double>> cells;  // centre, half width
    };
    // Cells are filled from the low end and the last one takes what is left. Density 75 on 0 to 79
    // gives 0 to 75, centre 37.5, then 75 to 79, centre 77 with half width 2. A density larger
    // than the range gives one cell cut to the range.
    const cell_case cases[] = {
        {0, 79, 75, {{37.5, 37.5}, {77, 2}}},
        {0, 79, 200, {{39.5, 39.5}}},
        {-32, 47, 75, {{5.5, 37.5}, {45, 2}}},
        {0, 79, 20, {{10, 10}, {30, 10}, {50, 10}, {69.5, 9.5}}},
    };
    for (const cell_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " density " << c.density);
        ASSERT_EQ(spawning::chunk_cell_count(c.min, c.max, c.density), int(c.cells.size()));
        for (size_t i = 0; i < c.cells.size(); ++i) {
            chunk_cell cell = spawning::chunk_get_center(c.min, c.max, int(i) + 1, c.density);
            EXPECT_DOUBLE_EQ(cell.centre, c.cells[i].first);
            EXPECT_DOUBLE_EQ(cell.delta, c.cells[i].second);
        }
    }
}

TEST(Division, OffsetsStayWithinTheHalfWidthAndMayLieOnHalfNodes) {
    division_world d;
    d.data.density = 75;
    std::vector<std::pair<double, double>> tried;
    // Reports no ground, so no try succeeds, no cell stops early and the spawn function passed
    // below is not reached.
    auto surface = [&](double x, double z, int, int) -> std::optional<int> {
        tried.emplace_back(x, z);
        return std::nullopt;
    };
    // Two cells per axis; the lowest and highest draws in the first, then the second cells.
    d.w.random().script({0.0, 0.0, 0.99999, 0.99999});
    // A maxtries of 1 means two tries in each of the four cells, hence eight records. A cell makes
    // its tries one after the other, so the four scripted draws, two per try, serve the first cell
    // alone.
    spawning::divide_mapgen({0, 0, 0}, {79, 10, 79}, d.data, faunex_spawner_willow_spawnfunc, surface, 1);
    ASSERT_EQ(tried.size(), 8u);
    // The extreme draws move 37 nodes either way from the centre at 37.5: the offset is in whole
    // nodes, while the centre keeps its half.
    EXPECT_EQ(tried[0], std::pair(0.5, 0.5));
    EXPECT_EQ(tried[1], std::pair(74.5, 74.5));
    for (auto [x, z] : tried) {
        EXPECT_TRUE((x >= 0.5 && x <= 74.5) || (x >= 75 && x <= 79)) << x;
        EXPECT_TRUE((z >= 0.5 && z <= 74.5) || (z >= 75 && z <= 79)) << z;
    }
}

TEST(Division, MakesMaxtriesPlusOneTriesAndStopsACellAtItsFirstSuccess) {
    division_world d;
    int calls = 0;
    int succeed_at = 0;  // 0: never
    // The counter goes up before it is compared, so it starts at 1 and a succeed_at of 0 matches
    // no call.
    auto spawn = [&](spawning_data&, const Vec3&, faunex_spawner_entity*) { return ++calls == succeed_at; };
    int before = faunex_rtd().total_spawned;
    EXPECT_EQ(spawning::divide_mapgen({0, -5, 0}, {9, 5, 9}, d.data, spawn, grass_at_0, 20), 0);
    EXPECT_EQ(calls, 21);
    calls = 0;
    succeed_at = 3;
    EXPECT_EQ(spawning::divide_mapgen({0, -5, 0}, {9, 5, 9}, d.data, spawn, grass_at_0, 20), 1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(faunex_rtd().total_spawned, before + 1);
    // Two cells in x: each gets its own tries.
    calls = 0;
    // The counter runs on over both cells, so only the first try of the first cell succeeds. The
    // three tries of the second cell show that maxtries is 2 when it is left out.
    succeed_at = 1;
    EXPECT_EQ(spawning::divide_mapgen({0, -5, 0}, {24, 5, 9}, d.data, spawn, grass_at_0), 1);
    EXPECT_EQ(calls, 4) << "first cell: one try; second: three failed tries";
}

TEST(Division, ATryNeedsGroundNoMobOfTheKindNearRoomAboveAndASafeRating) {
    struct try_case {
        const char* what;
        std::function<void(division_world&)> change;
        int spawn_calls;
    };
    // The tries fall within one node of the origin. A mob at x 18 is then at most about 19.1 nodes
    // from the ground node, inside the density of 20, and one at x 22 is at least about 21 nodes
    // away, outside it.
    const try_case cases[] = {
        {"everything fine", [](division_world&) {}, 1},
        {"no ground", [](division_world& d) { d.w.fill({-24, 0, -24}, {24, 0, 24}, "air"); }, 0},
        {"a mob of the kind within the density", [](division_world&) { add_mob({18, 1, 0}); }, 0},
        {"its harvested form within the density",
         [](division_world& d) {
             // The mob's name moves to the secondary name and the main name becomes one that no
             // mob here has, so only a search for the secondary name can find it.
             d.data.name_secondary = "testmobs:critter";
             d.data.name = "testmobs:other";
             add_mob({18, 1, 0});
         },
         0},
        {"a mob of the kind farther off", [](division_world&) { add_mob({22, 1, 0}); }, 1},
        {"no room for its height",
         [](division_world& d) {
             // Two nodes of room over ground at y 0 are y 1 and y 2, so a stone layer at y 2
             // leaves one too few.
             d.data.height = 2;
             d.w.fill({-24, 2, -24}, {24, 2, 24}, base::STONE);
         },
         0},
        {"height -1 asks for no room",
         [](division_world& d) {
             d.data.height = -1;
             d.w.fill({-24, 2, -24}, {24, 2, 24}, base::STONE);
         },
         1},
        {"the place above is no medium of the mob",
         [](division_world& d) { d.w.fill({-24, 1, -24}, {24, 1, 24}, base::WATER_SOURCE); }, 0},
    };
    for (const try_case& c : cases) {
        SCOPED_TRACE(c.what);
        division_world d;
        c.change(d);
        int calls = 0;
        auto spawn = [&](spawning_data&, const Vec3& ground, faunex_spawner_entity* spawner) {
            // The function is handed the ground node itself, not the free node above it, and a
            // null spawner because no spawner entity takes part here.
            EXPECT_EQ(ground.y, 0);
            EXPECT_EQ(spawner, nullptr);
            ++calls;
            return true;
        };
        auto surface = [](double x, double z, int lo, int hi) { return spawning::sunlight_surface(x, z, lo, hi); };
        // One cell centred at the origin, one try.
        spawning::divide_mapgen({-1, -5, -1}, {1, 5, 1}, d.data, spawn, surface, 0);
        EXPECT_EQ(calls, c.spawn_calls);
    }
}

TEST(SpawnerDivision, SkipsACellWithASpawnerOfTheMobAndGivesWholeColumns) {
    mob_prototype owner = spawning_mob("critter", {.algorithm = "shadows_spawner", .density = 20, .respawndelay = 60});
    division_world d({owner});
    std::vector<std::tuple<int, int, double, double>> placed;
    // Reads the y range that the division has put on the data, and refuses each column, so the
    // division returns 0 although it tried two.
    auto placement = [&](spawning_data& data, int x, int z) {
        placed.emplace_back(x, z, *data.minp, *data.maxp);
        return false;
    };
    // Cells of 0..20 and 20..29 in x: centres 10 and 24.5.
    EXPECT_EQ(spawning::divide_mapgen_entity({0, -8, 0}, {29, 12, 9}, d.data, placement, 0), 0);
    ASSERT_EQ(placed.size(), 2u);
    for (auto [x, z, lo, hi] : placed) {
        EXPECT_EQ(lo, -8);
        EXPECT_EQ(hi, 12);
        EXPECT_TRUE(z >= 0 && z <= 9) << z;
    }
    placed.clear();
    // The spawner is 6 nodes in x from the first cell's centre at 10 but 20.5 from the second's at
    // 24.5, so just the first cell is passed over.
    add_entity({4, 1, 4}, "testmobs:critter_spawner_shadows");
    spawning::divide_mapgen_entity({0, -8, 0}, {29, 12, 9}, d.data, placement, 0);
    ASSERT_EQ(placed.size(), 1u) << "the cell with the spawner near its centre makes no try";
    EXPECT_GE(std::get<0>(placed[0]), 20);
}

// A pass makes at most two tries in the chunk's one cell and stops there at a success. A re-queued
// job loses one from maxtries per pass: 5 passes of 2 tries give 10 calls, while one success per
// pass ends it after three passes with 5 - 3 = 2 left.
TEST(SpawnJobs, PassesRunLaterWithTwoTriesAndStopAtThreeSuccessesOrTheBudget) {
    struct job_case {
        const char* what;
        bool requeue;
        bool succeed;
        int spawn_calls;
        int maxtries_after;
        std::optional<int> spawned_after;
    };
    const job_case cases[] = {
        {"re-queued, one success per pass: three passes", true, true, 3, 2, 3},
        {"re-queued, nothing found: five passes of two tries", true, false, 10, 0, 0},
        {"without func: one pass whatever its maxtries", false, false, 2, 5, std::nullopt},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(c.what);
        division_world d;
        int calls = 0;
        // The test keeps its own pointer to the job, so the counters can still be read after the
        // queue has finished with it.
        auto job = std::make_shared<spawning::mapgen_job_data>();
        job->minp = {0, -5, 0};
        job->maxp = {9, 5, 9};
        job->spawning_data = std::make_shared<spawning_data>(d.data);
        job->spawnfunc = [&](spawning_data&, const Vec3&, faunex_spawner_entity*) {
            ++calls;
            return c.succeed;
        };
        job->surfacefunc = grass_at_0;
        job->maxtries = 5;
        // The first pass runs through the function given to add_mapgen_job; the job's own func is
        // what gets it queued again.
        if (c.requeue) job->func = spawning::divide_mapgen_jobfunc;
        spawning::add_mapgen_job(spawning::divide_mapgen_jobfunc, job);
        EXPECT_EQ(calls, 0) << "never inside the call that added it";
        drain_jobs(d.w);
        EXPECT_EQ(calls, c.spawn_calls);
        EXPECT_EQ(job->maxtries, c.maxtries_after);
        EXPECT_EQ(job->spawned, c.spawned_after);
    }
}

// The random draws one generated chunk costs each kind (in an empty world every try fails,
// so each makes all its tries): 2 cells per axis at density 75, 2 draws per try (3 where
// the placement draws a y), maxtries + 1 tries per cell, and for jobs 2 tries per pass.
TEST(MapgenKinds, SpendTheirTriesAtOnceOrInJobs) {
    struct kind_case {
        spawning_parameters entry;
        size_t direct_draws;
        size_t delayed_draws;
    };
    // For willow_mapgen at once, 4 cells, 6 tries and 2 draws make 48. For at_night_spawner in
    // jobs, 5 passes, 4 cells, 2 tries and 3 draws make 120. A delayed product without a leading
    // pass count stands for a single pass.
    const kind_case cases[] = {
        {{.algorithm = "willow_mapgen", .rate = 0.001, .density = 75, .height = 1}, 4 * 6 * 2, 4 * 2 * 2},
        {{.algorithm = "forrest_mapgen", .density = 75}, 4 * 6 * 2, 4 * 2 * 2},
        {{.algorithm = "big_willow_mapgen", .density = 75}, 4 * 21 * 2, 20 * 4 * 2 * 2},
        {{.algorithm = "at_night_spawner", .density = 75, .respawndelay = 60}, 4 * 3 * 3, 5 * 4 * 2 * 3},
        {{.algorithm = "shadows_spawner", .density = 75, .respawndelay = 60}, 4 * 3 * 3, 5 * 4 * 2 * 3},
        {{.algorithm = "deep_large_caves_spawner", .density = 75, .respawndelay = 60, .min_depth = -100},
         4 * 3 * 3, 30 * 4 * 2 * 3},
        {{.algorithm = "in_shallow_water_spawner", .density = 75, .respawndelay = 60}, 4 * 16 * 2, 15 * 4 * 2 * 2},
        {{.algorithm = "deep_water_spawner", .density = 75, .respawndelay = 60}, 4 * 16 * 2, 15 * 4 * 2 * 2},
    };
    for (const kind_case& c : cases)
        for (bool delayed : {false, true}) {
            SCOPED_TRACE(c.entry.algorithm + (delayed ? " delayed" : " direct"));
            TestWorld w(spawn_spec({.mobs = {spawning_mob("critter", c.entry)},
                                    .settings = {{"faunex_delayed_spawning", delayed}}}));
            // The area is exactly one chunk of 80 nodes a side, -32 to 47, so when delayed a
            // single job waits for all four cells.
            size_t in_callback = draws_of(w, [&] { w.area({-32, -32, -32}, {47, 47, 47}); });
            EXPECT_EQ(in_callback, delayed ? 0 : c.direct_draws);
            EXPECT_EQ(faunex_job_queue::pending(), delayed ? 1u : 0u);
            size_t in_jobs = draws_of(w, [&] { drain_jobs(w); });
            EXPECT_EQ(in_jobs, delayed ? c.delayed_draws : 0);
        }
}

// Willow mobs in a generated world: one node above grass, never where another of the kind
// stands within 75 nodes of the spot, at most one per cell, and spawned inside the
// map-generation callback only when delayed spawning is off.
TEST(MapgenKinds, WillowMobsStandOnGrassApartAndOnePerCell) {
    for (bool delayed : {true, false}) {
        SCOPED_TRACE(delayed ? "delayed" : "direct");
        mob_prototype chicken =
            spawning_mob("chicken", {.algorithm = "willow_mapgen", .rate = 0.001, .density = 75}, "meadow");
        TestWorld w(spawn_spec({.mobs = {chicken},
                                .mapgen = "classic",
                                .settings = {{"faunex_delayed_spawning", delayed}}}));
        w.area({-112, -32, -112}, {127, 47, 127});  // 3 x 3 chunks
        EXPECT_EQ(faunex_job_queue::pending(), delayed ? 9u : 0u);
        if (delayed) {
            EXPECT_TRUE(activations().list.empty());
        }
        drain_jobs(w);
        const auto& spawned = activations().list;
        // A chunk has one cell of the full 75 nodes in x and z and three narrow ones at its edges,
        // so one mob per chunk is a low bar out of 36 cells.
        ASSERT_GE(spawned.size(), 9u) << "most cells of nine grass chunks get a chicken";
        std::map<std::tuple<int, int, int, int>, int> per_cell;
        for (size_t i = 0; i < spawned.size(); ++i) {
            const Vec3& p = spawned[i].pos;
            SCOPED_TRACE(printpos(p));
            EXPECT_EQ(spawned[i].during_mapgen, !delayed);
            EXPECT_EQ(get_node(p - Vec3{0, 1, 0}).name, base::DIRT_WITH_GRASS);
            EXPECT_EQ(p.y, std::floor(p.y));
            // Only earlier mobs are compared, because a try can see just those. The distance runs
            // from the ground node under the later mob, the spot that was tried.
            for (size_t j = 0; j < i; ++j) EXPECT_GT((p - Vec3{0, 1, 0}).distance(spawned[j].pos), 75);
            // Chunks start at -32, so 32 is added before dividing: x 50 gives 82 / 80, chunk 1,
            // and x -40 gives -8 / 80, which must round down to chunk -1.
            int cx = floor_div(node_coord(p.x) + 32, CHUNK_SIZE), cz = floor_div(node_coord(p.z) + 32, CHUNK_SIZE);
            double rx = p.x - (cx * CHUNK_SIZE - 32), rz = p.z - (cz * CHUNK_SIZE - 32);
            ++per_cell[{cx, cz, int(std::floor(rx / 75)), int(std::floor(rz / 75))}];
        }
        for (const auto& [cell, n] : per_cell) EXPECT_EQ(n, 1);
        EXPECT_EQ(objects_of("testmobs:chicken").size(), spawned.size());
        EXPECT_EQ(faunex_spawns_by_type().at("testmobs:chicken"), int(spawned.size()));
    }
}

}  // namespace
