// Water and lava, each a source and a flowing node naming one another.

#include "base/base.hpp"
#include "internal.hpp"

namespace base::detail {

using platform::NodeDef;

namespace {

struct Liquid {
    const char* source;
    const char* flowing;
    const char* description;
    const char* group;  // "water" or "lava"
    int light_source;
    int damage_per_second;
    int viscosity;
};

// Lava's light is derived from LIGHT_MAX, one step below the maximum, so it stays within the range
// if that constant changes.
constexpr Liquid LIQUIDS[] = {
    {WATER_SOURCE, WATER_FLOWING, "Water", "water", 0, 0, 1},
    {LAVA_SOURCE, LAVA_FLOWING, "Lava", "lava", LIGHT_MAX - 1, 4, 7},
};

// Builds one half of a liquid pair from its table row. The group field is a char pointer, so it is
// wrapped in string_view to compare text instead of addresses. Water gets liquid rating 3, lava
// gets 2 and also becomes an igniter.
NodeDef liquid_node(const Liquid& l, bool source) {
    platform::Groups groups{{l.group, 3}, {"liquid", l.group == std::string_view("water") ? 3 : 2}};
    if (l.group == std::string_view("lava")) groups["igniter"] = 1;
    if (!source) groups["not_in_creative_inventory"] = 1;

    NodeDef d = solid_node(source ? l.source : l.flowing,
                           source ? std::string(l.description) + " Source" : "Flowing " + std::string(l.description),
                           std::move(groups), node_sound_water());
    d.drawtype = source ? "liquid" : "flowingliquid";
    d.paramtype = "light";
    d.paramtype2 = source ? "" : "flowingliquid";
    // Replaces the single image solid_node derived from the node name. The water source row gives
    // "base_water_source_animated.png".
    d.tiles = {std::string("base_") + l.group + (source ? "_source_animated.png" : "_flowing_animated.png")};
    d.is_ground_content = false;
    d.walkable = false;
    d.pointable = false;
    d.diggable = false;
    d.buildable_to = true;
    d.liquidtype = source ? "source" : "flowing";
    // Both variants carry both names, so each one refers to itself and to its partner.
    d.liquid_alternative_source = l.source;
    d.liquid_alternative_flowing = l.flowing;
    d.liquid_viscosity = l.viscosity;
    d.light_source = l.light_source;
    d.damage_per_second = l.damage_per_second;
    d.drop = platform::Drop::nothing();
    return d;
}

}  // namespace

void register_liquids() {
    for (const Liquid& l : LIQUIDS) {
        platform::register_node(liquid_node(l, true));
        platform::register_node(liquid_node(l, false));
    }
}

}  // namespace base::detail
