// Map generators, noise and decorations, on made-up content ids (no server needed).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "platform/mapgen.hpp"
#include "test_fixture.hpp"

using namespace platform;

namespace {

// Hands out consecutive ids from 10, so stone is 10, dirt 11, dirt_with_grass 12 and so on up to
// the grasses. The ids must be distinct, because the predicates below tell nodes apart by id
// alone. Tests that need a foreign node use values far above this range, such as 500 or 999.
MapgenContent test_content() {
    MapgenContent c;
    content_t id = 10;
    for (content_t* p : {&c.stone, &c.dirt, &c.dirt_with_grass, &c.sand, &c.gravel, &c.desert_sand, &c.desert_stone,
                         &c.water_source, &c.lava_source, &c.tree, &c.leaves, &c.apple, &c.jungletree, &c.jungleleaves,
                         &c.junglegrass, &c.cobble, &c.mossycobble, &c.stone_with_coal, &c.stone_with_iron,
                         &c.stone_with_copper, &c.stone_with_gold, &c.stone_with_diamond, &c.stone_with_veyra})
        *p = id++;
    for (content_t& g : c.grass) g = id++;
    return c;
}

// Shared by the predicates and by the generators under test, so a node written by a generator can
// be recognised by comparing with its fields.
const MapgenContent C = test_content();

V3i chunk_min(int cx, int cy, int cz) { return {-32 + 80 * cx, -32 + 80 * cy, -32 + 80 * cz}; }
V3i chunk_max(int cx, int cy, int cz) { return chunk_min(cx, cy, cz) + V3i{79, 79, 79}; }

// The voxel area is exactly the chunk, with no margin, so the generator sees nothing of its
// neighbours. Chunk arguments count chunks, not nodes.
VoxelArea generate_chunk(Mapgen& mg, int cx, int cy, int cz) {
    VoxelArea vm(chunk_min(cx, cy, cz), chunk_max(cx, cy, cz));
    mg.generate(vm, vm.minp(), vm.maxp());
    return vm;
}

bool is_water(content_t c) { return c == C.water_source; }
// Covers the plants known to the content table. Ids that a decoration brings along, such as 500,
// are not plants here and count as terrain.
bool is_plant(content_t c) {
    return c == C.junglegrass || std::find(std::begin(C.grass), std::end(C.grass), c) != std::end(C.grass);
}
bool is_tree_part(content_t c) {
    return c == C.tree || c == C.leaves || c == C.apple || c == C.jungletree || c == C.jungleleaves;
}
bool is_ore(content_t c) {
    return c == C.stone_with_coal || c == C.stone_with_iron || c == C.stone_with_copper || c == C.stone_with_gold ||
           c == C.stone_with_diamond || c == C.stone_with_veyra;
}

// The node's terrain: ores read as stone, trees and plants as air (those are placed per chunk).
content_t terrain_of(content_t c) {
    // Folding ores back into stone lets two boxes over the same place be compared even though
    // their ore veins differ.
    if (is_ore(c)) return C.stone;
    if (is_plant(c) || is_tree_part(c)) return CONTENT_AIR;
    return c;
}

std::set<content_t> contents_of(const VoxelArea& vm) {
    std::set<content_t> seen;
    for (const MapNode& n : vm.data()) seen.insert(n.content);
    return seen;
}

// Leaves the other fields at their defaults; callers then set height, noise or neighbour rules.
// The fill ratio counts while no noise parameters are set, since those take its place.
ResolvedDecoration simple_decoration(std::vector<content_t> place_on, std::vector<content_t> nodes, double fill_ratio) {
    ResolvedDecoration d;
    d.place_on = std::move(place_on);
    d.decoration = std::move(nodes);
    d.fill_ratio = fill_ratio;
    return d;
}

// Highest node of a column that is neither air, plant nor tree; lo.y - 1 when none.
int terrain_top(const VoxelArea& vm, int x, int z) {
    // Scans down from the top of the area. The bounds test comes first in the loop condition so
    // that the node below the area is never read; an all-air column therefore ends at minp().y -
    // 1.
    int y = vm.maxp().y;
    while (y >= vm.minp().y && terrain_of(vm.at({x, y, z}).content) == CONTENT_AIR) --y;
    return y;
}

}  // namespace

TEST(VoxelArea, LayoutIsXThenYThenZAndStartsAsAir) {
    VoxelArea vm({-2, 0, 5}, {1, 2, 6});
    // The bounds are inclusive: x -2..1 is 4 nodes, y 0..2 is 3 and z 5..6 is 2, so 24 in all. A
    // step in y then skips 4 entries and a step in z skips 12, and the last corner lands on 3 + 2
    // * 4 + 12 = 23.
    EXPECT_EQ(vm.data().size(), 4u * 3u * 2u);
    EXPECT_EQ(vm.index({-2, 0, 5}), 0u);
    EXPECT_EQ(vm.index({-1, 0, 5}), 1u);
    EXPECT_EQ(vm.index({-2, 1, 5}), vm.stride_y());
    EXPECT_EQ(vm.index({-2, 0, 6}), vm.stride_z());
    EXPECT_EQ(vm.index({1, 2, 6}), vm.data().size() - 1);
    for (const MapNode& n : vm.data()) EXPECT_EQ(n.content, CONTENT_AIR);
    // A maximum below the minimum on one axis is enough to make the area empty.
    EXPECT_TRUE(VoxelArea({0, 0, 0}, {-1, 5, 5}).empty());
}

TEST(MapgenContentTest, ResolveLooksUpMapgenNamesWithFallbacks) {
    // The transparent comparator lets find() take the string_view of the lookup without building a
    // std::string.
    std::map<std::string, content_t, std::less<>> ids{{"mapgen_stone", 20},  {"mapgen_sand", 21},
                                                      {"mapgen_tree", 22},   {"mapgen_leaves", 23},
                                                      {"mapgen_grass_3", 24}, {"mapgen_cobble", 25}};
    // The lookup reports an unknown name as CONTENT_IGNORE, which is the value that sets off the
    // fallbacks checked below.
    MapgenContent c = MapgenContent::resolve([&](std::string_view name) {
        auto it = ids.find(name);
        return it == ids.end() ? CONTENT_IGNORE : it->second;
    });
    EXPECT_EQ(c.air, CONTENT_AIR);
    EXPECT_EQ(c.stone, 20);
    EXPECT_EQ(c.dirt, CONTENT_IGNORE);
    // The names count from 1 and the array from 0, so mapgen_grass_3 fills grass[2].
    EXPECT_EQ(c.grass[2], 24);
    EXPECT_EQ(c.grass[0], CONTENT_IGNORE);
    // Missing desert, jungle and mossy nodes stand in for their plain kin.
    EXPECT_EQ(c.desert_sand, 21);
    EXPECT_EQ(c.desert_stone, 20);
    EXPECT_EQ(c.jungletree, 22);
    EXPECT_EQ(c.jungleleaves, 23);
    EXPECT_EQ(c.mossycobble, 25);
}

