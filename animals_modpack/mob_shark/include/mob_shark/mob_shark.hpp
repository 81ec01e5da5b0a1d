#pragma once
// The shark of deep water, which attacks players who swim near it.

#include <string>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace mob_shark {

const platform::Package& package();

inline constexpr const char* PACKAGE = "mob_shark";
inline constexpr const char* VERSION = "0.0.1";
inline constexpr const char* SHARK = "mob_shark:shark";

mob_prototype shark_prototype();

}  // namespace mob_shark

// Now and then teeth or skin, always three fish, the fish last.
std::vector<std::string> shark_drop();
