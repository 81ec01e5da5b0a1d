// Fights: the combat record, entering and leaving combat states, the combat step, and
// melee and distance attacks.

#include "faunex/fighting.hpp"

#include <cmath>
#include <numbers>

#include "faunex/attention.hpp"
#include "faunex/harvesting.hpp"
#include "faunex/hooks.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/movement.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex/weapons.hpp"
#include "interaction.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace fighting {

namespace {

// Runs a mob's fight from its first target to its end. The target in the combat record is the
// shared mark of a running fight: set_target fills it, combat() reads it on each step and
// end_fight clears it. Entering a fight moves the earlier state, lock flag and movement records
// into a backup, and leaving it puts them back. A state change can remove or replace the mob, so
// the code tests gone() or looks up the record again before it goes on. register_interaction_hooks
// ties these handlers to steps and punches.
constexpr double PI = std::numbers::pi;
constexpr double RETARGET_S = 1.5;

// The pointer holds only until the next state change, so callers fetch it again after one instead
// of keeping it.
combat_data* record(mob_entity& e) { return e.dynamic_data && e.dynamic_data->combat ? &*e.dynamic_data->combat : nullptr; }

// The mob is gone or carried away by a handler (a replacement takes its record along).
bool gone(const mob_entity& e) { return e.removed || !e.dynamic_data || !e.dynamic_data->combat; }

// Needs dynamic_data to be present. Without a generator, or with one that takes no target, nothing
// happens.
void retarget(mob_entity& e, platform::ObjectRef target) {
    const movement_generator* gen = e.dynamic_data->current_movement_gen;
    if (gen && gen->set_target) gen->set_target(e, movement_target{target});
}

// Where a target stands while it is one: a player in the game, or a live mob.
std::optional<platform::Vec3> target_position(platform::ObjectRef t) {
    // An entity that is not a live faunex mob gives no position, although is_valid_target accepts
    // it; combat() then ends the fight on its next step.
    if (!t.is_player()) {
        const mob_entity* m = faunex_mob(t);
        if (!m || !m->data || m->removed) return std::nullopt;
    }
    return t.get_pos();
}

// The target is cleared after the restore, so is_fighting() still holds while the old state is
// entered. The record is looked up afresh because that state change may have taken it away.
void end_fight(mob_entity& e, double now) {
    restore_previous_state(e, now);
    if (combat_data* cd = record(e)) cd->target = {};
}

}  // namespace

// Beyond this distance combat() gives up the fight. It is the larger of the scaled melee range and
// the distance attack range; a prototype without a melee section gets 0.
double aggression_radius(const mob_prototype& d) {
    if (!d.combat || !d.combat->melee) return 0;
    double r = d.combat->melee->range * FAUNEX_AGRESSION_FACTOR;
    if (d.combat->distance && d.combat->distance->range > r) r = d.combat->distance->range;
    return r;
}

// Needs dynamic_data to exist already. Stamping ts_last_attack with now makes a new mob wait one
// full attack interval, and -1 marks a self-destruct that has not been triggered. The target stays
// empty, so the mob starts out of any fight.
void init_dynamic_data(mob_entity& e, double now) {
    combat_data c;
    c.ts_last_sun_damage = now;
    c.ts_last_attack = now;
    c.ts_last_aggression_chance = now;
    c.ts_self_destruct_triggered = -1;
    c.reset_path_counter = 0;
    e.dynamic_data->combat = c;
}

// Only compares the stored target with an empty reference; a target that has since vanished still
// counts until combat() notices it.
bool is_fighting(const mob_entity& e) {
    return e.dynamic_data && e.dynamic_data->combat && !(e.dynamic_data->combat->target == platform::ObjectRef{});
}

bool is_valid_target(platform::ObjectRef t) { return t.valid() && (t.is_player() || t.entity() != nullptr); }

// The empty reference is tested first. An entity that is no mob, or a mob without a prototype,
// gives "unknown".
std::string get_target_name(platform::ObjectRef t) {
    if (t == platform::ObjectRef{}) return "invalid";
    if (t.is_player()) return t.player_name();
    if (const mob_entity* m = faunex_mob(t); m && m->data) return "MOB: " + m->data->name;
    return "unknown";
}

