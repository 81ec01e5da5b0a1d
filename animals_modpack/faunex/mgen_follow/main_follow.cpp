// The follow generator: toward a target (an object, a position, or the spawn point of a
// guard), stopping within its distance, with an environment fix-up, a speed cap, a jump up
// a step and a teleport after a delay.

#include "faunex/mgen_follow.hpp"

#include <cmath>

#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/movement.hpp"
#include "faunex/movement_generic.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"

namespace mgen_follow {

namespace {

using platform::Vec3;

// Moves a mob toward its target and halts it within max_distance. Each step, callback caps the
// speed, has keep_in_environment repair a bad position, finds the target's position and then
// teleports, accelerates or stops. An acceleration is applied through set_acceleration, which
// first predicts the next block and falls back to gentler motion. The movement_record made by
// init_dynamic_data carries the target, the last good position, the count of bad steps and the
// teleport timing from step to step. Several helpers here also serve the flee generator.
constexpr int MAX_BAD_STEPS = 10;
constexpr double JUMP_HEIGHT = 1.1;
constexpr int TELEPORT_TRIES = 5;

bool flies(const mob_entity& e) { return e.data->movement.canfly.value_or(false); }

const std::vector<std::string>& media(const mob_entity& e) {
    return e.environment ? e.environment->media : environment::no_media_list();
}

// Air or water around the body, no ground contact at all, or water below.
bool bad_step(const position_quality& q) {
    return q.media_quality == MQ_IN_AIR || q.media_quality == MQ_IN_WATER || q.geometry_quality == GQ_NONE ||
           q.surface_quality_min == SQ_WATER;
}

// Back to the last good position, else onto a spot around the mob's level. False when the
// mob was removed.
bool fix_position(mob_entity& e, movement_record& rec, Vec3& basepos, std::string_view reason) {
    // The stored value is the object's own position, not its base position, so it goes to move_to
    // unchanged and basepos is read again afterwards.
    if (rec.last_pos_in_env) {
        e.object.move_to(*rec.last_pos_in_env);
        basepos = e.getbasepos();
        return true;
    }
    double b = e.collisionbox[1];
    // The mob's own level is tried first, then one block below, then one above.
    for (double dy : {0.0, -1.0, 1.0})
        if (auto spot = environment::get_suitable_pos_same_level(basepos + Vec3{0, dy, 0}, 1, e, true)) {
            // Sets the bottom of the collision box 0.49 below the spot: with a box bottom of -1
            // the object is raised by 0.51.
            spot->y -= b + 0.49;
            e.object.move_to(*spot);
            basepos = e.getbasepos();
            return true;
        }
    // The mob is gone after this, so the false result must end the caller's step.
    spawning::remove(e, reason);
    return false;
}

}  // namespace

// A single number replaces only the horizontal factors, so 4 gives {4, 2, 4}; a vector is taken as
// it stands, and nothing given means {10, 2, 10}.
Vec3 speedup_factors(const std::optional<speedup>& given) {
    Vec3 f{10, 2, 10};
    if (!given) return f;
    if (const Vec3* whole = std::get_if<Vec3>(&*given)) return *whole;
    double n = std::get<double>(*given);
    return {n, 2, n};
}

double default_gravity(const mob_entity& e, const Vec3& pos) {
    return environment::get_default_gravity(pos, media(e), flies(e)).value_or(-9.81);
}

// Empty both for no target and for an object that has no position any more; callers that must tell
// these apart look at the variant itself.
std::optional<Vec3> target_position(const movement_target& target) {
    if (const Vec3* p = std::get_if<Vec3>(&target)) return *p;
    if (const platform::ObjectRef* o = std::get_if<platform::ObjectRef>(&target)) return o->get_pos();
    return std::nullopt;
}

std::string target_dump(const movement_target& target) {
    if (const Vec3* p = std::get_if<Vec3>(&target)) return platform::dump(platform::pos_value(*p));
    if (const platform::ObjectRef* o = std::get_if<platform::ObjectRef>(&target))
        return o->valid() ? "<object " + std::to_string(o->serial()) + ">" : std::string("<object gone>");
    return "nil";
}

std::string identify_movement_state(const Vec3& ownpos, const Vec3& targetpos) {
    auto with_los = [&](const char* los, const char* no_los) {
        return std::string(faunex_line_of_sight(ownpos, targetpos) ? los : no_los);
    };
    // Heights less than 0.1 apart count as equal. From 5.0, a target at 5.05 is "same_height" and
    // one at 5.2 is "below", which describes the mob and not the target.
    if (ownpos.y > targetpos.y - 0.1 && ownpos.y < targetpos.y + 0.1) return with_los("same_height_los", "same_height_no_los");
    if (ownpos.y < targetpos.y) return with_los("below_los", "below_no_los");
    if (ownpos.y > targetpos.y) return with_los("above_los", "above_no_los");
    // Left for heights that do not compare, such as NaN; callback then applies no acceleration
    // toward the target.
    return "unknown";
}

// Looks at horizontal speed only. With a max_speed of 2 and a factor of 10, a speed of 21 is cut
// to 0.5 in the same direction, while falling or rising goes on unchanged.
bool checkspeed(mob_entity& e, double limit_factor) {
    Vec3 v = e.object.get_velocity();
    double max_speed = e.data->movement.max_speed;
    if (!(faunex_calc_scalar_speed(v.x, v.z) > limit_factor * max_speed)) return false;
    planar_vector slower = faunex_calc_vector_components(faunex_calc_yaw(v.x, v.z), 0.25 * max_speed);
    e.object.set_velocity({slower.x, v.y, slower.z});
    return true;
}

bool next_block_ok(mob_entity& e, const Vec3& pos, const Vec3& acceleration, std::optional<Vec3> velocity) {
    Vec3 v = velocity.value_or(e.object.get_velocity());
    Vec3 predicted = movement_generic::predict_next_block(pos, v, acceleration);
    position_quality q = environment::pos_quality(predicted, e);
    // An unknown surface is accepted, so a predicted block is not refused merely because its
    // ground could not be rated.
    return q.media_quality == MQ_IN_MEDIA && q.level_quality == LQ_OK &&
           (q.surface_quality_min == Q_UNKNOWN || q.surface_quality_min >= SQ_WRONG);
}

// Tries ever gentler motion until the predicted block is acceptable: the scaled acceleration, then
// none, then none with the vertical velocity levelled. False means that all three failed and the
// object was left as it was.
bool set_acceleration(mob_entity& e, Vec3 a, const Vec3& factors, const Vec3& pos) {
    a.x *= factors.x;
    a.z *= factors.z;
    // The vertical factor is for flyers only; for a walker this component is left unscaled.
    if (flies(e)) a.y *= factors.y;
    if (next_block_ok(e, pos, a)) {
        e.object.set_acceleration(a);
        return true;
    }
    const Vec3 zero{};
    if (next_block_ok(e, pos, zero)) {
        e.object.set_acceleration(zero);
        return true;
    }
    Vec3 v = e.object.get_velocity();
    v.y = 0;
    if (next_block_ok(e, pos, zero, v)) {
        e.object.set_velocity(v);
        e.object.set_acceleration(zero);
        return true;
    }
    return false;
}

bool handleteleport(mob_entity& e, double now, const Vec3& targetpos) {
    movement_record& rec = *e.dynamic_data->movement;
    const std::optional<double>& delay = e.data->movement.teleportdelay;
    // Needs a start time, teleport support and a configured delay, and the time since the mob was
    // last near must exceed that delay, not just equal it.
    if (!rec.last_next_to_target || !rec.teleportsupport || !delay || !(now - *rec.last_next_to_target > *delay))
        return false;
    // A copy: the stored target, the spawn point and path points stay as they are.
    Vec3 destination = targetpos;
    int k = 0;
    // Climbs one block at a time while the spot is not possible, at most five, so k ends between 0
    // and 5.
    while (!environment::possible_pos(e, destination + Vec3{0, double(k), 0}) && k < TELEPORT_TRIES) {
        platform::console("FAUNEX: teleport target within block trying above: " + std::to_string(k));
        ++k;
    }
    destination.y += k;
    double b = e.collisionbox[1];
    // Only boxes reaching more than 0.5 below the origin need the lift: a bottom of -1 raises the
    // destination by 0.51, and -0.5 leaves it alone.
    if (b < -0.5) destination.y -= b + 0.49;
    e.object.set_velocity({});
    e.object.set_acceleration({});
    e.object.move_to(destination);
    // Restarts the delay, otherwise a mob still too far from its target would teleport again on
    // the next step.
    rec.last_next_to_target = now;
    return true;
}

movement_record* record_for_step(mob_entity& e) {
    if (!e.dynamic_data || !e.dynamic_data->movement) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: >" + e.data->name + "< removed=" +
                                               (e.removed ? "true" : "false") + " entity=" + e.identity() +
                                               " probab movement callback");
        return nullptr;
    }
    return e.dynamic_data->movement.get();
}

