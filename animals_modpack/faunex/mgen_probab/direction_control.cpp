// The horizontal stages of the random walk: steering away from what lies ahead, and random
// changes of direction.

#include <numbers>

#include "faunex/environment.hpp"
#include "faunex/mgen_probab.hpp"
#include "faunex/movement_generic.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"

namespace direction_control {

namespace {

using platform::Vec3;

constexpr int REDIRECT_TRIES = 5;
constexpr double JUMP_OVER_COLLISION_SPEED = 5;
constexpr double JUMP_OUT_OF_LOCK_SPEED = 5.5;
// The mean is 30 degrees and the deviation about 29, so roughly one draw in seven is negative and
// turns the mob to the side opposite to the one chosen.
constexpr double TURN_MEAN = std::numbers::pi / 6;
constexpr double TURN_DEVIATION = 0.5;

constexpr quality_limits SUBOPTIMAL_SURFACE_LIMITS{
    .min_media = MQ_IN_MEDIA, .min_geom = GQ_PARTIAL, .min_min_surface = SQ_WRONG, .min_max_surface = SQ_POSSIBLE};
constexpr quality_limits GROUND_CONTACT_LIMITS{.min_media = MQ_IN_MEDIA, .min_geom = GQ_PARTIAL};

const Vec3 ONE_UP{0, 1, 0};

// A normal draw around the mean, in radians.
double faunex_gauss(double mean, double deviation) { return platform::server().random().normal(mean, deviation); }

// Setting changed claims the step: the random handlers that run later leave the acceleration
// alone.
void accelerate_to(movement_state& s, const Vec3& spot, const mob_entity& e) {
    Vec3 a = movement_generic::get_accel_to(spot, e);
    s.accel_to_set = {a.x, a.y, a.z};
    s.changed = true;
}

// The ring is rated once for both searches.
std::optional<Vec3> suitable_spot(const Vec3& around, const mob_entity& e) {
    environment::same_level_spots ring(around, e);
    if (auto spot = ring.pick_suitable(1)) return spot;
    return ring.pick_suitable(1, true);
}

// A drop or water ahead: steer to a ring spot whose centre keeps ground, else stop.
void avoid_drop(mob_entity& e, movement_state& s, bool safe) {
    // A spot whose own node is solid (a box straddling a fence) is no candidate. The ring is
    // rated once for all four searches.
    environment::same_level_spots ring(s.basepos, e, environment::spot_rule::free_node);
    // The order is the preference: a spot that meets an earlier limit is taken before the later
    // limits are tried.
    for (const quality_limits* limits :
         {&LT_SAFE_EDGE_POS, &LT_EDGE_POS, &LT_EDGE_POS_GOOD_CENTER, &LT_EDGE_POS_POSSIBLE_CENTER}) {
        auto spot = ring.pick(1, *limits);
        if (spot) {
            accelerate_to(s, *spot, e);
            return;
        }
    }
    // The empty vertical part is filled with the current acceleration when the change is applied.
    // If the position ahead is not safe, changed stays unset, and force_change makes
    // random_movement_handler choose a new direction in the same step.
    if (safe) {
        e.object.set_velocity({0, 0, 0});
        s.accel_to_set = {0, std::nullopt, 0};
        s.changed = true;
    }
    s.force_change = true;
}

// A collision ahead: steer around it, jump over it, or out of a place that is locked in.
void avoid_collision(mob_entity& e, movement_state& s, const Vec3& predicted) {
    if (auto spot = suitable_spot(s.basepos, e)) {
        for (int i = 0; i < REDIRECT_TRIES; ++i) {
            Vec3 a = movement_generic::get_accel_to(*spot, e);
            s.accel_to_set = {a.x, a.y, a.z};
            Vec3 entering = movement_generic::predict_enter_next_block(e, s.basepos, s.current_velocity, a);
            // The acceleration is kept only if the block it would lead into is still in the mob's
            // medium.
            if (environment::pos_media_quality(entering, e) == MQ_IN_MEDIA) {
                s.changed = true;
                return;
            }
        }
        // No try passed, so the current acceleration replaces the one left over from the last try.
        const Vec3& c = s.current_acceleration;
        s.accel_to_set = {c.x, c.y, c.z};
        const movement_pattern& p = *s.movement->mpattern;
        // The random draw comes first, so the position one node above the predicted one is rated
        // only when a jump is due.
        if (platform::server().random().uniform() < p.jump_up * PER_SECOND_CORRECTION_FACTOR &&
            environment::evaluate_state(environment::pos_quality(predicted + ONE_UP, e), LT_EDGE_POS))
            e.object.set_velocity({s.current_velocity.x, JUMP_OVER_COLLISION_SPEED, s.current_velocity.z});
        s.changed = true;
        return;
    }
    // Nothing suitable on the mob's own level, so the ring one node higher is searched. Planar
    // speed is zeroed to make the mob rise straight up before it is steered to the spot.
    if (auto spot = suitable_spot(s.basepos + ONE_UP, e)) {
        e.object.set_velocity({0, JUMP_OUT_OF_LOCK_SPEED, 0});
        accelerate_to(s, *spot, e);
        return;
    }
    s.force_change = true;
}

}  // namespace

void precheck_movement(mob_entity& e, movement_state& s, const Vec3& predicted, const position_quality& q) {
    // The height stage runs before this one, and a change it made takes precedence.
    if (s.changed || !s.movement) return;
    if (environment::evaluate_state(q, LT_GOOD_POS)) return;
    bool safe = environment::evaluate_state(q, LT_SAFE_POS);
    if (!s.current_quality) s.current_quality = environment::pos_quality(s.basepos, e);
    // Moving somewhere better.
    if (environment::compare_state(*s.current_quality, q) > 0 && q.media_quality == MQ_IN_MEDIA) return;
    // Walking along an edge with the centre on good ground.
    if (environment::evaluate_state(q, LT_SAFE_EDGE_POS)) return;

    // Tested ahead of the medium, so a position over water or without ground under its centre is
    // handled as a drop even when its medium is wrong too.
    if ((q.geometry_quality <= GQ_PARTIAL && q.center_geometry_quality <= GQ_NONE) ||
        q.surface_quality_min <= SQ_WATER) {
        avoid_drop(e, s, safe);
    } else if (q.media_quality != MQ_IN_MEDIA) {
        avoid_collision(e, s, predicted);
    } else if (environment::evaluate_state(q, SUBOPTIMAL_SURFACE_LIMITS)) {
        // Without a spot the mob simply walks on; unlike the other branches, this one does not
        // force a change.
        if (auto spot = environment::get_suitable_pos_same_level(s.basepos, 1, e)) accelerate_to(s, *spot, e);
    } else if (environment::evaluate_state(q, GROUND_CONTACT_LIMITS) && q.surface_quality_max == SQ_WRONG) {
        // Even the best surface under the box is wrong here, so a second ring, two nodes out, is
        // searched before a random change is forced.
        environment::same_level_spots rings(s.basepos, e);
        auto spot = rings.pick_suitable(1);
        if (!spot) spot = rings.pick_suitable(2);
        if (spot)
            accelerate_to(s, *spot, e);
        else
            s.force_change = true;
    } else {
        platform::console("Unhandled suboptimal state:" + q.tostring());
        s.force_change = true;
    }
}

void random_movement_handler(mob_entity& e, movement_state& s) {
    probab_movement_record* rec = s.movement;
    if (!rec) return;
    // Drawn before the test of changed, so a call uses up one number even if the step is already
    // decided; moving it would shift the sequence for later draws.
    double r = platform::server().random().uniform();
    if (s.changed) return;
    // A forced change skips the chance, but not the test of changed above.
    if (!(r < rec->mpattern->random_acceleration_change * PER_SECOND_CORRECTION_FACTOR) && !s.force_change) return;
    planar_vector a = changeaccel(s.basepos, e, s.current_velocity);
    s.accel_to_set = {a.x, s.current_acceleration.y, a.z};
    s.changed = true;
}

// Position and velocity are ignored: the new heading depends on the current yaw alone, with no
// minimum turn.
planar_vector changeaccel(const Vec3&, const mob_entity& e, const Vec3&) {
    return get_random_acceleration(e.data->movement.min_accel, e.data->movement.max_accel, e.object.get_yaw(), 0);
}

planar_vector get_random_acceleration(double min_accel, double max_accel, double current_yaw, double minimum_turn) {
    platform::Random& random = platform::server().random();
    double side = random.uniform() < 0.5 ? -1 : 1;
    // Uniform between the limits: with 0.5 and 1.5, a draw of 0.25 gives 0.75.
    double magnitude = min_accel + (max_accel - min_accel) * random.uniform();
    double turn = faunex_gauss(TURN_MEAN, TURN_DEVIATION);
    // With a yaw of 1, no minimum turn, a turn of 0.5 and side -1, the heading is 0.5.
    double heading = current_yaw + (minimum_turn + turn) * side;
    return faunex_calc_vector_components(heading, magnitude);
}

}  // namespace direction_control
