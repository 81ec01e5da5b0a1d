// The path store: the save that follows every point added through the forms (the whole
// store serialized and the settings file rewritten in the world folder); and 1,000 guards
// patrolling stored paths over classic land in the real server loop, against the same
// guards standing guard at their spawn points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/faunex.hpp"
#include "faunex/api.hpp"
#include "faunex/path.hpp"
#include "faunex/utils/generic.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

constexpr int PATHS_PER_USER = 100;  // the bound of one player

// One point added to a store of `points` points in `paths` paths, then saved.
void BM_PathStoreSaveAfterOnePoint(benchmark::State& state) {
    const int paths = int(state.range(0));
    const int points = int(state.range(1));
    TempDir dir;
    WorldSpec spec;
    spec.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package()};
    spec.world_dir = dir.path();
    TestWorld w(spec);
    const int per_path = points / paths;
    for (int p = 0; p < paths; ++p)
        for (int i = 0; i < per_path; ++i)
            faunex_path::add_point("player" + std::to_string(p / PATHS_PER_USER), "path " + std::to_string(p),
                                   {double(i), 8.5, double(-p)});
    faunex_path::save();
    int64_t added = 0;
    for (auto _ : state) {
        faunex_path::add_point("player0", "path 0", {double(added++), 9, 0});
        faunex_path::save();
    }
    state.counters["file_kB"] = double(std::filesystem::file_size(dir.path() / "faunex_settings.conf")) / 1000;
    state.counters["points"] = double(points + added);
}
BENCHMARK(BM_PathStoreSaveAfterOnePoint)
    ->Args({10, 1000})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr double SPACING = 4;  // nodes between neighbouring guards
constexpr double SIDE = 2;     // of each guard's square path

struct tick_counter {
    int64_t ticks = 0;
};

// The guard's numbers: follows its spawn point in "default", patrols in "patrol".
mob_prototype guard() {
    mob_prototype p;
    p.name = "guard";
    p.modname = "benchpaths";
    p.generic.base_health = 10;
    p.generic.envid = "on_ground_1";
    p.generic.custom_on_step_handler = [](mob_entity&, double, double) { ++server().state<tick_counter>().ticks; };
    p.movement = {.min_accel = 0.3, .max_accel = 0.7, .max_speed = 1.5};
    p.movement.guardspawnpoint = true;
    p.movement.teleportdelay = 60;
    p.movement.max_distance = 0.2;
    p.movement.follow_speedup = 10.0;
    graphics_3d_info look;
    look.mesh = "guard.b3d";
    look.textures = {"guard.png"};
    look.collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    state_definition standing{.name = "default", .movgen = "follow_mov_gen", .typical_state_time = 30, .chance = 0.0};
    standing.graphics_3d = look;
    state_definition patrol{.name = "patrol", .movgen = "mgen_path", .typical_state_time = 30, .chance = 0.0};
    patrol.state_mode = "user_def";
    p.states = {standing, patrol};
    p.patrol = patrol_section{.state = "patrol", .cycle_path = true};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

const Package& guard_package() {
    static const Package p{"benchpaths", {"faunex"}, {}, [] { faunex_add_mob(guard()); }};
    return p;
}

// A grass surface y at the column, or nothing.
std::optional<double> grass_y(int x, int z) {
    std::optional<int> y = faunex_get_surface(x, z, -20, 60);
    if (!y || get_node(V3i{x, *y - 1, z}).name != base::DIRT_WITH_GRASS) return std::nullopt;
    return double(*y);
}

// n guards on grass over classic land, in a world folder, each patrolling a square of its
// own (or standing guard), in the server loop at the world's step length with the real clock.
void patrol_run(benchmark::State& state, bool patrolling) {
    const int64_t n = state.range(0);
    TempDir dir;
    WorldSpec spec;
    spec.packages = faunex_server::all_packages();
    spec.packages.push_back(&guard_package());
    spec.mapgen = "classic";
    spec.seed = 7;
    spec.world_dir = dir.path();
    TestWorld w(spec);
    w.server().enable_capture(false);
    w.server().clock().set_manual_ms(std::nullopt);
    int side = int(std::ceil(std::sqrt(double(n)) * 2));  // room for the cells without grass
    int half = int(side * SPACING / 2);
    w.area({-half, -20, -half}, {half, 60, half});
    int64_t placed = 0;
    struct round {
        ObjectRef guard;
        std::string owner, name;
    };
    std::vector<round> rounds;
    for (int i = 0; i < side && placed < n; ++i)
        for (int j = 0; j < side && placed < n; ++j) {
            int x = -half + int(i * SPACING), z = -half + int(j * SPACING);
            std::vector<Vec3> square;
            for (auto [dx, dz] : {std::pair{0, 0}, {int(SIDE), 0}, {int(SIDE), int(SIDE)}, {0, int(SIDE)}})
                if (auto y = grass_y(x + dx, z + dz)) square.push_back({double(x + dx), *y, double(z + dz)});
            if (square.size() < 4) continue;
            ObjectRef o = add_entity(square[0] + Vec3{0, 0.5, 0}, "benchpaths:guard");
            if (!faunex_mob(o)) continue;
            ++placed;
            if (!patrolling) continue;
            std::string owner = "player" + std::to_string(placed / PATHS_PER_USER);
            std::string name = "round " + std::to_string(placed);
            for (const Vec3& p : square) faunex_path::add_point(owner, name, p);
            rounds.push_back({o, owner, name});
        }
    faunex_path::save();
    for (int i = 0; i < 30; ++i) w.step();  // every activation completes
    // Sent on patrol as the assign form does.
    for (auto& [o, owner, name] : rounds)
        if (mob_entity* m = faunex_mob(o); m && m->dynamic_data && m->dynamic_data->initialized)
            faunex_path::switch_patrol(*m, owner, name);
    for (int i = 0; i < 30; ++i) w.step();  // the first ticks settle the guards
    int64_t& ticks = server().state<tick_counter>().ticks;
    ticks = 0;
    for (auto _ : state) w.step();
    state.SetItemsProcessed(ticks);
    int on_patrol = 0;
    for (ObjectRef o : active_entities())
        if (mob_entity* m = faunex_mob(o); m && m->dynamic_data->state->current->name == "patrol") ++on_patrol;
    state.counters["guards"] = double(placed);
    state.counters["on_patrol"] = on_patrol;
    state.counters["ticks_per_cpu_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
}

void BM_PatrollingGuards(benchmark::State& state) { patrol_run(state, true); }
void BM_StandingGuards(benchmark::State& state) { patrol_run(state, false); }
BENCHMARK(BM_PatrollingGuards)->Arg(1000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingGuards)->Arg(1000)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
