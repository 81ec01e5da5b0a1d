// Cave tunnels of the classic generator.

#include "mapgen_classic.hpp"

namespace platform::mapgen_detail {
namespace {

const NoiseParams NP_CAVE_A{.offset = 0, .scale = 1, .spread = {60, 30, 60}, .seed = 34329, .octaves = 2,
                            .persist = 0.5, .lacunarity = 2.0};
const NoiseParams NP_CAVE_B{.offset = 0, .scale = 1, .spread = {60, 30, 60}, .seed = 23587, .octaves = 2,
                            .persist = 0.5, .lacunarity = 2.0};

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

CaveField::CaveField(uint64_t seed) : a_(NP_CAVE_A, seed), b_(NP_CAVE_B, seed) {}

void CaveField::prepare(V3i lo, V3i hi) {
    origin_ = {floor_div(lo.x, STEP), floor_div(lo.y - 1, STEP), floor_div(lo.z, STEP)};
    nx_ = floor_div(hi.x, STEP) - origin_.x + 2;
    ny_ = floor_div(hi.y, STEP) - origin_.y + 2;
    nz_ = floor_div(hi.z, STEP) - origin_.z + 2;
    size_t n = size_t(nx_) * size_t(ny_) * size_t(nz_);
    va_.resize(n);
    vb_.resize(n);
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
    int ix_first = floor_div(x0, STEP) - origin_.x, ix_last = floor_div(x0 + n - 1, STEP) - origin_.x + 1;
    for (int ix = ix_first; ix <= ix_last; ++ix) {
        auto bilinear = [&](const std::vector<double>& v) {
            return lerp(lerp(sample(ix, iy, iz, v), sample(ix, iy + 1, iz, v), ty),
                        lerp(sample(ix, iy, iz + 1, v), sample(ix, iy + 1, iz + 1, v), ty), tz);
        };
        row_a_[size_t(ix)] = bilinear(va_);
        row_b_[size_t(ix)] = bilinear(vb_);
    }
    for (int i = 0; i < n; ++i) {
        int x = x0 + i;
        size_t ix = size_t(floor_div(x, STEP) - origin_.x);
        double tx = double(floor_mod(x, STEP)) / STEP;
        double a = lerp(row_a_[ix], row_a_[ix + 1], tx);
        double b = lerp(row_b_[ix], row_b_[ix + 1], tx);
        out[i] = a * a + b * b;
    }
}

}  // namespace platform::mapgen_detail
