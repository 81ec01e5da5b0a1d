// The random walk: its record, its step with the position repair and speed limits, and the
// application of the chosen acceleration.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "environments/env_internal.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mgen_probab.hpp"
#include "faunex/movement_generic.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace movement_gen {

namespace {

using platform::Vec3;

constexpr double DEFAULT_WRONG_SURFACE_DAMAGE_TIME = 60;
const Vec3 ONE_UP{0, 1, 0};

using environment::detail::node_reads;

// The nodes a step reads: each once (no node changes during the step), classed by the mob's
// environment.
struct step_nodes {
    node_reads reads;
    env_node_table::view table;
    explicit step_nodes(const mob_entity& e) : table(environment::detail::node_table(e.environment)) {}
    // The node of p, kept for the next question about the same position (the base position's
    // is asked for by the gravity and the body tests).
    platform::content_t content(const Vec3& p) const {
        if (!(p == last_pos_)) {
            last_ = reads.at(p);
            last_pos_ = p;
        }
        return last_;
    }

private:
    mutable Vec3 last_pos_{NAN, NAN, NAN};  // equal to no position
    mutable platform::content_t last_ = platform::CONTENT_IGNORE;
};

bool flies(const mob_entity& e) { return e.data->movement.canfly.value_or(false); }

double default_gravity(const mob_entity& e, const Vec3& p, const step_nodes& n) {
    platform::check(environment::detail::readable(p), "a default vertical acceleration for the random walk");
    return environment::detail::gravity_of(n.content(p), flies(e), n.table);
}

// Removal runs hooks, which may change nodes.
void remove(mob_entity& e, const char* reason) {
    node_reads::pause outside;
    spawning::remove(e, reason);
}

// Out of water: back to the last good position, else onto a spot around the node above.
// True when the mob was removed.
bool water_rescue(mob_entity& e, probab_movement_record& rec, movement_state& s, const step_nodes& n) {
    double d = -e.collisionbox[1];
    std::optional<Vec3> target;
    if (!rec.last_pos_in_env || rec.last_pos_in_env->y > s.centerpos.y + 2) {
        if (auto spot = environment::get_suitable_pos_same_level(s.basepos + ONE_UP, 1, e))
            target = Vec3{spot->x, spot->y + 2 * d, spot->z};
    } else {
        rec.last_pos_in_env->y += d;
        target = rec.last_pos_in_env;
    }
    if (!target) {
        faunex_bug_warning(
            LOGLEVEL_WARNING,
            "FAUNEX: BUG !!! didn't find a way out of water, for mob at: " + platform::printpos(s.basepos) +
                " drowning, last pos in env:" +
                (rec.last_pos_in_env ? platform::dump(platform::pos_value(*rec.last_pos_in_env)) : std::string("nil")));
        remove(e, "mgen probab watercheck");
        return true;
    }
    faunex_bug_warning(LOGLEVEL_INFO, "FAUNEX: BUG !!! didn't find a way out of water, for mob at: " +
                                          platform::printpos(s.basepos) + " using last known good position");
    platform::log(LOGLEVEL_INFO, "FAUNEX: Your mob " + e.data->name + " " + e.identity() +
                                     " dropt into water moving to " + platform::printpos(*target) +
                                     " state: " + environment::pos_is_ok(*target, e));
    e.object.set_pos(*target);
    s.current_velocity.x = 0;
    s.current_velocity.z = 0;
    e.object.set_velocity(s.current_velocity);
    s.centerpos = *target;
    s.basepos = e.getbasepos();
    s.accel_to_set.y = default_gravity(e, *target, n);
    return false;
}

// The node at a position is one a body cannot be in.
bool in_solid(const Vec3& p, const step_nodes& n) {
    return !(n.table[n.content(p)] & environment::detail::NODE_PASSABLE);
}

// A wide box rates by its corners alone, so its base or its centre can be inside a trunk, a
// fence or the ground while the rating says "ok".
bool body_in_solid(const movement_state& s, const step_nodes& n) {
    return in_solid(s.basepos, n) || (s.centerpos != s.basepos && in_solid(s.centerpos, n));
}

// Out of a solid node: to the last good position or a free spot beside or above.
// True when the mob was removed.
bool solid_block_rescue(mob_entity& e, probab_movement_record& rec, movement_state& s, const step_nodes& n) {
    Vec3 rounded = faunex_round_pos(s.basepos);
    if (!body_in_solid(s, n)) return false;  // nodes a body passes through
    // A body that overlaps a walkable node can walk on into it: the mob is put where its whole
    // box is free, searched as far as its box is wide.
    std::optional<Vec3> target = rec.last_pos_in_env;
    if (target && !environment::body_fits(e.collisionbox, *target)) target.reset();
    const double half_width = std::max({-e.collisionbox[0], e.collisionbox[3], -e.collisionbox[2], e.collisionbox[5]});
    const int reach = 1 + std::max(0, int(std::ceil(half_width - 0.5)));
    auto spot = [&](const Vec3& around) -> std::optional<Vec3> {
        auto p = environment::get_suitable_pos_same_level(around, reach, e, false, environment::spot_rule::free_body);
        if (p) *p = environment::object_pos_at(e, *p);
        return p;
    };
    if (!target) target = spot(rounded);
    if (!target) target = spot(rounded + ONE_UP);
    if (!target) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: mob " + e.data->name + " was within solid block, removed");
        remove(e, "mgen probab solidblockcheck");
        return true;
    }
    platform::log(LOGLEVEL_INFO, "FAUNEX: Your mob " + e.data->name + " is within solid block moving to" +
                                     platform::printpos(*target) + " state: " + environment::pos_is_ok(*target, e));
    e.object.set_pos(*target);
    s.accel_to_set.y = default_gravity(e, *target, n);
    return false;
}

