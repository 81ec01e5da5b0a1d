#pragma once
// Stand-in of the dye package: one dye craft item per colour, made from flowers and mixes.

#include <string>
#include <string_view>

#include "platform/package.hpp"

namespace dye {

const platform::Package& package();

struct Color {
    const char* name;         // "white", "dark_green", ...
    const char* description;  // "White", "Dark Green", ...
};

inline constexpr Color COLORS[] = {
    {"white", "White"},   {"grey", "Grey"},     {"dark_grey", "Dark Grey"}, {"black", "Black"},
    {"violet", "Violet"}, {"blue", "Blue"},     {"cyan", "Cyan"},           {"dark_green", "Dark Green"},
    {"green", "Green"},   {"yellow", "Yellow"}, {"brown", "Brown"},         {"orange", "Orange"},
    {"red", "Red"},       {"magenta", "Magenta"}, {"pink", "Pink"},
};

// "dye:<colour>".
inline std::string dye_name(std::string_view color) { return "dye:" + std::string(color); }

inline constexpr const char* WHITE = "dye:white";
inline constexpr const char* BLACK = "dye:black";
inline constexpr const char* GREEN = "dye:green";
inline constexpr const char* BROWN = "dye:brown";
inline constexpr const char* RED = "dye:red";
inline constexpr const char* YELLOW = "dye:yellow";
inline constexpr const char* BLUE = "dye:blue";

}  // namespace dye
