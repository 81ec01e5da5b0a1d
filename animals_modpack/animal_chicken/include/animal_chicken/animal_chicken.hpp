#pragma once
// The chicken family: chicken, rooster and the male and female chick.

#include <string>
#include <vector>

#include "platform/package.hpp"

namespace animal_chicken {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_chicken";
inline constexpr const char* VERSION = "0.0.21";

inline constexpr const char* CHICKEN = "animal_chicken:chicken";
inline constexpr const char* ROOSTER = "animal_chicken:rooster";
inline constexpr const char* CHICK_M = "animal_chicken:chick_m";
inline constexpr const char* CHICK_F = "animal_chicken:chick_f";

// The kill result of chicken and rooster: feathers (two in about one death of twenty, else
// one), then one raw chicken; a new list at every call.
std::vector<std::string> chicken_drop();

}  // namespace animal_chicken
