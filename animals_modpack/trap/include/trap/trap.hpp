#pragma once
// The undead trap: a craft item that places a trap entity, which catches the undead mob of
// a companion package ("animal_grevil:grevil") within 2 nodes, once per second of the system
// clock, and turns into a caught-trap node that gives the mob's item when dug.

#include "platform/package.hpp"

namespace trap {

const platform::Package& package();

inline constexpr const char* PACKAGE = "trap";
inline constexpr const char* VERSION = "0.0.3";

inline constexpr const char* ITEM = "trap:undead";
inline constexpr const char* ENTITY = "trap:undead_ent";
inline constexpr const char* CAUGHT_NODE = "trap:cought_grevil";
// The mob it catches, and what the caught trap gives.
inline constexpr const char* GREVIL = "animal_grevil:grevil";
inline constexpr double CATCH_RADIUS = 2;

}  // namespace trap
