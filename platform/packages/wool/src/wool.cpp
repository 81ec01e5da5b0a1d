/*
 * Registers a wool node for each entry of the dye package's colour table, plus the dyeing recipes
 * and one fuel entry for the whole wool group. Names, images and recipes all derive from the
 * colour name.
 */
#include "wool/wool.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "dye/dye.hpp"
#include "platform/registry.hpp"

namespace wool {

namespace {

void load() {
    for (const dye::Color& c : dye::COLORS) {
        platform::NodeDef d;
        d.name = wool_name(c.name);
        d.type = platform::ItemType::node;
        d.description = std::string(c.description) + " Wool";
        d.tiles = {"wool_" + std::string(c.name) + ".png"};
        d.is_ground_content = false;
        d.groups = {{"snappy", 2}, {"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 3}, {"wool", 1}};
        d.sounds = base::node_sound_defaults();
        platform::register_node(d);
        // White is left out, or white dye and white wool would craft into white wool again. The
        // string_view makes this a comparison of text, not of pointers.
        if (c.name != std::string_view("white")) base::craft_shapeless(d.name, {dye::dye_name(c.name), WHITE});
    }
    base::craft_fuel("group:wool", 1);
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{.name = "wool",
                                       .depends = {base::PACKAGE, "dye"},
                                       .optional_depends = {},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace wool
