#pragma once
// Stand-in of the drinking-vessel package: glass vessels as craft items.

#include "platform/package.hpp"

namespace vessels {

const platform::Package& package();

inline constexpr const char* DRINKING_GLASS = "vessels:drinking_glass";
inline constexpr const char* GLASS_BOTTLE = "vessels:glass_bottle";

}  // namespace vessels
