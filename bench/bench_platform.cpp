// Engine benchmarks: radius queries, physics of walking bodies on classic land, periodic actions.

#include <benchmark/benchmark.h>

#include <cmath>

#include "base/base.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

const Package& bench_package() {
    static const Package p{"b", {}, {}, [] {
        NodeDef stone;
        stone.name = "b:stone";
        register_node(stone);
        EntityDef body;
        body.name = "b:body";
        body.initial_properties.physical = true;
        body.initial_properties.collisionbox = {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3};
        register_entity(body);
        EntityDef dot;
        dot.name = "b:dot";
        register_entity(dot);
    }};
    return p;
}

WorldSpec spec(std::string mapgen = "empty") {
    WorldSpec s;
    s.packages = {&bench_package()};
    s.mapgen = std::move(mapgen);
    return s;
}

// A radius query of 5 nodes that finds 20 objects, in a world of N objects.
void BM_RadiusQuery(benchmark::State& state) {
    TestWorld w(spec());
    Random& r = w.random();
    for (int i = 0; i < 20; ++i) add_entity({r.uniform() * 6 - 3, r.uniform() * 6 - 3, r.uniform() * 2 - 1}, "b:dot");
    for (int64_t i = 20; i < state.range(0); ++i)
        add_entity({r.uniform() * 4000 - 2000, r.uniform() * 200 - 100, r.uniform() * 4000 - 2000}, "b:dot");
    size_t found = 0;
    for (auto _ : state) {
        auto objs = get_objects_inside_radius({0, 0, 0}, 5);
        found = objs.size();
        benchmark::DoNotOptimize(objs);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_RadiusQuery)->Arg(1000)->Arg(100000);

// Bodies walking over classic land: each keeps walking at 1 node/s in its heading under
// gravity, climbs what its step height allows and turns when it runs into something. The
// figure: seconds per body-step, with the share of steps that ran into something.
struct Walker : EntityScript {
    double heading = 0, dx = 0, dz = 0;  // dx, dz: the heading's cosine and sine
    static inline int64_t turns = 0;
    void head(double h) {
        heading = h;
        dx = std::cos(h);
        dz = std::sin(h);
    }
    void on_activate(std::string_view, double) override { head(double(object.serial() % 628) / 100); }
    void on_step(double) override {
        Vec3 v = object.get_velocity();
        if (std::abs(v.x) + std::abs(v.z) < 0.5 && object.on_ground()) {
            head(heading + 1.7);  // blocked: turn
            ++turns;
        }
        object.set_velocity({dx, v.y, dz});
    }
};

const Package& walker_package() {
    static const Package p{"walkers", {"base"}, {}, [] {
        EntityDef body;
        body.name = "walkers:body";
        body.initial_properties.physical = true;
        body.initial_properties.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
        body.initial_properties.stepheight = 0.6;
        body.factory = [] { return std::make_unique<Walker>(); };
        register_entity(body);
    }};
    return p;
}

void BM_PhysicsWalkersOnClassicLand(benchmark::State& state) {
    WorldSpec s;
    s.packages = {&base::package(), &walker_package()};
    s.mapgen = "classic";
    s.seed = 7;
    TestWorld w(s);
    w.server().enable_capture(false);
    const int side = 100, half = side;  // 10,000 bodies two nodes apart
    w.area({-half, -16, -half}, {half, 47, half});
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            int x = -half + 2 * i, z = -half + 2 * j;
            for (int y = 46; y > -16; --y)
                if (node_def(get_node_raw(V3i{x, y, z}).content).walkable) {
                    add_entity({double(x), y + 1.0, double(z)}, "walkers:body").set_acceleration({0, -9.81, 0});
                    break;
                }
        }
    for (int i = 0; i < 10; ++i) w.step(0.09);
    Walker::turns = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        w.step(0.09);
        ++steps;
    }
    double bodies = double(active_entities().size());
    state.counters["bodies"] = bodies;
    state.counters["s_per_body_step"] = benchmark::Counter(
        bodies * double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["turns_per_body_step"] = double(Walker::turns) / (bodies * double(steps));
}
BENCHMARK(BM_PhysicsWalkersOnClassicLand)->Unit(benchmark::kMillisecond)->Iterations(300);

// One run of a chance-1 periodic action over 100 active blocks of matching nodes.
void BM_PeriodicActions100Blocks(benchmark::State& state) {
    TestWorld w(spec());
    w.area({0, 0, 0}, {79, 63, 79});  // 5 x 4 x 5 blocks
    w.fill({0, 0, 0}, {79, 63, 79}, "b:stone");
    int64_t calls = 0;
    register_abm({.nodenames = {"b:stone"}, .interval = 0.1, .chance = 1,
                  .action = [&](V3i, const Node&, int, int) { ++calls; }});
    for (auto _ : state) w.step(0.1);
    state.counters["nodes_per_run"] = double(calls) / double(state.iterations());
}
BENCHMARK(BM_PeriodicActions100Blocks)->Unit(benchmark::kMillisecond);

}  // namespace
