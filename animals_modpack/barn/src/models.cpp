// The display nodes the barns are drawn as: fixed node boxes in grid units of 1/160 node.

#include <utility>

#include "barn/barn.hpp"
#include "platform/registry.hpp"

namespace barn {

namespace {

constexpr double GRID = 160;

// Ranges of a row of the tables that stand for one box each.
using range = std::pair<int, int>;

void boxes_along(std::vector<grid_box>& out, const std::vector<range>& xs, const std::vector<range>& ys,
                 const std::vector<range>& zs) {
    for (auto [x1, x2] : xs)
        for (auto [y1, y2] : ys)
            for (auto [z1, z2] : zs) out.push_back({x1, y1, z1, x2, y2, z2});
}

std::vector<platform::Box> node_boxes(const std::vector<grid_box>& grid) {
    std::vector<platform::Box> out;
    out.reserve(grid.size());
    for (const grid_box& g : grid) out.push_back(grid_to_node(g));
    return out;
}

void register_display(const char* name, const std::vector<grid_box>& grid, std::vector<std::string> tiles) {
    platform::NodeDef node;
    node.name = name;
    node.type = platform::ItemType::node;
    node.drawtype = "nodebox";
    node.paramtype = "light";
    node.node_box = node_boxes(grid);
    node.tiles = std::move(tiles);
    platform::register_node(std::move(node));
}

}  // namespace

platform::Box grid_to_node(const grid_box& g) {
    auto xz = [](int v) { return (v - GRID / 2) / GRID; };
    auto y = [](int v) { return (v + GRID / 2) / GRID; };
    return {xz(g.x1), y(g.y1), xz(g.z1), xz(g.x2), y(g.y2), xz(g.z2)};
}

std::vector<grid_box> big_frame() {
    const std::vector<range> posts_x{{0, 20}, {47, 66}, {94, 113}, {140, 160}};
    const std::vector<range> middle{{47, 66}, {94, 113}};
    const std::vector<range> post_y{{-150, 0}};
    const std::vector<range> plates_y{{-70, -50}, {-150, -130}};
    std::vector<grid_box> out{{0, -160, 0, 160, -150, 160}};  // floor
    boxes_along(out, posts_x, post_y, {{140, 160}});           // front posts
    boxes_along(out, posts_x, post_y, {{0, 20}});              // back posts
    boxes_along(out, {{140, 160}}, post_y, middle);            // right posts
    boxes_along(out, {{0, 20}}, post_y, middle);               // left posts
    boxes_along(out, {{10, 150}}, plates_y, {{140, 150}});     // front plates
    boxes_along(out, {{10, 150}}, plates_y, {{10, 20}});       // back plates
    boxes_along(out, {{10, 20}}, plates_y, {{10, 150}});       // left plates
    boxes_along(out, {{140, 150}}, plates_y, {{10, 150}});     // right plates
    return out;
}

std::vector<grid_box> small_tray() {
    return {
        {0, -160, 0, 160, -150, 160},    // floor
        {0, -150, 150, 160, -120, 160},  // rim, far side
        {0, -150, 0, 160, -120, 10},     // rim, near side
        {0, -150, 0, 10, -120, 160},     // rim, left
        {150, -150, 0, 160, -120, 160},  // rim, right
    };
}

void register_display_models() {
    const std::string bottom = "barn_3d_bottom.png";
    std::vector<grid_box> filled = big_frame();
    filled.push_back(HAY_BLOCK);
    std::vector<grid_box> small_filled = small_tray();
    small_filled.push_back(SMALL_FILLING);
    // Tiles: top, bottom, then the four sides.
    const std::string empty_side = "barn_3d_empty_side.png", filled_side = "barn_3d_filled_side.png";
    register_display(BOX_EMPTY, big_frame(),
                     {bottom, "barn_3d_empty_top.png", empty_side, empty_side, empty_side, empty_side});
    register_display(BOX_FILLED, filled,
                     {"barn_3d_filled_top.png", bottom, filled_side, filled_side, filled_side, filled_side});
    register_display(BOX_SMALL_EMPTY, small_tray(), std::vector<std::string>(6, bottom));
    register_display(BOX_SMALL_FILLED, small_filled,
                     {"barn_3d_small_top.png", bottom, bottom, bottom, bottom, bottom});
}

}  // namespace barn
