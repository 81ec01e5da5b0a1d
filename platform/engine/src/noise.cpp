/*
 * Gradient noise in two and three dimensions, and the sum of its octaves. The free functions
 * perlin2 and perlin3 hash the corners of the cell on each call and hold no state, while Noise::at
 * goes through perlin2_in and perlin3_in, which keep the corner gradients in a cell per octave.
 * The constructor derives one seed per octave, and a cell does not record which seed filled it, so
 * a cell must stay paired with its octave. Both paths have to compute the same values, so a change
 * to one formula must be made in the other too.
 */
#include "noise.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mapgen_random.hpp"
#include "platform/mapgen.hpp"

namespace platform::mapgen_detail {
namespace {

// Runs from 0 at t = 0 to 1 at t = 1 with zero slope and curvature at both ends, so neighbouring
// cells join without a crease. At t = 0.5: 0.125 * (0.5 * (3 - 15) + 10) = 0.5.
inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Negative coordinates wrap to large unsigned values, which is well defined. Callers take the
// index from the top bits, which the multiplication has mixed from the bits below.
inline uint64_t lattice_hash(int64_t x, int64_t z, uint64_t seed) {
    uint64_t h = seed ^ (uint64_t(x) * 0x9E3779B97F4A7C15ull);
    h ^= uint64_t(z) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// Folds y into the seed and reuses the two-coordinate hash, so y = 0 gives the same hash as the
// plain x, z form.
inline uint64_t lattice_hash(int64_t x, int64_t y, int64_t z, uint64_t seed) {
    return lattice_hash(x, z, seed ^ (uint64_t(y) * 0x165667B19E3779F9ull));
}

// Eight directions of equal length.
constexpr double G2[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                             {std::numbers::sqrt2, 0}, {-std::numbers::sqrt2, 0}, {0, std::numbers::sqrt2}, {0, -std::numbers::sqrt2}};

// The top three bits give 0..7, which is exactly the rows of G2, so the index needs no check.
inline double grad2(uint64_t h, double x, double z) {
    const double* g = G2[h >> 61];
    return g[0] * x + g[1] * z;
}
// Points into a constant table that lives as long as the program, so a cell can keep the pointer
// without owning anything.
inline const double* gradient2(uint64_t h) { return G2[h >> 61]; }

// The twelve cube edges, four of them twice.
constexpr double G3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                              {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
                              {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

// The top four bits give 0..15. Filling the table to 16 rows lets the shift index it directly,
// with no remainder by 12.
inline double grad3(uint64_t h, double x, double y, double z) {
    const double* g = G3[h >> 60];
    return g[0] * x + g[1] * y + g[2] * z;
}
inline const double* gradient3(uint64_t h) { return G3[h >> 60]; }

// perlin2 and perlin3 with the corner gradients of the cell kept in `cell`: the same
// operations in the same order, so the same values.
double perlin2_in(double x, double z, uint64_t seed, Noise::Cell2& cell) {
    double fx = std::floor(x);
    int64_t ix = int64_t(fx);
    // Three levels of reuse. With the same z and ix nothing here runs; with a new z in the same
    // cell only the z terms are redone; a new cell also hashes its four corners. Sampling along x
    // with z held constant is therefore cheapest.
    if (!cell.valid || z != cell.z || ix != cell.ix) {
        double fz = std::floor(z);
        int64_t iz = int64_t(fz);
        if (!cell.valid || ix != cell.ix || iz != cell.iz) {
            cell.g[0] = gradient2(lattice_hash(ix, iz, seed));
            cell.g[1] = gradient2(lattice_hash(ix + 1, iz, seed));
            cell.g[2] = gradient2(lattice_hash(ix, iz + 1, seed));
            cell.g[3] = gradient2(lattice_hash(ix + 1, iz + 1, seed));
            cell.ix = ix;
            cell.iz = iz;
        }
        double dz = z - fz;
        cell.z = z;
        cell.v = fade(dz);
        cell.zt[0] = cell.g[0][1] * dz;
        cell.zt[1] = cell.g[1][1] * dz;
        cell.zt[2] = cell.g[2][1] * (dz - 1);
        cell.zt[3] = cell.g[3][1] * (dz - 1);
        cell.valid = true;
    }
    // The distance to the left corners; the right ones see dx - 1. For x = 2.25, ix is 2, dx is
    // 0.25 and the right corners get -0.75.
    double dx = x - fx;
    const double* const* g = cell.g;
    double n00 = g[0][0] * dx + cell.zt[0];
    double n10 = g[1][0] * (dx - 1) + cell.zt[1];
    double n01 = g[2][0] * dx + cell.zt[2];
    double n11 = g[3][0] * (dx - 1) + cell.zt[3];
    double u = fade(dx);
    return lerp(lerp(n00, n10, u), lerp(n01, n11, u), cell.v);
}

double perlin3_in(double x, double y, double z, uint64_t seed, Noise::Cell3& cell) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int64_t ix = int64_t(fx), iy = int64_t(fy), iz = int64_t(fz);
    // The bits of k choose the corner: bit 0 steps x, bit 1 y and bit 2 z. So k = 5 is (ix + 1,
    // iy, iz + 1), read below as n101. Changing this order means changing the g indices with it.
    if (!cell.valid || cell.ix != ix || cell.iy != iy || cell.iz != iz) {
        for (int k = 0; k < 8; ++k)
            cell.g[k] = gradient3(lattice_hash(ix + (k & 1), iy + ((k >> 1) & 1), iz + (k >> 2), seed));
        cell.ix = ix;
        cell.iy = iy;
        cell.iz = iz;
        cell.valid = true;
    }
    double dx = x - fx, dy = y - fy, dz = z - fz;
    double u = fade(dx), v = fade(dy), w = fade(dz);
    const double* const* g = cell.g;
    auto dot = [](const double* c, double a, double b, double d) { return c[0] * a + c[1] * b + c[2] * d; };
    double n000 = dot(g[0], dx, dy, dz);
    double n100 = dot(g[1], dx - 1, dy, dz);
    double n010 = dot(g[2], dx, dy - 1, dz);
    double n110 = dot(g[3], dx - 1, dy - 1, dz);
    double n001 = dot(g[4], dx, dy, dz - 1);
    double n101 = dot(g[5], dx - 1, dy, dz - 1);
    double n011 = dot(g[6], dx, dy - 1, dz - 1);
    double n111 = dot(g[7], dx - 1, dy - 1, dz - 1);
    double a = lerp(lerp(n000, n100, u), lerp(n010, n110, u), v);
    double b = lerp(lerp(n001, n101, u), lerp(n011, n111, u), v);
    return lerp(a, b, w);
}

// A zero, negative or NaN spread leaves the axis unscaled, so there is no division by zero.
double safe_inverse(double spread) { return spread > 0 ? 1.0 / spread : 1.0; }

}  // namespace

// Each corner's gradient is dotted with the offset from that corner, then blended along x in both
// rows and along z between them.
double perlin2(double x, double z, uint64_t seed) {
    double fx = std::floor(x), fz = std::floor(z);
    int64_t ix = int64_t(fx), iz = int64_t(fz);
    double dx = x - fx, dz = z - fz;
    double n00 = grad2(lattice_hash(ix, iz, seed), dx, dz);
    double n10 = grad2(lattice_hash(ix + 1, iz, seed), dx - 1, dz);
    double n01 = grad2(lattice_hash(ix, iz + 1, seed), dx, dz - 1);
    double n11 = grad2(lattice_hash(ix + 1, iz + 1, seed), dx - 1, dz - 1);
    double u = fade(dx), v = fade(dz);
    return lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

double perlin3(double x, double y, double z, uint64_t seed) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int64_t ix = int64_t(fx), iy = int64_t(fy), iz = int64_t(fz);
    double dx = x - fx, dy = y - fy, dz = z - fz;
    double u = fade(dx), v = fade(dy), w = fade(dz);
    double n000 = grad3(lattice_hash(ix, iy, iz, seed), dx, dy, dz);
    double n100 = grad3(lattice_hash(ix + 1, iy, iz, seed), dx - 1, dy, dz);
    double n010 = grad3(lattice_hash(ix, iy + 1, iz, seed), dx, dy - 1, dz);
    double n110 = grad3(lattice_hash(ix + 1, iy + 1, iz, seed), dx - 1, dy - 1, dz);
    double n001 = grad3(lattice_hash(ix, iy, iz + 1, seed), dx, dy, dz - 1);
    double n101 = grad3(lattice_hash(ix + 1, iy, iz + 1, seed), dx - 1, dy, dz - 1);
    double n011 = grad3(lattice_hash(ix, iy + 1, iz + 1, seed), dx, dy - 1, dz - 1);
    double n111 = grad3(lattice_hash(ix + 1, iy + 1, iz + 1, seed), dx - 1, dy - 1, dz - 1);
    double a = lerp(lerp(n000, n100, u), lerp(n010, n110, u), v);
    double b = lerp(lerp(n001, n101, u), lerp(n011, n111, u), v);
    return lerp(a, b, w);
}

// The octave count is clamped so that the loops stay within the fixed arrays of seeds and cells.
// Each octave gets its own seed; otherwise the layers would repeat one pattern at different
// scales.
Noise::Noise(const NoiseParams& np, uint64_t world_seed)
    : np_(np),
      octaves_(std::clamp(np.octaves, 0, MAX_OCTAVES)),
      inv_spread_x_(safe_inverse(np.spread.x)),
      inv_spread_y_(safe_inverse(np.spread.y)),
      inv_spread_z_(safe_inverse(np.spread.z)) {
    uint64_t base = mix64(world_seed + uint64_t(int64_t(np.seed)) * 0x9E3779B97F4A7C15ull);
    for (int i = 0; i < octaves_; ++i) seeds_[size_t(i)] = mix64(base + uint64_t(i));
}

// With persist 0.5, lacunarity 2 and three octaves, the amplitudes are 1, 0.5, 0.25 at frequencies
// 1, 2, 4. The sum is not normalised, so more octaves widen the range. Zero octaves give just the
// offset.
double Noise::at(double x, double z) const {
    double sum = 0, amplitude = 1, frequency = 1;
    x *= inv_spread_x_;
    z *= inv_spread_z_;
    for (int i = 0; i < octaves_; ++i) {
        sum += amplitude * perlin2_in(x * frequency, z * frequency, seeds_[size_t(i)], cells2_[size_t(i)]);
        amplitude *= np_.persist;
        frequency *= np_.lacunarity;
    }
    return np_.offset + np_.scale * sum;
}

// Uses its own set of cells, so mixing two- and three-dimensional samples on one Noise does not
// throw out the other's cells.
double Noise::at(double x, double y, double z) const {
    double sum = 0, amplitude = 1, frequency = 1;
    x *= inv_spread_x_;
    y *= inv_spread_y_;
    z *= inv_spread_z_;
    for (int i = 0; i < octaves_; ++i) {
        sum += amplitude * perlin3_in(x * frequency, y * frequency, z * frequency, seeds_[size_t(i)],
                                      cells3_[size_t(i)]);
        amplitude *= np_.persist;
        frequency *= np_.lacunarity;
    }
    return np_.offset + np_.scale * sum;
}

}  // namespace platform::mapgen_detail

namespace platform {

// Builds a whole Noise, octave seeds included, for a single sample, and its cells are dropped
// unused. Code that samples repeatedly should hold a Noise instead.
double noise2d_perlin(const NoiseParams& np, double x, double z, uint64_t seed) {
    return mapgen_detail::Noise(np, seed).at(x, z);
}

double noise3d_perlin(const NoiseParams& np, double x, double y, double z, uint64_t seed) {
    return mapgen_detail::Noise(np, seed).at(x, y, z);
}

}  // namespace platform
