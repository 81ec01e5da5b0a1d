#pragma once
// The combat component: fights and their combat states, melee and distance attacks, the
// ordinary hit and death, self-destruct and sun damage, and the target search.

#include <functional>
#include <optional>
#include <string>

#include "faunex/entity.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

// A mob's aggression radius is its melee range times this, or its distance range when larger.
inline constexpr double FAUNEX_AGRESSION_FACTOR = 5;

// Called at every death the hit handles: the mob's type name, its base position and the killer.
using death_callback = std::function<void(const std::string& name, const platform::Vec3& basepos,
                                          platform::ObjectRef killer)>;

namespace fighting {

// Combat states and the combat step.
void init_dynamic_data(mob_entity& entity, double now);
// The step hook "combat": false when the mob was removed in it.
std::optional<bool> combat(mob_entity& entity, double now, double dtime);
// Starts a fight with the target, or switches the running one to it.
void set_target(mob_entity& entity, platform::ObjectRef target);
void switch_to_combat_state(mob_entity& entity, double now, platform::ObjectRef target);
void restore_previous_state(mob_entity& entity, double now);
// The combat state for the distance to the target (measured when absent); nullptr when none.
const state_definition* identify_combat_state(mob_entity& entity, std::optional<double> distance = std::nullopt);
bool in_range(const mob_entity& entity, double distance);
bool melee_attack_handler(mob_entity& entity, double now, double distance);
bool distance_attack_handler(mob_entity& entity, const platform::Vec3& target_pos, const platform::Vec3& mob_pos,
                             double now, double distance);
// A player, or an object with a scripted entity.
bool is_valid_target(platform::ObjectRef target);
std::string get_target_name(platform::ObjectRef target);
double aggression_radius(const mob_prototype& definition);
// Whether a fight is on: the combat record holds a target handle, live or gone.
bool is_fighting(const mob_entity& entity);

// Hit handling and death.
// The punch hook "punching": the ordinary reaction to a hit.
void hit(mob_entity& entity, platform::ObjectRef attacker);
// Moves the mob half a node along dir (from the attacker to the mob) where it may stand.
void push_back(mob_entity& entity, const platform::Vec3& dir);
// Makes the mob flee from the enemy; dir points from the enemy to the mob.
void run_away(mob_entity& entity, const platform::Vec3& dir, platform::ObjectRef enemy);
// False, storing nothing, for an empty callback.
bool register_on_death_callback(death_callback callback);

// Self-destruct and sun damage.
void self_destruct_trigger(mob_entity& entity, double distance, double now);
// True when the mob exploded and was removed.
bool self_destruct_handler(mob_entity& entity, double now);
// True when the mob died in the sun and was removed.
bool sun_damage_handler(mob_entity& entity, double now);

// The nearest player or hostile mob in sight within the aggression radius.
platform::ObjectRef get_target(mob_entity& entity);

}  // namespace fighting

namespace faunex {
// Registers the step and punch hooks of the interaction components.
void register_interaction_hooks();
// Refuses, with an ERROR line, definitions whose interaction sections are unusable.
bool check_interaction_sections(const mob_prototype& definition);
}  // namespace faunex
