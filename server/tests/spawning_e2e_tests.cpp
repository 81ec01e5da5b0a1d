// Mobs appearing by themselves in a simulated classic world: a package with one mob per
// spawn algorithm family, run fast forward with wandering players, and the summary's
// spawn counts.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "runner.hpp"
#include "summary.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

// Activations of each type that kept their mob (the handler runs at the end of one).
struct alive_count {
    std::map<std::string, int> by_type;
};
std::map<std::string, int>& alive() { return platform::server().state<alive_count>().by_type; }

// A mob that stands where it was put, with the spawning entry given.
mob_prototype family_mob(std::string name, std::string envid, spawning_parameters entry) {
    mob_prototype p = testing::standing_mob("e2emobs", std::move(name), std::move(envid), 0.3);
    p.generic.custom_on_activate_handler = [](mob_entity& e) { ++alive()[e.name]; };
    p.spawning.primary_algorithms = {std::move(entry)};
    return p;
}

// One mob per family: grass at map generation, dark places, shallow water and the air
// through spawner entities.
const platform::Package& family_package() {
    static const platform::Package p{"e2emobs", {"faunex"}, {}, [] {
        faunex_add_mob(family_mob("grazer", "meadow", {.algorithm = "willow_mapgen", .rate = 0.001, .density = 40,
                                                       .height = 1}));
        faunex_add_mob(family_mob("rat", "on_ground_1", {.algorithm = "shadows_spawner", .density = 40,
                                                         .respawndelay = 20}));
        faunex_add_mob(family_mob("fish", "shallow_waters", {.algorithm = "in_shallow_water_spawner", .density = 30,
                                                             .height = -1, .respawndelay = 20}));
        faunex_add_mob(family_mob("bird", "flight_1", {.algorithm = "in_air1_spawner", .density = 60,
                                                       .respawndelay = 20}));
    }};
    return p;
}

int count_row(const Summary& s, const std::string& label) {
    const std::string* v = s.find(label);
    return v ? std::stoi(*v) : -1;
}

TEST(SpawningEndToEnd, AClassicWorldSpawnsByEveryFamilyAndCountsThemByType) {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();  // the game's packages, the framework among them
    spec.packages.push_back(&family_package());
    spec.mapgen = "classic";
    spec.seed = 2024;
    platform::testing::TestWorld world(spec);
    RunInfo info = run_simulation(world.server(), 120, 2);
    Summary summary = collect_summary(world.server(), info);
    std::ostringstream printed;
    summary.print(printed);
    SCOPED_TRACE(printed.str());

    EXPECT_EQ(info.error_log_lines, 0u);
    EXPECT_EQ(count_row(summary, "error log lines"), 0);
    // Spawners are placed, and mobs come alive: a mob that its own activation removed is no spawn.
    for (const char* type : {"e2emobs:rat_spawner_shadows", "e2emobs:fish_spawner_shallow_water",
                             "e2emobs:bird_spawner"})
        EXPECT_GT(count_row(summary, std::string("  spawned ") + type), 0) << type;
    for (const char* type : {"e2emobs:grazer", "e2emobs:rat", "e2emobs:fish", "e2emobs:bird"}) {
        EXPECT_GT(count_row(summary, std::string("  spawned ") + type), 0) << type;
        EXPECT_GT(alive()[type], 0) << type << " came alive";
    }
    int total = 0;
    for (const SummaryRow& r : summary.rows())
        if (r.label.rfind("  spawned ", 0) == 0) total += std::stoi(r.value);
    EXPECT_EQ(count_row(summary, "spawns"), total);
}

}  // namespace
}  // namespace faunex_server
