#pragma once
// Riding: a player with a saddle mounts a mob that has a `ride` section and steers it with
// the movement keys and the look direction.

#include <optional>

#include "faunex/entity.hpp"

namespace faunex_ride {

inline constexpr const char* SADDLE = "zivovozivezidaz:saddle";

// Registers the player-leave handler; once, while the framework loads.
void load();
// False (with an ERROR line) for a `ride` section whose numbers cannot ride.
bool check_definition(const mob_prototype& definition);

// The riding record of every mob, at every activation.
void init(mob_entity& entity);
// The configuration check of the punch hook "riding".
bool is_enabled(mob_entity& entity);
// The punch hook: true when the punch mounted or dismounted.
bool on_punch_callback(mob_entity& entity, platform::ObjectRef puncher);
// The riding step, before anything else of the mob's step: true while a rider steers it.
bool on_step_callback(mob_entity& entity);

void attache_player(mob_entity& entity, platform::ObjectRef player);
void dettache_player(mob_entity& entity);

}  // namespace faunex_ride