TEST(MapgenFactory, KnowsItsGenerators) {
    for (const char* name : {"classic", "flat", "empty"}) {
        auto mg = create_mapgen(name, 1, C);
        ASSERT_NE(mg, nullptr) << name;
        EXPECT_STREQ(mg->name(), name);
    }
    // An unknown or empty name gives a null pointer, not a default generator, so callers have to
    // check the result.
    EXPECT_EQ(create_mapgen("v7", 1, C), nullptr);
    EXPECT_EQ(create_mapgen("", 1, C), nullptr);
}

TEST(MapgenFlat, LayersAroundGroundLevel) {
    auto mg = create_mapgen("flat", 99, C);
    // The spawn level is the first free node above the ground: the grass is at y = 8, so 9,
    // whatever the column.
    EXPECT_EQ(mg->spawn_level(1000, -3000), 9);
    VoxelArea vm = generate_chunk(*mg, 0, 0, 0);
    struct Row {
        int y;
        content_t c;
    };
    // Grass lies at 8, dirt at 7 to 5 and stone from 4 down. The rows probe both sides of each
    // change of layer, and each is read at two opposite corners and one inner column, so a layer
    // that stops short of the box edge there would show.
    for (Row r : {Row{47, CONTENT_AIR}, Row{9, CONTENT_AIR}, Row{8, C.dirt_with_grass}, Row{7, C.dirt}, Row{5, C.dirt},
                  Row{4, C.stone}, Row{-32, C.stone}})
        for (V3i p : {V3i{-32, r.y, -32}, V3i{47, r.y, 47}, V3i{3, r.y, -20}})
            EXPECT_EQ(vm.at(p).content, r.c) << "y " << r.y;
}

TEST(MapgenFlat, GroundLevelIsAParameter) {
    // With the ground at -40 the same layers move along: dirt at -41 to -43, stone from -44 and
    // spawning at -39. Chunk -1 spans y -112..-33, so it holds all of them.
    auto mg = create_flat_mapgen(C, -40);
    EXPECT_EQ(mg->spawn_level(0, 0), -39);
    VoxelArea vm = generate_chunk(*mg, 0, -1, 0);
    EXPECT_EQ(vm.at({0, -40, 0}).content, C.dirt_with_grass);
    EXPECT_EQ(vm.at({0, -43, 0}).content, C.dirt);
    EXPECT_EQ(vm.at({0, -44, 0}).content, C.stone);
    EXPECT_EQ(vm.at({0, -39, 0}).content, CONTENT_AIR);
}

TEST(MapgenEmpty, AllAirOverAnything) {
    // Filled with stone first, because a fresh area is already air and a generator that did
    // nothing would pass.
    VoxelArea vm({0, 0, 0}, {3, 3, 3});
    for (MapNode& n : vm.data()) n.content = C.stone;
    create_mapgen("empty", 1, C)->generate(vm, vm.minp(), vm.maxp());
    for (const MapNode& n : vm.data()) EXPECT_EQ(n.content, CONTENT_AIR);
}

TEST(Noise, SeededAndShapedByItsParams) {
    NoiseParams np{.offset = 0, .scale = 1, .spread = {50, 50, 50}, .seed = 5, .octaves = 3, .persist = 0.5};
    double a = noise2d_perlin(np, 12.3, -45.6, 7);
    // Exact equality is meant: the value depends on nothing but the arguments, with no state kept
    // between calls.
    EXPECT_EQ(a, noise2d_perlin(np, 12.3, -45.6, 7));
    EXPECT_NE(a, noise2d_perlin(np, 12.3, -45.6, 8));  // world seed
    NoiseParams other = np;
    other.seed = 6;
    EXPECT_NE(a, noise2d_perlin(other, 12.3, -45.6, 7));  // noise seed

    NoiseParams shifted = np;
    shifted.offset = 10;
    shifted.scale = 3;
    // The base parameters have offset 0 and scale 1, so a is the bare noise sum and the shifted
    // value must be offset + scale * a. The tolerance absorbs the rounding of that arithmetic.
    EXPECT_NEAR(noise2d_perlin(shifted, 12.3, -45.6, 7), 10 + 3 * a, 1e-9);
    // With no octaves the sum is empty and the offset of 10 remains, exactly and whatever the
    // scale.
    shifted.octaves = 0;
    EXPECT_EQ(noise3d_perlin(shifted, 1, 2, 3, 7), 10);

    // Values stay within the octaves' amplitudes and vary over the spread.
    double lo = 1e9, hi = -1e9;
    // The steps are fractional and differ per axis, so the samples fall at many positions inside
    // the 50-node noise cells and not just on their corners, and both signs of coordinate come up
    // in each call.
    for (int i = 0; i < 2000; ++i) {
        double v2 = noise2d_perlin(np, i * 3.7, i * -1.3, 1);
        double v3 = noise3d_perlin(np, i * 3.7, i * 0.9, i * -1.3, 1);
        lo = std::min({lo, v2, v3});
        hi = std::max({hi, v2, v3});
    }
    // Three octaves with persistence 0.5 have amplitudes 1, 0.5 and 0.25, which add up to 1.75.
    // The two checks after the bounds keep a constant or nearly flat noise from passing.
    EXPECT_GE(lo, -1.75);
    EXPECT_LE(hi, 1.75);
    EXPECT_LT(lo, -0.3);
    EXPECT_GT(hi, 0.3);
}

