/*
 * Registers apple leaves and apple blossoms as two nodes that differ only in name, description and
 * image.
 */
#include "trees/trees.hpp"

#include <string>

#include "base/base.hpp"
#include "platform/registry.hpp"

namespace trees {

namespace {

// Holds what both nodes share, such as the leafdecay group and the leaf sounds, so a change here
// reaches both.
platform::NodeDef leaves_like(const char* name, std::string description, std::string image) {
    platform::NodeDef d;
    d.name = name;
    d.type = platform::ItemType::node;
    d.description = std::move(description);
    d.drawtype = "allfaces_optional";
    d.tiles = {std::move(image)};
    d.paramtype = "light";
    d.waving = "1";
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.groups = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}};
    d.sounds = base::node_sound_leaves();
    return d;
}

void load() {
    platform::register_node(leaves_like(LEAVES_APPLE, "Apple Tree Leaves", LEAVES_APPLE_IMAGE));
    platform::register_node(leaves_like(BLOSSOM_APPLE, "Apple Blossoms", "trees_blossom_apple.png"));
}

}  // namespace

const platform::Package& package() {
    // needs_enable ties the package to its world.conf switch, so code that uses these node names
    // must cope with nodes that are not registered.
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = true};
    return pkg;
}

}  // namespace trees
