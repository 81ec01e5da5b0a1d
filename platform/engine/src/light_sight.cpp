// Line of sight: a walk through the nodes a segment crosses.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "impl.hpp"

namespace platform {

namespace {

// Nodes that let sunlight through, and liquids (a swimmer can be seen).
bool see_through(Map& map, V3i p) {
    MapNode n = map.get_node(p);
    if (n.content == CONTENT_IGNORE) return false;
    const NodeDef& d = node_def(n.content);
    return d.registered && (d.sunlight_propagates || d.liquidtype != "none");
}

}  // namespace

// The nodes holding a and b never block; every node the segment passes through between
// them must let sunlight through or be a liquid. Unloaded nodes block. Where the segment runs exactly
// through an edge or a corner, the walk steps along x before y before z.
bool line_of_sight(const Vec3& a, const Vec3& b) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || !std::isfinite(b.x) ||
        !std::isfinite(b.y) || !std::isfinite(b.z))
        return false;
    V3i cell = node_pos(a), last = node_pos(b);
    if (cell == last) return true;
    Map& map = impl().map;
    const double inf = std::numeric_limits<double>::infinity();
    const double from[3] = {a.x, a.y, a.z};
    const double delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    int32_t* c[3] = {&cell.x, &cell.y, &cell.z};
    int stepdir[3];
    double t_next[3], t_step[3];
    for (int k = 0; k < 3; ++k) {
        stepdir[k] = delta[k] > 0 ? 1 : delta[k] < 0 ? -1 : 0;
        if (stepdir[k] == 0) {
            t_next[k] = t_step[k] = inf;
            continue;
        }
        double boundary = *c[k] + 0.5 * stepdir[k];  // node n spans n - 0.5 .. n + 0.5
        t_next[k] = (boundary - from[k]) / delta[k];
        t_step[k] = 1.0 / std::fabs(delta[k]);
    }
    long steps = std::labs(long(last.x) - cell.x) + std::labs(long(last.y) - cell.y) + std::labs(long(last.z) - cell.z);
    for (long i = 0; i < steps; ++i) {
        int k = 0;
        if (t_next[1] < t_next[k]) k = 1;
        if (t_next[2] < t_next[k]) k = 2;
        *c[k] += stepdir[k];
        t_next[k] += t_step[k];
        if (cell == last) return true;
        if (!see_through(map, cell)) return false;
    }
    return true;
}

}  // namespace platform