TEST(Noise, ZeroSpreadDoesNotBreak) {
    // Dividing a coordinate by a spread of 0 would give infinity or NaN, which then runs through
    // the whole sum. A negative spread is tried on the middle axis at the same time.
    NoiseParams np{.spread = {0, -1, 0}};
    double v = noise3d_perlin(np, 0.5, 0.25, 0.75, 1);
    EXPECT_TRUE(std::isfinite(v));
}

TEST(MapgenClassic, SameSeedSameChunksInAnyOrder) {
    auto one = create_mapgen("classic", 1234, C);
    auto two = create_mapgen("classic", 1234, C);
    // The two generators make the same pair of chunks in opposite orders, so anything carried over
    // from one chunk to the next would make the results differ.
    VoxelArea a1 = generate_chunk(*one, 0, 0, 0);
    VoxelArea b1 = generate_chunk(*one, 1, 0, -1);
    VoxelArea b2 = generate_chunk(*two, 1, 0, -1);
    VoxelArea a2 = generate_chunk(*two, 0, 0, 0);
    EXPECT_TRUE(a1.data() == a2.data());
    EXPECT_TRUE(b1.data() == b2.data());
    // A neighbouring seed has to give other land; without this a generator that ignores its seed
    // would pass.
    EXPECT_FALSE(a1.data() == generate_chunk(*create_mapgen("classic", 1235, C), 0, 0, 0).data());
}

TEST(MapgenClassic, TerrainContinuesAcrossChunkBorders) {
    auto mg = create_mapgen("classic", 77, C);
    // The right chunk begins at x = 48, directly after the left one's last column at 47.
    VoxelArea left = generate_chunk(*mg, 0, 0, 0), right = generate_chunk(*mg, 1, 0, 0);
    // A box across the border between the two chunks has the same terrain as both.
    VoxelArea across({8, -32, -32}, {87, 47, 47});
    // This box starts half a chunk later than the left one, so x 8..47 overlaps the left chunk and
    // 48..87 the right. Terrain that depended on where a box starts, and not on world position,
    // would mismatch here.
    mg->generate(across, across.minp(), across.maxp());
    int mismatches = 0;
    for (int z = -32; z <= 47; ++z)
        for (int y = -32; y <= 47; ++y)
            for (int x = 8; x <= 87; ++x) {
                const VoxelArea& chunk = x <= 47 ? left : right;
                // Compared through terrain_of, since ores, trees and plants are placed per box and
                // may rightly differ. The comparison adds 0 or 1.
                mismatches += terrain_of(across.at({x, y, z}).content) != terrain_of(chunk.at({x, y, z}).content);
            }
    EXPECT_EQ(mismatches, 0);
    // Heights on either side of the border are close.
    for (int z = -32; z <= 47; ++z) EXPECT_LE(std::abs(terrain_top(left, 47, z) - terrain_top(right, 48, z)), 4);
}

TEST(MapgenClassic, WritesNothingOutsideTheBox) {
    // Air around the box (trees and plants would fill it), a marker inside (all overwritten).
    const content_t marker = 999;
    // The box to generate is chunk 0, while the area around it is three nodes larger on every
    // side, which gives stray writes somewhere to land.
    V3i lo = chunk_min(0, 0, 0), hi = chunk_max(0, 0, 0);
    auto inside = [&](V3i p) {
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    };
    VoxelArea vm(lo - V3i{3, 3, 3}, hi + V3i{3, 3, 3});
    for (int z = vm.minp().z; z <= vm.maxp().z; ++z)
        for (int y = vm.minp().y; y <= vm.maxp().y; ++y)
            for (int x = vm.minp().x; x <= vm.maxp().x; ++x)
                if (inside({x, y, z})) vm.at({x, y, z}).content = marker;
    std::vector<ResolvedDecoration> decos{simple_decoration({C.dirt_with_grass, C.sand}, {500}, 0.2)};
    // The callback receives the area, the box and a seed from the generator and passes them on to
    // the decorations. It holds decos by reference, so the list has to outlive the generate call
    // below.
    auto mg = create_mapgen("classic", 5, C, [&](VoxelArea& v, V3i l, V3i h, uint64_t seed) {
        place_decorations(v, l, h, seed, decos);
    });
    mg->generate(vm, lo, hi);
    int outside_changed = 0, inside_marker = 0, decorations = 0, trees = 0;
    for (int z = vm.minp().z; z <= vm.maxp().z; ++z)
        for (int y = vm.minp().y; y <= vm.maxp().y; ++y)
            for (int x = vm.minp().x; x <= vm.maxp().x; ++x) {
                content_t c = vm.at({x, y, z}).content;
                if (inside({x, y, z})) {
                    inside_marker += c == marker;
                    decorations += c == 500;
                    trees += c == C.tree;
                } else {
                    outside_changed += c != CONTENT_AIR;
                }
            }
    // Trees and decorations are the likeliest to reach over the edge, so the two counts at the end
    // make sure that both were really placed; with none of them this check would say little.
    EXPECT_EQ(outside_changed, 0);
    EXPECT_EQ(inside_marker, 0);
    EXPECT_GT(decorations, 0);
    EXPECT_GT(trees, 0);
}

