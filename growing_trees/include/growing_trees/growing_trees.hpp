#pragma once
// The growing-tree package: its trunk and branch nodes, their node types, a neighbour search
// and a debug channel, and the package's global helpers (position comparison, tree-structure
// and surface tests, trunk searches, trunk size and thickening). Position text is the
// platform's printpos.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/package.hpp"
#include "platform/vec.hpp"

namespace growing_trees {

const platform::Package& package();

inline constexpr const char* PACKAGE = "growing_trees";
inline constexpr const char* TRUNK = "growing_trees:trunk";
inline constexpr const char* MEDIUM_TRUNK = "growing_trees:medium_trunk";
inline constexpr const char* BIG_TRUNK = "growing_trees:big_trunk";
inline constexpr const char* BRANCH = "growing_trees:branch";
// world.conf: "true" lets the debug channel write to the console.
inline constexpr const char* DEBUG_SETTING = "growing_trees_debug";

enum class node_type { trunk, branch, static_trunk };

bool is_type(node_type type, std::string_view node_name);
bool is_type_at(node_type type, const platform::Vec3& pos);
// A side neighbour (the four horizontal ones, with the vertical flag also above and below)
// whose node has one of the names; the first in neighbour order.
std::optional<platform::Vec3> find_neighbour(const platform::Vec3& pos, const std::vector<std::string_view>& names,
                                             bool with_vertical);
// Silent unless the world switches it on; then a console line "<level>: <message>".
void debug(std::string_view level, std::string_view message);

}  // namespace growing_trees

using growing_trees_pos = std::optional<platform::Vec3>;

// False when either is missing; otherwise whether x, y and z are equal.
bool issamepos(const growing_trees_pos& a, const growing_trees_pos& b);
// Whether an element of the list, up to its first gap, is the same position.
bool contains(const std::vector<growing_trees_pos>& list, const growing_trees_pos& pos);
bool growing_trees_is_tree_structure(const platform::Vec3& pos);
// The lowest y in [ymin, ymax] where (x, y, z) is dirt with grass.
std::optional<int> growing_trees_get_surface(int x, int z, int ymin, int ymax);
// -x, +x, +z, -z, then with the flag +y and -y.
std::vector<platform::Vec3> growing_trees_neighbour_positions(const platform::Vec3& pos, bool with_vertical);
double growing_trees_calc_distance(const platform::Vec3& a, const platform::Vec3& b);
// A static trunk straight below (above), else the first in the layer below (above), x outer.
std::optional<platform::Vec3> growing_trees_get_trunk_below(const platform::Vec3& pos);
std::optional<platform::Vec3> growing_trees_get_trunk_above(const platform::Vec3& pos);
// The number of trunk nodes of the chain through pos, and its lowest one; 0 and no root when
// pos is not a static trunk.
std::pair<int, std::optional<platform::Vec3>> growing_trees_get_tree_size(const platform::Vec3& pos);
// One of +x, +z, -x, -z, drawn uniformly.
platform::Vec3 growing_trees_get_random_next_to(const platform::Vec3& pos);
// The lower half of the trunk from root (rounded up) becomes big trunk, the rest medium.
void growing_trees_make_trunk_big(const platform::Vec3& root, int height);
