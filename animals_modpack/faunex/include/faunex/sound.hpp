#pragma once
// A mob's sounds: playing one soundspec, and the random sound of the step hook "sound".

#include <optional>

#include "faunex/entity.hpp"
#include "platform/vec.hpp"

namespace sound {

// Plays the soundspec at the position (one of its names, drawn when it has several); nothing
// without a soundspec or a name.
void play(const platform::Vec3& pos, const std::optional<soundspec>& spec);
// Handler of the step hook "sound"; gives nothing.
std::optional<bool> play_random(mob_entity& entity, double now, double dtime);
void init_dynamic_data(mob_entity& entity, double now);
// Whether the mob's definition has a random sound (the hook's configuration check).
bool has_random_sound(const mob_entity& entity);

}  // namespace sound
