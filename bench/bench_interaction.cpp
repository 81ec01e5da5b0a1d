// Mob interaction at scale: wolves (attention, combat and the follow generator) among 20
// players on classic terrain, and arrows in flight. Both run the server loop at the world's
// step length with the real clock, the game's packages and periodic saves.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/weapons.hpp"
#include "packages.hpp"
#include "platform/jobs.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr double SPACING = 3;  // nodes between neighbouring mobs or arrows
constexpr int PLAYERS = 20;

struct tick_counter {
    int64_t ticks = 0;
};

// The wolf's sections and numbers; a small crowd radius, since the crowd check is not measured.
mob_prototype wolf() {
    mob_prototype p;
    p.name = "wolf";
    p.modname = "benchwolves";
    p.generic.base_health = 5;
    p.generic.envid = "on_ground_2";
    p.generic.armor_groups = Groups{{"fleshy", 90}};
    p.generic.kill_result = {"zivovozivezidaz:fur 1"};
    p.generic.custom_on_step_handler = [](mob_entity&, double, double) { ++server().state<tick_counter>().ticks; };
    p.movement = {.canfly = false, .min_accel = 0.5, .max_accel = 0.9, .max_speed = 1.5, .guardspawnpoint = true,
                  .teleportdelay = 60, .follow_speedup = 10.0};
    graphics_3d_info look;
    look.mesh = "animal_wolf.b3d";
    look.textures = {"animal_wolf_mesh.png"};
    look.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    state_definition def{.name = "default", .movgen = mgen_follow::NAME, .typical_state_time = 30, .chance = 0.0};
    def.graphics_3d = look;
    state_definition sleeping{.name = "sleeping", .movgen = "none", .typical_state_time = 300, .chance = 0.1};
    state_definition combat{.name = "combat", .movgen = mgen_follow::NAME, .typical_state_time = 9999, .chance = 0.0};
    p.states = {def, sleeping, combat};
    p.catching = catching_section{.tool = "zivovozivezidaz:net", .consumed = true};
    p.attention = attention_section{.hear_distance = 5,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 10,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attack_threshold = 20,
                                    .attention_max = 25};
    p.combat = combat_section{.starts_attack = true, .melee = melee_attack{.maxdamage = 5, .range = 2, .speed = 1}};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

// The same wolf without its interaction sections: what the platform and the framework's tick
// cost beside them.
mob_prototype plain_wolf() {
    mob_prototype p = wolf();
    p.name = "plain_wolf";
    p.catching.reset();
    p.attention.reset();
    p.combat.reset();
    p.states.pop_back();
    return p;
}

const Package& wolf_package() {
    static const Package p{"benchwolves", {"faunex", "zivovozivezidaz"}, {}, [] {
        faunex_add_mob(wolf());
        faunex_add_mob(plain_wolf());
    }};
    return p;
}

struct scene {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TestWorld> world;
    int half = 0;
};

// Classic terrain of room for n things at the spacing, with 20 players spread over it.
scene terrain(int64_t n) {
    scene s;
    s.dir = std::make_unique<TempDir>();
    WorldSpec spec;
    spec.packages = faunex_server::all_packages();
    spec.packages.push_back(&wolf_package());
    spec.mapgen = "classic";
    spec.seed = 7;
    spec.world_dir = s.dir->path();
    s.world = std::make_unique<TestWorld>(spec);
    s.world->server().enable_capture(false);
    s.world->server().clock().set_manual_ms(std::nullopt);  // the real clock
    int side = int(std::ceil(std::sqrt(double(n)) * 1.6));  // room for the cells without grass
    s.half = int(side * SPACING / 2);
    s.world->area({-s.half, -20, -s.half}, {s.half, 60, s.half});
    int rows = int(std::ceil(std::sqrt(double(PLAYERS))));
    for (int k = 0; k < PLAYERS; ++k) {
        int x = -s.half + (2 * (k % rows) + 1) * s.half / rows, z = -s.half + (2 * (k / rows) + 1) * s.half / rows;
        double y = faunex_get_surface(x, z, -20, 60).value_or(30);
        s.world->player("player" + std::to_string(k + 1), Vec3{double(x), y, double(z)});
    }
    // The spawn jobs of the new land belong to chunk generation (bench_spawning), not to the
    // ticks of the mobs or the flight of the arrows measured here.
    while (faunex_job_queue::pending() > 0) s.world->step();
    return s;
}

void wolves_among_players(benchmark::State& state, const std::string& type) {
    scene s = terrain(state.range(0));
    TestWorld& w = *s.world;
    int side = int(2 * s.half / SPACING);
    int64_t placed = 0;
    for (int i = 0; i < side && placed < state.range(0); ++i)
        for (int j = 0; j < side && placed < state.range(0); ++j) {
            int x = -s.half + int(i * SPACING), z = -s.half + int(j * SPACING);
            std::optional<int> y = faunex_get_surface(x, z, -20, 60);
            if (!y || get_node(V3i{x, *y - 1, z}).name != base::DIRT_WITH_GRASS) continue;
            if (add_entity(Vec3{double(x), double(*y), double(z)}, type).valid()) ++placed;
        }
    step_budget().set_limit_ms(1e12);          // measure every tick, not the framework's step budget
    // Half a minute lets the wolves near players take up their fights before the measurement.
    for (int i = 0; i < 300 || faunex_job_queue::pending() > 0; ++i) w.step();
    int64_t& ticks = server().state<tick_counter>().ticks;
    ticks = 0;
    for (auto _ : state) w.step();
    state.counters["mobs"] = double(placed);
    state.counters["us_per_mob_step"] = benchmark::Counter(double(placed) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                           benchmark::Counter::kIs1000);
    state.counters["us_per_mob_tick"] = benchmark::Counter(
        double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void BM_WolvesAmongPlayers(benchmark::State& state) { wolves_among_players(state, "benchwolves:wolf"); }
void BM_PlainWolvesAmongPlayers(benchmark::State& state) { wolves_among_players(state, "benchwolves:plain_wolf"); }
BENCHMARK(BM_WolvesAmongPlayers)->Arg(1000)->Arg(10000)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWolvesAmongPlayers)->Arg(1000)->Arg(10000)->Iterations(600)->Unit(benchmark::kMillisecond);

// Launches an arrow as a distance attack does, from high above the terrain and upward, so
// that it flies for a few seconds.
void launch(const Vec3& p) {
    ObjectRef o = add_entity(p, FAUNEX_ARROW_NAME);
    auto* arrow = o.entity_as<FAUNEX_ARROW_ENTITY>();
    if (!arrow) return;
    double a = server().random().uniform() * 2 * std::numbers::pi;
    o.set_velocity({std::cos(a) * arrow->velocity * 0.5, arrow->velocity, std::sin(a) * arrow->velocity * 0.5});
    o.set_acceleration({0, -arrow->gravity, 0});
}

void BM_ArrowsInFlight(benchmark::State& state) {
    const int64_t arrows = state.range(0);
    scene s = terrain(arrows);
    TestWorld& w = *s.world;
    int side = int(std::ceil(std::sqrt(double(arrows))));
    std::vector<Vec3> spots;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side && int64_t(spots.size()) < arrows; ++j)
            spots.push_back({-s.half + (i + 0.5) * 2.0 * s.half / side, 45, -s.half + (j + 0.5) * 2.0 * s.half / side});
    auto in_flight = [] {
        int64_t n = 0;
        for (ObjectRef o : active_entities()) n += o.entity_name() == FAUNEX_ARROW_NAME;
        return n;
    };
    for (const Vec3& p : spots) launch(p);
    w.step();
    int64_t arrow_steps = 0;
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Landed arrows are shot again, so that the number in flight stays.
        for (int64_t n = in_flight(); n < arrows; ++n) launch(spots[next++ % spots.size()]);
        arrow_steps += arrows;
        state.ResumeTiming();
        w.step();
    }
    state.counters["arrows"] = double(arrows);
    state.counters["us_per_arrow_step"] = benchmark::Counter(
        double(arrow_steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ArrowsInFlight)->Arg(1000)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
