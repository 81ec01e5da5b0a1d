#pragma once
// Stand-in of the bucket package: an empty bucket takes a water source, a water bucket
// puts one back.

#include "platform/package.hpp"

namespace bucket {

const platform::Package& package();

inline constexpr const char* BUCKET_EMPTY = "bucket:bucket_empty";
inline constexpr const char* BUCKET_WATER = "bucket:bucket_water";

}  // namespace bucket
