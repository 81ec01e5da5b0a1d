// The trunk and branch nodes, their node types, the neighbour search and the debug channel.

#include <string>

#include "base/base.hpp"
#include "growing_trees/growing_trees.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace growing_trees {

namespace {

// Kept in the server's state, where load() sets the flag and debug() reads it.
struct debug_state {
    bool on = false;
};

// half_width is measured from the node's centre in node widths. At 0.5 the wood fills its node and
// keeps the default drawing; 0.25 gives a full-height column from -0.25 to 0.25, half a node wide.
void register_wood(const char* name, const char* description, double half_width) {
    platform::NodeDef d;
    d.name = name;
    d.type = platform::ItemType::node;
    d.description = description;
    d.tiles = {"growing_trees_trunk_top.png", "growing_trees_trunk_top.png", "growing_trees_trunk.png"};
    if (half_width < 0.5) {
        d.drawtype = "nodebox";
        d.paramtype = "light";
        d.node_box = {{-half_width, -0.5, -half_width, half_width, 0.5, half_width}};
    }
    d.is_ground_content = false;
    d.groups = {{"tree", 1}, {"choppy", 2}, {"flammable", 2}};
    d.sounds = base::node_sound_wood();
    platform::register_node(d);
}

void load() {
    // The setting is read here only, so a later change to it does not reach debug() until the
    // package is loaded again.
    platform::server().state<debug_state>().on = platform::setting_bool(DEBUG_SETTING);
    register_wood(TRUNK, "Tree Trunk", 0.25);
    register_wood(MEDIUM_TRUNK, "Medium Tree Trunk", 0.375);
    register_wood(BIG_TRUNK, "Big Tree Trunk", 0.5);
    register_wood(BRANCH, "Tree Branch", 0.125);
}

}  // namespace

// trunk and static_trunk accept the same three names, whatever the thickness, so a thickened trunk
// still counts in the trunk searches and in the tree size.
bool is_type(node_type type, std::string_view name) {
    switch (type) {
        case node_type::trunk:
        case node_type::static_trunk:
            return name == TRUNK || name == MEDIUM_TRUNK || name == BIG_TRUNK;
        case node_type::branch:
            return name == BRANCH;
    }
    return false;
}

bool is_type_at(node_type type, const platform::Vec3& pos) { return is_type(type, platform::get_node(pos).name); }

// Position order outranks name order: a nearer place in the neighbour list wins even if it matches
// only the last of the names. Empty names find nothing.
std::optional<platform::Vec3> find_neighbour(const platform::Vec3& pos, const std::vector<std::string_view>& names,
                                             bool with_vertical) {
    for (const platform::Vec3& n : growing_trees_neighbour_positions(pos, with_vertical)) {
        const std::string name = platform::get_node(n).name;
        for (std::string_view wanted : names)
            if (name == wanted) return n;
    }
    return std::nullopt;
}

// The level is only a text prefix: "error" prints a console line starting with "error: " and is
// not counted among the server's logged errors.
void debug(std::string_view level, std::string_view message) {
    if (!platform::server().state<debug_state>().on) return;
    platform::console(std::string(level) + ": " + std::string(message));
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace growing_trees
