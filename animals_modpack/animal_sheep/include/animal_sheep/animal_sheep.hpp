#pragma once
// The sheep: the woolly sheep, the naked (sheared) sheep and the lamb.

#include "platform/package.hpp"

namespace animal_sheep {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_sheep";
inline constexpr const char* VERSION = "0.1.3";

inline constexpr const char* SHEEP = "animal_sheep:sheep";
inline constexpr const char* SHEEP_NAKED = "animal_sheep:sheep_naked";
inline constexpr const char* LAMB = "animal_sheep:lamb";
// Seconds after its shearing until a naked sheep has its wool again.
inline constexpr double WOOL_REGROWS_S = 1200;
// Seconds until a lamb is a sheep.
inline constexpr double LAMB_GROWS_S = 1200;

}  // namespace animal_sheep
