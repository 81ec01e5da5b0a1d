// The farm animals on generated classic land: N chickens, roosters, sheep and cows placed by a
// player with their placement items, the game's packages, the server loop at the world's step
// length with the real clock and its periodic saves. Measured once the herd has settled, over
// whole save intervals: mob ticks per CPU second.

#include <benchmark/benchmark.h>

#include <cmath>

#include "base/base.hpp"
#include "faunex/entity.hpp"
#include "faunex/hooks.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/utils/generic.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr double SPACING = 3;  // nodes between neighbouring animals
// Every animal decides its first state change 30 s after it is placed; two minutes on, the
// herd stands, walks and lays eggs in its usual mix.
constexpr double SETTLE_S = 120;
constexpr int MAX_STEPS_PER_SAVE = 100000;
// The mix of the map's own spawning: as many chickens as roosters, more sheep, few cows.
constexpr const char* HERD[] = {"animal_chicken:chicken", "animal_sheep:sheep", "animal_chicken:rooster",
                                "animal_sheep:sheep",     "animal_chicken:chicken", "animal_sheep:sheep",
                                "animal_chicken:rooster", "animal_cow:cow"};

struct tick_counter {
    int64_t ticks = 0;
};

// Counts the mob ticks that reach the end of their step-hook chain (all but a transformation's
// or a culled mob's last tick).
const Package& tick_counter_package() {
    static const Package p{"bench_tick_counter", {"faunex"}, {}, [] {
        faunex::register_on_step_callback({.name = "bench_count",
                                           .handler = [](mob_entity&, double, double) -> std::optional<bool> {
                                               ++server().state<tick_counter>().ticks;
                                               return std::nullopt;
                                           },
                                           .configcheck = [](mob_entity&) { return true; }});
    }};
    return p;
}

// Steps until the next periodic save has been written; false when none came.
bool until_saved(TestWorld& w) {
    uint64_t saved = w.server().stats().blocks_saved;
    for (int i = 0; i < MAX_STEPS_PER_SAVE; ++i) {
        w.step();
        if (w.server().stats().blocks_saved != saved) return true;
    }
    return false;
}

std::unique_ptr<TestWorld> farm_world(int64_t n) {
    WorldSpec spec;
    spec.packages = faunex_server::all_packages();
    spec.packages.push_back(&tick_counter_package());
    spec.mapgen = "classic";
    spec.seed = 7;
    auto w = std::make_unique<TestWorld>(spec);
    w->server().enable_capture(false);
    w->server().clock().set_manual_ms(std::nullopt);  // the real clock: the step budget is real
    int side = int(std::ceil(std::sqrt(double(n)) * 1.6));  // room for the cells without grass
    int half = int(side * SPACING / 2);
    w->area({-half, -20, -half}, {half, 60, half});
    ObjectRef farmer = w->player("farmer", Vec3{0, 40, 0});
    int64_t placed = 0;
    for (int i = 0; i < side && placed < n; ++i)
        for (int j = 0; j < side && placed < n; ++j) {
            int x = -half + int(i * SPACING), z = -half + int(j * SPACING);
            std::optional<int> y = faunex_get_surface(x, z, -20, 60);
            if (!y || get_node(V3i{x, *y - 1, z}).name != base::DIRT_WITH_GRASS) continue;
            V3i under{x, *y - 1, z};
            auto left = item_place(ItemStack(HERD[placed % std::size(HERD)]), farmer,
                                   PointedThing::node(under, under + V3i{0, 1, 0}));
            if (left && left->empty()) ++placed;
        }
    // The herd settles, and the spawn jobs and the first save of the new land are over: they
    // belong to chunk generation (bench_spawning), not to the animals' ticks. The measurement
    // starts just after a save.
    double until = w->server().clock().game_time() + SETTLE_S;
    while (w->server().clock().game_time() < until || faunex_job_queue::pending() > 0) w->step();
    if (!until_saved(*w)) return nullptr;
    return w;
}

void BM_FarmAnimals(benchmark::State& state) {
    auto w = farm_world(state.range(0));
    if (!w) return state.SkipWithError("no periodic save was written");
    int64_t& ticks = server().state<tick_counter>().ticks;
    ticks = 0;
    uint64_t chunks = w->server().stats().chunks_generated;
    // One iteration: the steps from one periodic save to the next, that save included.
    for (auto _ : state)
        if (!until_saved(*w)) {
            state.SkipWithError("no periodic save was written");
            break;
        }
    state.SetItemsProcessed(ticks);
    double mobs = 0;
    for (ObjectRef o : active_entities()) mobs += faunex_mob(o) != nullptr;
    state.counters["mobs"] = mobs;
    state.counters["chunks_generated"] = double(w->server().stats().chunks_generated - chunks);
    // CPU time per mob tick, in microseconds.
    state.counters["us_per_mob_tick"] = benchmark::Counter(
        double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
// Each size over about the same number of mob ticks: forty save intervals of the small herd,
// four of the large one.
BENCHMARK(BM_FarmAnimals)->Arg(1000)->Iterations(40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarmAnimals)->Arg(10000)->Iterations(4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
