// Trees, jungle trees and plants of the classic generator. A tree is placed only where it
// fits completely inside the generated box, so no chunk writes into its neighbours.

#include "mapgen_classic.hpp"
#include "mapgen_random.hpp"

namespace platform::mapgen_detail {
namespace {

// place_trees and place_plants hash the same {x, 0, z}. Without a salt for each purpose, one
// number would decide both whether a tree and whether a plant stands there.
constexpr uint64_t SALT_TREE = 200, SALT_TREE_SHAPE = 201, SALT_PLANT = 202, SALT_PLANT_KIND = 203;
constexpr double JUNGLE_TREE_SHARE = 0.8;  // of the trees in a jungle
constexpr double APPLE_TREE_CHANCE = 0.25;
constexpr double APPLE_CHANCE = 0.1;       // of the leaves of an apple tree
constexpr double JUNGLEGRASS_CHANCE = 0.12;

struct TreeShape {
    content_t trunk, leaves, fruit;
    int trunk_min, trunk_max;
    int radius;  // of the crown
};

// top + 1 is tested because the crown reaches one layer above the trunk. With radius 2 the base
// must lie in lo.x + 2 .. hi.x - 2, and the same in z.
bool fits(const Box3& b, V3i base, int top, int radius) {
    return base.x - radius >= b.lo.x && base.x + radius <= b.hi.x && base.z - radius >= b.lo.z &&
           base.z + radius <= b.hi.z && base.y >= b.lo.y && top + 1 <= b.hi.y;
}

// A trunk on base with a crown of leaves around its top; leaves only fill air.
void grow_tree(VoxelArea& vm, const Box3& b, V3i base, const TreeShape& shape, MapRng& rng) {
    // The shortest trunk passed in is 4, so top is at least base.y + 3 and the lowest crown layer,
    // top - 2, stays above the base.
    int height = rng.range(shape.trunk_min, shape.trunk_max);
    int top = base.y + height - 1;
    const int r = shape.radius;
    // This test and the trunk check below come before the first write, so a refused tree leaves
    // nothing behind.
    if (!fits(b, base, top, r)) return;
    for (int y = base.y; y <= top; ++y)
        if (vm.at({base.x, y, base.z}).content != CONTENT_AIR) return;

    bool fruit = shape.fruit != CONTENT_IGNORE && rng.chance(APPLE_TREE_CHANCE);
    for (int dy = -2; dy <= 1; ++dy) {
        // Full radius in the middle layers, one less at the bottom and top.
        int lr = dy == -2 || dy == 1 ? r - 1 : r;
        for (int dz = -lr; dz <= lr; ++dz) {
            for (int dx = -lr; dx <= lr; ++dx) {
                // Rounds each layer. For lr 2 the limit is 5: (2, 2) gives 8 and is cut, (2, 1)
                // gives exactly 5 and is kept half the time, which makes the outline ragged.
                if (dx * dx + dz * dz > lr * lr + 1) continue;
                if (dx * dx + dz * dz == lr * lr + 1 && rng.chance(0.5)) continue;
                V3i p{base.x + dx, top + dy, base.z + dz};
                MapNode& n = vm.at(p);
                if (n.content != CONTENT_AIR || (dx == 0 && dz == 0 && dy <= 0)) continue;
                n.content = fruit && dy < 1 && rng.chance(APPLE_CHANCE) ? shape.fruit : shape.leaves;
            }
        }
    }
    // The trunk goes in last. The crown loop left this column alone up to top, so the nodes found
    // empty above are still free.
    for (int y = base.y; y <= top; ++y) vm.at({base.x, y, base.z}).content = shape.trunk;
}

}  // namespace

// Every choice for a column comes from hashes of the seed and its position, so it does not depend
// on the order of the columns. The surface must lie below b.hi.y, since the trunk starts one node
// above it.
void ClassicMapgen::place_trees(VoxelArea& vm, const Box3& b) const {
    const TreeShape tree{c_.tree, c_.leaves, c_.apple, 4, 6, 2};
    const TreeShape jungle{c_.jungletree, c_.jungleleaves, CONTENT_IGNORE, 8, 12, 3};
    const bool has_tree = tree.trunk != CONTENT_IGNORE && tree.leaves != CONTENT_IGNORE;
    const bool has_jungle = jungle.trunk != CONTENT_IGNORE && jungle.leaves != CONTENT_IGNORE;
    if (c_.dirt_with_grass == CONTENT_IGNORE || !(has_tree || has_jungle)) return;

    for (int z = b.lo.z; z <= b.hi.z; ++z) {
        for (int x = b.lo.x; x <= b.hi.x; ++x) {
            const Column& col = column(b, x, z);
            if (col.tree_chance <= 0 || col.surface < b.lo.y || col.surface >= b.hi.y) continue;
            if (unit(hash_pos(seed_, {x, 0, z}, SALT_TREE)) >= col.tree_chance) continue;
            if (vm.at({x, col.surface, z}).content != c_.dirt_with_grass) continue;
            V3i base{x, col.surface + 1, z};
            MapRng rng(hash_pos(seed_, base, SALT_TREE_SHAPE));
            // A jungle column that draws a jungle tree while its nodes are not registered stays
            // bare; it does not get a plain tree instead.
            bool jungle_tree = col.biome == Biome::jungle && rng.chance(JUNGLE_TREE_SHARE);
            if (jungle_tree ? has_jungle : has_tree) grow_tree(vm, b, base, jungle_tree ? jungle : tree, rng);
        }
    }
}

void ClassicMapgen::place_plants(VoxelArea& vm, const Box3& b) const {
    if (c_.dirt_with_grass == CONTENT_IGNORE) return;
    for (int z = b.lo.z; z <= b.hi.z; ++z) {
        for (int x = b.lo.x; x <= b.hi.x; ++x) {
            const Column& col = column(b, x, z);
            bool jungle = col.biome == Biome::jungle;
            if (col.grass_chance <= 0 || col.surface < b.lo.y || col.surface >= b.hi.y) continue;
            // One draw serves both kinds. With a jungle share of 0.12 and a grass_chance of 0.05,
            // r = 0.1 gives jungle grass, 0.15 gives grass and 0.2 gives nothing.
            double r = unit(hash_pos(seed_, {x, 0, z}, SALT_PLANT));
            double junglegrass = jungle && c_.junglegrass != CONTENT_IGNORE ? JUNGLEGRASS_CHANCE : 0;
            if (r >= junglegrass + col.grass_chance) continue;
            MapNode& ground = vm.at({x, col.surface, z});
            MapNode& above = vm.at({x, col.surface + 1, z});
            if (ground.content != c_.dirt_with_grass || above.content != CONTENT_AIR) continue;
            content_t plant = c_.junglegrass;
            // The kind needs a hash of its own: r is already known to lie in a narrow band here,
            // so it could not pick evenly among the five.
            if (r >= junglegrass) plant = c_.grass[hash_pos(seed_, {x, 0, z}, SALT_PLANT_KIND) % 5];
            if (plant != CONTENT_IGNORE) above.content = plant;
        }
    }
}

}  // namespace platform::mapgen_detail
