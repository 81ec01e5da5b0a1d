/*
 * Turns one material into a stair node, a slab node and the recipes for both. load() passes wood,
 * cobble and stone through register_stair_and_slab, the same entry point that other packages use
 * for their own materials. Both nodes start from shaped_node, and the caller then adds what sets
 * them apart.
 */
#include "stairs/stairs.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"

namespace stairs {

namespace {

// One box list serves drawing, selection and collision, so a player bumps into exactly the shape
// that is seen.
platform::NodeDef shaped_node(const Material& m, std::string name, std::string description,
                              std::vector<platform::Box> boxes) {
    platform::NodeDef d;
    d.name = std::move(name);
    d.type = platform::ItemType::node;
    d.description = std::move(description);
    d.drawtype = "nodebox";
    d.tiles = {m.image};
    d.paramtype = "light";
    d.is_ground_content = false;
    d.groups = m.groups;
    d.sounds = m.sounds;
    d.node_box = boxes;
    d.selection_box = boxes;
    // Moved last, because the two lines above still copy from it.
    d.collision_box = std::move(boxes);
    return d;
}

void load() {
    register_stair_and_slab({"wood", base::WOOD,
                             {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}},
                             base::WOOD_IMAGE, "Wooden Stair", "Wooden Slab", base::node_sound_wood()});
    register_stair_and_slab({"cobble", base::COBBLE, {{"cracky", 3}}, "base_cobble.png", "Cobblestone Stair",
                             "Cobblestone Slab", base::node_sound_stone()});
    register_stair_and_slab({"stone", base::STONE, {{"cracky", 3}}, "base_stone.png", "Stone Stair", "Stone Slab",
                             base::node_sound_stone()});
    base::craft_fuel(SLAB_WOOD, 3);
    base::craft_fuel(STAIR_WOOD, 7);
}

}  // namespace

void register_stair_and_slab(const Material& m) {
    std::string stair = "stairs:stair_" + m.subname;
    std::string slab = "stairs:slab_" + m.subname;

    // The leading ':' lets any package register these names.
    platform::NodeDef s = shaped_node(m, ":" + stair, m.stair_description, {SLAB_BOX, {-0.5, 0, 0, 0.5, 0.5, 0.5}});
    // The stair's second box fills only the upper half from z 0 to 0.5, so the node needs a
    // facing; a slab looks alike from all four sides.
    s.paramtype2 = "facedir";
    s.groups["stair"] = 1;
    platform::register_node(s);

    platform::NodeDef h = shaped_node(m, ":" + slab, m.slab_description, {SLAB_BOX});
    h.groups["slab"] = 1;
    platform::register_node(h);

    const std::string& r = m.recipe_item;
    // Six of the material give eight stairs. The pattern is entered twice, once mirrored, so the
    // steps may rise either way.
    base::craft_shaped(base::item_count(stair, 8), {{r, "", ""}, {r, r, ""}, {r, r, r}});
    base::craft_shaped(base::item_count(stair, 8), {{"", "", r}, {"", r, r}, {r, r, r}});
    base::craft_shaped(base::item_count(slab, 6), {{r, r, r}});
    // Turns slabs back without loss: three of the material give six slabs, and each stacked pair
    // gives one back.
    base::craft_shaped(r, {{slab}, {slab}});
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = "stairs", .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace stairs
