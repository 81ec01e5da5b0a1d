// The vertical stages of the random walk: the end of a flyer's level change, the push back
// into its height band, and random level changes and ground jumps.

#include <cmath>

#include "environments/env_internal.hpp"
#include "faunex/environment.hpp"
#include "faunex/mgen_probab.hpp"
#include "platform/server.hpp"

namespace height_level_control {

namespace {

using platform::Vec3;

bool flies(const mob_entity& e) { return e.data->movement.canfly.value_or(false); }

// The chance that grows with the distance e beyond the band, full at 10 nodes.
double band_chance(double e) { return e > 10 ? 1 : e / 10; }

void random_jump_fly(mob_entity& entity, movement_state& s, probab_movement_record& rec) {
    using environment::pos_state;
    // Inside the band the direction is a coin toss, above it the mob goes down, and in any other
    // state it goes up.
    pos_state here = environment::pos_state_of(s.basepos, entity);
    double direction = 1;
    if (here == pos_state::ok) {
        if (platform::server().random().uniform() <= 0.5) direction = -1;
    } else if (here == pos_state::above_limit) {
        direction = -1;
    }
    pos_state there = environment::pos_state_of(s.basepos + Vec3{0, direction, 0}, entity);
    // The next node must be fine or at least in the same state as this one. A flyer several nodes
    // above its band can thus come down through nodes that are still too high.
    if (there != pos_state::ok && there != here) return;
    s.accel_to_set.y = direction * entity.data->movement.min_accel;
    rec.ts_random_jump = s.now;
    // Blocks further random level changes until precheck_movement ends this one.
    rec.changing_levels = true;
    s.changed = true;
}

void random_jump_ground(mob_entity& entity, movement_state& s, probab_movement_record& rec) {
    const movement_pattern& p = *rec.mpattern;
    double g = std::abs(s.default_y_accel);
    // Time up and down again: an initial speed of 5 under a gravity of 10 gives 1 second. Added to
    // the delay, it makes the pause count from about the landing. Without gravity it is 0, which
    // also avoids the division.
    double flight_time = g > 0 ? 2 * p.random_jump_initial_speed / g : 0;
    if (!(s.now > rec.ts_random_jump + p.random_jump_delay + flight_time)) return;
    environment::detail::node_reads reads;
    if (!environment::detail::ground_beyond(s.basepos, environment::detail::node_table(entity.environment), reads, 1)) {
        // Only the vertical speed is replaced, and changed stays unset, so the direction stage can
        // still act in this step.
        Vec3 v = entity.object.get_velocity();
        v.y = p.random_jump_initial_speed;
        entity.object.set_velocity(v);
        rec.ts_random_jump = s.now;
    } else if (s.current_acceleration.y == 0) {
        // In mid-air without gravity: give it back.
        s.accel_to_set = {s.current_acceleration.x, s.default_y_accel, s.current_acceleration.z};
        s.changed = true;
    }
}

}  // namespace

double calc_level_change_time(const mob_entity& entity, double default_y_accel) {
    if (!flies(entity) || default_y_accel != 0) return 0;
    // The time to cover one node from rest, from 1 = a * t * t / 2: a min_accel of 0.5 gives 2
    // seconds. It has to be above 0.
    return std::sqrt(2 / entity.data->movement.min_accel);
}

void precheck_movement(mob_entity& entity, movement_state& s, const Vec3& predicted, const position_quality& quality) {
    probab_movement_record* rec = s.movement;
    if (!rec) return;
    if (flies(entity) && rec->changing_levels) {
        double end = rec->ts_random_jump + calc_level_change_time(entity, s.default_y_accel);
        if (end < s.now) {
            rec->changing_levels = false;
            // Cleared in the state as well as on the object, so that later stages of the step work
            // with the level flight.
            s.current_velocity.y = 0;
            entity.object.set_velocity(s.current_velocity);
            s.accel_to_set = {s.current_acceleration.x, s.default_y_accel, s.current_acceleration.z};
            s.changed = true;
        }
    }
    if (s.changed) return;
    if (quality.level_quality != LQ_ABOVE && quality.level_quality != LQ_BELOW) return;
    // With the upper limit at 20 and a predicted height of 24 the chance is 0.4, and from 30 on it
    // is 1. random_movement_handler uses it in the same step.
    auto [min_y, max_y] = environment::get_absolute_min_max_pos(*entity.environment, s.basepos);
    if (quality.level_quality == LQ_ABOVE)
        s.override_height_change_chance = band_chance(predicted.y - max_y);
    else
        s.override_height_change_chance = band_chance(min_y - predicted.y);
}

void random_movement_handler(mob_entity& entity, movement_state& s) {
    probab_movement_record* rec = s.movement;
    if (!rec || s.changed || rec->changing_levels) return;
    platform::Random& random = platform::server().random();
    // The second draw is made only if the first fails, so chances of 0.1 and 0.4 combine to 0.46.
    bool due =
        random.uniform() < rec->mpattern->random_jump_chance || random.uniform() < s.override_height_change_chance;
    if (!due) return;
    if (flies(entity))
        random_jump_fly(entity, s, *rec);
    else
        random_jump_ground(entity, s, *rec);
}

}  // namespace height_level_control
