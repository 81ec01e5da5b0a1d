#pragma once
// The packages the server loads.

#include <vector>

#include "platform/package.hpp"

namespace faunex_server {

// Every package of the game, in no particular order (the platform sorts by dependency).
std::vector<const platform::Package*> all_packages();

}  // namespace faunex_server
