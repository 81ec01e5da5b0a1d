#pragma once
// The flower_textures package: it prints its credit message when it loads.

#include "platform/package.hpp"

namespace flower_textures {

const platform::Package& package();

inline constexpr const char* PACKAGE = "flower_textures";
inline constexpr const char* CREDIT =
    "By reading this you have contributed to the development of KVT, which means either making submods, mods, "
    "textures, sounds or whatever, even testing the game, you've done your part. \n \n Thank you. \n \n -Orlwyn.";

}  // namespace flower_textures
