#pragma once
// The rat: a small quick animal of forests and dark places.

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace animal_rat {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_rat";
inline constexpr const char* VERSION = "0.0.11";
inline constexpr const char* RAT = "animal_rat:rat";

mob_prototype rat_prototype();

}  // namespace animal_rat
