// Ores of the classic generator: clusters scattered through the stone.

#include <algorithm>
#include <iterator>

#include "mapgen_classic.hpp"
#include "mapgen_random.hpp"

namespace platform::mapgen_detail {
namespace {

struct OreDef {
    content_t MapgenContent::*ore;
    int scarcity;  // one cluster per this many nodes
    int size;      // clusters fill a cube of this side
    int count;     // ore nodes per cluster, on average
    int y_max;
};

// Coal is common, iron and copper start below the surface, gold, veyra and diamond deep down.
constexpr OreDef ORES[] = {
    {&MapgenContent::stone_with_coal, 8 * 8 * 8, 3, 8, 64},
    {&MapgenContent::stone_with_iron, 12 * 12 * 12, 3, 5, -16},
    {&MapgenContent::stone_with_iron, 9 * 9 * 9, 3, 5, -64},
    {&MapgenContent::stone_with_copper, 12 * 12 * 12, 3, 4, -16},
    {&MapgenContent::stone_with_gold, 15 * 15 * 15, 3, 4, -64},
    {&MapgenContent::stone_with_veyra, 24 * 24 * 24, 3, 3, -64},
    {&MapgenContent::stone_with_diamond, 17 * 17 * 17, 3, 4, -128},
};

constexpr uint64_t SALT_ORE = 100;

}  // namespace

void ClassicMapgen::place_ores(VoxelArea& vm, const Box3& b) const {
    if (c_.stone == CONTENT_IGNORE) return;
    int max_surface = b.lo.y - 1;
    for (const Column& col : columns_) max_surface = std::max(max_surface, col.surface);
    const int w = b.hi.x - b.lo.x + 1, d = b.hi.z - b.lo.z + 1;

    for (size_t k = 0; k < std::size(ORES); ++k) {
        const OreDef& def = ORES[k];
        content_t ore = c_.*def.ore;
        int y_lo = b.lo.y, y_hi = std::min({b.hi.y, def.y_max, max_surface});
        if (ore == CONTENT_IGNORE || y_lo > y_hi) continue;

        MapRng rng(hash_pos(seed_, b.lo, SALT_ORE + k));
        double expected = double(w) * d * (y_hi - y_lo + 1) / def.scarcity;
        int clusters = int(expected) + (rng.uniform() < expected - int(expected) ? 1 : 0);
        double node_chance = double(def.count) / (def.size * def.size * def.size);
        for (int i = 0; i < clusters; ++i) {
            V3i o{rng.range(b.lo.x, b.hi.x - def.size + 1), rng.range(y_lo, y_hi - def.size + 1),
                  rng.range(b.lo.z, b.hi.z - def.size + 1)};
            for (int dz = 0; dz < def.size; ++dz)
                for (int dy = 0; dy < def.size; ++dy)
                    for (int dx = 0; dx < def.size; ++dx) {
                        if (!rng.chance(node_chance)) continue;
                        V3i p{o.x + dx, o.y + dy, o.z + dz};
                        if (p.x > b.hi.x || p.y > y_hi || p.z > b.hi.z) continue;
                        MapNode& n = vm.at(p);
                        if (n.content == c_.stone) n.content = ore;
                    }
        }
    }
}

}  // namespace platform::mapgen_detail
