#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

const Package& light_nodes_package() {
    static const Package p{"lt", {}, {}, [] {
        NodeDef torch;
        torch.name = "lt:torch";
        torch.walkable = false;
        torch.sunlight_propagates = true;
        torch.paramtype = "light";
        torch.light_source = 14;
        register_node(torch);
        NodeDef lamp;  // a solid block that shines
        lamp.name = "lt:lamp";
        lamp.light_source = 20;
        register_node(lamp);
    }};
    return p;
}

WorldSpec light_spec() {
    WorldSpec s = test_spec();
    s.packages.push_back(&light_nodes_package());
    return s;
}

constexpr double NOON = 0.5, MIDNIGHT = 0.0;

int light_at(V3i p, double t = NOON) { return get_node_light(p, t).value_or(-1); }

// A stone plate at y = 5 over x, z in -6..6; everything else is open air.
void build_roof(TestWorld& w) {
    w.area({-24, -8, -24}, {24, 24, 24});
    for (int x = -6; x <= 6; ++x)
        for (int z = -6; z <= 6; ++z) set_node(V3i{x, 5, z}, {"t:stone"});
}

// Light at noon over chunk 0 (nodes -32..47, open sky above, nothing loaded around),
// computed from the rules alone by relaxing every node until nothing changes.
std::vector<int> reference_noon_light() {
    constexpr int N = CHUNK_SIZE, O = -32;
    auto index = [](int x, int y, int z) { return size_t((z * N + y) * N + x); };
    std::vector<uint8_t> passes(N * N * N), sun_passes(N * N * N), source(N * N * N);
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const NodeDef& d = get_node_def(V3i{x + O, y + O, z + O});
                size_t i = index(x, y, z);
                sun_passes[i] = d.sunlight_propagates;
                passes[i] = d.sunlight_propagates || d.paramtype == "light" || !d.walkable;
                source[i] = uint8_t(std::min(d.light_source, 14));
            }
    std::vector<int> sun(N * N * N, 0), art(N * N * N, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (int sweep = 0; sweep < 2; ++sweep)
            for (int zz = 0; zz < N; ++zz)
                for (int yy = 0; yy < N; ++yy)
                    for (int xx = 0; xx < N; ++xx) {
                        int x = sweep ? N - 1 - xx : xx, y = sweep ? yy : N - 1 - yy, z = sweep ? N - 1 - zz : zz;
                        size_t i = index(x, y, z);
                        int s = 0, a = source[i];
                        if (passes[i]) {
                            if (y == N - 1) s = sun_passes[i] ? 15 : 14;
                            for (V3i d : {V3i{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}) {
                                int X = x + d.x, Y = y + d.y, Z = z + d.z;
                                if (X < 0 || Y < 0 || Z < 0 || X >= N || Y >= N || Z >= N) continue;
                                size_t j = index(X, Y, Z);
                                bool falls = d.y == 1 && sun[j] == 15 && sun_passes[i];
                                s = std::max(s, falls ? 15 : sun[j] - 1);
                                a = std::max(a, art[j] - 1);
                            }
                        }
                        if (s != sun[i] || a != art[i]) {
                            sun[i] = s;
                            art[i] = a;
                            changed = true;
                        }
                    }
    }
    for (size_t i = 0; i < sun.size(); ++i) sun[i] = std::max(sun[i], art[i]);
    return sun;
}

// Nodes of chunk 0 whose light differs from the reference.
int wrong_nodes() {
    std::vector<int> want = reference_noon_light();
    int wrong = 0;
    for (int z = 0; z < CHUNK_SIZE; ++z)
        for (int y = 0; y < CHUNK_SIZE; ++y)
            for (int x = 0; x < CHUNK_SIZE; ++x)
                if (light_at({x - 32, y - 32, z - 32}) != want[size_t((z * CHUNK_SIZE + y) * CHUNK_SIZE + x)]) ++wrong;
    return wrong;
}

}  // namespace

