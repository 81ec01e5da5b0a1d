#pragma once
// The archer: a hireling sold by traders that stays where its owner placed it and shoots
// arrows at targets farther than 5 and nearer than 17 nodes.

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace mob_archer {

const platform::Package& package();

inline constexpr const char* PACKAGE = "mob_archer";
inline constexpr const char* VERSION = "0.0.5";
inline constexpr const char* ARCHER = "mob_archer:archer";

mob_prototype archer_prototype();

}  // namespace mob_archer
