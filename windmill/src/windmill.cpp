/*
 * Registers five kinds of wall-mounted, animated windmill and an axis node. load() calls
 * register_windmill once per kind; that builds a clockwise and a counter-clockwise definition with
 * windmill_node, registers both, and then adds the crafts that turn one into the other and make
 * the clockwise one from raw material. The kinds differ in images, scale, speed, material and box
 * size, all passed as arguments. If the clockwise node is refused, nothing more of that kind is
 * registered.
 */
#include "windmill/windmill.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"
#include "wool/wool.hpp"

namespace windmill {

using platform::NodeDef;

namespace {

// Texture modifier appended to a file name that flips the image left to right, so one icon file
// serves both directions.
constexpr const char* MIRRORED = "^[transformFX";

// Both directions of a kind come from here, so they can differ just in name, description and
// images.
NodeDef windmill_node(const std::string& name, const std::string& description, const std::string& image,
                      double scale, const std::string& inventory_image, double animation_length_s, double r) {
    NodeDef d;
    d.name = name;
    d.type = platform::ItemType::node;
    d.description = description;
    d.drawtype = "signlike";
    // Enlarges the drawing but not the selection box. Callers therefore pass r at or just below
    // half the scale: 2.9 or 3 for scale 6, 1.5 for scale 3.
    d.visual_scale = scale;
    d.tiles = {image};
    d.tile_animation = platform::TileAnimation{.aspect_w = 16, .aspect_h = 16, .length_s = animation_length_s};
    d.inventory_image = inventory_image;
    d.wield_image = inventory_image;
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.legacy_wallmounted = true;
    d.sunlight_propagates = true;
    d.walkable = false;
    d.light_source = 1;
    // Hung on a side wall, with the wall face at x = -0.5.
    d.selection_box = {{-0.4, -r, -r, -0.2, r, r}};
    // attached_node makes the windmill drop as an item when the wall behind it is removed.
    d.groups = {{"choppy", 2}, {"dig_immediate", 3}, {"attached_node", 1}};
    return d;
}

void register_axis() {
    NodeDef d;
    d.name = AXIS;
    d.type = platform::ItemType::node;
    d.description = "Axis for mounting windmills";
    d.drawtype = "nodebox";
    d.tiles = {base::WOOD_IMAGE};
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.sunlight_propagates = true;
    d.groups = {{"choppy", 2}, {"dig_immediate", 3}};
    // An upright post, 0.5 wide and ending 0.1 below the top of the node, and a thin bar 0.2 thick
    // that runs through the full depth along z.
    d.node_box = {{-0.25, -0.5, -0.25, 0.25, 0.4, 0.25}, {-0.1, -0.1, -0.5, 0.1, 0.1, 0.5}};
    d.selection_box = d.node_box;
    platform::register_node(d);
    base::craft_shaped(AXIS, {{base::STEEL_INGOT, base::STICK, base::STEEL_INGOT}});
}

// All kinds share one recipe pattern, so each needs a material of its own; two kinds with the same
// material would compete for the same recipe.
void load() {
    register_windmill("windmill:windmill", "Windmill rotors", "windmill.png", "windmill_reverse.png", 6,
                      "windmill_4blade_inv.png", 1, base::STEEL_INGOT, 2.9);
    // The sheeting is named by a string from a package that is not among the dependencies. Where
    // nothing provides that item, this recipe cannot be filled.
    register_windmill("windmill:windmill_modern", "Windmill turbine", "windmill_3blade_cw.png",
                      "windmill_3blade_ccw.png", 6, "windmill_3blade_inv.png", 1, PLASTIC_SHEETING, 2.9);
    register_windmill("windmill:windmill_sails", "Windmill sails", "windmill_wooden_cw_with_sails.png",
                      "windmill_wooden_ccw_with_sails.png", 6, "windmill_wooden_inv.png", 1, wool::WHITE, 3);
    register_windmill("windmill:windmill_idle", "Windmill idle", "windmill_wooden_cw.png", "windmill_wooden_ccw.png",
                      6, "windmill_wooden_no_sails_inv.png", 2, base::WOOD, 3);
    register_windmill("windmill:windmill_farm", "Windmill found on farms", "windmill_farm_cw.png",
                      "windmill_farm_ccw.png", 3, "windmill_farm_inv.png", 0.5, base::STICK, 1.5);
    register_axis();
}

}  // namespace

void register_windmill(const std::string& name, const std::string& description, const std::string& cw_image,
                       const std::string& ccw_image, double scale, const std::string& inventory_image,
                       double animation_length_s, const std::string& craft_material, double r) {
    const std::string reverse = name + REVERSE_SUFFIX;
    // The clockwise node is the gate: when its registration fails, the function stops before
    // adding a partner or crafts for a node that does not exist.
    if (!platform::register_node(windmill_node(name, description + " (clockwise)", cw_image, scale,
                                               inventory_image + MIRRORED, animation_length_s, r)))
        return;
    platform::register_node(windmill_node(reverse, description + " (counter-clockwise)", ccw_image, scale,
                                          inventory_image, animation_length_s, r));
    // A leading ':' belongs to the registration call and is not part of the item's final name, so
    // the crafts must go without it: ":farm:mill" is crafted as "farm:mill" and
    // "farm:mill_reverse".
    const std::string bare = name.starts_with(':') ? name.substr(1) : name;
    const std::string bare_reverse = bare + REVERSE_SUFFIX;
    // One for one in both directions, so a player can change the turning direction at no cost.
    base::craft_shaped(bare_reverse, {{bare}});
    base::craft_shaped(bare, {{bare_reverse}});
    // Material in the four corners and a stick in the middle. This yields the clockwise node; the
    // other one is reached through the conversion above.
    base::craft_shaped(bare, {{craft_material, "", craft_material},
                              {"", base::STICK, ""},
                              {craft_material, "", craft_material}});
}

const platform::Package& package() {
    // wool is optional although the sails kind uses it: its item name comes from the wool header
    // and the package need not be active.
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {base::PACKAGE},
                                       .optional_depends = {"wool"},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace windmill
