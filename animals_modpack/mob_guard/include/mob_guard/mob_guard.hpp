#pragma once
// The guard: a hireling sold by traders that stays where its owner placed it, fights in
// melee, and walks a path of the player's when sent on patrol.

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace mob_guard {

const platform::Package& package();

inline constexpr const char* PACKAGE = "mob_guard";
inline constexpr const char* VERSION = "0.0.4";
inline constexpr const char* GUARD = "mob_guard:guard";

mob_prototype guard_prototype();

}  // namespace mob_guard