TEST(Light, DaylightFollowsTheTimeOfDay) {
    TestWorld w(light_spec());
    w.area({0, 0, 0}, {0, 0, 0});
    V3i open{0, 0, 0};
    EXPECT_EQ(light_at(open, NOON), 15);
    EXPECT_EQ(light_at(open, 0.3), 15);
    EXPECT_LT(light_at(open, MIDNIGHT), 7);
    EXPECT_LT(light_at(open, 1.0), 7);  // the end of the day is midnight again
    EXPECT_LT(light_at(open, 0.25), 15);
    EXPECT_GT(light_at(open, 0.25), light_at(open, MIDNIGHT));
    // Without a time, the current one.
    set_timeofday(0.5);
    EXPECT_EQ(get_node_light(open), 15);
    set_timeofday(0.0);
    EXPECT_EQ(get_node_light(open), light_at(open, MIDNIGHT));
    EXPECT_EQ(get_node_light(V3i{0, 0, 500}), std::nullopt);  // not loaded
}

TEST(Light, ShadeUnderARoofFallsOffByOnePerNode) {
    TestWorld w(light_spec());
    build_roof(w);
    struct Case {
        V3i p;
        int noon;
    };
    // The nearest sunlit column is 7 - |x| nodes away (x = 7 is open).
    for (auto [p, noon] : std::vector<Case>{{{7, 4, 0}, 15},
                                            {{6, 4, 0}, 14},
                                            {{5, 4, 0}, 13},
                                            {{0, 4, 0}, 8},
                                            {{0, -6, 0}, 8},  // another block, below the roof's
                                            {{0, 6, 0}, 15},
                                            {{0, 5, 0}, 0}}) {  // the solid roof itself
        EXPECT_EQ(light_at(p), noon) << printpos(p.to_vec());
    }
    EXPECT_EQ(light_at({6, 4, 0}, MIDNIGHT), light_at({7, 4, 0}, MIDNIGHT) - 1);
}

TEST(Light, SunlightPassesDownUndiminishedOnlyThroughNodesThatLetItThrough) {
    TestWorld w(light_spec());
    build_roof(w);
    set_node(V3i{0, 5, 0}, {"t:grass"});  // lets sunlight through
    EXPECT_EQ(light_at({0, 4, 0}), 15);
    EXPECT_EQ(light_at({0, -7, 0}), 15);
    set_node(V3i{0, 5, 0}, {"t:water"});  // lets light through, losing 1 per node
    EXPECT_EQ(light_at({0, 5, 0}), 14);
    EXPECT_EQ(light_at({0, 4, 0}), 13);
    EXPECT_EQ(light_at({0, -7, 0}), 8);
}

TEST(Light, RoofChangesUpdateTheShadeAcrossBlocks) {
    TestWorld w(light_spec());
    build_roof(w);
    // A hole in the roof lights the column below it, down into the blocks below.
    remove_node({0, 5, 0});
    EXPECT_EQ(light_at({0, 4, 0}), 15);
    EXPECT_EQ(light_at({0, -7, 0}), 15);
    EXPECT_EQ(light_at({1, -7, 0}), 14);
    // Closing it brings the shade back exactly.
    set_node(V3i{0, 5, 0}, {"t:stone"});
    EXPECT_EQ(light_at({0, 4, 0}), 8);
    EXPECT_EQ(light_at({0, -7, 0}), 8);
    EXPECT_EQ(light_at({1, -7, 0}), 9);
    // A node swapped in without handlers counts as well.
    swap_node({6, 5, 0}, {"air"});
    EXPECT_EQ(light_at({6, 4, 0}), 15);
    EXPECT_EQ(light_at({5, 4, 0}), 14);
}

