// Path search over standable cells: A* (with or without reading the search box first) and
// Dijkstra.
//
// A cell is standable when its node is not walkable and the node below is walkable; unloaded
// nodes are neither. From a cell the walker steps to one of the four horizontal neighbours:
// on the same level, up to max_jump nodes up (with room above its own cell) or up to max_drop
// nodes down (falling through non-walkable nodes). A step costs 1 plus the height it climbs
// or drops, and the estimate is the Manhattan distance, so the path found is a cheapest one.
// Among equally good candidates the one found first is taken, and neighbours are tried in
// the order +x, -x, +z, -z, so a search always gives the same path.
//
// Start and goal are snapped down onto a standable cell (through at most max_drop free
// nodes); the path runs from the snapped start to the snapped goal, both included. The
// search box is the bounding box of the two grown by the search distance on every axis; a
// box of more than MAX_CELLS cells is refused.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <queue>

#include "impl.hpp"

namespace platform {

namespace {

constexpr int64_t MAX_CELLS = int64_t(1) << 20;
constexpr int MAX_HEIGHT_STEP = 64;  // larger jump and drop limits act as this

enum class Cell : uint8_t { unread, free, solid, blocked };

struct SearchBox {
    V3i min, max;
    int64_t sx() const { return int64_t(max.x) - min.x + 1; }
    int64_t sy() const { return int64_t(max.y) - min.y + 1; }
    int64_t sz() const { return int64_t(max.z) - min.z + 1; }
    int64_t volume() const { return sx() * sy() * sz(); }
    bool contains(V3i p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    size_t index(V3i p) const {
        return size_t(((int64_t(p.z) - min.z) * sy() + (int64_t(p.y) - min.y)) * sx() + (int64_t(p.x) - min.x));
    }
    V3i at(size_t i) const {
        int64_t x = int64_t(i) % sx(), rest = int64_t(i) / sx();
        return {int32_t(min.x + x), int32_t(min.y + rest % sy()), int32_t(min.z + rest / sy())};
    }
};

// The class of each content id.
std::vector<Cell> content_classes(const ServerImpl& s) {
    const auto& nodes = s.reg.nodes_by_id;
    std::vector<Cell> classes(nodes.size());
    for (size_t id = 0; id < nodes.size(); ++id)
        classes[id] = id == CONTENT_IGNORE ? Cell::blocked : nodes[id]->walkable ? Cell::solid : Cell::free;
    return classes;
}

Cell class_of(const std::vector<Cell>& classes, content_t c) { return c < classes.size() ? classes[c] : Cell::solid; }

// Node classes read straight from the map.
class MapCells {
public:
    explicit MapCells(ServerImpl& s) : map_(s.map), classes_(content_classes(s)) {}
    Cell at(V3i p) { return class_of(classes_, map_.get_node(p).content); }

private:
    Map& map_;
    std::vector<Cell> classes_;
};

// Node classes over the search box (and one layer below it, the ground of its bottom
// cells), read on demand or all at once.
class Grid {
public:
    Grid(ServerImpl& s, SearchBox box, bool prefetch) : map_(s.map), box_(box), classes_(content_classes(s)) {
        box_.min.y -= 1;
        cells_.assign(size_t(box_.volume()), Cell::unread);
        if (prefetch) read_all();
    }

    Cell at(V3i p) {
        if (!box_.contains(p)) return read(p);
        Cell& c = cells_[box_.index(p)];
        if (c == Cell::unread) c = read(p);
        return c;
    }

private:
    Map& map_;
    SearchBox box_;
    std::vector<Cell> classes_;
    std::vector<Cell> cells_;

