#pragma once
// Map generators. A generator fills a voxel area covering one map chunk (80x80x80 nodes).
// Generators are content-agnostic: they place the nodes named by the "mapgen_*" aliases
// that the base package registers ("mapgen_stone", "mapgen_dirt", ...).
//
// The generators, the noise and decoration placement are pure: they work on content ids
// handed to them. Only MapgenContent::resolve(), create_mapgen(name, seed) and
// place_decorations(vm, minp, maxp, seed) read the current server's registry.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/defs.hpp"
#include "platform/registry.hpp"
#include "platform/vec.hpp"

namespace platform {

// A box of nodes, x fastest, then y, then z. New areas hold air; an inverted box is empty.
class VoxelArea {
public:
    VoxelArea(V3i minp, V3i maxp);
    V3i minp() const { return minp_; }
    V3i maxp() const { return maxp_; }
    bool empty() const { return data_.empty(); }
    bool contains(V3i p) const {
        return p.x >= minp_.x && p.x <= maxp_.x && p.y >= minp_.y && p.y <= maxp_.y && p.z >= minp_.z &&
               p.z <= maxp_.z;
    }
    size_t index(V3i p) const {
        return size_t(p.z - minp_.z) * size_t(ystride_z_) + size_t(p.y - minp_.y) * size_t(sx_) + size_t(p.x - minp_.x);
    }
    // Distance in the data between neighbours along y and along z.
    size_t stride_y() const { return size_t(sx_); }
    size_t stride_z() const { return size_t(ystride_z_); }
    MapNode& at(V3i p) { return data_[index(p)]; }
    const MapNode& at(V3i p) const { return data_[index(p)]; }
    std::vector<MapNode>& data() { return data_; }
    const std::vector<MapNode>& data() const { return data_; }

private:
    V3i minp_, maxp_;
    int sx_ = 0, ystride_z_ = 0;
    std::vector<MapNode> data_;
};

// Content ids of the "mapgen_*" aliases; CONTENT_IGNORE where a name is not registered.
// Generators never write CONTENT_IGNORE: a missing ground material is left as air, a feature
// whose nodes are missing (ores, trees, plants) is not placed.
struct MapgenContent {
    content_t air = CONTENT_AIR;
    content_t stone = CONTENT_IGNORE, dirt = CONTENT_IGNORE, dirt_with_grass = CONTENT_IGNORE,
              sand = CONTENT_IGNORE, gravel = CONTENT_IGNORE, desert_sand = CONTENT_IGNORE,
              desert_stone = CONTENT_IGNORE, water_source = CONTENT_IGNORE, lava_source = CONTENT_IGNORE;
    content_t tree = CONTENT_IGNORE, leaves = CONTENT_IGNORE, apple = CONTENT_IGNORE,
              jungletree = CONTENT_IGNORE, jungleleaves = CONTENT_IGNORE, junglegrass = CONTENT_IGNORE;
    content_t cobble = CONTENT_IGNORE, mossycobble = CONTENT_IGNORE;
    content_t stone_with_coal = CONTENT_IGNORE, stone_with_iron = CONTENT_IGNORE,
              stone_with_copper = CONTENT_IGNORE, stone_with_gold = CONTENT_IGNORE,
              stone_with_diamond = CONTENT_IGNORE, stone_with_veyra = CONTENT_IGNORE;
    content_t grass[5] = {CONTENT_IGNORE, CONTENT_IGNORE, CONTENT_IGNORE, CONTENT_IGNORE,
                          CONTENT_IGNORE};  // grass plants of heights 1..5

    // Looks up every "mapgen_*" name with id_of. Missing desert nodes fall back to sand and
    // stone, missing jungle trees to trees, missing mossy cobble to cobble.
    static MapgenContent resolve(const std::function<content_t(std::string_view name)>& id_of);
    // From the current server: content_id(resolve_alias(name)).
    static MapgenContent resolve();
};

class Mapgen {
public:
    virtual ~Mapgen() = default;
    virtual const char* name() const = 0;
    // Fills vm over minp..maxp (one chunk; clipped to vm) with terrain. The result depends
    // only on the seed and the box, not on what was generated before.
    virtual void generate(VoxelArea& vm, V3i minp, V3i maxp) = 0;
    // A y where a player can stand at (x, z), for spawn points (terrain or water surface + 1,
    // trees and caves not counted).
    virtual int spawn_level(int x, int z) = 0;
};

// Runs after a generator's own terrain over the same box (classic: the decorations).
using DecorateFn = std::function<void(VoxelArea& vm, V3i minp, V3i maxp, uint64_t seed)>;

// "classic", "flat" or "empty" (all air, for tests); nothing for an unknown name.
std::unique_ptr<Mapgen> create_mapgen(std::string_view name, uint64_t seed, const MapgenContent& content,
                                      DecorateFn decorate = {});
// "flat": stone, 3 dirt, dirt with grass at ground_y, air above.
std::unique_ptr<Mapgen> create_flat_mapgen(const MapgenContent& content, int ground_y = 8);
// Server form: content from MapgenContent::resolve() (so create it after the packages have
// loaded); "classic" places the registered decorations of the moment into each chunk.
std::unique_ptr<Mapgen> create_mapgen(std::string_view name, uint64_t seed);

// Seeded noise: offset + scale * sum over octaves i of persist^i * perlin(p * lacunarity^i / spread),
// with the world seed combined with np.seed. Each octave lies in about -1..1.
double noise2d_perlin(const NoiseParams& np, double x, double z, uint64_t seed);
double noise3d_perlin(const NoiseParams& np, double x, double y, double z, uint64_t seed);

// A decoration with its names turned into content ids.
struct ResolvedDecoration {
    std::vector<content_t> place_on;
    std::vector<content_t> decoration;  // one drawn per placement
    std::vector<content_t> spawn_by;
    int sidelen = 16;
    double fill_ratio = 0;
    std::optional<NoiseParams> noise_params;
    int y_min = -31000, y_max = 31000;
    int height = 1;         // nodes stacked, while they find air
    int num_spawn_by = -1;  // below 1: no neighbour condition
};

// Content ids of a node name or a "group:x" name (empty when nothing matches).
using ContentLookup = std::function<std::vector<content_t>(std::string_view name_or_group)>;
ResolvedDecoration resolve_decoration(const DecorationDef& def, const ContentLookup& lookup);
// The current server's lookup: aliases resolved, groups over the registered nodes. Answers
// are kept for the lookup's lifetime, so make a new one after registrations change.
ContentLookup registry_content_lookup();

// Places simple decorations over minp..maxp (clipped to vm), in list order. Each sidelen x
// sidelen square (from minp; the last ones may be cut short) gets (noise at its centre, or
// fill_ratio) * its area placements, the fraction decided by a draw; each goes to a drawn
// column, one node above the column's highest place_on node, when that node is air, inside
// the box, within y_min..y_max, and (num_spawn_by >= 1) has that many of its 8 horizontal
// neighbours in spawn_by (neighbours outside vm do not count). Deterministic per seed and box.
void place_decorations(VoxelArea& vm, V3i minp, V3i maxp, uint64_t seed,
                       const std::vector<ResolvedDecoration>& decorations);
// Places the registered decorations in vm over minp..maxp (the classic generator calls it).
void place_decorations(VoxelArea& vm, V3i minp, V3i maxp, uint64_t seed);

}  // namespace platform