// Prefers melee, then distance, then plain "combat". With a melee range of 2 and a distance attack
// from 4 to 10, a target at 1.5 selects combat_melee, one at 5 combat_distance and one at 3
// combat. The result can be null, so callers test it.
const state_definition* identify_combat_state(mob_entity& e, std::optional<double> distance) {
    const mob_prototype& d = *e.data;
    if (!distance) {
        auto p = e.object.get_pos();
        auto t = record(e) ? record(e)->target.get_pos() : std::nullopt;
        // An unknown position becomes infinitely far, which fails both range tests and leaves the
        // plain "combat" state.
        distance = p && t ? faunex_calc_distance(*p, *t) : INFINITY;
    }
    if (const state_definition* s = mob_state::get_state_by_name(e, "combat_melee");
        s && d.combat && d.combat->melee && *distance < d.combat->melee->range)
        return s;
    if (const state_definition* s = mob_state::get_state_by_name(e, "combat_distance"); s && d.combat && d.combat->distance) {
        const distance_attack& da = *d.combat->distance;
        if (*distance < da.range && (!da.min_range || *da.min_range < *distance)) return s;
    }
    return mob_state::get_state_by_name(e, "combat");
}

// The limits are inclusive and min_range is not looked at, so a target too near for a shot still
// counts as in range and combat() does not retarget for it.
bool in_range(const mob_entity& e, double distance) {
    const auto& c = e.data->combat;
    if (!c) return false;
    return (c->melee && distance <= c->melee->range) || (c->distance && distance <= c->distance->range);
}

void switch_to_combat_state(mob_entity& e, double, platform::ObjectRef target) {
    combat_data* cd = record(e);
    if (!cd || !target.valid()) return;
    // Must be stored before identify_combat_state below, which measures the distance to the
    // recorded target when none is passed.
    cd->target = target;
    const state_definition* current = e.dynamic_data->state ? e.dynamic_data->state->current : nullptr;
    // The current state becomes the one to return to, so a combat state here would send the mob
    // back into combat when the fight ends.
    platform::check(!(current && current->state_mode && *current->state_mode == "combat"),
                    "a mob entering a fight is not in a combat state");
    const state_definition* s = identify_combat_state(e);
    if (!s) return;
    dynamic_data& dd = *e.dynamic_data;
    combat_backup backup;
    // Read before lock() below sets the flag, so that the restore brings back the value from
    // before the fight.
    backup.locked = dd.state && dd.state->locked;
    mob_state::lock(e, true);
    backup.movement = std::move(dd.movement);
    backup.p_movement = std::move(dd.p_movement);
    backup.state = current;
    // The moves above left both pointers null, so empty records take their place before the new
    // state runs.
    dd.movement = std::make_shared<movement_record>();
    dd.p_movement = std::make_shared<p_movement_record>();
    // Another generator builds its own records; the same one goes on with the empty ones.
    mob_state::change_state(e, s);
    if (gone(e)) return;
    // Stored only after the state change and through e, because dynamic_data may have been
    // replaced meanwhile.
    e.dynamic_data->combat->movement_backup = std::move(backup);
    if (auto& m = e.dynamic_data->movement) {
        m->teleportsupport = false;
        m->guardspawnpoint = false;
    }
    retarget(e, target);
}

// Undoes switch_to_combat_state but leaves the target to end_fight. Without a backup it changes
// neither state nor movement and just unlocks the mob.
void restore_previous_state(mob_entity& e, double) {
    combat_data* cd = record(e);
    if (!cd) return;
    bool locked = false;
    if (cd->movement_backup) {
        // Taken out of the record before change_state, which may replace that record; the reset
        // keeps a second call from restoring the same backup twice.
        combat_backup backup = std::move(*cd->movement_backup);
        cd->movement_backup.reset();
        locked = backup.locked;
        const state_definition* s = backup.state;
        // A mob that had no state when the fight began has nothing to return to, so it gets
        // "default".
        if (!s) {
            platform::log(LOGLEVEL_WARNING, "FAUNEX: unable to restore previous state switching to default");
            s = mob_state::get_state_by_name(e, "default");
        }
        mob_state::change_state(e, s);
        if (gone(e)) return;
        if (backup.movement) {
            // A target object that is gone is dropped; a position stays.
            if (auto* o = std::get_if<platform::ObjectRef>(&backup.movement->target); o && !o->get_pos())
                backup.movement->target = std::monostate{};
            // Put back after change_state, since a newly chosen generator builds its own records
            // and would overwrite the saved ones.
            e.dynamic_data->movement = std::move(backup.movement);
        }
        if (backup.p_movement) e.dynamic_data->p_movement = std::move(backup.p_movement);
    }
    mob_state::lock(e, locked);
}

