// Grass gives seeds: wheat seed from grass, cotton seed from jungle grass.

#include "base/base.hpp"
#include "internal.hpp"

namespace farming::detail {

namespace {

constexpr int WHEAT_SEED_RARITY = 5;
constexpr int COTTON_SEED_RARITY = 8;

// At most one item: the seed with a chance of 1 in rarity, otherwise the fallback.
platform::Drop seed_or(const char* seed, int rarity, const char* otherwise) {
    return platform::Drop{1, {{{seed}, rarity}, {{otherwise}, 1}}};
}

}  // namespace

void register_grass_drops() {
    for (const char* grass : base::GRASS)
        platform::override_node(
            grass, [](platform::NodeDef& d) { d.drop = seed_or(SEED_WHEAT, WHEAT_SEED_RARITY, base::GRASS[0]); });
    platform::override_node(base::JUNGLEGRASS, [](platform::NodeDef& d) {
        d.drop = seed_or(SEED_COTTON, COTTON_SEED_RARITY, base::JUNGLEGRASS);
    });
}

}  // namespace farming::detail
