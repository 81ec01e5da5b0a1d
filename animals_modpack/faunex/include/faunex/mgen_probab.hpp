#pragma once
// The random walk ("probab_mov_gen"): its per-mob record, the per-step record its stages
// share, the movement patterns, and the height and direction stages.

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "faunex/entity.hpp"
#include "faunex/movement.hpp"
#include "faunex/pos_quality.hpp"
#include "faunex/utils/geometry.hpp"
#include "platform/vec.hpp"

// Chances a pattern states per second become chances per step (a step every 0.25 s).
inline constexpr double PER_SECOND_CORRECTION_FACTOR = 0.25;

// The walk's per-mob record, in dynamic_data->movement.
struct probab_movement_record final : movement_record {
    bool changing_levels = false;  // first: it fits in the padding after the base's fields
    // The registered pattern (they live as long as the server), or one with every chance at 0.
    const movement_pattern* mpattern = nullptr;
    double ts_random_jump = 0;
    double ts_last_slowcheck = -std::numeric_limits<double>::infinity();  // never: due at once
    // last_pos_in_env: the object's position at the last step whose base position rated
    // "ok" or "possible_surface".
};

// The acceleration a step will apply; an open y keeps the current vertical acceleration.
struct acceleration_choice {
    double x = 0;
    std::optional<double> y;
    double z = 0;
};

// The record one step of the walk shares between its stages.
struct movement_state {
    probab_movement_record* movement = nullptr;  // the mob's walk record
    platform::Vec3 basepos;
    platform::Vec3 centerpos;
    platform::Vec3 current_velocity;
    platform::Vec3 current_acceleration;
    double default_y_accel = 0;
    double now = 0;
    double override_height_change_chance = 0;
    acceleration_choice accel_to_set;
    bool force_change = false;
    bool changed = false;  // a stage has decided the acceleration; later stages do nothing
    std::optional<position_quality> current_quality;
};

namespace movement_gen {

inline constexpr const char* NAME = "probab_mov_gen";

void callback(mob_entity& entity, double now);
void init_dynamic_data(mob_entity& entity, double now, const permanent_data* restored);
bool set_target(mob_entity& entity, const movement_target& target);
// Registers the built-in patterns.
void initialize();
// Writes the console line and stores the pattern when its name is free.
bool register_pattern(movement_pattern pattern);
// The six built-in pattern definitions, in their order.
const std::vector<movement_pattern>& mov_patterns_defined();
// The walk's record of a mob, or nullptr when another generator's record is in place.
probab_movement_record* record_of(mob_entity& entity);

}  // namespace movement_gen

namespace height_level_control {

void precheck_movement(mob_entity& entity, movement_state& state, const platform::Vec3& predicted,
                       const position_quality& quality);
void random_movement_handler(mob_entity& entity, movement_state& state);
double calc_level_change_time(const mob_entity& entity, double default_y_accel);

}  // namespace height_level_control

namespace direction_control {

void precheck_movement(mob_entity& entity, movement_state& state, const platform::Vec3& predicted,
                       const position_quality& quality);
void random_movement_handler(mob_entity& entity, movement_state& state);
planar_vector changeaccel(const platform::Vec3& pos, const mob_entity& entity, const platform::Vec3& velocity);
planar_vector get_random_acceleration(double min_accel, double max_accel, double current_yaw, double minimum_turn);

}  // namespace direction_control

namespace faunex {
void register_probab_movement_generator();
}  // namespace faunex
