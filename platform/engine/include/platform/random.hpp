#pragma once
// The server's one random source. Every draw derives from uniform(), so a test that
// scripts uniform values scripts every kind of draw.

#include <cstdint>
#include <deque>
#include <random>

namespace platform {

class Random {
public:
    explicit Random(uint64_t seed = 0) : gen_(seed) {}
    void seed(uint64_t s) { gen_.seed(s); }

    // Uniform in [0, 1).
    double uniform() {
        if (!scripted_.empty()) [[unlikely]]
            return next_scripted();
        // The top 53 bits give every double of [0, 1) on a 2^-53 grid.
        return double(gen_() >> 11) * 0x1.0p-53;
    }
    // Whole number uniform in [lo, hi]: lo + floor(u * (hi - lo + 1)), at most hi (hi < lo
    // gives lo). Every call takes one uniform draw, normal two and poisson one, whatever
    // the arguments, so scripted values line up.
    int64_t integer(int64_t lo, int64_t hi);
    // Normal draw (Box-Muller over two uniform draws; the first kept off 0).
    double normal(double mean, double stddev);
    // Poisson draw with the given mean, bounded by max: the cumulative sum over 0..max with
    // the remaining mass folded into max. A mean <= 0 or a max <= 0 gives 0; a mean so large
    // that e^-mean underflows gives max.
    int64_t poisson(double mean, int64_t max);

    // Test scripting: queued values are returned by uniform() before the generator runs.
    void script(std::initializer_list<double> values) { scripted_.insert(scripted_.end(), values); }
    void script_value(double v) { scripted_.push_back(v); }
    size_t scripted_left() const { return scripted_.size(); }
    void clear_script() { scripted_.clear(); }

private:
    double next_scripted();

    std::mt19937_64 gen_;
    std::deque<double> scripted_;
};

}  // namespace platform
