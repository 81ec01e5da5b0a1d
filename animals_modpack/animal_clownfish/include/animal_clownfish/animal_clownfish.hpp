#pragma once
// The clownfish of open water.

#include <string>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace animal_clownfish {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_clownfish";
inline constexpr const char* VERSION = "0.0.10";
inline constexpr const char* CLOWNFISH = "animal_clownfish:clownfish";

mob_prototype clownfish_prototype();

}  // namespace animal_clownfish

// Always a golden scale and a clownfish.
std::vector<std::string> clownfish_drop();
