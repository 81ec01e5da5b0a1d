#pragma once
// The flowers_plus package: water lilies in eight looks, seaweed in four and a sunflower, in
// the "flowers:" namespace. Players place lilies and seaweed on water; map generation
// scatters all three and they spread over time through the plant-placement library.

#include <array>
#include <optional>

#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace flowers_plus {

const platform::Package& package();

inline constexpr const char* PACKAGE = "flowers_plus";
inline constexpr const char* LOAD_LINE = "[Flowers] Loaded.";

// In the order that placement and generation number them from 1.
inline constexpr std::array<const char*, 8> WATERLILIES{
    "flowers:waterlily",    "flowers:waterlily_225", "flowers:waterlily_45", "flowers:waterlily_675",
    "flowers:waterlily_s1", "flowers:waterlily_s2",  "flowers:waterlily_s3", "flowers:waterlily_s4"};
inline constexpr std::array<const char*, 4> SEAWEEDS{"flowers:seaweed", "flowers:seaweed_2", "flowers:seaweed_3",
                                                     "flowers:seaweed_4"};
inline constexpr const char* SUNFLOWER = "flowers:sunflower";

// Package constants.
inline constexpr double SPAWN_DELAY = 1000;
inline constexpr int SPAWN_CHANCE = 200;
inline constexpr int SEED_DIFF = 329;
inline constexpr int LILIES_MAX_COUNT = 320;
inline constexpr double LILIES_RARITY = 33;
inline constexpr int SUNFLOWERS_MAX_COUNT = 10;
inline constexpr double SUNFLOWERS_RARITY = 25;

// Map-generation generators: plants one node above a surface node.
void grow_waterlily(platform::V3i surface);
void grow_seaweed(platform::V3i surface);

// The placement handler of the lilies (first = WATERLILIES) and the seaweed (SEAWEEDS): the
// stack after placing, or nothing when nothing was placed.
std::optional<platform::ItemStack> place_on_water(platform::ItemStack stack, platform::ObjectRef placer,
                                                  const platform::PointedThing& pt, bool lily);

}  // namespace flowers_plus
