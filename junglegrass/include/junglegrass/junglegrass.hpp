#pragma once
// The junglegrass package: three older jungle-grass names map to air, so that stored nodes
// and items of these names are nothing.

#include <array>

#include "platform/package.hpp"

namespace junglegrass {

const platform::Package& package();

inline constexpr const char* PACKAGE = "junglegrass";
inline constexpr std::array<const char*, 3> OLDER_NAMES{"junglegrass:shortest", "junglegrass:short",
                                                        "junglegrass:medium"};

}  // namespace junglegrass
