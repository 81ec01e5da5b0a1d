#pragma once
// The wooden gates: long, short and classic, with their crafts.

#include "platform/package.hpp"

namespace gates_wooden {

const platform::Package& package();

inline constexpr const char* PACKAGE = "gates_wooden";
inline constexpr const char* LONG = "gates_wooden:long";
inline constexpr const char* SHORT = "gates_wooden:short";
inline constexpr const char* CLASSIC = "gates_wooden:classic";
inline constexpr const char* CLASSIC_OPEN = "gates_wooden:classic_open";

}  // namespace gates_wooden