TEST(Light, LightSourcesSpreadWithFalloffAndStopAtSolidNodes) {
    TestWorld w(light_spec());
    // Below the surface of an ungenerated chunk: no sunlight at all.
    w.area({-20, -64, -20}, {20, -56, 20});
    auto at = [](int x, int y, int z) { return light_at({x, y - 60, z}, NOON); };
    V3i torch{0, -60, 0};
    set_node(torch, {"lt:torch"});
    EXPECT_EQ(at(0, 0, 0), 14);
    EXPECT_EQ(at(3, 0, 0), 11);
    EXPECT_EQ(at(2, 1, 1), 10);
    EXPECT_EQ(at(-13, 0, 0), 1);
    EXPECT_EQ(at(14, 0, 0), 0);
    // A wall of stone: the light goes around its edge.
    for (int y = -4; y <= 4; ++y)
        for (int z = -4; z <= 4; ++z) set_node(V3i{1, y - 60, z}, {"t:stone"});
    EXPECT_EQ(at(1, 0, 0), 0);
    EXPECT_EQ(at(2, 0, 0), 14 - 12);
    EXPECT_EQ(at(-1, 0, 0), 13);
    remove_node(torch);
    EXPECT_EQ(at(0, 0, 0), 0);
    EXPECT_EQ(at(-1, 0, 0), 0);
    // A solid source has its own light and lights its neighbours; sources are capped at 14.
    set_node(V3i{-5, -60, 0}, {"lt:lamp"});
    EXPECT_EQ(at(-5, 0, 0), 14);
    EXPECT_EQ(at(-6, 0, 0), 13);
    EXPECT_EQ(at(-5, 0, 0), light_at({-5, -60, 0}, MIDNIGHT));
}