// An empty result means the caller must end its step, either because the mob was removed or
// because a flyer is being steered back to its height. Otherwise the result is the base position,
// read again if the mob was moved.
std::optional<Vec3> keep_in_environment(mob_entity& e, movement_record& rec, std::string_view removal_reason) {
    Vec3 basepos = e.getbasepos();
    position_quality q = environment::pos_quality(basepos, e);
    if (environment::evaluate_state(q, LT_GOOD_POS) || (flies(e) && environment::evaluate_state(q, LT_GOOD_FLY_POS)))
        rec.last_pos_in_env = e.object.get_pos();

    if (bad_step(q)) {
        ++rec.invalid_env_count;
        // Ten bad steps in a row are tolerated and the eleventh triggers the repair. The count
        // falls back to 0 only on a good step, so a mob that stays in a bad place is repaired at
        // every further step.
        if (rec.invalid_env_count > MAX_BAD_STEPS && !fix_position(e, rec, basepos, removal_reason))
            return std::nullopt;
    } else {
        rec.invalid_env_count = 0;
    }

    // A flyer outside its height band turns back toward it, and does nothing else.
    if (flies(e) && q.level_quality != LQ_OK) {
        Vec3 a = e.object.get_acceleration();
        double max_accel = e.data->movement.max_accel;
        // The vertical acceleration is replaced only if it does not already point back toward the
        // band.
        if (q.level_quality == LQ_ABOVE && a.y >= 0) a.y = -max_accel;
        if (q.level_quality == LQ_BELOW && a.y <= 0) a.y = max_accel;
        e.object.set_acceleration(a);
        return std::nullopt;
    }
    return basepos;
}