// Repairs where the mob stands; true when it was removed.
bool fix_current_pos(mob_entity& e, probab_movement_record& rec, movement_state& s, const step_nodes& n) {
    using environment::pos_state;
    pos_state state = environment::detail::state_of(s.basepos, subject_of(e), false, n.table, n.reads);
    s.accel_to_set = {0, s.default_y_accel, 0};
    // The step's reads are memoised: the body test gives the same answer while the mob stays.
    std::optional<bool> in_solid_here;
    const Vec3 base = s.basepos, center = s.centerpos;
    auto in_solid_now = [&] {
        if (!in_solid_here || !(s.basepos == base) || !(s.centerpos == center)) return body_in_solid(s, n);
        return *in_solid_here;
    };
    if (state == pos_state::ok || state == pos_state::possible_surface) {
        in_solid_here = body_in_solid(s, n);
        if (!*in_solid_here) rec.last_pos_in_env = s.centerpos;
    }

    bool acceptable = state == pos_state::ok || state == pos_state::possible_surface || state == pos_state::drop ||
                      state == pos_state::wrong_surface || state == pos_state::below_limit ||
                      state == pos_state::above_limit;
    if (!acceptable) {
        e.object.set_acceleration({0, s.default_y_accel, 0});
        s.force_change = true;
        if (state == pos_state::in_water && water_rescue(e, rec, s, n)) return true;
    }

    dynamic_data& dd = *e.dynamic_data;
    if (state == pos_state::wrong_surface && dd.good_surface) {
        double limit = e.data->generic.wrong_surface_damage_time.value_or(DEFAULT_WRONG_SURFACE_DAMAGE_TIME);
        if (s.now - *dd.good_surface > limit) {
            double hp = e.object.get_hp() - e.data->generic.base_health / 25;
            e.object.set_hp(hp);
            dd.good_surface = s.now;
            s.force_change = true;
            if (hp <= 0) {
                remove(e, "mgen probab surfacecheck");
                return true;
            }
        }
    } else {
        dd.good_surface = s.now;
    }

    if (state == pos_state::collision || in_solid_now()) return solid_block_rescue(e, rec, s, n);
    return false;
}

// A mob faster than max_speed loses a tenth of its planar speed, without planar acceleration.
void fix_runaway(mob_entity& e, movement_state& s) {
    double v = faunex_calc_scalar_speed(s.current_velocity.x, s.current_velocity.z);
    if (v <= e.data->movement.max_speed) return;
    planar_vector slower =
        faunex_calc_vector_components(faunex_calc_yaw(s.current_velocity.x, s.current_velocity.z), 0.9 * v);
    s.current_velocity = {slower.x, s.current_velocity.y, slower.z};
    e.object.set_velocity(s.current_velocity);
    s.accel_to_set = {0, std::nullopt, 0};
    s.changed = true;
}

