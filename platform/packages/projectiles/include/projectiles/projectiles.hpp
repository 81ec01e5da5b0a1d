#pragma once
// Stand-in of the projectile package: its arrow item, which landed arrows give back.

#include "platform/package.hpp"

namespace projectiles {

const platform::Package& package();

inline constexpr const char* PACKAGE = "projectiles";
inline constexpr const char* ARROW = "projectiles:arrow";

}  // namespace projectiles