void callback(mob_entity& e, double now) {
    movement_record* rec = record_for_step(e);
    if (!rec) return;
    Vec3 factors = speedup_factors(e.data->movement.follow_speedup);
    checkspeed(e);
    std::optional<Vec3> base = keep_in_environment(e, *rec, "mgen_follow poscheck");
    if (!base) return;
    Vec3 basepos = *base;

    if (flies(e)) {
        Vec3 a = e.object.get_acceleration();
        // Clears the vertical pull left from earlier steps, so a flyer does not keep climbing or
        // sinking when no new acceleration is chosen.
        if (a.y != 0) e.object.set_acceleration({a.x, 0, a.z});
    }

    if (std::holds_alternative<std::monostate>(rec->target) && !rec->guardspawnpoint) return;
    std::optional<Vec3> targetpos = target_position(rec->target);
    // A guard falls back to its spawn point whenever the target yields no position, which covers a
    // followed object that is gone as well as no target at all.
    if (!targetpos && rec->guardspawnpoint && e.dynamic_data->spawning) targetpos = e.dynamic_data->spawning->spawnpoint;
    if (!targetpos) {
        std::string sp = e.dynamic_data->spawning ? platform::dump(platform::pos_value(e.dynamic_data->spawning->spawnpoint))
                                                  : std::string("nil");
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: " + e.data->name + " don't have targetpos SP: " + sp +
                                               " TGT: " + target_dump(rec->target));
        return;
    }

    double d = faunex_calc_distance(basepos, *targetpos);
    double m = rec->max_distance.value_or(1);
    if (d > m) {
        rec->was_moving_last_step = true;
        // After a teleport the distance and direction worked out above no longer hold, so the step
        // ends.
        if (handleteleport(e, now, *targetpos)) return;
        std::string s = identify_movement_state(basepos, *targetpos);
        bool applied = false;
        if (s == "same_height_los" || s == "above_los" || s == "above_no_los") {
            Vec3 a = movement_generic::get_accel_to(*targetpos, e);
            applied = set_acceleration(e, a, factors, basepos);
        } else if (s == "below_los" || s == "below_no_los" || s == "same_height_no_los") {
            Vec3 a = movement_generic::get_accel_to(*targetpos, e);
            // A step up is considered only when the wanted acceleration does not already lift the
            // mob.
            if (a.y <= 0) {
                Vec3 predicted = movement_generic::predict_next_block(basepos, e.object.get_velocity(), a);
                if (environment::pos_is_ok(predicted, e) == "collision_jumpable") {
                    if (auto pos = e.object.get_pos()) e.object.move_to(*pos + Vec3{0, JUMP_HEIGHT, 0});
                    // The local position must follow the move, because set_acceleration predicts
                    // the next block from it and would otherwise still see the step in the way.
                    basepos.y += JUMP_HEIGHT;
                }
            }
            applied = set_acceleration(e, a, factors, basepos);
        }
        // When no motion toward the target is acceptable, the horizontal pull is dropped and
        // gravity alone remains.
        if (!applied) e.object.set_acceleration({0, default_gravity(e, basepos), 0});
        return;
    }
    // A mob that has not had to move yet is left alone. For one that has, each step within the
    // distance halts it and renews last_next_to_target, so the teleport delay counts from the last
    // step spent near the target.
    if (rec->was_moving_last_step) {
        e.object.set_velocity({});
        e.object.set_acceleration({0, default_gravity(e, basepos), 0});
        rec->last_next_to_target = now;
    }
}

