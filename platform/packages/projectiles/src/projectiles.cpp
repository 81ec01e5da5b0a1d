/*
 * Registers the arrow craft item and its recipe when the package loads; base is a dependency
 * because the recipe uses its items.
 */
#include "projectiles/projectiles.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"

namespace projectiles {

namespace {

void load() {
    platform::ItemDef d;
    d.name = ARROW;
    d.type = platform::ItemType::craft;
    d.description = "Arrow";
    d.inventory_image = "projectiles_arrow.png";
    d.groups = {{"arrow", 1}, {"flammable", 1}};
    platform::register_craftitem(d);

    // Three rows of one item each make a single column: ingot, stick, paper.
    base::craft_shaped(base::item_count(ARROW, 4), {{base::STEEL_INGOT}, {base::STICK}, {base::PAPER}});
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace projectiles
