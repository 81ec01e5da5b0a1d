/*
 * Registers five young-tree nodes and a map generation rule that grows small trees on grassy
 * surfaces. The definitions are built in layers: young_node sets what they share, then boxes or
 * crossed adds the shape. During generation plantlib calls grow_youngtree with a surface position;
 * it draws a height and passes it to grow_youngtree_node, which checks for room and stacks the
 * nodes. Trees are built from the bottom, middle and top nodes; bamboo and the branch node are
 * registered but not placed by this rule.
 */
#include "youngtrees/youngtrees.hpp"

#include <string>

#include "base/base.hpp"
#include "plantlib/plantlib.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace youngtrees {

using platform::Box;
using platform::NodeDef;

namespace {

// Surfaces of outside packages that young trees also grow on.
constexpr const char* GRASS_WITH_SILEX = "stoneage:grass_with_silex";
constexpr const char* PEAT = "swamp:peat";
constexpr const char* SWAMP_GROUND = "swamp:swamp_ground";

NodeDef young_node(const char* name, const char* description, const char* image) {
    NodeDef d;
    d.name = name;
    d.type = platform::ItemType::node;
    d.description = description;
    d.tiles = {image};
    d.paramtype = "light";
    d.walkable = false;
    d.is_ground_content = true;
    d.groups = {{"snappy", 3}, {"flammable", 2}};
    d.sounds = base::node_sound_leaves();
    // A twig drops in place of the node itself. It is given by name, and its package is not a
    // dependency.
    d.drop = platform::Drop::item(TWIG);
    return d;
}

// Sets no inventory image, so a node shaped here has none unless the caller adds it, as is done
// for the branch.
NodeDef boxes(NodeDef d, std::vector<Box> shape) {
    d.drawtype = "nodebox";
    d.node_box = std::move(shape);
    return d;
}

NodeDef crossed(NodeDef d) {
    d.drawtype = "plantlike";
    // front() needs at least one tile; young_node always supplies exactly one.
    d.inventory_image = d.tiles.front();
    d.wield_image = d.tiles.front();
    d.selection_box = {{-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}};
    return d;
}

void register_nodes() {
    // Three separate stalks in a row along z, each 0.125 wide in x and as high as the node.
    platform::register_node(boxes(young_node(BAMBOO, "Young Bamboo Tree", "bamboo.png"),
                                  {{-0.058251, -0.5, -0.413681, 0.066749, 0.5, -0.2825},
                                   {-0.058251, -0.5, -0.103123, 0.066749, 0.5, 0.038672},
                                   {-0.058251, -0.5, 0.181227, 0.066749, 0.5, 0.3425}}));
    // Three tiers that widen upwards: 0.375 square at the bottom, then 0.6875 by 0.75, and the
    // full node at the top.
    NodeDef branch = boxes(young_node(YOUNGTREE2_MIDDLE, "Young Tree 2 (middle)", "youngtree2branch.png"),
                           {{0.125, -0.5, -0.5, 0.5, -0.1875, -0.125},
                            {-0.1875, -0.1875, -0.5, 0.5, 0.125, 0.25},
                            {-0.5, 0.125, -0.5, 0.5, 0.5, 0.5}});
    branch.inventory_image = branch.wield_image = "youngtree2branch.png";
    platform::register_node(branch);
    platform::register_node(crossed(young_node(TOP, "Young Tree (top)", "youngtree16xa.png")));
    platform::register_node(crossed(young_node(MIDDLE, "Young Tree (middle)", "youngtree16xb.png")));
    platform::register_node(crossed(young_node(BOTTOM, "Young Tree (bottom)", "youngtree16xc.png")));
}

// The nodes are registered before the rule whose callback places them.
void load() {
    register_nodes();
    // The rule gets a function instead of a node name, because a tree may be several nodes high.
    // The surfaces from outside packages are plain names, which match nothing in a world without
    // those packages.
    plantlib::register_generation_rule(
        plantlib::plant_generation_rule{.surface = {base::DIRT_WITH_GRASS, GRASS_WITH_SILEX, PEAT, SWAMP_GROUND},
                                        .max_count = 55,
                                        .rarity = 97,
                                        .min_elevation = 1,
                                        .noise_limit = -0.9},
        abstract_youngtrees::grow_youngtree);
}

}  // namespace

const platform::Package& package() {
    // plantlib is a hard dependency because load registers its rule there.
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {base::PACKAGE, plantlib::PACKAGE},
                                       .optional_depends = {},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace youngtrees

namespace abstract_youngtrees {

using platform::V3i;

void grow_youngtree(V3i surface) {
    // The height comes from the server's random source, so a world seed or a scripted value
    // decides it. It is drawn before the check for room, so a blocked surface uses up a draw too.
    grow_youngtree_node(surface, int(platform::server().random().integer(1, 3)));
}

void grow_youngtree_node(V3i surface, int height) {
    // Just the first node above the surface is tested. A tree of height 2 or 3 overwrites whatever
    // stands higher, and the surface itself is not looked at.
    const std::string above = platform::get_node(surface + V3i{0, 1, 0}).name;
    if (above != "air" && above != base::JUNGLEGRASS) return;
    // dy counts from the surface, so 1 is the first node above it.
    auto set = [&](int dy, const char* node) { platform::set_node(surface + V3i{0, dy, 0}, platform::Node{node}); };
    switch (height) {
        // The top node stands directly on the ground; the bottom node appears from height 2 on.
        case 1:
            set(1, youngtrees::TOP);
            break;
        case 2:
            set(1, youngtrees::BOTTOM);
            set(2, youngtrees::TOP);
            break;
        case 3:
            set(1, youngtrees::BOTTOM);
            set(2, youngtrees::MIDDLE);
            set(3, youngtrees::TOP);
            break;
        // Any other height, such as 0 or 4, places nothing and leaves jungle grass where it is.
        default:
            break;
    }
}

}  // namespace abstract_youngtrees
