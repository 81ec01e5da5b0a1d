// The growing-tree package's global helpers.

#include <cmath>
#include <string>

#include "base/base.hpp"
#include "growing_trees/growing_trees.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

using growing_trees::node_type;
using platform::Vec3;

// An empty position matches nothing, not even another empty one. Coordinates are compared exactly,
// without tolerance, so z = 3 and z = 3.5 are different places.
bool issamepos(const growing_trees_pos& a, const growing_trees_pos& b) {
    if (!a || !b) return false;
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

// An empty pos is never found, because issamepos rejects it against each entry.
bool contains(const std::vector<growing_trees_pos>& list, const growing_trees_pos& pos) {
    for (const growing_trees_pos& p : list) {
        if (!p) return false;  // the list ends at its first gap
        if (issamepos(p, pos)) return true;
    }
    return false;
}

bool growing_trees_is_tree_structure(const Vec3& pos) {
    return growing_trees::is_type_at(node_type::trunk, pos) || growing_trees::is_type_at(node_type::branch, pos);
}

// Scans upward with both ends included, so the lowest grass in the range wins. With grass at y = 2
// and y = 4, the range 0 to 6 gives 2 and 3 to 6 gives 4; ymin above ymax gives nothing.
std::optional<int> growing_trees_get_surface(int x, int z, int ymin, int ymax) {
    for (int y = ymin; y <= ymax; ++y)
        if (platform::get_node(platform::V3i{x, y, z}).name == base::DIRT_WITH_GRASS) return y;
    return std::nullopt;
}

// The order is part of the contract: find_neighbour returns the first match in it, so -x beats +x,
// then +z, -z, up and down.
std::vector<Vec3> growing_trees_neighbour_positions(const Vec3& p, bool with_vertical) {
    std::vector<Vec3> out{{p.x - 1, p.y, p.z}, {p.x + 1, p.y, p.z}, {p.x, p.y, p.z + 1}, {p.x, p.y, p.z - 1}};
    if (with_vertical) {
        out.push_back({p.x, p.y + 1, p.z});
        out.push_back({p.x, p.y - 1, p.z});
    }
    return out;
}

double growing_trees_calc_distance(const Vec3& a, const Vec3& b) { return a.distance(b); }

namespace {

// The cell straight above or below wins over the other cells of its layer. After it, x runs in the
// outer loop and z in the inner one, so the lowest dx decides first and the lowest dz next.
std::optional<Vec3> static_trunk_in_layer(const Vec3& p, double dy) {
    const Vec3 straight{p.x, p.y + dy, p.z};
    if (growing_trees::is_type_at(node_type::static_trunk, straight)) return straight;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
            const Vec3 q{p.x + dx, p.y + dy, p.z + dz};
            if (growing_trees::is_type_at(node_type::static_trunk, q)) return q;
        }
    return std::nullopt;
}

}  // namespace

std::optional<Vec3> growing_trees_get_trunk_below(const Vec3& pos) { return static_trunk_in_layer(pos, -1); }
std::optional<Vec3> growing_trees_get_trunk_above(const Vec3& pos) { return static_trunk_in_layer(pos, 1); }

// Counts pos itself, then one node per layer going up and one per layer going down. A layer with
// several trunk nodes still adds one. The root is the last node reached below, or pos when nothing
// lies under it.
std::pair<int, std::optional<Vec3>> growing_trees_get_tree_size(const Vec3& pos) {
    if (!growing_trees::is_type_at(node_type::static_trunk, pos)) return {0, std::nullopt};
    int size = 1;
    for (std::optional<Vec3> q = growing_trees_get_trunk_above(pos); q; q = growing_trees_get_trunk_above(*q)) ++size;
    Vec3 root = pos;
    for (std::optional<Vec3> q = growing_trees_get_trunk_below(pos); q; q = growing_trees_get_trunk_below(*q)) {
        ++size;
        root = *q;
    }
    return {size, root};
}

Vec3 growing_trees_get_random_next_to(const Vec3& p) {
    switch (platform::server().random().integer(1, 4)) {
        case 1: return {p.x + 1, p.y, p.z};
        case 2: return {p.x, p.y, p.z + 1};
        case 3: return {p.x - 1, p.y, p.z};
        default: return {p.x, p.y, p.z - 1};
    }
}

namespace {

void replace_trunk(const Vec3& p, const char* node) {
    platform::remove_node(platform::node_pos(p));
    platform::set_node(p, platform::Node{node});
}

}  // namespace

// Both passes share y and c, so the medium pass goes on where the big one stopped. With root.y = 1
// and height = 5 the limits are 3.5 and 6: layers 1 to 3 become big, 4 and 5 medium. Once c is
// empty, neither pass does anything more.
void growing_trees_make_trunk_big(const Vec3& root, int height) {
    growing_trees::debug("error", "Growing_Trees: replacing small trunk at: " + platform::printpos(root));
    std::optional<Vec3> c = root;
    double y = root.y;
    for (auto [node, below] : {std::pair{growing_trees::BIG_TRUNK, root.y + height / 2.0},
                               std::pair{growing_trees::MEDIUM_TRUNK, root.y + double(height)}})
        for (; y < below && c; ++y) {
            replace_trunk(*c, node);
            // The search stays in the layer, which keeps y in step with the height of c. It takes
            // one side trunk at most, and the climb then goes on from that one.
            if (auto next = growing_trees::find_neighbour(*c, {growing_trees::TRUNK}, false)) {
                replace_trunk(*next, node);
                c = next;
            }
            c = growing_trees_get_trunk_above(*c);
        }
}
