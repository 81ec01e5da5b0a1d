#pragma once
// Noise with its octave seeds worked out once, for generators that sample it many times.
// Each octave remembers the lattice cell of its last sample, so that runs of nearby samples
// skip the lattice hashes; a Noise is therefore not for use by two threads at once.

#include <array>
#include <cstdint>

#include "platform/registry.hpp"

namespace platform::mapgen_detail {

// Single-octave gradient noise in about -1..1; 0 at every lattice point.
double perlin2(double x, double z, uint64_t seed);
double perlin3(double x, double y, double z, uint64_t seed);

class Noise {
public:
    static constexpr int MAX_OCTAVES = 16;

    Noise(const NoiseParams& np, uint64_t world_seed);
    double at(double x, double z) const;
    double at(double x, double y, double z) const;
    const NoiseParams& params() const { return np_; }

    // The corner gradients of one lattice cell.
    struct Cell2 {
        int64_t ix = 0, iz = 0;
        bool valid = false;
        const double* g[4] = {};
        // The last z in this cell, its fade and the corners' z terms.
        double z = 0, v = 0, zt[4] = {};
    };
    struct Cell3 {
        int64_t ix = 0, iy = 0, iz = 0;
        bool valid = false;
        const double* g[8] = {};
    };

private:
    NoiseParams np_;
    int octaves_;
    double inv_spread_x_, inv_spread_y_, inv_spread_z_;
    std::array<uint64_t, MAX_OCTAVES> seeds_{};
    mutable std::array<Cell2, MAX_OCTAVES> cells2_{};
    mutable std::array<Cell3, MAX_OCTAVES> cells3_{};
};

}  // namespace platform::mapgen_detail
