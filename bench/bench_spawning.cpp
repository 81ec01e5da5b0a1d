// Generating an 80x80x80 "classic" surface chunk with the map-generation spawning of three
// mob types (grass, dark places, shallow water), against the same chunks without spawning;
// the saved variant writes each chunk, its mobs included, to map.sqlite of a world folder.
// Every variant generates the same row of chunks, a fresh world every ROW chunks.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "faunex/faunex.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/jobs.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr int ROW = 16;  // chunks per world

enum class spawning_mode { none, direct, delayed };

spawning_mode& mode() {
    static spawning_mode m = spawning_mode::none;
    return m;
}

// Wall time spent in the spawning: the map-generation callbacks of the mobs (timed by two
// callbacks around them) and the spawn jobs.
using bench_clock = std::chrono::steady_clock;
struct spawn_timer {
    bench_clock::time_point started;
    double ms = 0;
    void start() { started = bench_clock::now(); }
    void stop() { ms += std::chrono::duration<double, std::milli>(bench_clock::now() - started).count(); }
};
spawn_timer& timer() {
    static spawn_timer t;
    return t;
}

mob_prototype bench_mob(std::string name, std::string envid, spawning_parameters entry) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "benchspawn";
    p.generic.base_health = 5;
    p.generic.envid = std::move(envid);
    state_definition def;
    def.name = "default";
    def.movgen = "none";
    def.typical_state_time = 10;
    def.chance = 0.0;
    graphics_3d_info look;
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    def.graphics_3d = look;
    p.states = {def};
    p.spawning.primary_algorithms = {std::move(entry)};
    return p;
}

const Package& bench_mobs() {
    static const Package p{"benchspawn", {"faunex"}, {}, [] {
        faunex_set_world_setting("faunex_delayed_spawning", mode() == spawning_mode::delayed);
        if (mode() == spawning_mode::none) return;
        register_on_generated([](V3i, V3i, uint64_t) { timer().start(); });
        faunex_add_mob(bench_mob("sheep", "meadow", {.algorithm = "willow_mapgen", .rate = 0.001, .density = 75,
                                                     .height = 1}));
        faunex_add_mob(bench_mob("rat", "on_ground_1", {.algorithm = "shadows_spawner", .density = 40,
                                                        .respawndelay = 60}));
        faunex_add_mob(bench_mob("fish", "shallow_waters", {.algorithm = "in_shallow_water_spawner", .density = 30,
                                                            .height = -1, .respawndelay = 60}));
        register_on_generated([](V3i, V3i, uint64_t) { timer().stop(); });
    }};
    return p;
}

std::unique_ptr<TestWorld> new_world(const std::filesystem::path& folder = {}) {
    WorldSpec spec;
    spec.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &bench_mobs()};
    spec.mapgen = "classic";
    spec.seed = 42;
    spec.world_dir = folder;
    return std::make_unique<TestWorld>(spec);
}

double total_spawns() {
    double n = 0;
    for (const auto& [type, count] : faunex_spawns_by_type()) n += count;
    return n;
}

// One surface chunk per iteration; the delayed variant also runs the jobs it queued.
void generate_chunks(benchmark::State& state, spawning_mode m, bool saved = false) {
    // Keep freed worlds in the heap: otherwise whether the allocator hands their pages back
    // to the system (and faults them in again) depends on what else is allocated, and that
    // outweighs the spawning work.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mode() = m;
    timer().ms = 0;
    std::unique_ptr<TestWorld> w;
    std::unique_ptr<TempDir> folder;
    int i = 0;
    double spawned = 0;
    for (auto _ : state) {
        if (i % ROW == 0) {
            state.PauseTiming();
            if (w) spawned += total_spawns();
            w.reset();
            folder.reset();
            if (saved) folder = std::make_unique<TempDir>();
            w = new_world(saved ? folder->path() : std::filesystem::path{});
            state.ResumeTiming();
        }
        V3i minp{-32 + CHUNK_SIZE * (i % ROW), -32, -32};
        w->server().emerge_area(minp, minp + V3i{CHUNK_SIZE - 1, CHUNK_SIZE - 1, CHUNK_SIZE - 1});
        if (job_queue().pending() > 0) {
            timer().start();
            while (job_queue().pending() > 0) job_queue().run(1e9);
            timer().stop();
        }
        if (saved) w->server().save();
        ++i;
    }
    if (w) spawned += total_spawns();
    state.counters["spawned_per_chunk"] = spawned / double(state.iterations());
    state.counters["spawning_ms_per_chunk"] = timer().ms / double(state.iterations());
}

void BM_ChunkWithoutSpawning(benchmark::State& state) { generate_chunks(state, spawning_mode::none); }
void BM_ChunkWithSpawningDirect(benchmark::State& state) { generate_chunks(state, spawning_mode::direct); }
void BM_ChunkWithSpawningDelayed(benchmark::State& state) { generate_chunks(state, spawning_mode::delayed); }

// The whole job: generated, spawned (the jobs run at once) and saved.
void BM_ChunkWithSpawningSaved(benchmark::State& state) { generate_chunks(state, spawning_mode::delayed, true); }

BENCHMARK(BM_ChunkWithoutSpawning)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_ChunkWithSpawningDirect)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_ChunkWithSpawningDelayed)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);
BENCHMARK(BM_ChunkWithSpawningSaved)->Unit(benchmark::kMillisecond)->Iterations(8 * ROW);

}  // namespace
