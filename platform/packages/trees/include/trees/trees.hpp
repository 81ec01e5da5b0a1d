#pragma once
// Stand-in of the optional outside tree package: the apple tree's leaves and its blossom
// node. Loaded only when world.conf says load_package_trees = true.

#include "platform/package.hpp"

namespace trees {

const platform::Package& package();

inline constexpr const char* PACKAGE = "trees";
inline constexpr const char* LEAVES_APPLE = "trees:leaves_apple";
inline constexpr const char* BLOSSOM_APPLE = "trees:blossom_apple";
inline constexpr const char* LEAVES_APPLE_IMAGE = "trees_leaves_apple.png";

}  // namespace trees
