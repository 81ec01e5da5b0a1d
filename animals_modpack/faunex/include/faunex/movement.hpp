#pragma once
// Movement generators and movement patterns.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "faunex/entity.hpp"

struct movement_generator {
    std::string name;
    std::function<void(mob_entity&, double now)> callback;
    // restored: the decoded save record at activation, nullptr on a state change.
    std::function<void(mob_entity&, double now, const permanent_data* restored)> init_dynamic_data;
    std::function<bool(mob_entity&, const movement_target&)> set_target;
    std::function<void()> initialize;
};

struct movement_pattern {
    std::string name;
    double random_jump_chance = 0;
    double random_jump_initial_speed = 0;
    double random_jump_delay = 0;
    double random_acceleration_change = 0;
    double jump_up = 0;
};

bool registerMovementGen(const std::string& name, movement_generator gen);
const movement_generator* getMovementGen(std::string_view id);
// Whether a generator of that name is registered (without the lookup's error line).
bool movement_generator_registered(std::string_view id);
