// The "mapgen_*" aliases through which the map generators name their nodes.

#include <string>

#include "base/base.hpp"
#include "internal.hpp"

namespace base::detail {

namespace {

// Links the names used by the map generators to this package's nodes. Fixed pairs come from a
// table, while the five grass heights are built in a loop because their names differ only by a
// number. Both go through the platform's alias registration.
struct MapgenAlias {
    const char* alias;
    const char* node;
};

// The left side is the generators' fixed vocabulary; to make them use another node, change the
// right side.
constexpr MapgenAlias MAPGEN_ALIASES[] = {
    {"mapgen_stone", STONE},
    {"mapgen_dirt", DIRT},
    {"mapgen_dirt_with_grass", DIRT_WITH_GRASS},
    {"mapgen_sand", SAND},
    {"mapgen_gravel", GRAVEL},
    {"mapgen_desert_sand", DESERT_SAND},
    {"mapgen_desert_stone", DESERT_STONE},
    {"mapgen_water_source", WATER_SOURCE},
    {"mapgen_lava_source", LAVA_SOURCE},
    {"mapgen_tree", TREE},
    {"mapgen_leaves", LEAVES},
    {"mapgen_apple", APPLE},
    {"mapgen_jungletree", JUNGLETREE},
    {"mapgen_jungleleaves", JUNGLELEAVES},
    {"mapgen_junglegrass", JUNGLEGRASS},
    {"mapgen_cobble", COBBLE},
    {"mapgen_mossycobble", MOSSYCOBBLE},
    {"mapgen_stone_with_coal", STONE_WITH_COAL},
    {"mapgen_stone_with_iron", STONE_WITH_IRON},
    {"mapgen_stone_with_copper", STONE_WITH_COPPER},
    {"mapgen_stone_with_gold", STONE_WITH_GOLD},
    {"mapgen_stone_with_diamond", STONE_WITH_DIAMOND},
    {"mapgen_stone_with_veyra", STONE_WITH_VEYRA},
};

}  // namespace

void register_mapgen_aliases() {
    for (const MapgenAlias& a : MAPGEN_ALIASES) platform::register_alias(a.alias, a.node);
    // Height h is at index h - 1: h = 1 pairs "mapgen_grass_1" with GRASS[0], and h = 5 pairs
    // "mapgen_grass_5" with GRASS[4]. The bound has to match the array's length.
    for (int h = 1; h <= 5; ++h) platform::register_alias("mapgen_grass_" + std::to_string(h), GRASS[h - 1]);
}

}  // namespace base::detail