void fix_to_slow(mob_entity& e, movement_state& s) {
    double v = faunex_calc_scalar_speed(s.current_velocity.x, s.current_velocity.z);
    double min_speed = e.data->movement.min_speed;
    if ((min_speed > 0 && v < min_speed) || v == 0) s.force_change = true;
}

void apply_movement_changes(mob_entity& e, movement_state& s) {
    if (!s.changed) return;
    if (!s.accel_to_set.y) s.accel_to_set.y = s.current_acceleration.y;
    const std::optional<bool>& canfly = e.data->movement.canfly;
    if (canfly && !*canfly) s.accel_to_set.y = s.default_y_accel;
    e.object.set_acceleration({s.accel_to_set.x, *s.accel_to_set.y, s.accel_to_set.z});
}

}  // namespace

probab_movement_record* record_of(mob_entity& entity) {
    if (!entity.dynamic_data) return nullptr;
    // A final type: its own record is told by its type, without a cast search.
    movement_record* r = entity.dynamic_data->movement.get();
    return r && typeid(*r) == typeid(probab_movement_record) ? static_cast<probab_movement_record*>(r) : nullptr;
}

void callback(mob_entity& e, double) {
    probab_movement_record* rec = record_of(e);
    if (!rec) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: >" + e.data->name +
                                               "< removed=" + (e.removed ? "true" : "false") +
                                               " entity=" + e.identity() + " probab movement callback");
        return;
    }
    const step_nodes n(e);
    movement_state s;
    s.movement = rec;
    s.basepos = e.getbasepos();
    s.centerpos = e.object.get_pos().value_or(s.basepos);
    s.current_velocity = e.object.get_velocity();
    s.now = faunex_get_current_time();
    s.default_y_accel = default_gravity(e, s.basepos, n);

    if (fix_current_pos(e, *rec, s, n)) return;
    s.current_acceleration = e.object.get_acceleration();
    fix_runaway(e, s);
    if (rec->ts_last_slowcheck + 2 < s.now) {
        fix_to_slow(e, s);
        rec->ts_last_slowcheck = s.now;
    }

    if (!s.changed) {
        Vec3 predicted = movement_generic::predict_next_block(s.basepos, s.current_velocity, s.current_acceleration);
        if (!flies(e)) predicted.y = s.basepos.y;
        position_quality quality = environment::detail::rate(predicted, subject_of(e), n.table, n.reads);
        if (!s.changed) height_level_control::precheck_movement(e, s, predicted, quality);
        if (!s.changed) direction_control::precheck_movement(e, s, predicted, quality);
    }
    height_level_control::random_movement_handler(e, s);
    direction_control::random_movement_handler(e, s);
    apply_movement_changes(e, s);
}

void init_dynamic_data(mob_entity& entity, double now, const permanent_data*) {
    auto rec = std::make_shared<probab_movement_record>();
    const auto& patterns = faunex_rtd().movement_patterns;
    const std::optional<std::string>& wanted = entity.data->movement.pattern;
    auto it = wanted ? patterns.find(*wanted) : patterns.end();
    // A mob without a registered pattern walks by one that holds every chance at 0.
    static const movement_pattern no_pattern;
    rec->mpattern = it != patterns.end() ? it->second.get() : &no_pattern;
    rec->ts_random_jump = now;
    rec->ts_last_slowcheck = now;
    entity.dynamic_data->movement = std::move(rec);
}

bool set_target(mob_entity&, const movement_target&) { return false; }

bool register_pattern(movement_pattern pattern) {
    platform::console("\tregistering pattern " + pattern.name);
    auto& patterns = faunex_rtd().movement_patterns;
    if (patterns.count(pattern.name)) return false;
    std::string name = pattern.name;
    patterns.emplace(std::move(name), std::make_shared<const movement_pattern>(std::move(pattern)));
    return true;
}

void initialize() {
    for (const movement_pattern& p : mov_patterns_defined()) register_pattern(p);
}

}  // namespace movement_gen

namespace faunex {

void register_probab_movement_generator() {
    movement_generator gen;
    gen.name = movement_gen::NAME;
    gen.callback = movement_gen::callback;
    gen.init_dynamic_data = movement_gen::init_dynamic_data;
    gen.set_target = movement_gen::set_target;
    gen.initialize = movement_gen::initialize;
    registerMovementGen(movement_gen::NAME, std::move(gen));
}

}  // namespace faunex
