#pragma once
// Stand-in of the wool package: one wool node per dye colour, white dyed into the others.

#include <string>
#include <string_view>

#include "platform/package.hpp"

namespace wool {

const platform::Package& package();

// "wool:<colour>" for every colour of the dye package.
inline std::string wool_name(std::string_view color) { return "wool:" + std::string(color); }

inline constexpr const char* WHITE = "wool:white";
inline constexpr const char* GREY = "wool:grey";
inline constexpr const char* BROWN = "wool:brown";
inline constexpr const char* BLACK = "wool:black";

}  // namespace wool