// Seas fill every column below level one up to it; nothing drains them. Ponds stand above
// level one in the grassland: one or two nodes of water over a dirt floor.
TEST(MapgenClassic, SeasAreOpenWaterUpToLevelOneAndPondsStandOnDirt) {
    for (uint64_t seed : {1ull, 42ull, 99ull}) {
        auto mg = create_mapgen("classic", seed, C);
        int water_columns = 0;
        for (int cx = 0; cx < 2; ++cx)
            for (int cz = 0; cz < 2; ++cz) {
                VoxelArea vm = generate_chunk(*mg, cx, 0, cz);
                V3i lo = vm.minp(), hi = vm.maxp();
                for (int z = lo.z; z <= hi.z; ++z)
                    for (int x = lo.x; x <= hi.x; ++x) {
                        int top = terrain_top(vm, x, z);
                        // Columns whose highest terrain is not water are dry land and are left
                        // out. terrain_top looks through plants and trees, so those do not hide a
                        // water surface.
                        if (!is_water(vm.at({x, top, z}).content)) continue;
                        // Walks down through the water to the first other node, or to the bottom
                        // of the box. The depth is then top - floor: with top 5 and floor 3 the
                        // water fills 5 and 4, two nodes.
                        int floor = top;
                        while (floor > lo.y && is_water(vm.at({x, floor, z}).content)) --floor;
                        // Water above level one is a pond and is judged by its own rules, then
                        // skipped so that it does not count as sea. Together with the lower bound
                        // of 3 this means that no open water surface lies at level 2.
                        if (top > 1) {
                            EXPECT_GE(top, 3) << "a pond at " << x << "," << z;
                            EXPECT_LE(top - floor, 2) << "a pond at " << x << "," << z;
                            EXPECT_EQ(vm.at({x, floor, z}).content, C.dirt) << "a pond floor at " << x << "," << z;
                            continue;
                        }
                        ++water_columns;
                        EXPECT_EQ(top, 1) << "water surface at " << x << "," << z;
                        // Each sea node is checked below and on its four sides but not above,
                        // where the surface rightly meets air. Neighbours outside the box cannot
                        // be read and are passed over.
                        for (int y = floor + 1; y <= top; ++y)
                            for (V3i d : {V3i{0, -1, 0}, V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}}) {
                                V3i q = V3i{x, y, z} + d;
                                if (vm.contains(q)) {
                                    EXPECT_NE(vm.at(q).content, CONTENT_AIR) << "air beside sea water";
                                }
                            }
                    }
            }
        // Without any sea in the four chunks the checks above would pass without having tested
        // anything.
        EXPECT_GT(water_columns, 0) << "seed " << seed;
    }
}

// Grass meets water: pond banks whose grass has water beside the node above it (where wild
// crops that want water can stand), and stretches of coast of grass and dirt, not sand.
TEST(MapgenClassic, PondsAndGrassyShoresBringGrassToWater) {
    auto mg = create_mapgen("classic", 42, C);
    int bank_spots = 0, grassy_shore = 0;
    for (int cx = -2; cx <= 2; ++cx)
        for (int cz = -2; cz <= 2; ++cz) {
            VoxelArea vm = generate_chunk(*mg, cx, 0, cz);
            V3i lo = vm.minp(), hi = vm.maxp();
            // The outermost columns and the top layer are left out because the four side
            // neighbours and the node above are read without a bounds check.
            for (int z = lo.z + 1; z < hi.z; ++z)
                for (int y = lo.y; y < hi.y; ++y)
                    for (int x = lo.x + 1; x < hi.x; ++x) {
                        if (vm.at({x, y, z}).content != C.dirt_with_grass) continue;
                        bool beside = false, above_beside = false;
                        for (V3i d : {V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}}) {
                            beside |= is_water(vm.at(V3i{x, y, z} + d).content);
                            above_beside |= is_water(vm.at(V3i{x, y + 1, z} + d).content);
                        }
                        // The node above the grass must be free for a crop while water lies beside
                        // that node, not beside the grass itself. terrain_of lets a spot taken by
                        // a wild plant count as free.
                        bank_spots += above_beside && terrain_of(vm.at({x, y + 1, z}).content) == CONTENT_AIR;
                        // Level 1 is the surface of the sea, so grass at this height with water
                        // next to it is a shore without a beach.
                        grassy_shore += beside && y == 1;
                    }
        }
    EXPECT_GT(bank_spots, 20);
    EXPECT_GT(grassy_shore, 20);
}

TEST(MapgenClassic, LandIsGrassOverDirt) {
    auto mg = create_mapgen("classic", 42, C);
    int land = 0, grass_topped = 0, under_water = 0;
    for (int cx = 0; cx < 2; ++cx)
        for (int cz = 0; cz < 2; ++cz) {
            VoxelArea vm = generate_chunk(*mg, cx, 0, cz);
            for (int z = vm.minp().z; z <= vm.maxp().z; ++z)
                for (int x = vm.minp().x; x <= vm.maxp().x; ++x) {
                    int top = terrain_top(vm, x, z);
                    content_t t = vm.at({x, top, z}).content;
                    // A column that reaches the top of the box may go on above it, so its highest
                    // node need not be the real surface. Tops below 3 are shore or sea bed and may
                    // be sand.
                    if (top >= 3 && top < vm.maxp().y) {
                        ++land;
                        // Desert sand is accepted as well, as the surface of deserts.
                        grass_topped += t == C.dirt_with_grass || t == C.desert_sand;
                    }
                    // Starts four nodes up so that the three nodes below the grass stay inside the
                    // area.
                    for (int y = vm.minp().y + 4; y <= vm.maxp().y; ++y) {
                        if (vm.at({x, y, z}).content != C.dirt_with_grass) continue;
                        // The height is tested first because the node above the top layer is
                        // outside the area.
                        under_water += y < vm.maxp().y && is_water(vm.at({x, y + 1, z}).content);
                        for (int d = 1; d <= 3; ++d)
                            EXPECT_EQ(vm.at({x, y - d, z}).content, C.dirt) << "under grass at " << x << "," << z;
                    }
                }
        }
    EXPECT_EQ(under_water, 0);
    // Asserted before the ratio, so that nine tenths is not judged on a handful of columns.
    ASSERT_GT(land, 1000);
    EXPECT_GT(grass_topped, land * 9 / 10);
}

TEST(MapgenClassic, MakesEveryKindOfTerrainAndOre) {
    auto mg = create_mapgen("classic", 42, C);
    // This chunk spans y -192..-113 and adds what lies deep down; the nine chunks around the
    // origin add the surface. Together they need to show each kind once.
    std::set<content_t> seen = contents_of(generate_chunk(*mg, 0, -2, 0));
    for (int cx = -1; cx <= 1; ++cx)
        for (int cz = -1; cz <= 1; ++cz) seen.merge(contents_of(generate_chunk(*mg, cx, 0, cz)));
    // Desert and jungle nodes are left out, as they need a search over far land, which the next
    // test does.
    for (content_t c : {C.stone, C.dirt, C.dirt_with_grass, C.sand, C.gravel, C.water_source, C.lava_source, C.tree,
                        C.leaves, C.apple, C.stone_with_coal, C.stone_with_iron, C.stone_with_copper,
                        C.stone_with_gold, C.stone_with_diamond, C.stone_with_veyra, CONTENT_AIR})
        EXPECT_TRUE(seen.count(c)) << "content " << c;
    // One kind of grass is enough; which heights grow in these chunks is left open.
    EXPECT_TRUE(std::any_of(std::begin(C.grass), std::end(C.grass), [&](content_t g) { return seen.count(g); }));
    EXPECT_FALSE(seen.count(CONTENT_IGNORE));
}

