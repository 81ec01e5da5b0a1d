#pragma once
// Stand-in of the optional fire package: flames that eat neighbouring flammable nodes and
// go out when nothing flammable is left beside them. Loaded only when world.conf says
// load_package_fire = true.

#include "platform/package.hpp"

namespace fire {

const platform::Package& package();

inline constexpr const char* PACKAGE = "fire";
inline constexpr const char* BASIC_FLAME = "fire:basic_flame";

// A flame checks for fuel beside it after a time in this range (seconds of game time),
// spread over the range by position.
inline constexpr double BURN_MIN_S = 30;
inline constexpr double BURN_MAX_S = 60;

}  // namespace fire
