#include "platform/random.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace platform {

double Random::next_scripted() {
    double v = scripted_.front();
    scripted_.pop_front();
    return v;
}

int64_t Random::integer(int64_t lo, int64_t hi) {
    double u = uniform();
    if (hi <= lo) return lo;
    // Unsigned arithmetic: hi - lo may exceed int64.
    uint64_t range = uint64_t(hi) - uint64_t(lo);
    double offset = std::floor(u * (double(range) + 1.0));
    if (!(offset > 0)) return lo;
    if (offset >= double(range)) return hi;
    return int64_t(uint64_t(lo) + uint64_t(offset));
}

double Random::normal(double mean, double stddev) {
    double u1 = uniform();
    double u2 = uniform();
    // log(0) is -inf: keep u1 in (0, 1].
    u1 = std::clamp(u1, std::numeric_limits<double>::min(), 1.0);
    double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    return mean + stddev * z;
}

int64_t Random::poisson(double mean, int64_t max) {
    double u = uniform();
    if (!(mean > 0) || max <= 0) return 0;
    double p = std::exp(-mean);
    if (p == 0) return max;  // the mass below max is out of reach
    double cumulative = p;
    int64_t k = 0;
    while (u >= cumulative && k < max) {
        ++k;
        p *= mean / double(k);
        // Past the mean a vanished term means nothing is left to add.
        if (p == 0 && double(k) > mean) return max;
        cumulative += p;
    }
    return k;
}

}  // namespace platform
