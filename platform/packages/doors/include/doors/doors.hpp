#pragma once
// Stand-in of the door package: wooden and steel doors of two halves. The item places
// both halves facing the placer; a right click opens or closes both; removing one half
// removes the other. A steel door opens only for the player who placed it.

#include "platform/package.hpp"

namespace doors {

const platform::Package& package();

inline constexpr const char* DOOR_WOOD = "doors:door_wood";
// The halves of a closed wooden door.
inline constexpr const char* DOOR_WOOD_BOTTOM = "doors:door_wood_b";
inline constexpr const char* DOOR_WOOD_TOP = "doors:door_wood_t";
inline constexpr const char* DOOR_WOOD_BOTTOM_OPEN = "doors:door_wood_b_open";
inline constexpr const char* DOOR_WOOD_TOP_OPEN = "doors:door_wood_t_open";

inline constexpr const char* DOOR_STEEL = "doors:door_steel";
inline constexpr const char* DOOR_STEEL_BOTTOM = "doors:door_steel_b";
inline constexpr const char* DOOR_STEEL_TOP = "doors:door_steel_t";
inline constexpr const char* DOOR_STEEL_BOTTOM_OPEN = "doors:door_steel_b_open";
inline constexpr const char* DOOR_STEEL_TOP_OPEN = "doors:door_steel_t_open";

}  // namespace doors
