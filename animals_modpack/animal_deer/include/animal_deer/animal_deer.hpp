#pragma once
// The male and the female deer: shy grazers of forest edges that run from whoever comes
// near. Deer of older worlds ("animal_deer:deer__default") come back as male deer.

#include <string>
#include <vector>

#include "faunex/entity.hpp"
#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace animal_deer {

const platform::Package& package();

inline constexpr const char* PACKAGE = "animal_deer";
inline constexpr const char* VERSION = "0.1.3";
inline constexpr const char* DEER_M = "animal_deer:deer_m";
inline constexpr const char* DEER_F = "animal_deer:deer_f";
inline constexpr const char* OLD_DEER = "animal_deer:deer__default";

mob_prototype deer_m_prototype();
mob_prototype deer_f_prototype();

}  // namespace animal_deer

// Kill drops: venison first, then horns (the male only), fur and a bone by chance.
std::vector<std::string> deer_m_drop();
std::vector<std::string> deer_f_drop();
// Attention's watch handler: the deer flees from what it watches, and keeps fleeing.
void deer_watch_callback(mob_entity& entity, platform::ObjectRef target);
