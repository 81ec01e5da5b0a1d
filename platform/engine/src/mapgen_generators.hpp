#pragma once
// Constructors of the generators behind create_mapgen.

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/mapgen.hpp"

namespace platform::mapgen_detail {

std::unique_ptr<Mapgen> make_empty_mapgen();
std::unique_ptr<Mapgen> make_classic_mapgen(uint64_t seed, const MapgenContent& content, DecorateFn decorate);

// A ground material, or air where it is not registered.
inline content_t or_air(content_t c) { return c == CONTENT_IGNORE ? CONTENT_AIR : c; }

struct Box3 {
    V3i lo, hi;
};

// minp..maxp cut to the area; nothing when no node is left.
inline std::optional<Box3> clip_to(const VoxelArea& vm, V3i minp, V3i maxp) {
    Box3 b{{std::max(minp.x, vm.minp().x), std::max(minp.y, vm.minp().y), std::max(minp.z, vm.minp().z)},
           {std::min(maxp.x, vm.maxp().x), std::min(maxp.y, vm.maxp().y), std::min(maxp.z, vm.maxp().z)}};
    if (vm.empty() || b.lo.x > b.hi.x || b.lo.y > b.hi.y || b.lo.z > b.hi.z) return std::nullopt;
    return b;
}

}  // namespace platform::mapgen_detail
