// Mob behaviour in the real server loop over generated classic land, with the game's
// packages, the world's step length, the real clock and its step budget, and saves:
//   - followers chasing targets that keep moving (mob ticks per CPU second, 1,000 and 10,000);
//   - one server step of 10,000 standing mobs with their health bars, and without;
//   - a hungry sheep's food search (median and worst of many searches).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "faunex/hunger.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "packages.hpp"
#include "platform/jobs.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr double SPACING = 3;       // nodes between neighbouring mobs
constexpr double TICK_S = 0.25;     // the mob tick
constexpr double CIRCLE_R = 4;      // the targets' circle around each follower's home
constexpr double CIRCLE_W = 0.125;  // radians per second: half a node per second

struct tick_counter {
    int64_t ticks = 0;
};

state_definition standing(std::string name, std::string movgen, double chance) {
    state_definition s;
    s.name = std::move(name);
    s.movgen = std::move(movgen);
    s.typical_state_time = 30;
    s.chance = chance;
    return s;
}

void look(mob_prototype& p, std::array<double, 6> box) {
    graphics_3d_info g;
    g.mesh = "bench.b3d";
    g.textures = {"bench.png"};
    g.collisionbox = box;
    p.states[0].graphics_3d = g;
}

// A tamed wolf whose owner walks round it: the target goes round its home on a circle.
mob_prototype follower() {
    mob_prototype p;
    p.name = "follower";
    p.modname = "benchbehaviour";
    p.generic.base_health = 10;
    p.generic.envid = "on_ground_2";
    p.movement = {.min_accel = 0.3, .max_accel = 0.9, .max_speed = 1.5};
    p.movement.guardspawnpoint = false;
    p.movement.teleportdelay = 20;
    p.movement.max_distance = 2;
    p.movement.follow_speedup = 20.0;
    p.states = {standing("default", "follow_mov_gen", 0)};
    look(p, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    p.generic.custom_on_step_handler = [](mob_entity& m, double now, double) {
        ++server().state<tick_counter>().ticks;
        const Vec3& home = m.dynamic_data->spawning->spawnpoint;
        double a = CIRCLE_W * now + double(m.object.serial());
        m.dynamic_data->movement->target = home + Vec3{CIRCLE_R * std::cos(a), 0, CIRCLE_R * std::sin(a)};
    };
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

mob_prototype idler() {
    mob_prototype p = follower();
    p.name = "idler";
    p.generic.custom_on_step_handler = nullptr;
    p.states = {standing("default", "none", 0)};
    look(p, {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4});
    return p;
}

// The sheep's hunger: its seven food plants within 10 nodes.
mob_prototype sheep() {
    mob_prototype p = idler();
    p.name = "sheep";
    p.generic.envid = "meadow";
    p.hunger = hunger_section{.target_nodes = std::vector<std::string>{base::JUNGLEGRASS, base::SAPLING, base::GRASS[0],
                                                                         base::GRASS[1], base::GRASS[2], base::GRASS[3],
                                                                         base::GRASS[4]},
                              .range = 10,
                              .chance = 0.2,
                              .typical_walk_time = 30};
    look(p, {-0.65, -0.8, -0.65, 0.65, 0.45, 0.65});
    return p;
}

const Package& bench_package() {
    static const Package p{"benchbehaviour", {"faunex"}, {}, [] {
        faunex_add_mob(follower());
        faunex_add_mob(idler());
        faunex_add_mob(sheep());
    }};
    return p;
}

struct bench_world {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::unique_ptr<TestWorld> world;
    std::vector<Vec3> spots;
};

// A classic world in a world folder with the game's packages, and the grass spots of a grid
// over a square of it, kept active.
bench_world classic_world(int64_t n, bool lifebars = true) {
    bench_world b;
    WorldSpec spec;
    spec.packages = faunex_server::all_packages();
    spec.packages.push_back(&bench_package());
    spec.mapgen = "classic";
    spec.seed = 7;
    spec.world_dir = b.dir->path();
    b.world = std::make_unique<TestWorld>(spec);
    Server& s = b.world->server();
    s.enable_capture(false);
    faunex_set_world_setting("faunex_lifebar", lifebars);
    int side = int(std::ceil(std::sqrt(double(n)) * 1.6));  // room for the cells without grass
    int half = int(side * SPACING / 2);
    b.world->area({-half, -20, -half}, {half, 60, half});
    for (int i = 0; i < side && int64_t(b.spots.size()) < n; ++i)
        for (int j = 0; j < side && int64_t(b.spots.size()) < n; ++j) {
            int x = -half + int(i * SPACING), z = -half + int(j * SPACING);
            std::optional<int> y = faunex_get_surface(x, z, -20, 60);
            if (y && get_node(V3i{x, *y - 1, z}).name == base::DIRT_WITH_GRASS)
                b.spots.push_back(Vec3{double(x), double(*y), double(z)});
        }
    s.clock().set_manual_ms(std::nullopt);  // the real clock, for the step budget too
    return b;
}

void add_mobs(bench_world& b, const std::string& type) {
    // Added outside the loop, as loading blocks would: every activation runs.
    step_budget().set_limit_ms(1e12);
    for (const Vec3& p : b.spots) add_entity(p, type);
    step_budget().set_limit_ms(50);
}

void BM_FollowersChasingMovingTargets(benchmark::State& state) {
    bench_world b = classic_world(state.range(0));
    add_mobs(b, "benchbehaviour:follower");
    Server& s = b.world->server();
    for (int i = 0; i < 30; ++i) s.step();  // the herd sets off
    int64_t& ticks = server().state<tick_counter>().ticks;
    ticks = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        s.step();
        ++steps;
    }
    double mobs = 0;
    for (ObjectRef o : active_entities()) mobs += o.entity_name() == "benchbehaviour:follower";
    state.SetItemsProcessed(ticks);
    state.counters["mobs"] = mobs;
    state.counters["ticks_per_cpu_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["us_per_mob_tick"] = benchmark::Counter(
        double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    // Of the ticks that fell due, the share the step budget let run.
    double due = mobs * double(steps) * step_length() / TICK_S;
    state.counters["ticks_run_share"] = due > 0 ? double(ticks) / due : 0;
}
BENCHMARK(BM_FollowersChasingMovingTargets)->Arg(1000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMillisecond);

// One server step of 10,000 standing mobs: arg 1 with their health bars, 0 without.
void BM_IdleStepLifebars(benchmark::State& state) {
    bench_world b = classic_world(10000, state.range(0) != 0);
    add_mobs(b, "benchbehaviour:idler");
    Server& s = b.world->server();
    for (int i = 0; i < 30; ++i) s.step();
    for (auto _ : state) s.step();
    double bars = 0, mobs = 0;
    for (ObjectRef o : active_entities()) {
        bars += o.entity_name() == "faunex:lifebar";
        mobs += o.entity_name() == "benchbehaviour:idler";
    }
    state.counters["mobs"] = mobs;
    state.counters["bars"] = bars;
}
BENCHMARK(BM_IdleStepLifebars)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

// A hungry sheep's food search at 400 grass spots of the land, each timed on its own.
void BM_HungrySheepFoodSearch(benchmark::State& state) {
    bench_world b = classic_world(400);
    add_mobs(b, "benchbehaviour:sheep");
    std::vector<mob_entity*> sheep;
    for (ObjectRef o : active_entities())
        if (mob_entity* m = faunex_mob(o)) sheep.push_back(m);
    const state_definition* hunger = mob_state::get_state_by_name(*sheep.at(0), mob_state::HUNGER_STATE);
    std::vector<double> us;
    int64_t found = 0;
    for (auto _ : state)
        for (mob_entity* m : sheep) {
            auto t0 = std::chrono::steady_clock::now();
            std::optional<bool> ok = hunger->HANDLER_precondition(*m, *hunger);
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            found += ok && *ok;
        }
    std::sort(us.begin(), us.end());
    state.SetItemsProcessed(int64_t(us.size()));
    state.counters["searches"] = double(us.size());
    state.counters["found_share"] = us.empty() ? 0 : double(found) / double(us.size());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
    state.counters["worst_us"] = us.empty() ? 0 : us.back();
}
BENCHMARK(BM_HungrySheepFoodSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
