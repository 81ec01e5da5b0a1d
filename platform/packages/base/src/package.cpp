/*
 * Supplies the starting definitions that the registration code refines, and the package object
 * that runs that registration. solid_node fills in the fields nodes share, plant_node layers plant
 * settings on top of it, and craft_item does the same job for plain items. All three derive their
 * picture from the item name through image_of. The load callback runs the register functions in a
 * fixed order, from terrain to the mapgen aliases.
 */
#include "base/base.hpp"
#include "internal.hpp"

namespace base {

namespace detail {

// Drops everything up to the first colon, so "base:stone" becomes "base_stone.png". A name without
// a colon is used whole.
std::string image_of(const std::string& name) {
    auto colon = name.find(':');
    return "base_" + (colon == std::string::npos ? name : name.substr(colon + 1)) + ".png";
}

platform::NodeDef solid_node(std::string name, std::string description, platform::Groups groups,
                             platform::NodeSounds sounds) {
    platform::NodeDef d;
    d.type = platform::ItemType::node;
    // The image must be derived before the name is moved from on the next line.
    d.tiles = {image_of(name)};
    d.name = std::move(name);
    d.description = std::move(description);
    d.groups = std::move(groups);
    d.sounds = std::move(sounds);
    return d;
}

platform::NodeDef plant_node(std::string name, std::string description, platform::Groups groups,
                             platform::NodeSounds sounds) {
    platform::NodeDef d = solid_node(std::move(name), std::move(description), std::move(groups), std::move(sounds));
    d.drawtype = "plantlike";
    // front() is valid here because solid_node has just set exactly one tile.
    d.inventory_image = d.tiles.front();
    d.wield_image = d.tiles.front();
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.is_ground_content = false;
    d.selection_box = {{-0.3, -0.5, -0.3, 0.3, 0.3, 0.3}};
    return d;
}

platform::ItemDef craft_item(std::string name, std::string description) {
    platform::ItemDef d;
    d.type = platform::ItemType::craft;
    d.inventory_image = image_of(name);
    d.name = std::move(name);
    d.description = std::move(description);
    return d;
}

}  // namespace detail

const platform::Package& package() {
    // Built on the first call and shared by later ones, so callers may keep its address.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {},
        .optional_depends = {},
        .load =
            [] {
                detail::register_terrain();
                detail::register_liquids();
                detail::register_plants();
                detail::register_building();
                detail::register_items();
                detail::register_tools();
                detail::register_crafts();
                detail::register_mapgen_aliases();
            },
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace base
