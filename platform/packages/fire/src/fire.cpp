#include "fire/fire.hpp"

#include <cstdint>

#include "base/base.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace fire {

using platform::V3i;

namespace {

// A flame beside a flammable node turns it into flame, after 16 s on average.
constexpr double SPREAD_INTERVAL_S = 4;
constexpr int SPREAD_CHANCE = 4;

// Spread over the range by position, so that flames set together go out at different
// times without drawing from the server's random source (whose draws tests script).
double burn_time(V3i p) {
    uint32_t h = uint32_t(p.x) * 73856093u ^ uint32_t(p.y) * 19349663u ^ uint32_t(p.z) * 83492791u;
    return BURN_MIN_S + (BURN_MAX_S - BURN_MIN_S) * double(h % 1024) / 1023.0;
}

void register_flame() {
    platform::NodeDef d;
    d.name = BASIC_FLAME;
    d.type = platform::ItemType::node;
    d.description = "Fire";
    d.drawtype = "firelike";
    d.tiles = {"fire_basic_flame_animated.png"};
    d.inventory_image = "fire_basic_flame.png";
    d.paramtype = "light";
    d.light_source = base::LIGHT_MAX - 1;
    d.walkable = false;
    d.buildable_to = true;
    d.floodable = true;
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.damage_per_second = 4;
    d.groups = {{"igniter", 2}, {"dig_immediate", 3}, {"not_in_creative_inventory", 1}};
    d.drop = platform::Drop::nothing();
    d.on_construct = [](V3i p) { platform::get_node_timer(p).start(burn_time(p)); };
    // Burns on while something flammable is beside it, else goes out.
    d.on_timer = [](V3i p, double) {
        if (platform::find_node_near(p, 1, {"group:flammable"})) return true;
        platform::remove_node(p);
        return false;
    };
    platform::register_node(d);
}

void register_spread() {
    platform::AbmDef burn;
    burn.label = "fire:burn flammable nodes";
    burn.nodenames = {"group:flammable"};
    burn.neighbors = {BASIC_FLAME};
    burn.interval = SPREAD_INTERVAL_S;
    burn.chance = SPREAD_CHANCE;
    burn.action = [](V3i p, const platform::Node&, int, int) {
        if (platform::is_protected(p, "")) return;
        platform::set_node(p, platform::Node{BASIC_FLAME});
    };
    platform::register_abm(burn);
}

void load() {
    register_flame();
    register_spread();
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = true};
    return pkg;
}

}  // namespace fire