// A mob already fighting only has its target swapped. Going through switch_to_combat_state again
// would fail its check and replace the backup of the peaceful state with a combat one.
void set_target(mob_entity& e, platform::ObjectRef target) {
    if (!record(e) || !is_valid_target(target)) return;
    if (is_fighting(e)) {
        retarget(e, target);
        if (combat_data* cd = record(e)) cd->target = target;
        return;
    }
    switch_to_combat_state(e, faunex_get_current_time(), target);
}

// Returns true only when a blow was struck, which makes combat() skip the distance attack in that
// step. Needs a combat section in the prototype.
bool melee_attack_handler(mob_entity& e, double now, double distance) {
    combat_data* cd = record(e);
    const auto& melee = e.data->combat->melee;
    if (!cd || !melee) return false;
    if (now < cd->ts_last_attack + melee->speed) return false;
    platform::ObjectRef target = cd->target;
    auto p = e.object.get_pos();
    auto t = target.get_pos();
    if (!p || !t || !(distance <= melee->range) || !faunex_line_of_sight(*p, *t)) return false;
    // Stamped only once range and line of sight are confirmed, so a blocked attempt costs no
    // waiting time. The distance attack shares this timestamp.
    cd->ts_last_attack = now;
    interaction::play_event(e, &sound_section::melee, p);
    // Adding 1 keeps a draw of 0 from being a blow without damage. The cast cuts off fractions, so
    // a maxdamage of 3.7 draws with a limit of 3.
    double damage = double(platform::server().random().integer(0, int64_t(melee->maxdamage)) + 1);
    if (target.is_player()) {
        target.set_hp(target.get_hp() - damage);
        return true;
    }
    platform::ToolCapabilities caps;
    caps.full_punch_interval = 1.0;
    platform::GroupCap cap;
    cap.times = {{1, 1 / (damage - 2)}, {2, 1 / (damage - 1)}, {3, 1 / damage}};
    caps.groupcaps = {{"fleshy", cap}, {"snappy", cap}};
    caps.damage_groups = {{"fleshy", damage}};
    target.punch(e.object, 1.0, caps);
    return true;
}

// Returns true once the attack interval has been used up, even if no projectile leaves the mob.
// The upper range limit is inclusive, min_range is exclusive.
bool distance_attack_handler(mob_entity& e, const platform::Vec3& target_pos, const platform::Vec3& mob_pos, double now,
                             double distance) {
    combat_data* cd = record(e);
    const auto& da = e.data->combat->distance;
    if (!cd || !da) return false;
    if (now < cd->ts_last_attack + da->speed) return false;
    if (!(distance <= da->range) || (da->min_range && !(distance > *da->min_range))) return false;
    cd->ts_last_attack = now;
    const platform::Vec3& P = mob_pos;
    // Aims from one node above the mob's position, the same height at which the shot is created
    // below.
    auto u = faunex_get_direction({P.x, P.y + 1, P.z}, target_pos);
    interaction::play_event(e, &sound_section::distance, P);
    if (!u) return true;  // nothing to aim along
    platform::ObjectRef shot = platform::add_entity(P + *u + platform::Vec3{0, 1, 0}, da->attack);
    auto* projectile = dynamic_cast<projectile_entity*>(faunex_find_entity(shot));
    // The configured attack entity must be a projectile. Anything else is taken out of the world
    // again, a mob through spawning::remove.
    if (!projectile) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: unable to find entity for distance attack");
        if (mob_entity* m = faunex_mob(shot)) spawning::remove(*m);
        else shot.remove();
        return true;
    }
    double s = projectile->velocity, g = projectile->gravity;
    platform::Vec3 v = *u * s;
    if (da->balistic) {
        double w = faunex_calc_scalar_speed(v.x, v.z);
        // Distance over horizontal speed gives the flight time: 16 nodes at 8 per second is 2
        // seconds. The height is counted from the raised starting point, so a mob at y 10 and a
        // target at y 15 give 4. A vertical shot has w at 0 and keeps its straight aim, which
        // avoids the division.
        if (w > 0) v.y = faunex_balistic_start_speed(target_pos.y - P.y - 1, distance / w, -g);
    }
    platform::Random& rnd = platform::server().random();
    // The scatter comes after the balistic speed is worked out, so the arc does not correct for
    // it.
    v.x += rnd.uniform() * 0.05;
    v.z += rnd.uniform() * 0.05;
    if (da->balistic) v.y += rnd.uniform() * 0.25;
    shot.set_velocity(v);
    shot.set_acceleration({0, -g, 0});
    projectile->owner = e.object;
    interaction::play_event(e, &sound_section::shoot_distance, P);
    return true;
}

