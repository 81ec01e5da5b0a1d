// The map-generation and periodic spawning rules handed to the plant-placement library.

#include "base/base.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "internal.hpp"
#include "plantlib/plantlib.hpp"

namespace flowers_plus::detail {

using plantlib::plant_generation_rule;
using plantlib::plant_spawn_rule;

namespace {

constexpr double NOISE_LIMIT = -0.9;
constexpr int MIN_ELEVATION = 1;
constexpr int MAX_ELEVATION = 40;

std::vector<std::string> all(const auto& names) { return {names.begin(), names.end()}; }

}  // namespace

void register_generation_rules() {
    plantlib::register_generation_rule(
        plant_generation_rule{.surface = {base::WATER_SOURCE},
                              .max_count = LILIES_MAX_COUNT,
                              .rarity = LILIES_RARITY,
                              .min_elevation = MIN_ELEVATION,
                              .max_elevation = MAX_ELEVATION,
                              .near_nodes = {base::DIRT_WITH_GRASS},
                              .near_nodes_size = 4,
                              .near_nodes_vertical = 1,
                              .near_nodes_count = 1,
                              .noise_limit = NOISE_LIMIT,
                              .temp_min = 0.22,
                              .temp_max = -0.22},
        grow_waterlily);
    plantlib::register_generation_rule(plant_generation_rule{.surface = {base::WATER_SOURCE},
                                                             .max_count = LILIES_MAX_COUNT,
                                                             .rarity = LILIES_RARITY,
                                                             .min_elevation = MIN_ELEVATION,
                                                             .max_elevation = MAX_ELEVATION,
                                                             .near_nodes = {base::DIRT_WITH_GRASS},
                                                             .near_nodes_size = 4,
                                                             .near_nodes_vertical = 1,
                                                             .near_nodes_count = 1,
                                                             .noise_limit = NOISE_LIMIT},
                                       grow_seaweed);
    plantlib::register_generation_rule(plant_generation_rule{.surface = {base::WATER_SOURCE},
                                                             .max_count = LILIES_MAX_COUNT,
                                                             .rarity = LILIES_RARITY,
                                                             .min_elevation = MIN_ELEVATION,
                                                             .max_elevation = MAX_ELEVATION,
                                                             .near_nodes = {base::SAND},
                                                             .near_nodes_size = 1,
                                                             .near_nodes_vertical = 0,
                                                             .near_nodes_count = 3,
                                                             .noise_limit = NOISE_LIMIT,
                                                             .temp_min = -0.22,
                                                             .temp_max = -0.64},
                                       grow_seaweed);
    plantlib::register_generation_rule(plant_generation_rule{.surface = {base::SAND},
                                                             .max_count = LILIES_MAX_COUNT * 2,
                                                             .rarity = LILIES_RARITY / 2,
                                                             .min_elevation = MIN_ELEVATION,
                                                             .max_elevation = MAX_ELEVATION,
                                                             .near_nodes = {base::WATER_SOURCE},
                                                             .near_nodes_size = 1,
                                                             .near_nodes_vertical = 0,
                                                             .near_nodes_count = 3,
                                                             .noise_limit = NOISE_LIMIT,
                                                             .temp_min = -0.22,
                                                             .temp_max = -0.64},
                                       grow_seaweed);
    plantlib::register_generation_rule(plant_generation_rule{.surface = {base::DIRT_WITH_GRASS},
                                                             .max_count = SUNFLOWERS_MAX_COUNT,
                                                             .rarity = SUNFLOWERS_RARITY,
                                                             .min_elevation = 0,
                                                             .noise_limit = NOISE_LIMIT,
                                                             .temp_max = 0.53,
                                                             .avoid_nodes = {SUNFLOWER},
                                                             .random_facedir = plantlib::facedir_range{0, 3}},
                                       std::string(SUNFLOWER));
}

void register_spawn_rules() {
    const std::vector<std::string> avoid_flowers{"group:flower", "group:flora"};
    plantlib::register_spawn_rule({.spawn_plants = all(WATERLILIES),
                                   .spawn_surfaces = {base::WATER_SOURCE},
                                   .avoid_nodes = avoid_flowers,
                                   .avoid_radius = 2.5,
                                   .spawn_delay = SPAWN_DELAY / 2,
                                   .spawn_chance = SPAWN_CHANCE * 4,
                                   .seed_diff = SEED_DIFF,
                                   .light_min = 9,
                                   .depth_max = 2,
                                   .random_facedir = plantlib::facedir_range{0, 3}});
    // Seaweed on water beside grass, on grass beside water and on stone among water.
    struct seaweed_place {
        const char* surface;
        const char* neighbor;
        int ncount;
    };
    for (const seaweed_place& s : {seaweed_place{base::WATER_SOURCE, base::DIRT_WITH_GRASS, 1},
                                   seaweed_place{base::DIRT_WITH_GRASS, base::WATER_SOURCE, 1},
                                   seaweed_place{base::STONE, base::WATER_SOURCE, 6}})
        plantlib::register_spawn_rule({.spawn_plants = {SEAWEEDS[0]},
                                       .spawn_surfaces = {s.surface},
                                       .avoid_nodes = avoid_flowers,
                                       .spawn_delay = SPAWN_DELAY * 2,
                                       .spawn_chance = SPAWN_CHANCE * 2,
                                       .seed_diff = SEED_DIFF,
                                       .light_min = 4,
                                       .light_max = 10,
                                       .neighbors = {s.neighbor},
                                       .ncount = s.ncount,
                                       .facedir = 1});
    plantlib::register_spawn_rule({.spawn_plants = {SUNFLOWER},
                                   .spawn_surfaces = {base::DIRT_WITH_GRASS},
                                   .avoid_nodes = {"group:flower", SUNFLOWER},
                                   .avoid_radius = 5,
                                   .spawn_delay = SPAWN_DELAY * 2,
                                   .spawn_chance = SPAWN_CHANCE * 2,
                                   .seed_diff = SEED_DIFF,
                                   .light_min = 11,
                                   .light_max = 14,
                                   .random_facedir = plantlib::facedir_range{0, 3},
                                   .min_elevation = 0,
                                   .noise_limit = NOISE_LIMIT,
                                   .temp_max = 0.53});
}

}  // namespace flowers_plus::detail
