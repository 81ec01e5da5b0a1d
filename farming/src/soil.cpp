// Tilled soil: dry and wet soil nodes and the periodic action that moves soil between dirt,
// dry and wet.

#include "base/base.hpp"
#include "base/sounds.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming::detail {

using platform::NodeDef;
using platform::V3i;

namespace {

constexpr int WATER_REACH = 3;  // nodes along each axis
static_assert(2 * WATER_REACH + 1 <= platform::BLOCK_SIZE);
constexpr double SOIL_ACTION_INTERVAL_S = 15;
constexpr int SOIL_ACTION_CHANCE = 4;

// Whether a content id is in the group "water", cached per id (groups are fixed after load).
bool is_water(std::vector<int8_t>& cache, platform::content_t id) {
    if (id >= cache.size()) cache.resize(size_t(id) + 1, -1);
    if (cache[id] < 0) cache[id] = platform::group_of(platform::node_def(id).groups, "water") > 0 ? 1 : 0;
    return cache[id] == 1;
}

enum class Water { unknown, near, far };

// Water within reach of the soil; unknown when any node of the cube is not loaded.
Water water_near(V3i pos) {
    // The cube is narrower than a block: its corners lie in every block it touches.
    for (int corner = 0; corner < 8; ++corner) {
        V3i c{corner & 1 ? WATER_REACH : -WATER_REACH, corner & 2 ? WATER_REACH : -WATER_REACH,
              corner & 4 ? WATER_REACH : -WATER_REACH};
        if (!platform::is_loaded(pos + c)) return Water::unknown;
    }
    std::vector<int8_t>& cache = state().water_content;
    for (int dz = -WATER_REACH; dz <= WATER_REACH; ++dz)
        for (int dy = -WATER_REACH; dy <= WATER_REACH; ++dy)
            for (int dx = -WATER_REACH; dx <= WATER_REACH; ++dx)
                if (is_water(cache, platform::get_node_raw(pos + V3i{dx, dy, dz}).content)) return Water::near;
    return Water::far;
}

void soil_action(V3i pos, const platform::Node& node) {
    const NodeDef* above = registered_node_at(pos + V3i{0, 1, 0});
    if (above && above->walkable && platform::group_of(above->groups, "plant") == 0) {
        platform::set_node(pos, platform::Node{base::DIRT, 0, 0});
        return;
    }
    Water water = water_near(pos);
    if (water == Water::unknown) return;
    bool wet = node.name == SOIL_WET;
    if (water == Water::near) {
        if (!wet) platform::set_node(pos, platform::Node{SOIL_WET, 0, 0});
    } else {
        platform::set_node(pos, platform::Node{wet ? SOIL : base::DIRT, 0, 0});
    }
}

NodeDef soil_node(const char* name, const char* description, std::vector<std::string> tiles, int soil) {
    NodeDef d;
    d.name = name;
    d.description = description;
    d.tiles = std::move(tiles);
    d.groups = {{"crumbly", 3}, {"not_in_creative_inventory", 1}, {"soil", soil}};
    d.sounds = base::node_sound_dirt();
    d.drop = platform::Drop::item(base::DIRT);
    return d;
}

}  // namespace

void register_soil() {
    platform::register_node(soil_node(SOIL, "Soil", {"farming_soil.png", base::DIRT_IMAGE, base::DIRT_IMAGE}, 2));
    platform::register_node(soil_node(
        SOIL_WET, "Wet Soil", {"farming_soil_wet.png", "farming_soil_wet_side.png", "farming_soil_wet_side.png"}, 3));
    platform::register_alias("farming:desert_sand_soil", SOIL);
    platform::register_alias("farming:desert_sand_soil_wet", SOIL_WET);

    platform::register_abm({.label = "farming:soil",
                            .nodenames = {SOIL, SOIL_WET},
                            .interval = SOIL_ACTION_INTERVAL_S,
                            .chance = SOIL_ACTION_CHANCE,
                            .action = [](V3i pos, const platform::Node& node, int, int) { soil_action(pos, node); }});
}

}  // namespace farming::detail