    Cell read(V3i p) { return class_of(classes_, map_.get_node(p).content); }
    // Block by block.
    void read_all() {
        V3i b0 = block_of(box_.min), b1 = block_of(box_.max);
        for (int bz = b0.z; bz <= b1.z; ++bz)
            for (int by = b0.y; by <= b1.y; ++by)
                for (int bx = b0.x; bx <= b1.x; ++bx) {
                    V3i o = block_origin({bx, by, bz});
                    Block* b = map_.get({bx, by, bz});
                    V3i lo{std::max(o.x, box_.min.x), std::max(o.y, box_.min.y), std::max(o.z, box_.min.z)};
                    V3i hi{std::min(o.x + 15, box_.max.x), std::min(o.y + 15, box_.max.y),
                           std::min(o.z + 15, box_.max.z)};
                    for (int z = lo.z; z <= hi.z; ++z)
                        for (int y = lo.y; y <= hi.y; ++y)
                            for (int x = lo.x; x <= hi.x; ++x) {
                                V3i p{x, y, z};
                                Cell c = Cell::blocked;
                                if (b && in_world(p)) c = class_of(classes_, b->nodes[size_t(block_index(p))].content);
                                cells_[box_.index(p)] = c;
                            }
                }
    }
};

// The standable cell p stands on or floats above by at most max_drop free nodes.
template <class Cells>
std::optional<V3i> snap_down(Cells& g, V3i p, int max_drop) {
    for (int k = 0; k <= max_drop; ++k) {
        V3i q = p - V3i{0, k, 0};
        if (g.at(q) != Cell::free) return std::nullopt;
        if (g.at(q - V3i{0, 1, 0}) == Cell::solid) return q;
    }
    return std::nullopt;
}

// Where a step from the standable cell c towards the horizontal direction d ends.
std::optional<V3i> step_target(Grid& g, V3i c, V3i d, int max_jump, int max_drop) {
    V3i n = c + d;
    Cell cell = g.at(n);
    if (cell == Cell::solid) {
        for (int h = 1; h <= max_jump; ++h) {
            if (g.at(c + V3i{0, h, 0}) != Cell::free) return std::nullopt;  // no room to jump
            Cell up = g.at(n + V3i{0, h, 0});
            if (up == Cell::free) return n + V3i{0, h, 0};  // the node below it is solid
            if (up != Cell::solid) return std::nullopt;
        }
        return std::nullopt;
    }
    if (cell != Cell::free) return std::nullopt;
    for (int k = 0; k <= max_drop; ++k) {
        V3i m = n - V3i{0, k, 0};
        if (g.at(m) != Cell::free) return std::nullopt;
        if (g.at(m - V3i{0, 1, 0}) == Cell::solid) return m;
    }
    return std::nullopt;
}

struct Open {
    int64_t f, h;  // estimated total cost, estimate to the goal
    uint64_t order;
    size_t cell;
    bool operator>(const Open& o) const {
        if (f != o.f) return f > o.f;
        if (h != o.h) return h > o.h;
        return order > o.order;
    }
};

int64_t manhattan(V3i a, V3i b) {
    return std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y) + std::llabs(int64_t(a.z) - b.z);
}

}  // namespace

std::optional<std::vector<V3i>> find_path(V3i from, V3i to, int searchdistance, int max_jump, int max_drop,
                                          std::string_view algorithm) {
    ServerImpl& s = impl();
    int distance = std::clamp(searchdistance, 0, WORLD_LIMIT);
    max_jump = std::clamp(max_jump, 0, MAX_HEIGHT_STEP);
    max_drop = std::clamp(max_drop, 0, MAX_HEIGHT_STEP);
    bool dijkstra = algorithm == "Dijkstra";
    bool prefetch = algorithm != "A*_noprefetch";

    // The endpoints are snapped before the box is known.
    MapCells direct(s);
    auto start = snap_down(direct, from, max_drop);
    auto goal = snap_down(direct, to, max_drop);
    if (!start || !goal) return std::nullopt;
    if (*start == *goal) return std::vector<V3i>{*start};

    auto lo = [&](int32_t a, int32_t b) {
        return int32_t(std::max<int64_t>(int64_t(std::min(a, b)) - distance, -WORLD_LIMIT));
    };
    auto hi = [&](int32_t a, int32_t b) {
        return int32_t(std::min<int64_t>(int64_t(std::max(a, b)) + distance, WORLD_LIMIT));
    };
    SearchBox box{{lo(start->x, goal->x), lo(start->y, goal->y), lo(start->z, goal->z)},
                  {hi(start->x, goal->x), hi(start->y, goal->y), hi(start->z, goal->z)}};
    if (box.volume() > MAX_CELLS) return std::nullopt;

    Grid grid(s, box, prefetch);
    const size_t cells = size_t(box.volume());
    std::vector<int32_t> cost(cells, std::numeric_limits<int32_t>::max());
    std::vector<int32_t> parent(cells, -1);
    std::vector<bool> closed(cells, false);
    std::priority_queue<Open, std::vector<Open>, std::greater<>> open;
    uint64_t order = 0;
    auto estimate = [&](V3i p) { return dijkstra ? 0 : manhattan(p, *goal); };

    size_t start_i = box.index(*start), goal_i = box.index(*goal);
    cost[start_i] = 0;
    open.push({estimate(*start), estimate(*start), order++, start_i});
    static constexpr V3i DIRS[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!open.empty()) {
        Open top = open.top();
        open.pop();
        if (closed[top.cell]) continue;
        closed[top.cell] = true;
        if (top.cell == goal_i) break;
        V3i c = box.at(top.cell);
        for (V3i d : DIRS) {
            auto n = step_target(grid, c, d, max_jump, max_drop);
            if (!n || !box.contains(*n)) continue;
            size_t ni = box.index(*n);
            if (closed[ni]) continue;
            int32_t g = cost[top.cell] + 1 + std::abs(n->y - c.y);
            if (g >= cost[ni]) continue;
            cost[ni] = g;
            parent[ni] = int32_t(top.cell);
            int64_t h = estimate(*n);
            open.push({g + h, h, order++, ni});
        }
    }
    if (!closed[goal_i]) return std::nullopt;
    std::vector<V3i> path;
    for (int64_t i = int64_t(goal_i); i >= 0; i = parent[size_t(i)]) path.push_back(box.at(size_t(i)));
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace platform