TEST(MapgenClassic, DesertAndJungleSomewhere) {
    auto mg = create_mapgen("classic", 42, C);
    bool desert = false, jungle = false;
    // Samples every second chunk along x and every tenth along z, and both loops stop as soon as
    // the two biomes are found, since generating a chunk is the costly part.
    for (int x = -4000; x <= 4000 && !(desert && jungle); x += 160)
        for (int z = -4000; z <= 4000 && !(desert && jungle); z += 800) {
            int cx = (x + 32) / 80, cz = (z + 32) / 80;
            std::set<content_t> seen = contents_of(generate_chunk(*mg, cx, 0, cz));
            // The nodes of a biome have to turn up together in one chunk, so a stray desert or
            // jungle node elsewhere does not count.
            desert = desert || (seen.count(C.desert_sand) && seen.count(C.desert_stone));
            jungle = jungle || (seen.count(C.jungletree) && seen.count(C.jungleleaves) && seen.count(C.junglegrass));
        }
    EXPECT_TRUE(desert);
    EXPECT_TRUE(jungle);
}

TEST(MapgenClassic, MissingContentIsNeverWritten) {
    // Every other field keeps its default, as in a game that registers just these two nodes.
    MapgenContent sparse;
    sparse.stone = 10;
    sparse.dirt_with_grass = 12;
    VoxelArea vm = generate_chunk(*create_mapgen("classic", 3, sparse), 0, 0, 0);
    // The sets must match exactly, so a layer without a node may not appear as CONTENT_IGNORE
    // either.
    EXPECT_EQ(contents_of(vm), (std::set<content_t>{CONTENT_AIR, 10, 12}));
}

TEST(MapgenClassic, SpawnLevelIsAboveGroundOrWater) {
    auto mg = create_mapgen("classic", 42, C);
    VoxelArea vm = generate_chunk(*mg, 0, 0, 0);
    int checked = 0;
    for (int z = -30; z <= 45; z += 5)
        for (int x = -30; x <= 45; x += 5) {
            int y = mg->spawn_level(x, z);
            // Sea water stands up to level 1, so the lowest free node over sea is 2.
            EXPECT_GE(y, 2);
            // A spawn above 47 is outside the generated chunk, so there is no surface in the area
            // to compare it with.
            if (y > 47) continue;
            ++checked;
            // The spawn is the node directly above the highest terrain or water; trees and plants
            // are looked through, so they do not raise it.
            EXPECT_EQ(terrain_top(vm, x, z) + 1, y) << x << "," << z;
        }
    EXPECT_GT(checked, 0);
}

// Decorations on a hand-made patch: a 32x16x32 area, dirt with grass (ground) at y = 4 on
// the west half and y = 8 on the east half.
class Decorations : public ::testing::Test {
protected:
    static constexpr content_t GROUND = 50, STONE = 51, WATER = 52, PLANT = 60, OTHER_PLANT = 61;
    VoxelArea vm{{0, 0, 0}, {31, 15, 31}};

    void SetUp() override { reset(); }
    // Placing writes into vm, so a test that places more than once calls this in between, or
    // earlier plants would still take up columns and be counted.
    void reset() {
        vm = VoxelArea({0, 0, 0}, {31, 15, 31});
        for (int z = 0; z <= 31; ++z)
            for (int x = 0; x <= 31; ++x) {
                // The two heights put plants at y = 5 in the west and y = 9 in the east, so a test
                // can tell the halves apart by y alone.
                int ground = x < 16 ? 4 : 8;
                for (int y = 0; y < ground; ++y) vm.at({x, y, z}).content = STONE;
                vm.at({x, ground, z}).content = GROUND;
            }
    }
    ResolvedDecoration plant() const {
        return simple_decoration({GROUND}, {PLANT}, 0.5);
    }
    // Returns every PLANT node in the area, including those of earlier calls without a reset.
    // Other nodes are found through placed with their id.
    std::vector<V3i> place(const std::vector<ResolvedDecoration>& decos, uint64_t seed = 1) {
        place_decorations(vm, vm.minp(), vm.maxp(), seed, decos);
        return placed();
    }
    std::vector<V3i> placed(content_t c = PLANT) const {
        std::vector<V3i> out;
        for (int z = 0; z <= 31; ++z)
            for (int y = 0; y <= 15; ++y)
                for (int x = 0; x <= 31; ++x)
                    if (vm.at({x, y, z}).content == c) out.push_back({x, y, z});
        return out;
    }
};

TEST_F(Decorations, OneNodeOnTopOfThePlaceOnSurface) {
    auto spots = place({plant()});
    // fill_ratio 0.5 of 4 squares of 256 columns: 512 draws, repeats land on taken columns.
    EXPECT_GT(spots.size(), 300u);
    // Each draw places one node at most, so 4 * 0.5 * 256 = 512 is a hard upper limit. The lower
    // limit of 300 leaves room for draws that repeat a column.
    EXPECT_LE(spots.size(), 512u);
    for (V3i p : spots) {
        EXPECT_EQ(p.y, p.x < 16 ? 5 : 9);
        EXPECT_EQ(vm.at({p.x, p.y - 1, p.z}).content, GROUND);
    }
}

TEST_F(Decorations, CountFollowsNoiseOrFillRatio) {
    ResolvedDecoration none = plant();
    none.fill_ratio = 0;
    EXPECT_TRUE(place({none}).empty());
    ResolvedDecoration negative = plant();
    // A scale of 0 makes the noise equal to its offset everywhere. The negative result means no
    // plants, although the fill ratio of 0.5 is still set, so the noise takes precedence.
    negative.noise_params = NoiseParams{.offset = -1, .scale = 0};
    EXPECT_TRUE(place({negative}).empty());
    ResolvedDecoration sparse = plant();
    sparse.noise_params = NoiseParams{.offset = 1.0 / 256, .scale = 0};  // one per square
    // 1/256 per column times 256 columns is one draw in each of the four squares. A single draw
    // cannot collide with another, so the count is exact.
    EXPECT_EQ(place({sparse}).size(), 4u);
}

