// The flee generator: away from a target, on the first of six headings whose next block is
// good, if need be with a jump. Shares the follow generator's checks and acceleration.

#include "faunex/mgen_flee.hpp"

#include <cmath>
#include <numbers>

#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/movement.hpp"
#include "faunex/movement_generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"

namespace mgen_flee {

namespace {

using platform::Vec3;

// Steers a mob away from its target, one step at a time. callback first lets the follow
// generator's helpers cap the speed and correct the position, then leaves the mob alone if its
// present motion already increases the distance. Otherwise it tries headings through calc_accel
// and applies the first that leads to a good block, with a jump if that block is one higher. The
// target lives in the movement_record, which init_dynamic_data must create before set_target or
// callback can use it.
constexpr double SPEED_LIMIT_FACTOR = 10;
constexpr double JUMP_SPEED = 5;
constexpr double HEADING_STEP = std::numbers::pi / 8;
// Two and a half heading steps, so the loop ends clearly between the second and third step
// whatever the rounding.
constexpr double HEADING_LIMIT = 5 * std::numbers::pi / 16;

bool good_block(const position_quality& q) { return q.media_quality == MQ_IN_MEDIA && q.surface_quality_min > SQ_WATER; }

}  // namespace

std::optional<heading_choice> calc_accel(mob_entity& e, const Vec3& targetpos, const Vec3& basepos, double rot_addon,
                                         const Vec3& cur_vel) {
    // The target comes first, so the heading points from it through the mob, that is, away;
    // rot_addon turns it aside.
    double heading = faunex_calc_direction(targetpos, basepos).heading + rot_addon;
    planar_vector planar = faunex_calc_vector_components(heading, e.data->movement.max_speed);
    Vec3 a{planar.x, mgen_follow::default_gravity(e, basepos), planar.z};
    Vec3 p = movement_generic::predict_next_block(basepos, cur_vel, a);
    if (good_block(environment::pos_quality(p, e))) return heading_choice{a, false};
    // The same predicted spot is tested one block higher; if that is good, the caller has to add
    // the jump.
    p.y += 1;
    if (good_block(environment::pos_quality(p, e))) return heading_choice{a, true};
    return std::nullopt;
}

void callback(mob_entity& e, double) {
    movement_record* rec = mgen_follow::record_for_step(e);
    if (!rec) return;
    Vec3 factors = mgen_follow::speedup_factors(e.data->movement.flee_speedup);
    mgen_follow::checkspeed(e, SPEED_LIMIT_FACTOR);
    std::optional<Vec3> base = mgen_follow::keep_in_environment(e, *rec, "mgen_flee poscheck");
    if (!base) return;
    Vec3 basepos = *base;

    Vec3 acceleration = e.object.get_acceleration();
    if (e.data->movement.canfly.value_or(false) && acceleration.y != 0) {
        // The local copy is cleared as well, because the prediction further down uses it.
        acceleration.y = 0;
        e.object.set_acceleration(acceleration);
    }

    if (std::holds_alternative<std::monostate>(rec->target)) return;
    std::optional<Vec3> targetpos = mgen_follow::target_position(rec->target);
    if (!targetpos) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: flee " + e.data->name +
                                               " don't have targetpos  TGT: " + mgen_follow::target_dump(rec->target));
        return;
    }

    // Already on the way out: the next block lies farther away than where it stands.
    Vec3 v = e.object.get_velocity();
    Vec3 predicted = movement_generic::predict_next_block(basepos, v, acceleration);
    // Returning here keeps the current acceleration, so a mob that is getting away does not change
    // heading at every step.
    if (faunex_calc_distance(*targetpos, predicted) > faunex_calc_distance(*targetpos, basepos)) return;

    std::optional<heading_choice> found;
    // r takes 0, 22.5 and 45 degrees, as 67.5 lies past the limit of 56.25. Each is tried to one
    // side and then to the other, so the straightest way out wins.
    for (double r = 0; !found && r < HEADING_LIMIT; r += HEADING_STEP) {
        found = calc_accel(e, *targetpos, basepos, r, v);
        if (!found) found = calc_accel(e, *targetpos, basepos, -r, v);
    }
    if (!found) return;
    mgen_follow::set_acceleration(e, found->accel, factors, basepos);
    // Has to come after set_acceleration, whose last resort levels the vertical velocity and would
    // cancel the jump.
    if (found->jump) e.object.set_velocity({v.x, JUMP_SPEED, v.z});
}

// The new record has no target, so callback stops early until set_target is called.
void init_dynamic_data(mob_entity& e, double, const permanent_data*) {
    e.dynamic_data->movement = std::make_shared<movement_record>();
}

// Stricter than the follow generator's set_target: a missing record or an empty target fails the
// check instead of returning false.
bool set_target(mob_entity& e, const movement_target& target) {
    platform::check(e.dynamic_data && e.dynamic_data->movement && !std::holds_alternative<std::monostate>(target),
                    "flee set_target with a mob and a target");
    e.dynamic_data->movement->target = target;
    return true;
}

void initialize() {}

}  // namespace mgen_flee

namespace faunex {

void register_flee_movement_generator() {
    registerMovementGen(mgen_flee::NAME, {.name = mgen_flee::NAME,
                                       .callback = mgen_flee::callback,
                                       .init_dynamic_data = mgen_flee::init_dynamic_data,
                                       .set_target = mgen_flee::set_target,
                                       .initialize = mgen_flee::initialize});
}

}  // namespace faunex
