/*
 * Defines the sound sets that node definitions take as a whole, one function for each kind of
 * material. Each returns a fresh value, so a caller can replace one sound, such as the footstep,
 * without changing other nodes. The number beside a sound name is its gain.
 */
#include "base/sounds.hpp"

namespace base {

using platform::NodeSounds;
using platform::SoundSpec;

namespace {

// The arguments follow the order footstep, dig, dug, place. Stone, wood and glass leave out the
// last and get the hard placing sound.
NodeSounds make(SoundSpec footstep, SoundSpec dig, SoundSpec dug, SoundSpec place = {"base_place_node_hard", 1.0}) {
    return NodeSounds{std::move(footstep), std::move(dig), std::move(dug), std::move(place)};
}

}  // namespace

NodeSounds node_sound_defaults() {
    return make({"", 1.0}, {"base_dig_dig_immediate", 0.5}, {"base_dug_node", 0.25}, {"base_place_node_hard", 1.0});
}

NodeSounds node_sound_stone() {
    return make({"base_hard_footstep", 0.3}, {SOUND_DIG_CRACKY, 0.5}, {"base_dug_node", 1.0});
}

// The dug sound is the footstep sample again, raised from gain 0.4 to 1.0.
NodeSounds node_sound_dirt() {
    return make({"base_dirt_footstep", 0.4}, {SOUND_DIG_CRUMBLY, 0.5}, {"base_dirt_footstep", 1.0},
                {"base_place_node", 1.0});
}

// Dug sand reuses the footstep sample at twice its gain, 0.24 against 0.12.
NodeSounds node_sound_sand() {
    return make({"base_sand_footstep", 0.12}, {SOUND_DIG_CRUMBLY, 0.5}, {"base_sand_footstep", 0.24},
                {"base_place_node", 1.0});
}

NodeSounds node_sound_gravel() {
    return make({"base_gravel_footstep", 0.4}, {"base_gravel_dig", 0.35}, {"base_gravel_dug", 1.0},
                {"base_place_node", 1.0});
}

NodeSounds node_sound_wood() {
    return make({"base_wood_footstep", 0.3}, {SOUND_DIG_CHOPPY, 0.4}, {"base_wood_footstep", 1.0});
}

NodeSounds node_sound_leaves() {
    return make({"base_grass_footstep", 0.45}, {"base_dig_snappy", 0.4}, {"base_grass_footstep", 0.7},
                {"base_place_node", 1.0});
}

NodeSounds node_sound_glass() {
    return make({"base_glass_footstep", 0.3}, {"base_glass_footstep", 0.5}, {"base_break_glass", 1.0});
}

NodeSounds node_sound_water() {
    return make({"base_water_footstep", 0.2}, {"", 1.0}, {"", 1.0}, {"", 1.0});
}

NodeSounds node_sound_snow() {
    return make({"base_snow_footstep", 0.2}, {"base_snow_footstep", 0.3}, {"base_snow_footstep", 0.3},
                {"base_place_node", 1.0});
}

// Gives the crumbly digging sound at a gain the caller picks, where the dirt and sand sets fix it
// at 0.5.
SoundSpec dig_crumbly_sound(double gain) { return SoundSpec{SOUND_DIG_CRUMBLY, gain}; }

}  // namespace base