void init_dynamic_data(mob_entity& e, double now, const permanent_data*) {
    const movement_section& m = e.data->movement;
    auto rec = std::make_shared<movement_record>();
    rec->guardspawnpoint = m.guardspawnpoint.value_or(false);
    rec->max_distance = m.max_distance;
    if (m.teleportdelay) {
        // Counting starts at activation, so a mob that begins far from its target waits one full
        // delay before the first teleport.
        rec->last_next_to_target = now;
        rec->teleportsupport = true;
    }
    e.dynamic_data->movement = std::move(rec);
}

// An empty target is accepted and clears the old one, after which a guard heads for its spawn
// point and other mobs get no new direction.
bool set_target(mob_entity& e, const movement_target& target) {
    if (!e.dynamic_data || !e.dynamic_data->movement) return false;
    e.dynamic_data->movement->target = target;
    return true;
}

void initialize() {}

}  // namespace mgen_follow

namespace faunex {

void register_follow_movement_generator() {
    registerMovementGen(mgen_follow::NAME, {.name = mgen_follow::NAME,
                                       .callback = mgen_follow::callback,
                                       .init_dynamic_data = mgen_follow::init_dynamic_data,
                                       .set_target = mgen_follow::set_target,
                                       .initialize = mgen_follow::initialize});
}

}  // namespace faunex
