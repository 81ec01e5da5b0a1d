#pragma once
// Attention: what a mob notices of the players (and of entities that draw attention)
// around it, which object matters most, and when it attacks or watches.

#include <optional>

#include "faunex/entity.hpp"
#include "platform/object.hpp"

namespace attention {

// The step hook "attention".
std::optional<bool> callback(mob_entity& entity, double now, double dtime);
void init_dynamic_data(mob_entity& entity, double now);
// The older rule of mobs with a combat section but no attention section.
void aggression(mob_entity& entity, double now);
// Adds the value to the source's entry, without cap or threshold until the next run.
void increase_attention_level(mob_entity& entity, platform::ObjectRef source, double value);
// Whether one of the object's factions stands below 0 toward the mob (factions present only).
bool is_enemy(mob_entity& entity, platform::ObjectRef object);

}  // namespace attention
