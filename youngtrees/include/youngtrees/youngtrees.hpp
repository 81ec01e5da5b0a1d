#pragma once
// The youngtrees package: five young-tree nodes, and young trees one to three nodes high
// placed over grassy ground at map generation.

#include "platform/package.hpp"
#include "platform/vec.hpp"

namespace youngtrees {

const platform::Package& package();

inline constexpr const char* PACKAGE = "youngtrees";
inline constexpr const char* BAMBOO = "youngtrees:bamboo";
inline constexpr const char* YOUNGTREE2_MIDDLE = "youngtrees:youngtree2_middle";
inline constexpr const char* TOP = "youngtrees:youngtree_top";
inline constexpr const char* MIDDLE = "youngtrees:youngtree_middle";
inline constexpr const char* BOTTOM = "youngtrees:youngtree_bottom";
// What every young-tree node drops: the twig of an outside trunk package.
inline constexpr const char* TWIG = "trunks:twig_1";

}  // namespace youngtrees

namespace abstract_youngtrees {

// Draws a height from 1 to 3 and grows a tree of it above the surface node.
void grow_youngtree(platform::V3i surface);
// A tree of height 1 to 3 when the node above the surface is air or jungle grass.
void grow_youngtree_node(platform::V3i surface, int height);

}  // namespace abstract_youngtrees
