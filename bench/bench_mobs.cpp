// Mob ticks on the random walk: N grazing animals spread over a generated "classic" area,
// one tick each per server step of 0.25 s.

#include <benchmark/benchmark.h>

#include <cmath>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/utils/generic.hpp"
#include "platform/jobs.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr double SPACING = 3;  // nodes between neighbouring mobs
constexpr double TICK = 0.25;

struct tick_counter {
    int64_t ticks = 0;
};

mob_prototype grazer() {
    mob_prototype p;
    p.name = "grazer";
    p.modname = "benchmobs";
    p.generic.base_health = 10;
    p.generic.envid = "meadow";
    p.generic.custom_on_step_handler = [](mob_entity&, double, double) { ++server().state<tick_counter>().ticks; };
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.3, .max_accel = 0.5, .max_speed = 0.5};
    graphics_3d_info look;
    look.mesh = "grazer.b3d";
    look.textures = {"grazer.png"};
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    state_definition def{.name = "default", .movgen = "probab_mov_gen", .typical_state_time = 30, .chance = 0.0};
    def.graphics_3d = look;
    state_definition walking{.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 30, .chance = 0.5};
    p.states = {def, walking};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

const Package& bench_mob_package() {
    static const Package p{"benchmobs", {"faunex"}, {}, [] { faunex_add_mob(grazer()); }};
    return p;
}

// The world with up to n mobs, each on a grass node of a grid over a square of classic terrain.
std::unique_ptr<TestWorld> herd_world(int64_t n) {
    WorldSpec spec;
    spec.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &bench_mob_package()};
    spec.mapgen = "classic";
    spec.seed = 7;
    spec.conf["save_interval"] = "1000000";  // the periodic save is not what is measured
    auto w = std::make_unique<TestWorld>(spec);
    w->server().enable_capture(false);
    int side = int(std::ceil(std::sqrt(double(n)) * 1.6));  // room for the cells without grass
    int half = int(side * SPACING / 2);
    w->area({-half, -20, -half}, {half, 60, half});
    int64_t placed = 0;
    for (int i = 0; i < side && placed < n; ++i)
        for (int j = 0; j < side && placed < n; ++j) {
            int x = -half + int(i * SPACING), z = -half + int(j * SPACING);
            std::optional<int> y = faunex_get_surface(x, z, -20, 60);
            if (!y || get_node(V3i{x, *y - 1, z}).name != base::DIRT_WITH_GRASS) continue;
            if (add_entity(Vec3{double(x), double(*y), double(z)}, "benchmobs:grazer").valid()) ++placed;
        }
    step_budget().set_limit_ms(1e12);           // measure every tick, not the framework's step budget
    for (int i = 0; i < 8; ++i) w->step(TICK);  // the first ticks settle the herd
    return w;
}

void BM_RandomWalkHerd(benchmark::State& state) {
    auto w = herd_world(state.range(0));
    int64_t& ticks = server().state<tick_counter>().ticks;
    ticks = 0;
    for (auto _ : state) w->step(TICK);
    double mobs = double(active_entities().size());
    state.SetItemsProcessed(ticks);
    state.counters["mobs"] = mobs;
    // CPU seconds per mob tick, in microseconds.
    state.counters["us_per_mob_tick"] = benchmark::Counter(
        double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_RandomWalkHerd)->Arg(1000)->Arg(10000)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
