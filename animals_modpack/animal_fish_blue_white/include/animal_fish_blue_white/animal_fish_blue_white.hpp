#pragma once
// The blue-white fish of shallow water, which swims to the float of a fishing package.

#include <string>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace animal_fish_blue_white {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_fish_blue_white";
inline constexpr const char* VERSION = "0.1.0";
inline constexpr const char* FISH = "animal_fish_blue_white:fish_blue_white";
// The entity name of the fishing package's float, which the fish swims to.
inline constexpr const char* FLOAT_ENTITY = "fishing:float";

mob_prototype fish_blue_white_prototype();

}  // namespace animal_fish_blue_white

// Now and then a blue or a white scale, always three fish, the fish last.
std::vector<std::string> fish_blue_white_drop();
