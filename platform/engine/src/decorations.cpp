// Simple decorations: one node (or a short stack) on top of a surface node.

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "mapgen_generators.hpp"
#include "mapgen_random.hpp"
#include "noise.hpp"
#include "platform/mapgen.hpp"
#include "platform/registry.hpp"

namespace platform {
namespace {

using mapgen_detail::MapRng;

// Added to a decoration's place in the list to salt its random stream, so the entry at index 2
// uses 302 and does not share its draws with its neighbours in the list.
constexpr uint64_t SALT_DECORATION = 300;

// Membership of content ids, for the hot loop.
class ContentSet {
public:
    // Uses one byte for each id up to the largest listed: ids 3 and 7 give a table of eight bytes
    // with two set. An empty list leaves a single zero byte, so nothing is a member.
    explicit ContentSet(const std::vector<content_t>& ids) {
        content_t top = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
        in_.assign(size_t(top) + 1, 0);
        for (content_t id : ids) in_[id] = 1;
    }
    // The map can hold ids above the largest one listed, so the size check must come before the
    // table is read.
    bool has(content_t id) const { return id < in_.size() && in_[id]; }

private:
    std::vector<uint8_t> in_;
};

// Keeps the order of first appearance and drops repeats. A node reached both by name and through a
// group is listed once, so place_one is not more likely to draw it.
std::vector<content_t> lookup_all(const std::vector<std::string>& names, const ContentLookup& lookup) {
    std::vector<content_t> ids;
    for (const std::string& name : names)
        for (content_t id : lookup(name))
            if (id != CONTENT_IGNORE && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

// Looks at the eight positions around p at the same height, corners included. Positions outside
// the area count as no match, so a spot at its edge can reach a lower count than one inside.
int count_neighbours(const VoxelArea& vm, V3i p, const ContentSet& set) {
    int n = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            V3i q{p.x + dx, p.y, p.z + dz};
            if ((dx || dz) && vm.contains(q) && set.has(vm.at(q).content)) ++n;
        }
    return n;
}

// Places one decoration over the box.
void place_one(VoxelArea& vm, const mapgen_detail::Box3& b, uint64_t seed, size_t index,
               const ResolvedDecoration& deco) {
    if (deco.decoration.empty() || deco.place_on.empty()) return;
    const ContentSet place_on(deco.place_on), spawn_by(deco.spawn_by);
    const int sidelen = std::max(1, deco.sidelen);
    const int height = std::max(1, deco.height);
    std::optional<mapgen_detail::Noise> noise;
    if (deco.noise_params) noise.emplace(*deco.noise_params, seed);
    // The index is part of the seed, so moving a decoration in the list changes where it lands
    // even when its definition stays the same.
    MapRng rng(mapgen_detail::hash_pos(seed, b.lo, SALT_DECORATION + index));

    for (int z0 = b.lo.z; z0 <= b.hi.z; z0 += sidelen) {
        for (int x0 = b.lo.x; x0 <= b.hi.x; x0 += sidelen) {
            // The last cells in each direction are cut off at the box edge; the expected count
            // below uses the cut size, so density stays even there.
            const int x1 = std::min(x0 + sidelen - 1, b.hi.x), z1 = std::min(z0 + sidelen - 1, b.hi.z);
            double density = noise ? noise->at((x0 + x1) / 2.0, (z0 + z1) / 2.0) : deco.fill_ratio;
            // Density is a chance per column. With a fill ratio of 0.02 and a full cell of 8 by 8,
            // 1.28 are expected: one is tried for certain and a second with chance 0.28. Negative
            // noise counts as zero.
            double expected = std::max(0.0, density) * (x1 - x0 + 1) * (z1 - z0 + 1);
            int count = int(expected);
            if (rng.uniform() < expected - count) ++count;
            for (int i = 0; i < count; ++i) {
                // All draws for a try are made before any check, so a refused spot does not shift
                // the random numbers of later tries. Refused tries are not repeated, which makes
                // count an upper limit.
                int x = rng.range(x0, x1), z = rng.range(z0, z1);
                content_t node = deco.decoration[size_t(rng.range(0, int(deco.decoration.size()) - 1))];
                // The highest place_on node of the column.
                int y = b.hi.y;
                while (y >= b.lo.y && !place_on.has(vm.at({x, y, z}).content)) --y;
                // When the column has no matching node, y has run down to b.lo.y - 1, which the
                // next line rejects. The height limits apply to the decoration's own position, not
                // to the surface below it.
                V3i p{x, y + 1, z};
                if (y < b.lo.y || p.y > b.hi.y || p.y < deco.y_min || p.y > deco.y_max) continue;
                if (vm.at(p).content != CONTENT_AIR) continue;
                if (deco.num_spawn_by >= 1 && count_neighbours(vm, p, spawn_by) < deco.num_spawn_by) continue;
                // The stack ends early at the top of the box or at the first node that is not air,
                // so it may be shorter than the height asked for.
                for (int k = 0; k < height && p.y + k <= b.hi.y; ++k) {
                    MapNode& n = vm.at({p.x, p.y + k, p.z});
                    if (n.content != CONTENT_AIR) break;
                    n = MapNode{node};
                }
            }
        }
    }
}

}  // namespace

// Names that resolve to nothing simply vanish from the lists. If place_on or decoration ends up
// empty, place_one skips the decoration.
ResolvedDecoration resolve_decoration(const DecorationDef& def, const ContentLookup& lookup) {
    ResolvedDecoration r;
    r.place_on = lookup_all(def.place_on, lookup);
    r.decoration = lookup_all(def.decoration, lookup);
    r.spawn_by = lookup_all(def.spawn_by, lookup);
    r.sidelen = def.sidelen;
    r.fill_ratio = def.fill_ratio;
    r.noise_params = def.noise_params;
    r.y_min = def.y_min;
    r.y_max = def.y_max;
    r.height = def.height;
    r.num_spawn_by = def.num_spawn_by;
    return r;
}

void place_decorations(VoxelArea& vm, V3i minp, V3i maxp, uint64_t seed,
                       const std::vector<ResolvedDecoration>& decorations) {
    auto box = mapgen_detail::clip_to(vm, minp, maxp);
    if (!box) return;
    // In list order: an earlier decoration takes a spot before a later one.
    for (size_t i = 0; i < decorations.size(); ++i) place_one(vm, *box, seed, i, decorations[i]);
}

ContentLookup registry_content_lookup() {
    // Answers are kept for the lookup's lifetime: make a new one after registrations change.
    auto cache = std::make_shared<std::map<std::string, std::vector<content_t>, std::less<>>>();
    // Copies of the returned function share one cache through the shared pointer. Names with no
    // match are kept as empty lists too, so they are not searched for again.
    return [cache](std::string_view name) {
        if (auto it = cache->find(name); it != cache->end()) return it->second;
        std::vector<content_t> ids;
        if (name.starts_with("group:")) {
            std::string_view group = name.substr(6);
            for (const std::string& node : registered_node_names())
                if (item_group(node, group) > 0) ids.push_back(content_id(node));
        } else if (content_t id = content_id(resolve_alias(name)); id != CONTENT_IGNORE) {
            ids.push_back(id);
        }
        cache->emplace(std::string(name), ids);
        return ids;
    };
}

void place_decorations(VoxelArea& vm, V3i minp, V3i maxp, uint64_t seed) {
    const std::vector<DecorationDef>& defs = registered_decorations();
    if (defs.empty()) return;
    // A new lookup for each call means that registrations made since the last call are seen, while
    // the definitions within this call still share its cache.
    ContentLookup lookup = registry_content_lookup();
    std::vector<ResolvedDecoration> resolved;
    resolved.reserve(defs.size());
    for (const DecorationDef& def : defs) resolved.push_back(resolve_decoration(def, lookup));
    place_decorations(vm, minp, maxp, seed, resolved);
}

}  // namespace platform
