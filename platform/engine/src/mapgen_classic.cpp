// The classic generator's terrain: height map, layers, seas and caves.

#include "mapgen_classic.hpp"

#include <algorithm>
#include <cmath>

#include "mapgen_random.hpp"

namespace platform::mapgen_detail {
namespace {

NoiseParams np(double offset, double scale, double spread, int seed, int octaves, double persist) {
    return {.offset = offset, .scale = scale, .spread = {spread, spread, spread}, .seed = seed,
            .octaves = octaves, .persist = persist, .lacunarity = 2.0};
}

// Rolling land and sea floor; flattened where the plains noise is high; mountains added
// where the mountain noise is above zero.
const NoiseParams NP_HEIGHT = np(6, 22, 300, 5934, 5, 0.5);
const NoiseParams NP_PLAINS = np(0, 1, 400, 1294, 2, 0.5);
const NoiseParams NP_MOUNTAIN = np(-0.15, 1, 500, 7702, 4, 0.5);
const NoiseParams NP_DESERT = np(0, 1, 600, 9130, 3, 0.5);
const NoiseParams NP_HUMIDITY = np(0, 1, 400, 72384, 3, 0.5);
const NoiseParams NP_FOREST = np(0, 1, 125, 2, 3, 0.66);
const NoiseParams NP_GRASS = np(0, 1, 80, 3344, 2, 0.5);
const NoiseParams NP_GRAVEL = np(0, 1, 60, 8811, 2, 0.5);
// Small ponds in the grassland, and stretches of coast where the grass reaches the sea.
const NoiseParams NP_POND = np(0, 1, 40, 6062, 2, 0.5);
const NoiseParams NP_SHORE = np(0, 1, 150, 4127, 2, 0.5);

constexpr double PLAINS_LEVEL = WATER_LEVEL + 4;
constexpr double MOUNTAIN_HEIGHT = 90;
constexpr double DESERT_THRESHOLD = 0.35;
constexpr double JUNGLE_THRESHOLD = 0.35;
constexpr int SHORE_DEPTH = 3;        // beaches reach this far below the water level
constexpr int DESERT_STONE_DEPTH = 20;
constexpr int CAVE_SEA_GUARD = 3;     // stone kept between a cave and a sea floor above it
// A pond stands where its noise is above the threshold, one node of water over the ground
// and two where it is above the deep threshold; its water reaches one node above the land
// around it, so that the grass of its banks has water beside the node above it.
constexpr double POND_THRESHOLD = 0.56, POND_DEEP = 0.68;
constexpr int POND_LOWEST = WATER_LEVEL + 1, POND_HIGHEST = 40;
constexpr double GRASSY_SHORE = 0.15;  // shore noise above this: grass and dirt, not sand

constexpr uint64_t SALT_DIRT = 1;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

ClassicMapgen::ClassicMapgen(uint64_t seed, const MapgenContent& content, DecorateFn decorate)
    : seed_(seed),
      c_(content),
      decorate_(std::move(decorate)),
      height_(NP_HEIGHT, seed),
      plains_(NP_PLAINS, seed),
      mountain_(NP_MOUNTAIN, seed),
      desert_(NP_DESERT, seed),
      humidity_(NP_HUMIDITY, seed),
      forest_(NP_FOREST, seed),
      grass_(NP_GRASS, seed),
      gravel_(NP_GRAVEL, seed),
      pond_(NP_POND, seed),
      shore_(NP_SHORE, seed),
      caves_(seed) {}

int ClassicMapgen::surface_at(int x, int z) const {
    double h = height_.at(x, z);
    double plains = std::clamp((plains_.at(x, z) - 0.2) * 3, 0.0, 1.0);
    h = lerp(h, PLAINS_LEVEL + (h - PLAINS_LEVEL) * 0.15, plains);
    double m = mountain_.at(x, z);
    if (m > 0) h += std::pow(m, 1.5) * MOUNTAIN_HEIGHT;
    return int(std::floor(h));
}

int ClassicMapgen::spawn_level(int x, int z) {
    // Columns are a function of x and z alone: those of the last generated box are reused.
    if (const Box3* b = columns_box_ ? &*columns_box_ : nullptr;
        b && x >= b->lo.x && x <= b->hi.x && z >= b->lo.z && z <= b->hi.z) {
        const Column& col = column(*b, x, z);
        return std::max(col.surface, col.water_top) + 1;
    }
    Column col = make_column(x, z, surface_at(x, z));
    return std::max(col.surface, col.water_top) + 1;
}

Column ClassicMapgen::make_column(int x, int z, int surface) const {
    Column col;
    col.surface = surface;
    col.upper_stone = or_air(c_.stone);
    int depth = 3;
    if (surface < WATER_LEVEL - SHORE_DEPTH) {
        col.biome = Biome::seabed;
        col.top = col.filler = or_air(gravel_.at(x, z) > 0.25 ? c_.gravel : c_.sand);
        depth = 2;
    } else if (surface <= WATER_LEVEL + 1) {
        col.biome = Biome::shore;
        if (shore_.at(x, z) > GRASSY_SHORE) {
            col.top = or_air(surface >= WATER_LEVEL ? c_.dirt_with_grass : c_.dirt);  // no grass under water
            col.filler = or_air(c_.dirt);
        } else {
            col.top = col.filler = or_air(c_.sand);
        }
    } else if (desert_.at(x, z) > DESERT_THRESHOLD) {
        col.biome = Biome::desert;
        col.top = col.filler = or_air(c_.desert_sand);
        col.upper_stone = or_air(c_.desert_stone);
    } else {
        col.biome = humidity_.at(x, z) > JUNGLE_THRESHOLD ? Biome::jungle : Biome::grassland;
        bool gravel = gravel_.at(x, z) > 0.7;
        col.top = or_air(gravel ? c_.gravel : c_.dirt_with_grass);
        col.filler = or_air(c_.dirt);
        depth = 3 + int(hash_pos(seed_, {x, 0, z}, SALT_DIRT) & 1);
        double pond = gravel || surface < POND_LOWEST || surface > POND_HIGHEST ? 0 : pond_.at(x, z);
        if (pond > POND_THRESHOLD) {
            // The pond floor is dirt; its water reaches surface + 1.
            col.water_top = surface + 1;
            col.surface = pond > POND_DEEP ? surface - 1 : surface;
            col.top = or_air(c_.dirt);
        } else if (!gravel) {
            double forest = forest_.at(x, z);
            double grass = grass_.at(x, z);
            if (col.biome == Biome::jungle) {
                col.tree_chance = float(std::clamp(0.03 + 0.05 * forest, 0.01, 0.08));
                col.grass_chance = float(std::clamp(0.25 + 0.4 * grass, 0.1, 0.5));
            } else {
                col.tree_chance = float(std::clamp(0.004 + 0.05 * forest, 0.0, 0.05));
                col.grass_chance = float(std::clamp(0.1 + 0.5 * grass, 0.0, 0.4));
            }
        }
    }
    col.filler_bottom = col.surface - depth;
    col.upper_bottom = col.biome == Biome::desert ? col.surface - DESERT_STONE_DEPTH : col.surface;
    return col;
}

void ClassicMapgen::make_columns(const Box3& b) {
    int w = b.hi.x - b.lo.x + 1, d = b.hi.z - b.lo.z + 1;
    columns_box_.reset();
    surfaces_.resize(size_t(w + 2) * size_t(d + 2));
    for (int z = -1; z <= d; ++z)
        for (int x = -1; x <= w; ++x)
            surfaces_[size_t(z + 1) * size_t(w + 2) + size_t(x + 1)] = surface_at(b.lo.x + x, b.lo.z + z);
    columns_.resize(size_t(w) * size_t(d));
    for (int z = 0; z < d; ++z) {
        for (int x = 0; x < w; ++x) {
            int s = surfaces_[size_t(z + 1) * size_t(w + 2) + size_t(x + 1)];
            Column& col = columns_[size_t(z) * size_t(w) + size_t(x)];
            col = make_column(b.lo.x + x, b.lo.z + z, s);
            // Caves stay under the top and filler layers, and below every nearby sea floor so
            // that no water lies beside or over a cave.
            col.ceiling = col.filler_bottom - 1;
            for (int dz = 0; dz < 3; ++dz)
                for (int dx = 0; dx < 3; ++dx) {
                    int sn = surfaces_[size_t(z + dz) * size_t(w + 2) + size_t(x + dx)];
                    if (sn < WATER_LEVEL) col.ceiling = std::min(col.ceiling, sn - CAVE_SEA_GUARD);
                }
        }
    }
    columns_box_ = b;
}

void ClassicMapgen::fill(VoxelArea& vm, const Box3& b) {
    const int w = b.hi.x - b.lo.x + 1;
    const size_t sy = vm.stride_y();
    const content_t air = CONTENT_AIR, stone = or_air(c_.stone), water = or_air(c_.water_source),
                    lava = or_air(c_.lava_source);
    int max_ceiling = b.lo.y - 1;
    for (const Column& col : columns_) max_ceiling = std::max(max_ceiling, col.ceiling);
    bool caves = max_ceiling >= b.lo.y;
    if (caves) caves_.prepare(b.lo, {b.hi.x, std::min(b.hi.y, max_ceiling), b.hi.z});
    cave_row_.assign(size_t(w), 0.0);
    cave_below_.assign(size_t(w), 0.0);

    for (int z = b.lo.z; z <= b.hi.z; ++z) {
        const Column* cols = &column(b, b.lo.x, z);
        // The layers of each column, bottom up.
        int row_ceiling = b.lo.y - 1;
        for (int i = 0; i < w; ++i) {
            const Column& col = cols[i];
            MapNode* out = &vm.at({b.lo.x + i, b.lo.y, z});
            int y = b.lo.y;
            auto run = [&](int last, content_t id) {
                for (last = std::min(last, b.hi.y); y <= last; ++y) out[size_t(y - b.lo.y) * sy] = MapNode{id};
            };
            run(std::min(col.upper_bottom, col.filler_bottom) - 1, stone);
            run(col.filler_bottom - 1, col.upper_stone);
            run(col.surface - 1, col.filler);
            run(col.surface, col.top);
            run(col.water_top, water);
            run(b.hi.y, air);
            row_ceiling = std::max(row_ceiling, col.ceiling);
        }
        // Caves, below each column's ceiling (always under its surface).
        if (!caves || row_ceiling < b.lo.y) continue;
        caves_.row(b.lo.x, w, b.lo.y - 1, z, cave_below_.data());
        for (int y = b.lo.y; y <= std::min(row_ceiling, b.hi.y); ++y) {
            caves_.row(b.lo.x, w, y, z, cave_row_.data());
            MapNode* out = &vm.at({b.lo.x, y, z});
            for (int i = 0; i < w; ++i) {
                const Column& col = cols[i];
                if (y <= col.ceiling && CaveField::is_cave(cave_row_[size_t(i)], col.ceiling - y))
                    out[i] = MapNode{y <= LAVA_DEPTH && !CaveField::is_cave(cave_below_[size_t(i)], col.ceiling - y + 1)
                                         ? lava
                                         : air};
            }
            std::swap(cave_row_, cave_below_);
        }
    }
}

void ClassicMapgen::generate(VoxelArea& vm, V3i minp, V3i maxp) {
    auto box = clip_to(vm, minp, maxp);
    if (!box) return;
    make_columns(*box);
    fill(vm, *box);
    place_ores(vm, *box);
    place_trees(vm, *box);
    place_plants(vm, *box);
    if (decorate_) decorate_(vm, box->lo, box->hi, seed_);
}

std::unique_ptr<Mapgen> make_classic_mapgen(uint64_t seed, const MapgenContent& content, DecorateFn decorate) {
    return std::make_unique<ClassicMapgen>(seed, content, std::move(decorate));
}

}  // namespace platform::mapgen_detail