TEST_F(Decorations, HeightBandBoundsThePlacedNode) {
    struct Case {
        int y_min, y_max;
        bool west, east;  // placed nodes at y 5 and y 9
    };
    // Both limits are inclusive, as 5..5 and 6..9 show. The band 6..8 contains the east ground at
    // y = 8 but not the plant at 9, and it must place nothing: the height of the new node counts,
    // not that of the ground.
    for (Case c : {Case{5, 5, true, false}, Case{6, 9, false, true}, Case{9, 31000, false, true},
                   Case{6, 8, false, false}, Case{-31000, 31000, true, true}}) {
        reset();
        ResolvedDecoration d = plant();
        d.y_min = c.y_min;
        d.y_max = c.y_max;
        auto spots = place({d});
        bool west = std::any_of(spots.begin(), spots.end(), [](V3i p) { return p.y == 5; });
        bool east = std::any_of(spots.begin(), spots.end(), [](V3i p) { return p.y == 9; });
        EXPECT_EQ(west, c.west) << c.y_min << ".." << c.y_max;
        EXPECT_EQ(east, c.east) << c.y_min << ".." << c.y_max;
    }
}

TEST_F(Decorations, HighestSurfaceAndFreeSpotOnly) {
    // A ledge of ground above the west half's ground, and stones on some of the ground.
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x) vm.at({x, 12, z}).content = GROUND;
    for (int z = 8; z < 16; ++z)
        for (int x = 0; x < 16; ++x) vm.at({x, 5, z}).content = STONE;
    // The top of the box: a node there would be outside it.
    for (int z = 16; z < 32; ++z)
        for (int x = 0; x < 16; ++x) vm.at({x, 15, z}).content = GROUND;
    ResolvedDecoration d = plant();
    // Four draws per column on average, so nearly every column is tried and a wrongly allowed spot
    // is very likely to be hit.
    d.fill_ratio = 4;
    auto spots = place({d});
    for (V3i p : spots) {
        // Under the ledge there is ground at y = 4 with air above it too, but the highest surface
        // counts, so plants stand at 13 and not at 5.
        if (p.x < 8 && p.z < 8) {
            EXPECT_EQ(p.y, 13);
        }
        EXPECT_FALSE(p.x < 16 && p.z >= 8 && p.z < 16) << "on a stone-covered spot";
        // The ground at y = 15 is the highest surface here and its free node would be 16. The
        // decoration must not fall back to the lower ground either.
        EXPECT_FALSE(p.x < 16 && p.z >= 16) << "above the box";
    }
    // The check for y = 13 passes when nothing grows on the ledge, so at least one plant has to be
    // there.
    EXPECT_TRUE(std::any_of(spots.begin(), spots.end(), [](V3i p) { return p.y == 13; }));
}

TEST_F(Decorations, NeighbourCondition) {
    // Water beside some ground spots of the east half (the level of placed nodes, y = 9).
    std::vector<V3i> water{{20, 9, 20}, {21, 9, 20}, {26, 9, 5}};
    auto near_water = [&](V3i p) {
        int n = 0;
        // Counts water in the eight columns around the spot, at the height of the plant itself and
        // not of the ground below. The spot's own node is excluded.
        for (V3i w : water) n += std::abs(w.x - p.x) <= 1 && std::abs(w.z - p.z) <= 1 && w.y == p.y && !(w == p);
        return n;
    };
    auto add_water = [&] {
        reset();
        for (V3i w : water) vm.at(w).content = WATER;
    };
    for (int need : {1, 2}) {
        add_water();
        ResolvedDecoration d = plant();
        d.fill_ratio = 4;
        d.spawn_by = {WATER};
        d.num_spawn_by = need;
        auto spots = place({d});
        ASSERT_FALSE(spots.empty()) << need;
        for (V3i p : spots) EXPECT_GE(near_water(p), need) << p.x << "," << p.z;
        if (need == 2) {
            // The waters at x 20 and 21 share the columns x 20..21 with z 19 and 21, which makes
            // four. The third water stands alone and can satisfy a need of 1 but not of 2.
            EXPECT_LE(spots.size(), 4u);  // only the four columns beside both waters
        }
    }
    // -1: no condition.
    add_water();
    ResolvedDecoration d = plant();
    d.spawn_by = {WATER};
    d.num_spawn_by = -1;
    // At most 18 columns touch one of the waters, so more than 100 plants cannot come about while
    // the condition is in force.
    EXPECT_GT(place({d}).size(), 100u);
}

TEST_F(Decorations, DeterministicPerSeedAndBox) {
    ResolvedDecoration d = plant();
    d.decoration = {PLANT, OTHER_PLANT};
    d.noise_params = NoiseParams{.offset = 0.1, .scale = 0.2, .spread = {20, 20, 20}, .seed = 329, .octaves = 3};
    // Kept to bring back the same bare ground before each run; plants left standing would block
    // spots and change the outcome.
    VoxelArea fresh = vm;
    place({d}, 7);
    auto first = vm.data();
    vm = fresh;
    place({d}, 7);
    EXPECT_TRUE(vm.data() == first);
    // With two nodes to choose from both have to appear, so the choice is made anew from spot to
    // spot.
    EXPECT_FALSE(placed(PLANT).empty());
    EXPECT_FALSE(placed(OTHER_PLANT).empty());
    vm = fresh;
    place({d}, 8);
    // The seed has to reach the placement; otherwise all decorations of a world would fall in the
    // same pattern.
    EXPECT_FALSE(vm.data() == first);
}

TEST_F(Decorations, EarlierDecorationsTakeTheSpotFirst) {
    ResolvedDecoration a = plant(), b = plant();
    b.decoration = {OTHER_PLANT};
    place({a});
    auto alone = placed(PLANT);
    reset();
    place({a, b});
    // Adding a second decoration may not move the first, neither by taking its spots nor by
    // shifting its random draws. The second still finds room in the columns left over.
    EXPECT_EQ(placed(PLANT), alone);
    EXPECT_FALSE(placed(OTHER_PLANT).empty());
}

TEST_F(Decorations, StackedHeightStopsAtTheBoxAndAtNonAir) {
    ResolvedDecoration d = plant();
    d.height = 3;
    d.fill_ratio = 1;
    vm.at({20, 11, 20}).content = STONE;  // two free nodes above the east ground here
    place({d});
    for (V3i p : placed()) {
        int ground = p.x < 16 ? 4 : 8;
        // A stack of height 3 begins directly above the ground: 5..7 in the west and 9..11 in the
        // east.
        EXPECT_GE(p.y, ground + 1);
        EXPECT_LE(p.y, ground + 3);
    }
    EXPECT_EQ(vm.at({20, 11, 20}).content, STONE);
}

