#pragma once
// Sound sets of the base package's nodes, for any package's node definitions.
// Each helper gives the whole set; change single fields of the result as needed.

#include "platform/defs.hpp"

namespace base {

// The plain node sound set: a hard footstep, the generic dig, dug and place sounds.
platform::NodeSounds node_sound_defaults();
platform::NodeSounds node_sound_stone();
platform::NodeSounds node_sound_dirt();
platform::NodeSounds node_sound_sand();
platform::NodeSounds node_sound_gravel();
platform::NodeSounds node_sound_wood();
platform::NodeSounds node_sound_leaves();
platform::NodeSounds node_sound_glass();
platform::NodeSounds node_sound_water();
platform::NodeSounds node_sound_snow();

// Digging sounds by dig group, as tools play them while working a node.
inline constexpr const char* SOUND_DIG_CRUMBLY = "base_dig_crumbly";
inline constexpr const char* SOUND_DIG_CRACKY = "base_dig_cracky";
inline constexpr const char* SOUND_DIG_CHOPPY = "base_dig_choppy";

// The crumbly digging sound (a hoe tilling dirt plays it at gain 0.5).
platform::SoundSpec dig_crumbly_sound(double gain = 1.0);

}  // namespace base