TEST(Light, AChunkBelowUngeneratedOnesIsDarkUntilTheChunkAboveComes) {
    TestWorld w(light_spec());
    // Nodes -112..-33 lie below the generator's surface (0 for the empty one), and the
    // chunk above them is not generated yet.
    w.area({0, -60, 0}, {0, -60, 0});
    EXPECT_EQ(light_at({0, -60, 0}), 0);
    // Generating the open chunk above lets its sunlight down.
    w.area({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(light_at({0, -60, 0}), 15);
    EXPECT_EQ(light_at({0, -112, 0}), 15);
}

TEST(Light, UnloadedAndReloadedBlocksGetTheSameLight) {
    TestWorld w(light_spec());
    build_roof(w);
    set_node(V3i{-3, 0, -3}, {"lt:torch"});
    std::vector<V3i> probes{{0, 4, 0}, {-3, 1, -3}, {-4, 0, -2}, {5, -8, 5}, {0, 15, 0}, {0, 16, 0}, {6, 4, 6}};
    std::vector<int> before;
    for (V3i p : probes) before.push_back(light_at(p, MIDNIGHT) * 100 + light_at(p, NOON));
    w.server().unload_area({-24, -8, -24}, {24, 24, 24});
    EXPECT_EQ(get_node_light(V3i{0, 4, 0}), std::nullopt);
    w.area({-24, -8, -24}, {24, 24, 24});
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(light_at(probes[i], MIDNIGHT) * 100 + light_at(probes[i], NOON), before[i])
            << printpos(probes[i].to_vec());
}

TEST(Light, ABlockBelowAnUnloadedOneKeepsItsShade) {
    TestWorld w(light_spec());
    w.area({-24, 0, -24}, {24, 31, 24});
    // The roof lies in the bottom layer of block y = 1; the shade is measured in block y = 0.
    for (int x = -6; x <= 6; ++x)
        for (int z = -6; z <= 6; ++z) set_node(V3i{x, 16, z}, {"t:stone"});
    ASSERT_EQ(light_at({0, 15, 0}), 8);
    w.server().unload_area({-6, 16, -6}, {6, 31, 6});
    ASSERT_FALSE(is_loaded({0, 16, 0}));
    // Changing the top node below the unloaded roof relights it from what the roof gave.
    set_node(V3i{0, 15, 0}, {"t:stone"});
    remove_node({0, 15, 0});
    EXPECT_EQ(light_at({0, 15, 0}), 8);
    w.area({-6, 16, -6}, {6, 31, 6});
    EXPECT_EQ(light_at({0, 15, 0}), 8);
    remove_node({0, 16, 0});
    EXPECT_EQ(light_at({0, 15, 0}), 15);
}

TEST(Light, ABlockLoadedAboveALitOneShadesIt) {
    TempDir dir;
    WorldSpec spec = light_spec();
    spec.world_dir = dir.path();
    TestWorld w(spec);
    w.area({-24, 40, -24}, {24, 60, 24});
    for (int x = -6; x <= 6; ++x)
        for (int z = -6; z <= 6; ++z) set_node(V3i{x, 50, z}, {"t:stone"});
    ASSERT_EQ(light_at({0, 47, 0}), 8);
    w.restart();
    // Alone after a restart, the block under the roof's block takes the sky rule.
    w.server().emerge_area({0, 47, 0}, {0, 47, 0});
    EXPECT_EQ(light_at({0, 47, 0}), 15);
    // The roof's block comes: the column below it is shaded again.
    w.server().emerge_area({-24, 48, -24}, {24, 63, 24});
    EXPECT_EQ(light_at({0, 47, 0}), 8);
    EXPECT_EQ(light_at({0, 33, 0}), 8);
}

TEST(Light, UpdatesAgreeWithLightComputedFromScratch) {
    TestWorld w(light_spec());
    w.area({-32, -32, -32}, {47, 47, 47});
    Random& r = w.random();
    auto any = [&](int lo, int hi) { return int(r.integer(lo, hi)); };
    for (int k = 0; k < 6; ++k) {  // roofs and floors
        V3i a{any(-32, 20), any(-30, 40), any(-32, 20)};
        w.fill(a, a + V3i{any(5, 25), 0, any(5, 25)}, "t:stone");
    }
    const char* nodes[] = {"t:stone", "t:stone", "t:water", "t:grass", "lt:torch", "lt:lamp", "air", "air"};
    auto scatter = [&](int n) {
        for (int k = 0; k < n; ++k)
            set_node(V3i{any(-20, 20), any(-32, 47), any(-20, 20)}, {nodes[any(0, 7)]});
    };
    scatter(300);
    EXPECT_EQ(wrong_nodes(), 0);
    // Changes next to blocks that are away while they happen.
    for (int round = 0; round < 4; ++round) {
        V3i a{any(-32, 20), any(-32, 20), any(-32, 20)};
        w.server().unload_area(a, a + V3i{any(0, 30), any(0, 30), any(0, 30)});
        scatter(300);
        w.area({-32, -32, -32}, {47, 47, 47});
        EXPECT_EQ(wrong_nodes(), 0) << round;
    }
}

TEST(LineOfSight, NodesThatLetSunlightThroughAndLiquidsAreSeenThrough) {
    TestWorld w(light_spec());
    w.area({-8, -8, -8}, {8, 8, 8});
    Vec3 a{0, 0, 0}, b{3, 0, 0};
    EXPECT_TRUE(line_of_sight(a, b));
    EXPECT_TRUE(line_of_sight(a, a));
    set_node(V3i{2, 0, 0}, {"t:grass"});
    EXPECT_TRUE(line_of_sight(a, b));
    // Water keeps sunlight out but not sight: a swimmer is seen.
    set_node(V3i{2, 0, 0}, {"t:water"});
    set_node(V3i{1, 0, 0}, {"t:water"});
    EXPECT_TRUE(line_of_sight(a, b));
    EXPECT_TRUE(line_of_sight(b, a));
    set_node(V3i{1, 0, 0}, {"t:stone"});
    EXPECT_FALSE(line_of_sight(a, b));
    EXPECT_FALSE(line_of_sight(b, a));
    set_node(V3i{1, 0, 0}, {"air"});
    // The endpoints' own nodes never block.
    set_node(V3i{2, 0, 0}, {"t:stone"});
    EXPECT_TRUE(line_of_sight({1, 0, 0}, {2, 0, 0}));
    EXPECT_TRUE(line_of_sight({2.4, 0, 0}, {1, 0, 0}));
    // A diagonal segment passes the nodes it crosses, not the ones beside it.
    EXPECT_TRUE(line_of_sight({1, 1, 0}, {3, 1, 0}));
    EXPECT_FALSE(line_of_sight({1, 1.2, 0}, {3, -1.2, 0}));
    EXPECT_TRUE(line_of_sight({1, 1, 0}, {3, 1.4, 0}));
    // Unloaded nodes block.
    EXPECT_FALSE(line_of_sight({0, 0, 0}, {0, 0, 60}));
}
