// The path store: the save that follows every point added through the forms (the whole
// store serialized and the settings file rewritten in the world folder).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/faunex.hpp"
#include "faunex/path.hpp"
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

}  // namespace
