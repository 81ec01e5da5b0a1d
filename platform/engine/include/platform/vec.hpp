#pragma once
// Positions and vectors: Vec3 (nodes, double) and V3i (whole node or block coordinates).

#include <cmath>
#include <cstdint>
#include <functional>

namespace platform {

struct Vec3 {
    double x = 0, y = 0, z = 0;

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double length_sq() const { return x * x + y * y + z * z; }
    double distance(const Vec3& o) const { return (*this - o).length(); }
    constexpr double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
};

struct V3i {
    int32_t x = 0, y = 0, z = 0;

    constexpr V3i operator+(const V3i& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr V3i operator-(const V3i& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr bool operator==(const V3i&) const = default;
    constexpr auto operator<=>(const V3i&) const = default;
    constexpr Vec3 to_vec() const { return {double(x), double(y), double(z)}; }
};

// The node containing a point: floor(c + 0.5) on each axis (halves round up). Coordinates far
// outside the world (and NaN) give a node outside it, which reads "ignore".
inline int32_t node_coord(double c) {
    double t = c + 0.5;
    if (!(t >= -1e9 && t < 1e9)) return t < 0 ? -1000000000 : 1000000000;
    int32_t i = int32_t(t);         // toward zero
    return i - int32_t(double(i) > t);  // floor
}
inline V3i node_pos(const Vec3& p) { return {node_coord(p.x), node_coord(p.y), node_coord(p.z)}; }

constexpr int BLOCK_SIZE = 16;
constexpr int CHUNK_BLOCKS = 5;                       // a map chunk is 5x5x5 blocks
constexpr int CHUNK_SIZE = BLOCK_SIZE * CHUNK_BLOCKS;  // 80 nodes
constexpr int CHUNK_OFFSET_BLOCKS = -2;                // chunk 0 spans blocks -2..2 (nodes -32..47)
constexpr int32_t WORLD_LIMIT = 30912;                 // nodes beyond read "ignore"

constexpr int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
constexpr int32_t floor_mod(int32_t a, int32_t b) { return a - floor_div(a, b) * b; }

// Blocks are 16 nodes wide: floor_div and floor_mod by 16 are a shift and a mask.
static_assert(BLOCK_SIZE == 16);
constexpr V3i block_of(const V3i& n) { return {n.x >> 4, n.y >> 4, n.z >> 4}; }
constexpr V3i block_origin(const V3i& b) { return {b.x * BLOCK_SIZE, b.y * BLOCK_SIZE, b.z * BLOCK_SIZE}; }
// Index of a node inside its block (z-major, then y, then x).
constexpr int block_index(const V3i& n) { return (n.z & 15) * BLOCK_SIZE * BLOCK_SIZE + (n.y & 15) * BLOCK_SIZE + (n.x & 15); }
constexpr V3i index_offset(int i) { return {i % BLOCK_SIZE, (i / BLOCK_SIZE) % BLOCK_SIZE, i / (BLOCK_SIZE * BLOCK_SIZE)}; }

// The chunk a block belongs to, and the first block of a chunk.
constexpr V3i chunk_of_block(const V3i& b) {
    return {floor_div(b.x - CHUNK_OFFSET_BLOCKS, CHUNK_BLOCKS), floor_div(b.y - CHUNK_OFFSET_BLOCKS, CHUNK_BLOCKS),
            floor_div(b.z - CHUNK_OFFSET_BLOCKS, CHUNK_BLOCKS)};
}
constexpr V3i chunk_first_block(const V3i& c) {
    return {c.x * CHUNK_BLOCKS + CHUNK_OFFSET_BLOCKS, c.y * CHUNK_BLOCKS + CHUNK_OFFSET_BLOCKS,
            c.z * CHUNK_BLOCKS + CHUNK_OFFSET_BLOCKS};
}

inline bool in_world(const V3i& n) {
    return n.x > -WORLD_LIMIT && n.x < WORLD_LIMIT && n.y > -WORLD_LIMIT && n.y < WORLD_LIMIT &&
           n.z > -WORLD_LIMIT && n.z < WORLD_LIMIT;
}

// Packs block coordinates into one integer key (the key of map.sqlite's blocks table).
constexpr int64_t block_key(const V3i& b) {
    return (int64_t(b.z) * 4096 * 4096) + (int64_t(b.y) * 4096) + int64_t(b.x);
}
constexpr V3i block_from_key(int64_t k) {
    auto unsigned_to_signed = [](int64_t i, int64_t max_positive) {
        return i < max_positive ? i : i - 2 * max_positive;
    };
    int64_t x = unsigned_to_signed(((k % 4096) + 4096) % 4096, 2048);
    k = (k - x) / 4096;
    int64_t y = unsigned_to_signed(((k % 4096) + 4096) % 4096, 2048);
    k = (k - y) / 4096;
    int64_t z = unsigned_to_signed(((k % 4096) + 4096) % 4096, 2048);
    return {int32_t(x), int32_t(y), int32_t(z)};
}

}  // namespace platform

template <>
struct std::hash<platform::V3i> {
    size_t operator()(const platform::V3i& v) const noexcept {
        uint64_t h = uint64_t(uint32_t(v.x)) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(uint32_t(v.y)) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(uint32_t(v.z)) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};
