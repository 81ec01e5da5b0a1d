// World services: lighting a generated chunk, light queries, light updates after a node
// change, path search and line of sight.

#include <benchmark/benchmark.h>

#include "../platform/engine/src/impl.hpp"  // chunk lighting is internal
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

// Terrain nodes for the classic generator, with the light properties a game gives them.
const Package& terrain_package() {
    static const Package p{"bw", {}, {}, [] {
        auto node = [](const char* name, const char* alias, auto&& edit) {
            NodeDef d;
            d.name = std::string("bw:") + name;
            edit(d);
            register_node(d);
            if (alias) register_alias(alias, d.name);
        };
        auto solid = [](NodeDef&) {};
        auto plant = [](NodeDef& d) {
            d.walkable = false;
            d.sunlight_propagates = true;
            d.paramtype = "light";
        };
        node("stone", "mapgen_stone", solid);
        node("dirt", "mapgen_dirt", solid);
        node("dirt_with_grass", "mapgen_dirt_with_grass", solid);
        node("sand", "mapgen_sand", solid);
        node("gravel", "mapgen_gravel", solid);
        node("cobble", "mapgen_cobble", solid);
        node("tree", "mapgen_tree", solid);
        node("coal", "mapgen_stone_with_coal", solid);
        node("iron", "mapgen_stone_with_iron", solid);
        node("leaves", "mapgen_leaves", [](NodeDef& d) {
            d.sunlight_propagates = true;
            d.paramtype = "light";
        });
        node("apple", "mapgen_apple", plant);
        node("junglegrass", "mapgen_junglegrass", plant);
        node("grass", "mapgen_grass_1", plant);
        node("water", "mapgen_water_source", [](NodeDef& d) {
            d.walkable = false;
            d.paramtype = "light";
        });
        node("lava", "mapgen_lava_source", [](NodeDef& d) {
            d.walkable = false;
            d.light_source = 14;
        });
        node("torch", nullptr, [](NodeDef& d) {
            d.walkable = false;
            d.sunlight_propagates = true;
            d.light_source = 14;
        });
    }};
    return p;
}

WorldSpec spec(std::string mapgen) {
    WorldSpec s;
    s.packages = {&terrain_package()};
    s.mapgen = std::move(mapgen);
    return s;
}