TEST(DecorationResolve, NamesAndGroupsBecomeIds) {
    // A plain name gives one id, a group gives all its members and an unknown name gives an empty
    // list.
    ContentLookup lookup = [](std::string_view name) -> std::vector<content_t> {
        if (name == "base:dirt_with_grass") return {40};
        if (name == "group:water") return {41, 42};
        if (name == "farming:melon_8") return {43};
        return {};
    };
    DecorationDef def{.name = "",
                      .place_on = {"base:dirt_with_grass", "nowhere:thing"},
                      .sidelen = 16,
                      .noise_params = NoiseParams{.offset = 0, .scale = 0.006, .spread = {100, 100, 100}, .seed = 329},
                      .decoration = {"farming:melon_8"},
                      .y_min = 1,
                      .y_max = 20,
                      .spawn_by = {"group:water", "group:water"},
                      .num_spawn_by = 1};
    ResolvedDecoration r = resolve_decoration(def, lookup);
    // The unknown name adds nothing, so the decoration still works on the surfaces that exist.
    EXPECT_EQ(r.place_on, (std::vector<content_t>{40}));
    EXPECT_EQ(r.decoration, (std::vector<content_t>{43}));
    // The group is named twice in the definition, yet each id is listed once.
    EXPECT_EQ(r.spawn_by, (std::vector<content_t>{41, 42}));
    EXPECT_EQ(r.y_min, 1);
    EXPECT_EQ(r.y_max, 20);
    EXPECT_EQ(r.num_spawn_by, 1);
    // Asserted, since the next line reads through the optional.
    ASSERT_TRUE(r.noise_params);
    EXPECT_EQ(r.noise_params->seed, 329);
}

// The server-facing wrappers: aliases and registered decorations read from a test world.
TEST(MapgenServer, ResolvesAliasesAndRegisteredDecorations) {
    // Static because the spec keeps a pointer to it, which has to stay valid while the world runs.
    // It needs the package "t" for the nodes that its aliases name.
    static const Package aliases{"tmap", {"t"}, {}, [] {
        register_alias("mapgen_stone", "t:stone");
        register_alias("mapgen_dirt", "t:dirt");
        // The grass alias points at plain dirt, so the top layer of the flat map below is expected
        // to be t:dirt.
        register_alias("mapgen_dirt_with_grass", "t:dirt");
        DecorationDef d;
        d.name = "tmap:grass";
        d.place_on = {"mapgen_dirt_with_grass"};
        // Four draws per column on average, so the few spots beside the water are very likely to
        // be tried.
        d.fill_ratio = 4;
        d.decoration = {"t:grass"};
        d.spawn_by = {"group:water"};
        d.num_spawn_by = 1;
        register_decoration(d);
    }};
    platform::testing::WorldSpec spec = platform::testing::test_spec();
    spec.packages.push_back(&aliases);
    platform::testing::TestWorld world(spec);

    // Without a lookup argument the names are read from the running world, so the world has to be
    // started first.
    MapgenContent c = MapgenContent::resolve();
    EXPECT_EQ(c.stone, content_id("t:stone"));
    EXPECT_EQ(c.dirt_with_grass, content_id("t:dirt"));
    EXPECT_EQ(c.desert_stone, content_id("t:stone"));
    EXPECT_EQ(c.gravel, CONTENT_IGNORE);

    auto flat = create_mapgen("flat", 1);
    ASSERT_NE(flat, nullptr);
    VoxelArea column({0, 0, 0}, {0, 15, 0});
    flat->generate(column, column.minp(), column.maxp());
    EXPECT_EQ(column.at({0, 8, 0}).content, content_id("t:dirt"));
    EXPECT_EQ(column.at({0, 4, 0}).content, content_id("t:stone"));

    VoxelArea vm({0, 0, 0}, {15, 3, 15});
    for (int z = 0; z <= 15; ++z)
        for (int x = 0; x <= 15; ++x) vm.at({x, 0, z}).content = content_id("t:dirt");
    vm.at({5, 1, 5}).content = content_id("t:water");
    // This overload takes no list and uses the registered decorations. With water at (5, 5), the
    // grass can stand in the eight columns around it and nowhere else.
    place_decorations(vm, vm.minp(), vm.maxp(), 1);
    int placed = 0;
    for (int z = 0; z <= 15; ++z)
        for (int x = 0; x <= 15; ++x) {
            if (vm.at({x, 1, z}).content != content_id("t:grass")) continue;
            ++placed;
            EXPECT_TRUE(std::abs(x - 5) <= 1 && std::abs(z - 5) <= 1) << x << "," << z;
        }
    EXPECT_GT(placed, 0);
}