// Returns false when the mob has been destroyed or carried away during the step, otherwise true.
std::optional<bool> combat(mob_entity& e, double now, double dtime) {
    if (!record(e)) return true;
    // Comes before the target check, so a triggered self-destruct goes off even if the fight has
    // ended since.
    if (self_destruct_handler(e, now)) return false;
    if (is_fighting(e)) {
        platform::ObjectRef target = record(e)->target;
        auto t = target_position(target);
        auto p = e.object.get_pos();
        if (!t || !p) {
            end_fight(e, now);
            return gone(e) ? std::optional<bool>(false) : true;
        }
        double distance = faunex_calc_distance(*p, *t);
        // The vector runs from target to mob. Both branches add a half turn and give the same
        // heading, a full circle apart in number. At coincident positions the yaw stays.
        if (auto away = faunex_get_direction(*t, *p)) {
            double yaw = faunex_calc_yaw(away->x, away->z);
            e.object.set_yaw(e.mode == "3d" ? yaw + PI : yaw - PI);
        }
        self_destruct_trigger(e, distance, now);
        if (distance > aggression_radius(*e.data)) {
            end_fight(e, now);
            return gone(e) ? std::optional<bool>(false) : true;
        }
        const state_definition* q = identify_combat_state(e, distance);
        const state_definition* current = e.dynamic_data->state ? e.dynamic_data->state->current : nullptr;
        // Comparing names avoids entering the same state again on each step. After a real change
        // the generator may be a new one, so it is told the target again.
        if (q && (!current || q->name != current->name)) {
            mob_state::change_state(e, q);
            if (gone(e)) return false;
            retarget(e, target);
        }
        combat_data& cd = *record(e);
        if (!in_range(e, distance)) {
            // The test precedes the addition. With steps of 0.5 s the counter reaches 1.5 after
            // three steps, which is not yet above the limit, and 2.0 after the fourth, so the
            // fifth retargets.
            if (cd.reset_path_counter > RETARGET_S) {
                retarget(e, target);
                cd.reset_path_counter = 0;
            }
            cd.reset_path_counter += dtime;
            return true;
        }
        // Only a shot can end the fight by chance, not a blow. With an angryness of 0.25 a draw of
        // 0.6 ends it and 0.2 lets it go on; without an angryness it continues.
        if (!melee_attack_handler(e, now, distance) && distance_attack_handler(e, *t, *p, now, distance)) {
            const auto& angryness = e.data->combat->angryness;
            if (angryness && platform::server().random().uniform() > *angryness) end_fight(e, now);
        }
        if (gone(e)) return false;
    }
    // Reached by mobs that are not fighting and by those whose target is in range.
    if (sun_damage_handler(e, now)) return false;
    return true;
}

}  // namespace fighting

namespace faunex {

void register_interaction_hooks() {
    register_on_step_callback({.name = "transform",
                               .handler = transform,
                               .configcheck = [](mob_entity& e) { return e.data->auto_transform.has_value(); }});
    // The configcheck limits this hook to prototypes with a combat section, which the handlers
    // dereference without testing.
    register_on_step_callback({.name = "combat",
                               .handler = fighting::combat,
                               .init = fighting::init_dynamic_data,
                               .configcheck = [](mob_entity& e) { return e.data->combat.has_value(); }});
    // Mobs with a combat section get this hook too, even without an attention section.
    register_on_step_callback({.name = "attention",
                               .handler = attention::callback,
                               .init = attention::init_dynamic_data,
                               .configcheck = [](mob_entity& e) { return e.data->attention || e.data->combat; }});
    register_on_punch_callback(
        {.name = "harvesting",
         .handler = [](mob_entity& e, platform::ObjectRef hitter, double now, double, const platform::ToolCapabilities&,
                       std::optional<platform::Vec3>) { return harvesting::callback(e, hitter, now); },
         .init = harvesting::init_dynamic_data,
         .configcheck = [](mob_entity& e) { return harvesting::config_check(e); }});
    register_on_punch_callback({.name = "punching",
                                .handler = [](mob_entity& e, platform::ObjectRef hitter, double, double,
                                              const platform::ToolCapabilities&, std::optional<platform::Vec3>) {
                                    fighting::hit(e, hitter);
                                    return false;
                                },
                                .configcheck = [](mob_entity&) { return true; }});
}

}  // namespace faunex