// Lights the 125 blocks of one generated chunk again, from nothing. Arguments: 0 the empty
// generator; 1, 2, 3 the classic generator at the surface, deep underground (chunk row -2)
// and in the hills (row 1).
void BM_LightChunk(benchmark::State& state) {
    static const char* mapgens[] = {"empty", "classic", "classic", "classic"};
    static const int rows[] = {0, 0, -2, 1};
    TestWorld w(spec(mapgens[state.range(0)]));
    ServerImpl& s = w.server().impl();
    V3i chunk{0, rows[state.range(0)], 0};
    V3i b0 = chunk_first_block(chunk);
    V3i minp = block_origin(b0), maxp = minp + V3i{CHUNK_SIZE - 1, CHUNK_SIZE - 1, CHUNK_SIZE - 1};
    w.server().emerge_area(minp, maxp);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& [bp, b] : s.map.blocks()) b->light_valid = false;
        state.ResumeTiming();
        light_chunk_generated(s, minp, maxp);
    }
    state.SetLabel(std::string(mapgens[state.range(0)]) + " row " + std::to_string(rows[state.range(0)]));
}
BENCHMARK(BM_LightChunk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Generating a new surface chunk of the classic generator, light included, for comparison.
void BM_GenerateAndLightChunk(benchmark::State& state) {
    TestWorld w(spec("classic"));
    int cx = 0;
    for (auto _ : state) {
        V3i minp = block_origin(chunk_first_block({cx++, 0, 0}));
        w.server().emerge_area(minp, minp);
    }
}
BENCHMARK(BM_GenerateAndLightChunk)->Unit(benchmark::kMillisecond);

// 100,000 light queries spread over a lit surface chunk.
void BM_LightQueries100k(benchmark::State& state) {
    TestWorld w(spec("classic"));
    w.server().emerge_area({-32, -32, -32}, {47, 47, 47});
    Random& r = w.random();
    std::vector<V3i> points;
    auto coord = [&] { return int32_t(r.integer(-32, 47)); };
    for (int i = 0; i < 100000; ++i) points.push_back({coord(), coord(), coord()});
    int64_t sum = 0;
    for (auto _ : state) {
        for (V3i p : points) sum += get_node_light(p, 0.5).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_LightQueries100k)->Unit(benchmark::kMillisecond);

// A node set and removed again, each followed by a query, in open air above a floor
// (state.range(0) = 0), as the roof over a shaft 60 nodes deep (1), or as a torch (2).
void BM_LightUpdate(benchmark::State& state) {
    TestWorld w(spec("empty"));
    w.area({-40, -30, -40}, {40, 40, 40});
    w.fill({-40, -30, -40}, {40, -30, 40}, "bw:stone");
    V3i p{0, 0, 0};
    std::string node = "bw:stone";
    if (state.range(0) == 1) {
        w.fill({-40, 30, -40}, {40, 30, 40}, "bw:stone");
        p = {0, 30, 0};
    }
    if (state.range(0) == 2) node = "bw:torch";
    for (auto _ : state) {
        set_node(p, {node});
        benchmark::DoNotOptimize(get_node_light(p));
        remove_node(p);
        benchmark::DoNotOptimize(get_node_light(p));
    }
}
BENCHMARK(BM_LightUpdate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A mob-sized search (distance 5, jump 1, drop 1) around a wall on a floor.
void BM_FindPath(benchmark::State& state) {
    static const char* algorithms[] = {"A*", "A*_noprefetch", "Dijkstra"};
    TestWorld w(spec("empty"));
    w.area({-20, -2, -20}, {20, 8, 20});
    w.fill({-20, 0, -20}, {20, 0, 20}, "bw:stone");
    w.fill({3, 1, -4}, {3, 2, 4}, "bw:stone");
    size_t length = 0;
    for (auto _ : state) {
        auto path = find_path({-4, 1, 0}, {8, 1, 1}, 5, 1, 1, algorithms[state.range(0)]);
        length = path ? path->size() : 0;
        benchmark::DoNotOptimize(path);
    }
    state.SetLabel(algorithms[state.range(0)]);
    state.counters["length"] = double(length);
}
BENCHMARK(BM_FindPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A 32-node path across a floor, around a wall with one gap.
void BM_FindPath32(benchmark::State& state) {
    TestWorld w(spec("empty"));
    w.area({-24, -2, -24}, {24, 8, 24});
    w.fill({-24, 0, -24}, {24, 0, 24}, "bw:stone");
    w.fill({0, 1, -10}, {0, 2, 10}, "bw:stone");
    set_node(V3i{0, 1, 6}, {"air"});
    set_node(V3i{0, 2, 6}, {"air"});
    size_t length = 0;
    for (auto _ : state) {
        auto path = find_path({-12, 1, 0}, {12, 1, 0}, 8, 1, 1);
        length = path ? path->size() : 0;
        benchmark::DoNotOptimize(path);
    }
    state.counters["length"] = double(length);
}
BENCHMARK(BM_FindPath32)->Unit(benchmark::kMicrosecond);

// A line of sight over 20 nodes of open air.
void BM_LineOfSight(benchmark::State& state) {
    TestWorld w(spec("empty"));
    w.area({-20, -20, -20}, {20, 20, 20});
    for (auto _ : state) benchmark::DoNotOptimize(line_of_sight({-10, 0.3, -3}, {10, 2.7, 5}));
}
BENCHMARK(BM_LineOfSight);

// A search of radius 20 that finds nothing, by shells around the centre (range 0) and as
// the box of the same size (range 1), over generated ground. Torches stand just beyond the
// reach in each map block around, so that the blocks may hold what is searched.
void BM_FindNodeMiss(benchmark::State& state) {
    TestWorld w(spec("classic"));
    w.server().emerge_area({-32, -32, -32}, {47, 47, 47});
    const V3i c{8, 0, 8};
    const int r = 20;
    const std::vector<std::string> names{"bw:torch"};
    const V3i b0 = block_of(c - V3i{r, r, r}), b1 = block_of(c + V3i{r, r, r});
    for (int bz = b0.z; bz <= b1.z; ++bz)
        for (int by = b0.y; by <= b1.y; ++by)
            for (int bx = b0.x; bx <= b1.x; ++bx) {
                // The block's node farthest from the centre, on each axis.
                V3i o = block_origin({bx, by, bz});
                auto far = [](int lo, int v) { return std::abs(lo - v) > std::abs(lo + BLOCK_SIZE - 1 - v) ? lo : lo + BLOCK_SIZE - 1; };
                V3i p{far(o.x, c.x), far(o.y, c.y), far(o.z, c.z)};
                if (std::max({std::abs(p.x - c.x), std::abs(p.y - c.y), std::abs(p.z - c.z)}) > r)
                    set_node(p, {"bw:torch"});
            }
    if (find_node_near(c, r, names, true)) state.SkipWithError("a torch within the reach");
    for (auto _ : state) {
        if (state.range(0) == 0) benchmark::DoNotOptimize(find_node_near(c, r, names, true));
        else benchmark::DoNotOptimize(find_nodes_in_area(c - V3i{r, r, r}, c + V3i{r, r, r}, names));
    }
    state.SetLabel(state.range(0) == 0 ? "find_node_near" : "find_nodes_in_area");
}
BENCHMARK(BM_FindNodeMiss)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
