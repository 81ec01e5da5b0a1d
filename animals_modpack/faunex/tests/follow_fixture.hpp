#pragma once
// Mob types on the follow, flee and path generators, with the game's movement numbers.

#include "faunex/mgen_flee.hpp"
#include "faunex/mgen_follow.hpp"
#include "walk_fixture.hpp"

namespace faunex_test {

// A tamed wolf: follows its owner, teleports after 20 s, keeps 2 nodes.
inline mob_prototype follower_mob(std::string name = "follower") {
    mob_prototype p = test_mob(std::move(name));
    p.generic.envid = "on_ground_2";
    p.movement = {.min_accel = 0.3, .max_accel = 0.9, .max_speed = 1.5};
    p.movement.guardspawnpoint = false;
    p.movement.teleportdelay = 20;
    p.movement.max_distance = 2;
    p.movement.follow_speedup = 20.0;
    for (state_definition& s : p.states) s.movgen = "follow_mov_gen";
    p.states[0].graphics_3d->collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    return p;
}

// A guard: walks back to its spawn point, stops within 0.2, teleports after 60 s; a body
// taller than a node.
inline mob_prototype guard_mob(std::string name = "guard") {
    mob_prototype p = follower_mob(std::move(name));
    p.generic.envid = "on_ground_1";
    p.movement = {.min_accel = 0.3, .max_accel = 0.7, .max_speed = 1.5};
    p.movement.guardspawnpoint = true;
    p.movement.teleportdelay = 60;
    p.movement.max_distance = 0.2;
    p.movement.follow_speedup = 10.0;
    p.states[0].graphics_3d->collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    return p;
}

// A sheep that runs from what it fears.
inline mob_prototype fleeing_mob(std::string name = "runner") {
    mob_prototype p = test_mob(std::move(name));
    p.generic.envid = "meadow";
    p.movement = {.min_accel = 0.05, .max_accel = 0.1, .min_speed = 0.1, .max_speed = 0.5};
    for (state_definition& s : p.states) s.movgen = "flee_mov_gen";
    return p;
}

// Stone under grass at y -1 around the origin.
inline void field(TestWorld& w, int half = 12) {
    w.area({-half, -4, -half}, {half, 16, half});
    w.fill({-half, -2, -half}, {half, -2, half}, "base:stone");
    w.fill({-half, -1, -half}, {half, -1, half}, "base:dirt_with_grass");
}

// Runs one step of a generator at time t, as the engine runs a callback.
template <class F>
void step_at(TestWorld& w, double t, F&& fn) {
    w.server().clock().set_game_time(t);
    as_callback(std::forward<F>(fn));
}

}  // namespace faunex_test
