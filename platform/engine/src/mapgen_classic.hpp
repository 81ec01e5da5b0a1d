#pragma once
// The "classic" generator: noise terrain with seas, beaches and grassy shores, ponds in the
// grassland, deserts, caves, ores, trees, plants, then the decorations. Everything is a function of the world seed and world
// coordinates (per-chunk draws are seeded by the chunk's box), so chunks agree at their
// borders and come out the same in any order.

#include <cstdint>
#include <optional>
#include <vector>

#include "mapgen_generators.hpp"
#include "noise.hpp"

namespace platform::mapgen_detail {

constexpr int WATER_LEVEL = 1;
constexpr int LAVA_DEPTH = -128;  // cave floors below this are lava

enum class Biome : uint8_t { grassland, desert, jungle, shore, seabed };

// What one column of the chunk is made of, worked out once per chunk.
struct Column {
    int surface = 0;       // y of the top terrain node
    int ceiling = 0;       // highest y a cave may reach
    int filler_bottom = 0; // lowest y of the top and filler layers
    int upper_bottom = 0;  // lowest y of upper_stone
    int water_top = WATER_LEVEL;  // water fills the column above its surface up to here (seas, ponds)
    content_t top = CONTENT_AIR, filler = CONTENT_AIR, upper_stone = CONTENT_AIR;
    Biome biome = Biome::grassland;
    float tree_chance = 0, grass_chance = 0;
};

// Cave carving: two 3D noises a and b sampled on a coarse world-aligned lattice and
// interpolated; a node is cave where a^2 + b^2 is small (both near zero), which draws
// winding tunnels.
class CaveField {
public:
    explicit CaveField(uint64_t seed);
    // Whether a node with this value is cave, depth nodes below the column's cave ceiling
    // (tunnels narrow towards it, so their roofs are round).
    static bool is_cave(double value, int depth) {
        if (depth >= TAPER_DEPTH - 1) return value < RADIUS_SQ;
        return value * TAPER_DEPTH < RADIUS_SQ * (depth + 1);
    }
    // Samples the lattice over lo..hi, one node lower on y (for cave floors).
    void prepare(V3i lo, V3i hi);
    // a^2 + b^2 of the nodes x0..x0+n-1 at (y, z), inside the prepared box.
    void row(int x0, int n, int y, int z, double* out) const;

private:
    static constexpr int STEP = 4;              // lattice spacing in nodes
    static constexpr double RADIUS_SQ = 0.085 * 0.085;  // the tunnels' width
    static constexpr int TAPER_DEPTH = 4;       // tunnels narrow within this many nodes of the ceiling
    Noise a_, b_;
    V3i origin_{};
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<double> va_, vb_;
    mutable std::vector<double> row_a_, row_b_;
};

class ClassicMapgen final : public Mapgen {
public:
    ClassicMapgen(uint64_t seed, const MapgenContent& content, DecorateFn decorate);
    const char* name() const override { return "classic"; }
    // Not reentrant: one generate at a time per generator (it reuses its work buffers).
    void generate(VoxelArea& vm, V3i minp, V3i maxp) override;
    int spawn_level(int x, int z) override;

private:
    int surface_at(int x, int z) const;
    void make_columns(const Box3& b);
    Column make_column(int x, int z, int surface) const;
    void fill(VoxelArea& vm, const Box3& b);
    void place_ores(VoxelArea& vm, const Box3& b) const;     // mapgen_ores.cpp
    void place_trees(VoxelArea& vm, const Box3& b) const;    // mapgen_trees.cpp
    void place_plants(VoxelArea& vm, const Box3& b) const;   // mapgen_trees.cpp
    const Column& column(const Box3& b, int x, int z) const {
        return columns_[size_t(z - b.lo.z) * size_t(b.hi.x - b.lo.x + 1) + size_t(x - b.lo.x)];
    }

    uint64_t seed_;
    MapgenContent c_;
    DecorateFn decorate_;
    Noise height_, plains_, mountain_, desert_, humidity_, forest_, grass_, gravel_, pond_, shore_;
    CaveField caves_;
    std::vector<Column> columns_;
    std::optional<Box3> columns_box_;  // the box columns_ was made for
    std::vector<int> surfaces_;  // the chunk's columns and a border of one
    std::vector<double> cave_row_, cave_below_;
};

}  // namespace platform::mapgen_detail
