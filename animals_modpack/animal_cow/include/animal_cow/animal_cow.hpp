#pragma once
// The cattle: cow, steer and the female and male calf.

#include <string>
#include <vector>

#include "platform/package.hpp"

namespace animal_cow {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_cow";
inline constexpr const char* VERSION = "0.1.3";

inline constexpr const char* COW = "animal_cow:cow";
inline constexpr const char* STEER = "animal_cow:steer";
inline constexpr const char* CALF_F = "animal_cow:baby_calf_f";
inline constexpr const char* CALF_M = "animal_cow:baby_calf_m";
// Seconds until a calf is grown: the female into a cow, the male into a steer.
inline constexpr double CALF_GROWS_S = 1200;

// The kill result of cow and steer: five or six beef, maybe a coat, maybe a bone; a new list
// at every call.
std::vector<std::string> cattle_drop();

}  // namespace animal_cow
