// Random draws for crop growth, from the server's random source.

#include "internal.hpp"
#include "platform/server.hpp"

namespace farming::detail {

double normal(double mean, double deviation) { return platform::server().random().normal(mean, deviation); }

// A whole number from 0 to max; the mass above max is folded into max.
int64_t poisson(double mean, int64_t max) { return platform::server().random().poisson(mean, max); }

}  // namespace farming::detail
