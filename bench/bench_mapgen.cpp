// Generating one 80x80x80 chunk with "classic" into a voxel area.

#include <benchmark/benchmark.h>

#include "platform/mapgen.hpp"

using namespace platform;

namespace {

MapgenContent bench_content() {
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

// The chunk row at height state.range(0) (0: the surface, -2: deep underground, 1: hills
// and sky); a new chunk along x in each iteration.
void BM_ClassicChunk(benchmark::State& state) {
    auto mg = create_mapgen("classic", 42, bench_content());
    const int cy = int(state.range(0));
    int cx = 0;
    VoxelArea vm({0, 0, 0}, {CHUNK_SIZE - 1, CHUNK_SIZE - 1, CHUNK_SIZE - 1});
    for (auto _ : state) {
        V3i minp{-32 + CHUNK_SIZE * cx, -32 + CHUNK_SIZE * cy, -32}, maxp = minp + V3i{79, 79, 79};
        state.PauseTiming();
        vm = VoxelArea(minp, maxp);
        state.ResumeTiming();
        mg->generate(vm, minp, maxp);
        benchmark::DoNotOptimize(vm.data().data());
        cx = (cx + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassicChunk)->Arg(0)->Arg(-2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
