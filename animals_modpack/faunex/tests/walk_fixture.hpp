#pragma once
// Mob types on the random walk, for the movement tests.

#include "faunex/mgen_probab.hpp"
#include "faunex/utils/tracing.hpp"
#include "mob_fixture.hpp"

namespace faunex_test {

// A meadow animal whose states both walk by the pattern.
inline mob_prototype walker_mob(std::string name = "walker", std::string pattern = "stop_and_go") {
    mob_prototype p = test_mob(std::move(name));
    p.generic.envid = "meadow";
    p.movement.pattern = std::move(pattern);
    p.movement.canfly = false;
    // Slow enough, for its accelerations, to turn back within the look-ahead at an edge.
    p.movement.min_accel = 0.3;
    p.movement.max_accel = 0.5;
    p.movement.max_speed = 0.5;
    for (state_definition& s : p.states) s.movgen = "probab_mov_gen";
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

// A fish of the pattern, swimming in water between y -20 and 0.
inline mob_prototype fish_mob(std::string name = "fish", std::string pattern = "swim_pattern1") {
    mob_prototype p = walker_mob(std::move(name), std::move(pattern));
    p.generic.envid = "open_waters";
    p.movement.canfly = true;
    p.movement.min_accel = 0.2;
    p.movement.max_accel = 0.3;
    return p;
}

// The game's own walkers: their boxes and movement numbers.
struct game_walker {
    const char* name;
    std::array<double, 6> box;
    double min_accel, max_accel, min_speed, max_speed;
    const char* envid;
};

inline const std::vector<game_walker>& game_walkers() {
    static const std::vector<game_walker> walkers{
        {"chicken", {-0.25, -0.15, -0.25, 0.2, 0.25, 0.25}, 0.05, 0.1, 0.1, 0.3, "meadow"},
        {"sheep", {-0.65, -0.8, -0.65, 0.65, 0.45, 0.65}, 0.05, 0.1, 0.1, 0.5, "meadow"},
        {"deer", {-0.7, -1.25, -0.7, 0.7, 0.8, 0.7}, 0.2, 0.4, 0.02, 2, "meadow"},
        {"npc", {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3}, 0.3, 0.7, 0.01, 1.5, "on_ground_1"},
    };
    return walkers;
}

inline mob_prototype game_walker_mob(const game_walker& g) {
    mob_prototype p = walker_mob(g.name);
    p.generic.envid = g.envid;
    p.movement.min_accel = g.min_accel;
    p.movement.max_accel = g.max_accel;
    p.movement.min_speed = g.min_speed;
    p.movement.max_speed = g.max_speed;
    for (state_definition& s : p.states)
        if (s.graphics_3d) s.graphics_3d->collisionbox = g.box;
    return p;
}

inline probab_movement_record& walk_record(mob_entity& m) { return *movement_gen::record_of(m); }

// Sets the framework's clock and runs one step of the walk.
inline void walk_at(TestWorld& w, mob_entity& m, double t) {
    w.server().clock().set_game_time(t);
    as_callback([&] { movement_gen::callback(m, t); });
}

}  // namespace faunex_test
