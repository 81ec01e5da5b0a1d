// The built-in movement patterns of the random walk. Chances of direction changes and
// jumps over collisions are per second; random jump chances are per step.

#include "faunex/mgen_probab.hpp"

namespace movement_gen {

const std::vector<movement_pattern>& mov_patterns_defined() {
    static const std::vector<movement_pattern> patterns{
        // Stands where it is unless something forces it away.
        {.name = "dont_move"},
        // Small animals scurrying about in short hops.
        {.name = "run_and_jump_low",
         .random_jump_chance = 0.2,
         .random_jump_initial_speed = 3.0,
         .random_jump_delay = 2,
         .random_acceleration_change = 0.6,
         .jump_up = 0.4},
        // Grazing animals and people: long straight walks, rare turns.
        {.name = "stop_and_go",
         .random_jump_chance = 0,
         .random_jump_initial_speed = 0,
         .random_jump_delay = 10,
         .random_acceleration_change = 0.01,
         .jump_up = 0.3},
        // Slow fish that change their depth now and then.
        {.name = "swim_pattern1",
         .random_jump_chance = 0.2,
         .random_jump_initial_speed = 0,
         .random_jump_delay = 10,
         .random_acceleration_change = 0.5,
         .jump_up = 0},
        // Lively fish darting about.
        {.name = "swim_pattern2",
         .random_jump_chance = 0.4,
         .random_jump_initial_speed = 0,
         .random_jump_delay = 10,
         .random_acceleration_change = 0.8,
         .jump_up = 0},
        {.name = "flight_pattern1",
         .random_jump_chance = 0.3,
         .random_jump_initial_speed = 0,
         .random_jump_delay = 10,
         .random_acceleration_change = 0.5,
         .jump_up = 0},
    };
    return patterns;
}

}  // namespace movement_gen