namespace {

// The running hash goes in and comes out, so hashing pieces one after another gives the same
// result as hashing them joined together.
uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
// The start value of every digest here; changing it invalidates all the recorded ones.
constexpr uint64_t FNV_BASIS = 1469598103934665603ull;

// Hashes the nodes in the area's x, y, z order and field by field, not as whole structs, so that
// padding bytes, whose values are not fixed, cannot get in. The width and byte order of the fields
// do affect the result.
uint64_t digest_nodes(const VoxelArea& vm) {
    uint64_t h = FNV_BASIS;
    for (const MapNode& n : vm.data()) {
        h = fnv1a(h, &n.content, sizeof n.content);
        h = fnv1a(h, &n.param1, sizeof n.param1);
        h = fnv1a(h, &n.param2, sizeof n.param2);
    }
    return h;
}

std::string hex(uint64_t v) {
    char buf[24];
    // Padded to 16 digits, because some recorded digests begin with a zero. With the terminator
    // that is 17 characters, which fits the buffer.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

// Digests of generated land recorded from an earlier build of the generators: a faster
// generator must give the same nodes, spawn levels and noise values, bit for bit.
TEST(MapgenClassic, SameLandAsTheRecordedDigests) {
    const NoiseParams dense{.offset = 0.02, .scale = 0.05, .spread = {30, 30, 30}, .seed = 77, .octaves = 3,
                            .persist = 0.6};
    ResolvedDecoration flowers = simple_decoration({C.dirt_with_grass}, {500, 501}, 0);
    // The noise decides the density here, so the fill ratio of 0 above does not switch the flowers
    // off.
    flowers.noise_params = dense;
    flowers.sidelen = 8;
    ResolvedDecoration reeds = simple_decoration({C.dirt_with_grass, C.sand}, {502}, 0.05);
    reeds.spawn_by = {C.water_source};
    reeds.num_spawn_by = 1;
    reeds.height = 3;
    // The order is part of the digests: the reeds get the columns that the flowers leave free.
    const std::vector<ResolvedDecoration> decos{flowers, reeds};
    // Makes a generator that runs both decorations with the seed handed to the callback, so the
    // digests cover the placement code as well as the terrain.
    auto decorated = [&](uint64_t seed) {
        return create_mapgen("classic", seed, C, [&](VoxelArea& v, V3i l, V3i h, uint64_t s) {
            place_decorations(v, l, h, s, decos);
        });
    };
    struct Case {
        uint64_t seed;
        V3i minp, maxp;  // the box generated
        int margin;      // of the voxel area around it
        const char* digest;
    };
    // Surface, sky, deep caves with lava, far land (mountains, deserts, jungles), a box across
    // chunk borders and one inside a larger area.
    const Case cases[] = {
        {42, chunk_min(0, 0, 0), chunk_max(0, 0, 0), 0, "58eba7d27ede41e9"},
        {42, chunk_min(1, 0, -1), chunk_max(1, 0, -1), 0, "c308c54251c5c257"},
        {42, chunk_min(0, 1, 0), chunk_max(0, 1, 0), 0, "e4ff00f5d1818383"},
        {42, chunk_min(0, -1, 0), chunk_max(0, -1, 0), 0, "460025652bcdd687"},
        {42, chunk_min(0, -2, 0), chunk_max(0, -2, 0), 0, "50a833bcc15253b2"},
        {42, chunk_min(-3, -2, 5), chunk_max(-3, -2, 5), 0, "8f060bf53ff231ec"},
        {42, chunk_min(-25, 0, 10), chunk_max(-25, 0, 10), 0, "66dde94c53900830"},
        {42, chunk_min(-34, 1, 14), chunk_max(-34, 1, 14), 0, "117783eb75635a7c"},
        {42, chunk_min(40, 0, -30), chunk_max(40, 0, -30), 0, "4be0c2753658cada"},
        {4242, chunk_min(-16, 1, 29), chunk_max(-16, 1, 29), 0, "f9e3da484667f48d"},
        {4242, chunk_min(-16, 0, 29), chunk_max(-16, 0, 29), 0, "1d60514a3310b4ce"},
        {4242, chunk_min(0, 0, 0), chunk_max(0, 0, 0), 0, "0f381f37960199ea"},
        {4242, chunk_min(-1, 0, -1), chunk_max(-1, 0, -1), 0, "bd48486ac713f34b"},
        {4242, chunk_min(30, 0, 30), chunk_max(30, 0, 30), 0, "5dae208508346a81"},
        {99, chunk_min(-7, 0, 3), chunk_max(-7, 0, 3), 0, "226982fc770dc7c2"},
        {99, chunk_min(2, -1, -9), chunk_max(2, -1, -9), 0, "21cfb85ab3abb06e"},
        {42, {8, -70, -40}, {87, 9, 39}, 0, "06fd750353aed545"},
        {7, {-5, -20, -13}, {40, 30, 22}, 4, "471b21c1bdb0bbe2"},
    };
    for (const Case& c : cases) {
        auto mg = decorated(c.seed);
        // The margin stays in the digest, so a write outside the box changes it too. The last
        // case, for example, generates x -5..40 inside an area of x -9..44.
        VoxelArea vm(c.minp - V3i{c.margin, c.margin, c.margin}, c.maxp + V3i{c.margin, c.margin, c.margin});
        mg->generate(vm, c.minp, c.maxp);
        EXPECT_EQ(hex(digest_nodes(vm)), c.digest)
            << "seed " << c.seed << " box from " << c.minp.x << "," << c.minp.y << "," << c.minp.z;
    }
    // Spawn levels over a wide patch, and noise values at awkward points.
    struct Levels {
        uint64_t seed;
        const char* digest;
    };
    for (Levels l : {Levels{42, "cb498b532b7714da"}, Levels{4242, "a1c5295cfafdc6ea"}}) {
        auto mg = create_mapgen("classic", l.seed, C);
        uint64_t h = FNV_BASIS;
        // The steps of 37 and 41 do not divide the chunk size of 80, so the samples fall on many
        // different positions within a chunk.
        for (int z = -1500; z <= 1500; z += 37)
            for (int x = -1500; x <= 1500; x += 41) {
                int y = mg->spawn_level(x, z);
                h = fnv1a(h, &y, sizeof y);
            }
        EXPECT_EQ(hex(h), l.digest) << "seed " << l.seed;
    }
    uint64_t h = FNV_BASIS;
    for (int i = 0; i < 5000; ++i) {
        // The remainders have different periods, so the combinations vary widely: 1 to 6 octaves,
        // persistence from 0.4 to 0.6 and a spread that is different on each axis.
        NoiseParams np{.offset = 0.1 * (i % 7), .scale = 1.0 + i % 3, .spread = {20.0 + i % 50, 7.5 + i % 11, 300.0},
                       .seed = i, .octaves = 1 + i % 6, .persist = 0.4 + 0.05 * (i % 5)};
        // The coordinates cross zero on all three axes and are mostly fractional, which brings in
        // the rounding of negative values.
        double x = i * 13.37 - 30000, y = i * -2.25 + 100, z = i * 0.618 - 1000;
        double v2 = noise2d_perlin(np, x, z, uint64_t(i) * 7), v3 = noise3d_perlin(np, x, y, z, uint64_t(i) * 7);
        // The raw bytes of the doubles are hashed, so a difference in the last bit shows. Merely
        // reordering the floating-point operations in the noise can be enough to change the
        // digest.
        h = fnv1a(h, &v2, sizeof v2);
        h = fnv1a(h, &v3, sizeof v3);
    }
    EXPECT_EQ(hex(h), "694d05f15e037b61");
}
