// A field of 10,000 growing wheat crops over one simulated day (1200 s at the default
// "time_speed"), stepped at 1 s: growth-timer expiries per second of CPU, with the soil's
// periodic action and the catch-all growth action running as in a game.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "dye/dye.hpp"
#include "farming/farming.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"

namespace {

using platform::V3i;

constexpr int ROWS = 100;          // along z
constexpr int CROP_COLUMNS = 100;  // along x, between water channels
constexpr int CHANNEL_EVERY = 6;   // a water channel, then five crop columns
constexpr double DAY_S = 1200;

platform::testing::WorldSpec field_spec() {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(),    &bucket::package(), &dye::package(),
                  &vessels::package(), &wool::package(),   &farming::package()};
    s.mapgen = "empty";
    return s;
}

// Builds the field; returns the number of crops.
int build_field(platform::testing::TestWorld& w) {
    const int width = CROP_COLUMNS / (CHANNEL_EVERY - 1) * CHANNEL_EVERY;  // channels at both ends
    w.area({0, -1, 0}, {width, 2, ROWS - 1});
    w.step(0.01);  // the deferred scan of the crop stages
    int crops = 0;
    for (int x = 0; x <= width; ++x) {
        bool channel = x % CHANNEL_EVERY == 0;
        for (int z = 0; z < ROWS; ++z) {
            platform::swap_node(V3i{x, 0, z}, {channel ? base::WATER_SOURCE : farming::SOIL_WET, 0, 0});
            if (!channel) {
                platform::set_node(V3i{x, 1, z}, {"farming:wheat_1", 0, 0});
                ++crops;
            }
        }
    }
    return crops;
}

// Counts every growth-timer expiry of the wheat stages.
void count_expiries(uint64_t& counter) {
    for (int n = 1; n < 8; ++n)
        platform::override_node("farming:wheat_" + std::to_string(n), [&counter](platform::NodeDef& d) {
            auto inner = d.on_timer;
            d.on_timer = [inner, &counter](V3i p, double elapsed) {
                ++counter;
                return inner(p, elapsed);
            };
        });
}

void BM_FieldOverADay(benchmark::State& state) {
    uint64_t expiries = 0;
    int crops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<platform::testing::TestWorld>(field_spec());
        crops = build_field(*world);
        count_expiries(expiries);
        platform::set_timeofday(0.25);
        state.ResumeTiming();

        world->run(DAY_S, 1.0);

        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["crops"] = crops;
    state.counters["expiries_per_day"] = benchmark::Counter(double(expiries) / double(state.iterations()));
    state.counters["expiries_per_cpu_s"] = benchmark::Counter(double(expiries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FieldOverADay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
