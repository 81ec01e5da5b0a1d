// The real server loop: the server's package list and a random-walking mob type on classic
// land, stepped at the world's step length by the real clock, with the periodic save into
// map.sqlite and the default step budget. Figures: CPU seconds per game second, mean and
// largest step, resident memory, memory per mob, CPU per mob tick and the share of due
// ticks that the budget skipped.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/utils/generic.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr double SPACING = 2;      // nodes between neighbouring mobs
constexpr double MEASURED_S = 40;  // game seconds measured: the periodic save comes at 30 s
constexpr int STEPS_PER_TICK = 3;  // a 0.25 s tick is due every third step of 0.09 s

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
    walking.graphics_3d = look;
    p.states = {def, walking};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

const Package& bench_mob_package() {
    static const Package p{"benchmobs", {"faunex"}, {}, [] { faunex_add_mob(grazer()); }};
    return p;
}

// Resident memory in bytes: now ("VmRSS") or at its peak ("VmHWM").
double resident_bytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            double kb = 0;
            in >> kb;
            return kb * 1024;
        }
        std::getline(in, key);
    }
    return 0;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Places up to n mobs on the grass of a square of classic land, SPACING apart.
int64_t place_herd(int64_t n, int side, int half) {
    int64_t placed = 0;
    for (int i = 0; i < side && placed < n; ++i)
        for (int j = 0; j < side && placed < n; ++j) {
            int x = -half + int(i * SPACING), z = -half + int(j * SPACING);
            std::optional<int> y = faunex_get_surface(x, z, -16, 46);
            if (!y || get_node(V3i{x, *y - 1, z}).name != base::DIRT_WITH_GRASS) continue;
            if (add_entity(Vec3{double(x), double(*y), double(z)}, "benchmobs:grazer").valid()) ++placed;
        }
    return placed;
}

void BM_ServerLoop(benchmark::State& state) {
    const int64_t n = state.range(0);
    TempDir dir;
    WorldSpec spec;
    spec.packages = faunex_server::all_packages();
    spec.packages.push_back(&bench_mob_package());
    spec.mapgen = "classic";
    spec.seed = 7;
    spec.world_dir = dir.path();
    TestWorld w(spec);
    w.server().enable_capture(false);
    w.server().clock().set_manual_ms(std::nullopt);  // the real clock drives the step budget

    int side = int(std::ceil(std::sqrt(double(n)) * 1.6));  // room for the cells without grass
    int half = int(side * SPACING / 2);
    w.area({-half, -16, -half}, {half, 47, half});
    const double rss_land = resident_bytes("VmRSS");
    const int64_t mobs = place_herd(n, side, half);

    const double step_s = step_length();
    int64_t& ticks = server().state<tick_counter>().ticks;
    double cpu = 0, game = 0, step_total_ms = 0, step_max_ms = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        ticks = 0;
        const double cpu0 = cpu_seconds(), game0 = get_gametime();
        const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(step_s));
        auto next = clock::now();
        while (get_gametime() - game0 < MEASURED_S - 1e-9) {
            std::this_thread::sleep_until(next);
            auto t0 = clock::now();
            w.server().step();
            double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            step_total_ms += ms;
            step_max_ms = std::max(step_max_ms, ms);
            ++steps;
            next += period;
            if (clock::now() > next) next = clock::now();  // behind: the next step starts at once
        }
        cpu = cpu_seconds() - cpu0;
        game = get_gametime() - game0;
    }
    const double rss = resident_bytes("VmRSS");
    // Due ticks of the mobs that lived through the run (a few leave at their activation).
    int64_t alive = 0;
    for (ObjectRef o : active_entities())
        if (faunex_mob(o)) ++alive;
    const double due = double(alive) * double(steps / STEPS_PER_TICK);
    state.counters["mobs"] = double(alive);
    state.counters["cpu_s_per_game_s"] = cpu / game;
    state.counters["mean_step_ms"] = step_total_ms / double(steps);
    state.counters["max_step_ms"] = step_max_ms;
    state.counters["rss_MB"] = rss / 1e6;
    state.counters["peak_rss_MB"] = resident_bytes("VmHWM") / 1e6;
    state.counters["bytes_per_mob"] = (rss - rss_land) / double(mobs);
    state.counters["us_per_mob_per_game_s"] = cpu / game / double(alive) * 1e6;
    state.counters["us_per_mob_tick"] = ticks > 0 ? cpu / double(ticks) * 1e6 : 0;
    state.counters["skipped_tick_share"] = due > 0 ? std::max(0.0, 1 - double(ticks) / due) : 0;
}
BENCHMARK(BM_ServerLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
