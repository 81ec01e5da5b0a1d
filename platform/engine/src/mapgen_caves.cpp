// Cave tunnels of the classic generator.

#include <array>

#include "mapgen_classic.hpp"

namespace platform::mapgen_detail {
namespace {

// Evaluates two 3D noises at lattice points only and blends them into a^2 + b^2 for each node, the
// value that is_cave compares. prepare must run first: it sets the lattice origin and sizes and
// fills the samples, which row then reads for one line of nodes along x. Though const, row writes
// to scratch buffers held by the object, so calls on one CaveField must not overlap.
const NoiseParams NP_CAVE_A{.offset = 0, .scale = 1, .spread = {60, 30, 60}, .seed = 34329, .octaves = 2,
                            .persist = 0.5, .lacunarity = 2.0};
const NoiseParams NP_CAVE_B{.offset = 0, .scale = 1, .spread = {60, 30, 60}, .seed = 23587, .octaves = 2,
                            .persist = 0.5, .lacunarity = 2.0};

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

CaveField::CaveField(uint64_t seed) : a_(NP_CAVE_A, seed), b_(NP_CAVE_B, seed) {}

void CaveField::prepare(V3i lo, V3i hi) {
    // Floor division keeps cells aligned to the world below zero too, so neighbouring boxes sample
    // the same points.
    origin_ = {floor_div(lo.x, STEP), floor_div(lo.y - 1, STEP), floor_div(lo.z, STEP)};
    // One extra point closes the last cell: x from 0 to 15 needs points 0, 4, 8, 12 and 16, so 3 -
    // 0 + 2 = 5.
    nx_ = floor_div(hi.x, STEP) - origin_.x + 2;
    ny_ = floor_div(hi.y, STEP) - origin_.y + 2;
    nz_ = floor_div(hi.z, STEP) - origin_.z + 2;
    size_t n = size_t(nx_) * size_t(ny_) * size_t(nz_);
    va_.resize(n);
    vb_.resize(n);
    // Samples run x fastest, then y, then z; the strides in row depend on this order.
    size_t i = 0;
    for (int iz = 0; iz < nz_; ++iz) {
        double z = double((origin_.z + iz) * STEP);
        for (int iy = 0; iy < ny_; ++iy) {
            double y = double((origin_.y + iy) * STEP);
            for (int ix = 0; ix < nx_; ++ix, ++i) {
                double x = double((origin_.x + ix) * STEP);
                va_[i] = a_.at(x, y, z);
                vb_[i] = b_.at(x, y, z);
            }
        }
    }
    row_a_.resize(size_t(nx_));
    row_b_.resize(size_t(nx_));
}

void CaveField::row(int x0, int n, int y, int z, double* out) const {
    int iy = floor_div(y, STEP) - origin_.y, iz = floor_div(z, STEP) - origin_.z;
    double ty = double(floor_mod(y, STEP)) / STEP, tz = double(floor_mod(z, STEP)) / STEP;
    // Needs n of at least 1; the + 1 takes in the far end of the last cell.
    int ix_first = floor_div(x0, STEP) - origin_.x, ix_last = floor_div(x0 + n - 1, STEP) - origin_.x + 1;
    // The four lattice rows around (y, z), interpolated in y and z.
    auto bilinear = [&](const std::vector<double>& v, std::vector<double>& row) {
        const double* r00 = &v[0] + (size_t(iz) * size_t(ny_) + size_t(iy)) * size_t(nx_);
        const double* r01 = r00 + nx_;                       // iy + 1
        const double* r10 = r00 + size_t(ny_) * size_t(nx_);  // iz + 1
        const double* r11 = r10 + nx_;
        for (int ix = ix_first; ix <= ix_last; ++ix)
            row[size_t(ix)] = lerp(lerp(r00[ix], r01[ix], ty), lerp(r10[ix], r11[ix], ty), tz);
    };
    bilinear(va_, row_a_);
    bilinear(vb_, row_b_);
    // Along x, a lattice step at a time; whole steps with a fixed count, so unrolled.
    static constexpr auto TX = [] {
        std::array<double, STEP> t{};
        for (int k = 0; k < STEP; ++k) t[size_t(k)] = double(k) / STEP;
        return t;
    }();
    for (int i = 0, x = x0; i < n;) {
        size_t ix = size_t(floor_div(x, STEP) - origin_.x);
        const double a0 = row_a_[ix], a1 = row_a_[ix + 1], b0 = row_b_[ix], b1 = row_b_[ix + 1];
        int k = floor_mod(x, STEP);
        // Only a full cell starting on a lattice point goes here. With x0 = -2 and n = 10, the
        // loop below writes two nodes, then this branch writes two cells of four.
        if (k == 0 && n - i >= STEP) {
            for (int q = 0; q < STEP; ++q) {
                double a = lerp(a0, a1, TX[size_t(q)]);
                double b = lerp(b0, b1, TX[size_t(q)]);
                out[i + q] = a * a + b * b;
            }
            i += STEP;
            x += STEP;
            continue;
        }
        for (; k < STEP && i < n; ++k, ++i, ++x) {
            double a = lerp(a0, a1, TX[size_t(k)]);
            double b = lerp(b0, b1, TX[size_t(k)]);
            out[i] = a * a + b * b;
        }
    }
}

}  // namespace platform::mapgen_detail
