// Mob framework benchmarks: the tick of idle mobs (state machine and hooks, standing still).

#include <benchmark/benchmark.h>

#include <cmath>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "faunex/faunex.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

mob_prototype idle_mob() {
    mob_prototype p;
    p.name = "idler";
    p.modname = "benchmobs";
    p.generic.base_health = 5;
    p.generic.envid = "bench_meadow";
    state_definition def;
    def.name = "default";
    def.movgen = "none";
    def.typical_state_time = 10;
    def.chance = 0.5;
    graphics_3d_info look;
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    def.graphics_3d = look;
    // Copied only once the look, movgen and times are set, so both states stand still and share
    // one collision box; a state change moves nothing.
    state_definition rest = def;
    rest.name = "resting";
    p.states = {def, rest};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 1}};
    return p;
}

const Package& bench_mobs() {
    // Static, because the world spec keeps a pointer to the package and callers get a reference.
    static const Package p{"benchmobs", {"faunex"}, {}, [] {
        environment_record env;
        env.media = {"air"};
        // Registered under the name that the mob's envid refers to, ahead of the mob itself.
        faunex_register_environment("bench_meadow", env);
        faunex_add_mob(idle_mob());
    }};
    return p;
}

// One tick of N idle mobs standing on a floor (every step of 0.25 s ticks every mob).
void BM_IdleMobTicks(benchmark::State& state) {
    WorldSpec spec;
    spec.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &bench_mobs()};
    TestWorld w(spec);
    int n = int(state.range(0));
    // Smallest square grid that holds n: 1000 mobs give side 32, at x and z from -32 to 30 in
    // steps of 2, and half 34 keeps them inside the area and on the floor.
    int side = int(std::ceil(std::sqrt(double(n))));
    int half = side + 2;
    w.area({-half, -2, -half}, {half, 2, half});
    w.fill({-half, -1, -half}, {half, -1, half}, "base:stone");
    step_budget().set_limit_ms(1e9);  // every mob ticks in every step
    for (int i = 0; i < n; ++i) add_entity({double(2 * (i % side) - side), 0, double(2 * (i / side) - side)}, "benchmobs:idler");
    // One simulated second before timing, so that start-up work stays out of the measured steps.
    for (int i = 0; i < 4; ++i) w.step(0.25);
    for (auto _ : state) w.step(0.25);
    state.counters["mobs"] = double(active_entities().size());
    // Inverted rate: CPU time divided by n times the iterations, so a 2 ms step of 1000 mobs gives
    // 2 us each.
    state.counters["us_per_mob"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleMobTicks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
