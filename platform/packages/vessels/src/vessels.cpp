/*
 * Registers a drinking glass and a glass bottle as craft items, each made from base's glass.
 */
#include "vessels/vessels.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"

namespace vessels {

namespace {

// Both items land in the vessel group, which lets a group ingredient accept either one.
void vessel(const char* name, const char* description, const char* image) {
    platform::ItemDef d;
    d.name = name;
    d.type = platform::ItemType::craft;
    d.description = description;
    d.inventory_image = image;
    d.groups = {{"vessel", 1}};
    platform::register_craftitem(d);
}

void load() {
    vessel(DRINKING_GLASS, "Drinking Glass (empty)", "vessels_drinking_glass_inv.png");
    vessel(GLASS_BOTTLE, "Empty Glass Bottle", "vessels_glass_bottle.png");

    const char* g = base::GLASS;
    // The bottom row alone tells the two recipes apart. Each piece of glass gives two vessels:
    // seven make 14 glasses, five make 10 bottles.
    base::craft_shaped(base::item_count(DRINKING_GLASS, 14), {{g, "", g}, {g, "", g}, {g, g, g}});
    base::craft_shaped(base::item_count(GLASS_BOTTLE, 10), {{g, "", g}, {g, "", g}, {"", g, ""}});
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = "vessels", .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace vessels
