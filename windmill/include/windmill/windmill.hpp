#pragma once
// The windmill package: flat animated windmills hung on a wall, each kind as a clockwise and
// a counter-clockwise node that craft into each other, and an axis node to mount them on.

#include <string>

#include "platform/package.hpp"

namespace windmill {

const platform::Package& package();

inline constexpr const char* PACKAGE = "windmill";
inline constexpr const char* REVERSE_SUFFIX = "_reverse";
inline constexpr const char* AXIS = "windmill:axis";
// The material of the modern turbine, from an outside decoration package.
inline constexpr const char* PLASTIC_SHEETING = "homedecor:plastic_sheeting";

// Registers the clockwise node (name), the counter-clockwise node (name + "_reverse") and
// their three crafts. r: the half size of the selection box across the wall.
void register_windmill(const std::string& name, const std::string& description, const std::string& cw_image,
                       const std::string& ccw_image, double scale, const std::string& inventory_image,
                       double animation_length_s, const std::string& craft_material, double r);

}  // namespace windmill
