#pragma once
// Seeded hashing and a small random stream for map generation. Map generation never uses
// the server's random source: a chunk must come out the same whatever was generated before.

#include <cstdint>

#include "platform/vec.hpp"

namespace platform::mapgen_detail {

constexpr uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A hash of a seed, a position and a salt naming what the draw is for.
constexpr uint64_t hash_pos(uint64_t seed, V3i p, uint64_t salt) {
    uint64_t h = mix64(seed ^ (salt * 0x9E3779B97F4A7C15ull));
    h = mix64(h ^ uint64_t(uint32_t(p.x)));
    h = mix64(h ^ ((uint64_t(uint32_t(p.y)) << 32) | uint64_t(uint32_t(p.z))));
    return h;
}

// Uniform in [0, 1) from the top 53 bits.
constexpr double unit(uint64_t h) { return double(h >> 11) * 0x1.0p-53; }

// splitmix64.
class MapRng {
public:
    explicit constexpr MapRng(uint64_t seed) : state_(seed) {}
    constexpr uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return mix64(state_);
    }
    constexpr double uniform() { return unit(next()); }
    // Whole number in [lo, hi]; lo when hi < lo.
    constexpr int range(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + int(next() % uint64_t(int64_t(hi) - lo + 1));
    }
    constexpr bool chance(double p) { return uniform() < p; }

private:
    uint64_t state_;
};

}  // namespace platform::mapgen_detail
