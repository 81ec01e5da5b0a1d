// The real server loop: the server's package list and a random-walking mob type on classic
// land, stepped at the world's step length by the real clock, with the periodic save into
// map.sqlite and the default step budget. Figures: CPU and wall seconds per game second
// (the wall above 1: the loop fell behind real time), mean and largest step, resident memory
// at the end and at its peak, memory per mob, CPU per mob tick and the share of due ticks
// that the budget put off.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    double gathered_s = 0;  // the game time the ticks run covered, and the activations waited
    double start_s = 0;     // game time when counting began
    std::vector<bool> ticked;  // by object serial
};

mob_prototype grazer() {
    mob_prototype p;
    p.name = "grazer";
    p.modname = "benchmobs";
    p.generic.base_health = 10;
    p.generic.envid = "meadow";
    p.generic.custom_on_step_handler = [](mob_entity& m, double, double dtime) {
        tick_counter& c = server().state<tick_counter>();
        ++c.ticks;
        c.gathered_s += dtime;
        // Before its first tick a mob gathers time only once activated: an activation the
        // budget put off delays its ticks too.
        uint64_t serial = m.object.serial();
        if (c.ticked.size() <= serial) c.ticked.resize(serial + 1);
        if (!c.ticked[serial]) {
            c.ticked[serial] = true;
            c.gathered_s += std::max(0.0, get_gametime() - c.start_s - dtime);
        }
    };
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

// Starts the peak of resident memory ("VmHWM") again from what is resident now.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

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
    reset_peak_resident();  // the peak of this world alone, not of the runs before it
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
    tick_counter& ran = server().state<tick_counter>();
    double cpu = 0, game = 0, wall = 0, step_total_ms = 0, step_max_ms = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        ran = {};
        const double cpu0 = cpu_seconds(), game0 = get_gametime();
        ran.start_s = game0;
        const auto wall0 = clock::now();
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
        wall = std::chrono::duration<double>(clock::now() - wall0).count();
    }
    const double rss = resident_bytes("VmRSS");
    // A mob's tick is due every STEPS_PER_TICK steps; a tick the budget put off runs later
    // with the time gathered since the last, so the ticks due are the game time the ticks run
    // covered (from the start for the herd placed before it), and what waits at the end, over
    // the tick period. Mobs that left during the run (at their activation, by the crowd
    // check, walking out of the land) count for the time they ticked.
    const double tick_period_s = STEPS_PER_TICK * step_s;
    double gathered_s = ran.gathered_s;
    int64_t alive = 0;
    for (ObjectRef o : active_entities())
        if (mob_entity* m = faunex_mob(o)) {
            ++alive;
            if (m->current_dtime + 1e-9 >= tick_period_s) gathered_s += m->current_dtime;  // a tick waits
        }
    const double due = gathered_s / tick_period_s;
    const int64_t ticks = ran.ticks;
    state.counters["mobs"] = double(alive);
    state.counters["placed"] = double(mobs);
    state.counters["cpu_s_per_game_s"] = cpu / game;
    state.counters["wall_s_per_game_s"] = wall / game;  // above 1: the loop fell behind real time
    state.counters["mean_step_ms"] = step_total_ms / double(steps);
    state.counters["max_step_ms"] = step_max_ms;
    state.counters["rss_MB"] = rss / 1e6;
    state.counters["peak_rss_MB"] = resident_bytes("VmHWM") / 1e6;
    state.counters["bytes_per_mob"] = (rss - rss_land) / double(mobs);
    // CPU per game second of a mob's life in the loop, and per tick run.
    state.counters["us_per_mob_per_game_s"] = gathered_s > 0 ? cpu / gathered_s * 1e6 : 0;
    state.counters["us_per_mob_tick"] = ticks > 0 ? cpu / double(ticks) * 1e6 : 0;
    state.counters["skipped_tick_share"] = due > 0 ? std::max(0.0, 1 - double(ticks) / due) : 0;
}
BENCHMARK(BM_ServerLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
