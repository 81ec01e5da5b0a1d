/*
 * Defines three wooden gates as field sets for the gates package, which turns each into a closed
 * and an open node with the toggling between them. Every gate has a set for both nodes and one for
 * each state; as the shared set wins, whatever differs between open and closed has to stay out of
 * it. On loading, two older names are registered as aliases, then the gates, then the crafts that
 * make them.
 */
#include "gates_wooden/gates_wooden.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "gates/gates.hpp"
#include "platform/registry.hpp"

namespace gates_wooden {

using gates::gate_fields;
using platform::Box;

namespace {

// Shared by all three gates and, through their shared fields, by both nodes of each.
const platform::Groups GROUPS{{"choppy", 2}, {"dig_immediate", 2}};

// A gate wider than its node: the closed bar runs from x=-1 to 1, half a node over each side. Its
// selection box is shared, so the open gate is also pointed at through the space between its
// leaves.
void register_long() {
    gate_fields shared{.description = "Long Gate",
                       .tiles = std::vector<std::string>{base::WOOD_IMAGE},
                       .paramtype = "light",
                       .paramtype2 = "facedir",
                       .sunlight_propagates = true,
                       .selection_box = std::vector<Box>{{-0.9, -0.25, -0.1, 0.9, 0.25, 0.1}},
                       .groups = GROUPS,
                       .drop = platform::Drop::item(LONG),
                       .open_on_rightclick = true};
    // The bar becomes two leaves at the outer ends, running from z=-0.1 to 1 and leaving x=-0.9 to
    // 0.9 clear between them. Walkable is not given here, so the platform's default stands.
    gate_fields open{.drawtype = "nodebox",
                     .node_box = std::vector<Box>{{-1, -0.25, -0.1, -0.9, 0.25, 1}, {0.9, -0.25, -0.1, 1, 0.25, 1}}};
    gate_fields closed{.drawtype = "nodebox",
                       .walkable = true,
                       .node_box = std::vector<Box>{{-1, -0.25, -0.1, 1, 0.25, 0.1}}};
    gates::register_gate(LONG, shared, open, closed);
}

// One node wide and walkable in both states, so walkable can be shared here. An open gate then
// blocks only where its leaves are.
void register_short() {
    gate_fields shared{.description = "Short Gate",
                       .tiles = std::vector<std::string>{base::WOOD_IMAGE},
                       .paramtype = "light",
                       .paramtype2 = "facedir",
                       .walkable = true,
                       .selection_box = std::vector<Box>{{-0.5, -0.5, -0.06, 0.5, 0.5, 0.06}},
                       .groups = GROUPS,
                       .drop = platform::Drop::item(SHORT),
                       .open_on_rightclick = true};
    // Left leaf, then the right leaf: the same boxes with x from 0.4 to 0.5.
    std::vector<Box> leaves{{-0.5, -0.15, -0.06, -0.4, 0.4, 0.19},
                            {-0.5, 0, 0.34, -0.4, 0.25, 0.5},
                            {-0.5, 0.25, 0.19, -0.4, 0.4, 0.5},
                            {-0.5, -0.15, 0.19, -0.4, 0, 0.5}};
    // Indices 0 and 3 are the low and high x of a box. The bound stays at 4 while the list grows
    // to 8, so the new boxes are not mirrored again; b is a copy because push_back may move the
    // elements. The first box becomes {0.4, -0.15, -0.06, 0.5, 0.4, 0.19}.
    for (size_t i = 0; i < 4; ++i) {
        Box b = leaves[i];
        b[0] = 0.4;
        b[3] = 0.5;
        leaves.push_back(b);
    }
    gate_fields open{.drawtype = "nodebox", .node_box = leaves};
    // Two end posts, a middle piece, and an upper and a lower rail. Between y=0 and 0.25 this
    // leaves gaps at x=-0.25 to -0.125 and at 0.125 to 0.25.
    gate_fields closed{.drawtype = "nodebox",
                       .node_box = std::vector<Box>{{-0.5, -0.15, -0.06, -0.25, 0.4, 0.06},
                                                    {0.25, -0.15, -0.06, 0.5, 0.4, 0.06},
                                                    {-0.125, 0, -0.06, 0.125, 0.25, 0.06},
                                                    {-0.25, 0.25, -0.06, 0.25, 0.4, 0.06},
                                                    {-0.25, -0.15, -0.06, 0.25, 0, 0.06}}};
    gates::register_gate(SHORT, shared, open, closed);
}

// The two states differ in tiles, drawtype and walkable, so these are given per state. The drop
// uses the older name, which the alias made in load leads to CLASSIC.
void register_classic() {
    gate_fields shared{.description = "Gate",
                       .groups = GROUPS,
                       .drop = platform::Drop::item("gates:gate"),
                       .open_on_rightclick = true};
    // The four selection boxes have no thickness: they are the side faces of the node, with top
    // and bottom left out.
    gate_fields open{.drawtype = "plantlike",
                     .tiles = std::vector<std::string>{"gate_wooden_open.png"},
                     .visual_scale = 1.5,
                     .paramtype = "light",
                     .sunlight_propagates = true,
                     .walkable = false,
                     .selection_box = std::vector<Box>{{-0.5, -0.5, -0.5, 0.5, 0.5, -0.5},
                                                       {0.5, -0.5, -0.5, 0.5, 0.5, 0.5},
                                                       {-0.5, -0.5, 0.5, 0.5, 0.5, 0.5},
                                                       {-0.5, -0.5, -0.5, -0.5, 0.5, 0.5}}};
    gate_fields closed{.drawtype = "normal",
                       .tiles = std::vector<std::string>{"gate_wooden_top.png", "gate_wooden_top.png",
                                                         "gate_wooden.png"},
                       .walkable = true};
    gates::register_gate(CLASSIC, shared, open, closed);
}

void load() {
    platform::register_alias("gates:gate", CLASSIC);
    platform::register_alias("gates:gate_open", CLASSIC_OPEN);
    register_long();
    register_short();
    register_classic();
    // Two equal rows give two classic gates, while one such row gives a single long gate, so the
    // number of rows tells the two crafts apart.
    base::craft_shaped(base::item_count(CLASSIC, 2),
                       {{base::STICK, base::WOOD, base::STICK}, {base::STICK, base::WOOD, base::STICK}});
    base::craft_shaped(LONG, {{base::STICK, base::WOOD, base::STICK}});
    base::craft_shaped(SHORT, {{base::STICK, base::STICK}});
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {base::PACKAGE, gates::PACKAGE},
                                       .optional_depends = {},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace gates_wooden
