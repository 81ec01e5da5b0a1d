#pragma once
// Catching and harvesting mobs with tools, and the automatic transformation of grown mobs.

#include <optional>

#include "faunex/entity.hpp"
#include "platform/object.hpp"

namespace harvesting {

void init_dynamic_data(mob_entity& entity, double now);
// The punch hook "harvesting": true when it took the punch.
bool callback(mob_entity& entity, platform::ObjectRef player, double now);
// Whether the mob gets the punch hook.
bool config_check(const mob_entity& entity);

}  // namespace harvesting

// The step hook "transform": false once the mob was replaced by its grown type.
std::optional<bool> transform(mob_entity& entity, double now, double dtime);
