#pragma once
// The mob framework package.

#include "platform/package.hpp"

namespace faunex {
const platform::Package& package();
}  // namespace faunex
