#pragma once
// The wolf, which guards the place where it spawned and bites whoever comes close, and the
// tamed wolf a netted wolf becomes, which follows the player who owns it.

#include "faunex/entity.hpp"
#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace animal_wolf {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_wolf";
inline constexpr const char* VERSION = "0.0.17";
inline constexpr const char* WOLF = "animal_wolf:wolf";
inline constexpr const char* TAMED_WOLF = "animal_wolf:tamed_wolf";
// A tamed wolf without an owner goes once it is older than this.
inline constexpr double OWNERLESS_LIFETIME_S = 30;

mob_prototype wolf_prototype();
mob_prototype tamed_wolf_prototype();

// The tamed wolf's handlers.
void tamed_wolf_on_place(mob_entity& mob, platform::ObjectRef placer, const platform::PointedThing& pointed);
void tamed_wolf_on_activate(mob_entity& mob);
void tamed_wolf_on_step(mob_entity& mob, double now, double dtime);

}  // namespace animal_wolf
