#pragma once
// Helpers shared by the interaction components (catching, fighting, attention, weapons).

#include <optional>
#include <string_view>

#include "faunex/entity.hpp"
#include "platform/item.hpp"
#include "platform/vec.hpp"

namespace interaction {

// Plays the definition's sound of the event at the position (nothing without one).
using sound_event = std::optional<soundspec> sound_section::*;
void play_event(const mob_entity& entity, sound_event event, const std::optional<platform::Vec3>& pos);
// The health bar shows health / hp_max; del removes it.
void lifebar_update(mob_entity& entity);
void lifebar_del(mob_entity& entity);
// Adds the stack to the player's "main" list; what does not fit is dropped at the position.
void give_or_drop(platform::ObjectRef player, const platform::ItemStack& stack, const platform::Vec3& at);

}  // namespace interaction
