// Generating 80x80x80 "classic" surface chunks with the map-generation spawning of the wild
// and water animals and the traders' houses (deer, wolves, rats, fish, sharks, houses),
// directly and through delayed jobs, against the same chunks with the framework alone; and
// the build of one house. Every variant generates the same row of chunks, a fresh world
// every ROW chunks.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "animal_clownfish/animal_clownfish.hpp"
#include "animal_deer/animal_deer.hpp"
#include "animal_fish_blue_white/animal_fish_blue_white.hpp"
#include "animal_rat/animal_rat.hpp"
#include "animal_wolf/animal_wolf.hpp"
#include "barn/barn.hpp"
#include "base/base.hpp"
#include "doors/doors.hpp"
#include "dye/dye.hpp"
#include "faunex/faunex.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_archer/mob_archer.hpp"
#include "mob_guard/mob_guard.hpp"
#include "mob_npc/houses.hpp"
#include "mob_npc/mob_npc.hpp"
#include "mob_shark/mob_shark.hpp"
#include "platform/jobs.hpp"
#include "platform/testing.hpp"
#include "stairs/stairs.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr int ROW = 16;  // chunks per world

enum class spawning_mode { framework_alone, direct, delayed };

spawning_mode& mode() {
    static spawning_mode m = spawning_mode::framework_alone;
    return m;
}

// Sets the spawning choice before the mob packages register (it is read at set-up); its
// name sorts before theirs.
const Package& choice() {
    static const Package p{"aaa_choice", {"faunex"}, {}, [] {
        faunex_set_world_setting("faunex_delayed_spawning", mode() == spawning_mode::delayed);
    }};
    return p;
}

std::unique_ptr<TestWorld> new_world() {
    WorldSpec spec;
    spec.packages = {&base::package(),  &dye::package(),    &wool::package(), &faunex::package(),
                     &zivovozivezidaz::package(), &doors::package(), &stairs::package(), &choice()};
    if (mode() != spawning_mode::framework_alone)
        for (const Package* p : {&animal_deer::package(), &animal_wolf::package(), &animal_rat::package(),
                                 &animal_clownfish::package(), &animal_fish_blue_white::package(),
                                 &mob_shark::package(), &mob_npc::package(), &mob_archer::package(),
                                 &mob_guard::package(), &barn::package()})
            spec.packages.push_back(p);
    spec.mapgen = "classic";
    spec.seed = 42;
    return std::make_unique<TestWorld>(spec);
}

double total_spawns() {
    double n = 0;
    for (const auto& [type, count] : faunex_spawns_by_type()) n += count;
    return n;
}

// One surface chunk per iteration; the delayed variant also runs the jobs it queued.
void generate_chunks(benchmark::State& state, spawning_mode m) {
    // Freed worlds stay in the heap, so that returning and faulting in pages does not
    // outweigh the spawning work.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mode() = m;
    std::unique_ptr<TestWorld> w;
    int i = 0;
    double spawned = 0, houses = 0;
    for (auto _ : state) {
        if (i % ROW == 0) {
            state.PauseTiming();
            if (w) {
                spawned += total_spawns();
                houses += double(building_spawner::spawnpositions().size());
            }
            w.reset();
            w = new_world();
            state.ResumeTiming();
        }
        V3i minp{-32 + CHUNK_SIZE * (i % ROW), -32, -32};
        w->server().emerge_area(minp, minp + V3i{CHUNK_SIZE - 1, CHUNK_SIZE - 1, CHUNK_SIZE - 1});
        while (job_queue().pending() > 0) job_queue().run(1e9);
        ++i;
    }
    if (w) {
        spawned += total_spawns();
        if (m != spawning_mode::framework_alone) houses += double(building_spawner::spawnpositions().size());
    }
    state.counters["spawned_per_chunk"] = spawned / double(state.iterations());
    state.counters["houses_per_chunk"] = houses / double(state.iterations());
}

void BM_ChunkFrameworkAlone(benchmark::State& state) { generate_chunks(state, spawning_mode::framework_alone); }
void BM_ChunkWithAnimalsDirect(benchmark::State& state) { generate_chunks(state, spawning_mode::direct); }
void BM_ChunkWithAnimalsDelayed(benchmark::State& state) { generate_chunks(state, spawning_mode::delayed); }

// One normal house with its trader on a flat grass site, built again and again in place.
void BM_HouseBuild(benchmark::State& state) {
    mode() = spawning_mode::direct;
    WorldSpec spec;
    spec.packages = {&base::package(),  &dye::package(),    &wool::package(), &faunex::package(),
                     &zivovozivezidaz::package(), &doors::package(), &stairs::package(), &mob_npc::package()};
    TestWorld w(spec);  // the empty generator: the site is all there is
    w.area({-16, -16, -16}, {31, 31, 31});
    auto site = [&] {
        w.fill({-4, 7, -4}, {16, 7, 16}, base::DIRT);
        w.fill({-4, 8, -4}, {16, 8, 16}, base::DIRT_WITH_GRASS);
        w.fill({-4, 9, -4}, {16, 20, 16}, "air");
    };
    site();
    const blueprint& house = blueprint_normalhouse();
    bool built = true;
    for (auto _ : state) {
        built = built && building_spawner::builder({0, 8, 0}, house, std::nullopt);
        state.PauseTiming();
        for (ObjectRef o : active_entities()) o.remove();
        w.step(0.01);
        site();
        state.ResumeTiming();
    }
    if (!built) state.SkipWithError("the site was refused");
}

BENCHMARK(BM_ChunkFrameworkAlone)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_ChunkWithAnimalsDirect)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_ChunkWithAnimalsDelayed)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_HouseBuild)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
