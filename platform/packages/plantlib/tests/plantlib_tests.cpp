/*
 * Runs plant rules in small test worlds and compares the results with positions worked out
 * separately from known terrain. Generation tests build a world from the shared packages, register
 * rules, and then generate the chunk around the origin; registering after that would come too late
 * for the terrain. Spawning tests leave the terrain package out, lay their own patch of surface,
 * set the time to noon and let the world run. The remaining tests check refused rules, node field
 * lookups and the small helper functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "plantlib/plantlib.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::V3i;
using platform::testing::TestWorld;
using platform::testing::WorldSpec;

// Together with CHUNK_MAX this spans 80 nodes along each axis, from -32 to 47 inclusive.
constexpr V3i CHUNK_MIN{-32, -32, -32};
constexpr V3i CHUNK_MAX{47, 47, 47};
// Directly above the low grass at y = 4, so the surface beneath it has no air above and drops out
// of the expected sets.
constexpr V3i FLOWER{-20, 5, -20};

// Covers 10 by 10 columns, all on the high side of the terrain where x >= 8.
bool in_pool(int x, int z) { return x >= 20 && x <= 29 && z >= 20 && z <= 29; }

// The package object is static because the world spec keeps a pointer to it.
const platform::Package& nodes_package() {
    static const platform::Package p{"pt", {}, {}, [] {
        auto node = [](const char* name, bool walkable, platform::Groups groups = {}) {
            platform::NodeDef d;
            d.name = name;
            d.walkable = walkable;
            d.groups = std::move(groups);
            return d;
        };
        platform::register_node(node("pt:grass", true, {{"soil", 1}}));
        platform::register_node(node("pt:stone", true));
        platform::NodeDef water = node("pt:water", false, {{"water", 3}});
        water.liquidtype = "source";
        water.buildable_to = true;
        water.drawtype = "liquid";
        platform::register_node(water);
        platform::register_node(node("pt:flower", false, {{"flower", 1}}));
        platform::NodeDef plant = node("pt:plant", false, {{"flora", 1}});
        plant.paramtype2 = "facedir";
        plant.buildable_to = true;
        plant.sunlight_propagates = true;
        plant.drawtype = "plantlike";
        platform::register_node(plant);
    }};
    return p;
}

// The terrain of the chunk at the origin: grass at y = 4 for x < 8, with a stone row over it
// at x = 0 and a flower at FLOWER; grass at y = 20 for x >= 8, with a water pool in it.
const platform::Package& terrain_package() {
    // Depends on pt so that the nodes it places are registered first.
    static const platform::Package p{"pt_terrain", {"pt"}, {}, [] {
        platform::register_on_generated([](V3i minp, V3i, uint64_t) {
            // Leaves the other chunks without terrain, so no grass turns up outside the positions
            // grass_surfaces() lists.
            if (!(minp == CHUNK_MIN)) return;
            for (int z = CHUNK_MIN.z; z <= CHUNK_MAX.z; ++z)
                for (int x = CHUNK_MIN.x; x <= CHUNK_MAX.x; ++x) {
                    int y = x < 8 ? 4 : 20;
                    platform::set_node(V3i{x, y, z}, {in_pool(x, z) ? "pt:water" : "pt:grass"});
                    // Covers the grass along x = 0, which gives the tests a row of surfaces that
                    // must be passed over.
                    if (x == 0) platform::set_node(V3i{x, y + 1, z}, {"pt:stone"});
                }
            platform::set_node(FLOWER, {"pt:flower"});
        });
    }};
    return p;
}

// Pass terrain = false for tests that build their own ground.
WorldSpec spec(uint64_t seed = 12345, bool terrain = true) {
    WorldSpec s;
    s.packages = {&nodes_package(), &plantlib::package()};
    if (terrain) s.packages.push_back(&terrain_package());
    s.seed = seed;
    return s;
}

// The least distance between two of the positions (infinite for fewer than two).
double min_spacing(const std::vector<V3i>& ps) {
    // Starting from infinity lets a spacing check pass when there are no plants or just one.
    double best = INFINITY;
    for (size_t i = 0; i < ps.size(); ++i)
        for (size_t j = i + 1; j < ps.size(); ++j) best = std::min(best, ps[i].to_vec().distance(ps[j].to_vec()));
    return best;
}

// Asks for a small area inside the chunk; the tests then expect results across the whole chunk.
void generate(TestWorld& w) { w.area({0, 0, 0}, {15, 15, 15}); }

// The grass surfaces of the terrain with air above, in a band of elevations.
std::set<V3i> grass_surfaces(int min_y, int max_y) {
    std::set<V3i> out;
    for (int z = CHUNK_MIN.z; z <= CHUNK_MAX.z; ++z)
        for (int x = CHUNK_MIN.x; x <= CHUNK_MAX.x; ++x) {
            int y = x < 8 ? 4 : 20;
            // For the band 0..10 the low side has 39 usable x columns by 80 in z, less the flower:
            // 3119 surfaces. The high side has 40 by 80 less the 100 pool columns: 3100.
            if (y < min_y || y > max_y || x == 0 || in_pool(x, z) || (V3i{x, y + 1, z} == FLOWER)) continue;
            out.insert({x, y, z});
        }
    return out;
}

// The cap lies far above the 6219 surfaces of the terrain, and the tests expect a rarity of 0 to
// skip none, so the elevation band alone limits the result.
plantlib::plant_generation_rule every_grass(int min_y, int max_y) {
    return {.surface = {"pt:grass"}, .max_count = 100000, .rarity = 0, .min_elevation = min_y, .max_elevation = max_y};
}

TEST(Generation, TheGeneratorIsCalledOnEverySurfaceWithAirAboveWithinTheBand) {
    struct Case {
        int min_y, max_y;
    };
    // The band 4..4 checks that both ends are inclusive, and 5..19 falls between the two grass
    // levels and expects no calls.
    for (Case c : {Case{0, 10}, Case{4, 4}, Case{15, 30}, Case{5, 19}, Case{-31000, 31000}}) {
        SCOPED_TRACE(std::to_string(c.min_y) + ".." + std::to_string(c.max_y));
        TestWorld w(spec());
        std::set<V3i> called;
        ASSERT_TRUE(plantlib::register_generation_rule(every_grass(c.min_y, c.max_y), [&](V3i p) {
            EXPECT_EQ(platform::get_node(p).name, "pt:grass");
            EXPECT_EQ(platform::get_node(p + V3i{0, 1, 0}).name, "air");
            // insert() reports false for a position already in the set, which exposes a second
            // call on the same surface.
            EXPECT_TRUE(called.insert(p).second) << "called twice";
        }));
        generate(w);
        EXPECT_EQ(called, grass_surfaces(c.min_y, c.max_y));
    }
}

std::vector<V3i> capped_calls(uint64_t seed) {
    TestWorld w(spec(seed));
    std::vector<V3i> calls;
    plantlib::register_generation_rule(
        {.surface = {"pt:grass"}, .max_count = 7, .rarity = 50, .noise_limit = -0.5, .seed_diff = 3},
        [&](V3i p) { calls.push_back(p); });
    // Map generation leaves the server's shared random source alone.
    w.random().script({0.5, 0.5});
    generate(w);
    // Both scripted values are still queued, so generation drew nothing from the shared source.
    EXPECT_EQ(w.random().scripted_left(), 2u);
    for (V3i p : calls) EXPECT_GT(plantlib::placement_noise(p.x, p.z, 3), -0.5);
    return calls;
}

TEST(Generation, PlacementsAreCappedAndDeterministicPerSeed) {
    std::vector<V3i> a = capped_calls(1);
    // Exactly 7 shows that the cap was reached, not that the candidates ran out.
    EXPECT_EQ(a.size(), 7u);
    // Compares vectors, so the order of the calls has to repeat as well as the positions.
    EXPECT_EQ(capped_calls(1), a);
    EXPECT_NE(capped_calls(2), a);
}

TEST(Generation, ANodeRuleSetsTheNodeAboveWithAFacingInRangeAwayFromAvoidedNodes) {
    TestWorld w(spec());
    plantlib::plant_generation_rule r = every_grass(-100, 100);
    r.max_count = 150;
    // Listing the plant itself makes the avoid radius act as a spacing between plants, which the
    // min_spacing() check below relies on.
    r.avoid_nodes = {"pt:plant", "group:flower"};
    r.avoid_radius = 3;
    r.random_facedir = plantlib::facedir_range{1, 2};
    ASSERT_TRUE(plantlib::register_generation_rule(r, std::string("pt:plant")));
    generate(w);
    std::vector<V3i> plants = platform::find_nodes_in_area(CHUNK_MIN, CHUNK_MAX, {"pt:plant"});
    EXPECT_EQ(plants.size(), 150u);
    std::set<int> facings;
    for (V3i p : plants) {
        EXPECT_EQ(platform::get_node(p - V3i{0, 1, 0}).name, "pt:grass");
        facings.insert(platform::get_node(p).param2);
        EXPECT_GT(p.to_vec().distance(FLOWER.to_vec()), 3);
    }
    EXPECT_GT(min_spacing(plants), 3);
    // Both facings must occur and no others, so a constant facing would fail too.
    EXPECT_EQ(facings, (std::set<int>{1, 2}));
}

TEST(Generation, ATemperatureRangeIsAcceptedInEitherOrder) {
    TestWorld w(spec());
    std::set<V3i> expected_all = grass_surfaces(0, 10);
    std::vector<double> temps;
    for (V3i p : expected_all) temps.push_back(plantlib::temperature_at(p.x, p.z));
    std::sort(temps.begin(), temps.end());
    // With 3119 sorted samples these are entries 779 and 2339. Taking the bounds from real samples
    // leaves some surfaces inside the range and some outside for any seed where the two differ.
    double cold = temps[temps.size() / 4], warm = temps[temps.size() * 3 / 4];
    ASSERT_LT(cold, warm);

    std::set<V3i> reversed, ordered;
    plantlib::plant_generation_rule r = every_grass(0, 10);
    // The first rule has its bounds swapped on purpose. Both rules run over the same chunk, and
    // their callbacks place nothing, so neither can take surfaces from the other.
    r.temp_min = warm;
    r.temp_max = cold;
    plantlib::register_generation_rule(r, [&](V3i p) { reversed.insert(p); });
    r.temp_min = cold;
    r.temp_max = warm;
    plantlib::register_generation_rule(r, [&](V3i p) { ordered.insert(p); });
    generate(w);

    std::set<V3i> expected;
    for (V3i p : expected_all) {
        double t = plantlib::temperature_at(p.x, p.z);
        // Inclusive at both ends, as in temperature_fits().
        if (t >= cold && t <= warm) expected.insert(p);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(reversed, expected);
    EXPECT_EQ(ordered, expected);
}

TEST(Generation, NearNodesAreCountedAroundTheSurface) {
    TestWorld w(spec());
    std::set<V3i> called;
    plantlib::plant_generation_rule r = every_grass(15, 30);
    r.near_nodes = {"pt:water"};
    // Size 1 with vertical 0 restricts the count to the 3 by 3 square at the height of the
    // surface. At (19, 20, 25) it finds water at z = 24, 25 and 26, which meets the count of 3.
    r.near_nodes_size = 1;
    r.near_nodes_vertical = 0;
    r.near_nodes_count = 3;
    plantlib::register_generation_rule(r, [&](V3i p) { called.insert(p); });
    generate(w);
    // Beside a straight side of the pool three water nodes touch; at a corner only one.
    std::set<V3i> expected;
    // At the ends of a side, i = 20 and i = 29, just two water nodes touch, so those are left out.
    // That leaves 8 positions on each of four sides, 32 in all.
    for (int i = 20; i <= 29; ++i)
        for (V3i p : {V3i{19, 20, i}, V3i{30, 20, i}, V3i{i, 20, 19}, V3i{i, 20, 30}})
            if (i > 20 && i < 29) expected.insert(p);
    EXPECT_EQ(called, expected);
}

TEST(Generation, RulesThatCanPlaceNothingAreRefused) {
    TestWorld w(spec());
    EXPECT_FALSE(plantlib::register_generation_rule({.surface = {}}, std::string("pt:plant")));
    EXPECT_FALSE(plantlib::register_generation_rule({.surface = {"pt:grass"}}, plantlib::plant_generator{}));
    EXPECT_FALSE(plantlib::register_generation_rule({.surface = {"pt:grass"}}, std::string()));
    EXPECT_FALSE(plantlib::register_generation_rule(
        {.surface = {"pt:grass"}, .random_facedir = plantlib::facedir_range{3, 1}}, std::string("pt:plant")));
    EXPECT_FALSE(plantlib::register_spawn_rule({.spawn_plants = {"pt:plant"}, .spawn_surfaces = {"pt:grass"},
                                                .spawn_delay = 0}));
    EXPECT_FALSE(plantlib::register_spawn_rule({.spawn_plants = {}, .spawn_surfaces = {"pt:grass"}}));
    // Six calls and six log lines: a refusal has to be reported, not merely returned as false.
    EXPECT_EQ(w.capture().count_log("plantlib: "), 6u);
}

// Spawning over a flat patch of grass at y = 0 (x, z in -6..6), at noon.
struct SpawnCase {
    const char* what;
    plantlib::plant_spawn_rule rule;
    // Also switches on the check that plants stand next to that water node.
    bool water_at_3_3 = false;
    bool expect_any = true;
};

// A delay and chance of 1 make the action try the surfaces as often as the rule allows, so an
// empty result points to a failed condition.
plantlib::plant_spawn_rule spawn_rule() {
    return {.spawn_plants = {"pt:plant"},
            .spawn_surfaces = {"pt:grass"},
            .avoid_nodes = {"pt:plant", "group:flower"},
            .avoid_radius = 2,
            .spawn_delay = 1,
            .spawn_chance = 1,
            .random_facedir = plantlib::facedir_range{0, 3}};
}

TEST(Spawning, APlantSpawnsAboveItsSurfaceAwayFromAvoidedNodesWhenTheConditionsHold) {
    plantlib::plant_spawn_rule dark = spawn_rule(), high = spawn_rule(), by_water = spawn_rule();
    // The open patch at noon is brighter than 3, so this rule must place nothing.
    dark.light_max = 3;
    // The limit applies to the surface at y = 0, not to the plant position at y = 1, so it refuses
    // the whole patch.
    high.min_elevation = 1;
    by_water.neighbors = {"pt:water"};
    by_water.ncount = 1;
    const SpawnCase cases[] = {
        {"plain", spawn_rule()},
        {"too light", dark, false, false},
        {"below the band", high, false, false},
        {"beside water", by_water, true, true},
    };
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case keeps rules and plants of earlier cases from affecting this one.
        TestWorld w(spec(1, false));
        w.flat(6, 0, "pt:grass");
        platform::set_node(V3i{-4, 1, -4}, {"pt:flower"});
        if (c.water_at_3_3) platform::set_node(V3i{3, 0, 3}, {"pt:water"});
        platform::set_timeofday(0.5);
        ASSERT_TRUE(plantlib::register_spawn_rule(c.rule));
        w.run(1.0, 0.5);
        std::vector<V3i> plants = platform::find_nodes_in_area({-6, 1, -6}, {6, 1, 6}, {"pt:plant"});
        EXPECT_EQ(!plants.empty(), c.expect_any);
        for (V3i p : plants) {
            EXPECT_EQ(platform::get_node(p - V3i{0, 1, 0}).name, "pt:grass");
            EXPECT_LE(platform::get_node(p).param2, 3);
            // The flower is at the same height as the plants, and a distance of exactly 2 still
            // counts as within the radius.
            EXPECT_GT(p.to_vec().distance(platform::Vec3{-4, 1, -4}), 2);
            if (c.water_at_3_3) {
                // The larger of the two axis distances is at most 1 for the nodes that
                // count_around() visits, diagonals included.
                EXPECT_LE(std::max(std::abs(p.x - 3), std::abs(p.z - 3)), 1);
            }
        }
        EXPECT_GT(min_spacing(plants), 2);
    }
}

TEST(Spawning, DepthMaxKeepsPlantsOffDeepWater) {
    TestWorld w(spec(1, false));
    w.area({-8, -8, -8}, {8, 8, 8});
    w.fill({-6, -1, -6}, {6, 0, 6}, "pt:water");  // two deep
    w.fill({-6, -3, -6}, {-1, -2, 6}, "pt:water");  // four deep where x < 0
    platform::set_timeofday(0.5);
    plantlib::plant_spawn_rule r = spawn_rule();
    r.spawn_surfaces = {"pt:water"};
    // Where x >= 0 the second node below the top is no longer water, so plants are allowed; where
    // x < 0 it still is, so they are refused.
    r.depth_max = 2;
    // Without avoided nodes, plants may stand side by side and fill the shallow part completely.
    r.avoid_nodes = {};
    plantlib::register_spawn_rule(r);
    w.run(1.0, 0.5);
    std::vector<V3i> plants = platform::find_nodes_in_area({-6, 1, -6}, {6, 1, 6}, {"pt:plant"});
    // x from 0 to 6 and z from -6 to 6 give 7 by 13 positions. Submerged water is also a spawn
    // surface but has no air above it.
    EXPECT_EQ(plants.size(), 7u * 13u);
    for (V3i p : plants) EXPECT_GE(p.x, 0);
}

TEST(NodeFields, TheLookupGivesTheRegisteredDefinitionsField) {
    TestWorld w(spec());
    struct Case {
        const char* node;
        const char* field;
        platform::Value value;
    };
    // The last two rows expect an empty value, one for an unknown field and one for an unknown
    // node.
    const Case cases[] = {
        {"pt:plant", "walkable", false},
        {"pt:plant", "buildable_to", true},
        {"pt:plant", "sunlight_propagates", true},
        {"pt:plant", "drawtype", "plantlike"},
        {"pt:plant", "paramtype2", "facedir"},
        {"pt:water", "liquidtype", "source"},
        {"pt:grass", "groups", platform::Table{{"soil", 1}}},
        {"pt:grass", "no_such_field", {}},
        {"pt:nothing", "walkable", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.field);
        EXPECT_EQ(plantlib::node_field(c.node, c.field), c.value);
    }
}

TEST(Flags, InfiniteStacksInCreativeModeAndTranslationGivesTheText) {
    {
        // The inner scope ends this world before the next one is built with a different setting.
        TestWorld w(spec());
        EXPECT_FALSE(plantlib::infinite_stacks());
    }
    WorldSpec s = spec();
    // Set in the spec so that the world has it from the start.
    s.conf["creative_mode"] = "true";
    TestWorld w(s);
    EXPECT_TRUE(plantlib::infinite_stacks());
    EXPECT_EQ(plantlib::translate("Waterlily"), "Waterlily");
    EXPECT_EQ(plantlib::translator()("[Flowers] Loaded."), "[Flowers] Loaded.");
}

}  // namespace
