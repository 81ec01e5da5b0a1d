// The map-generation and periodic spawning rules handed to the plant-placement library.

#include <optional>

#include "base/base.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "internal.hpp"
#include "plantlib/plantlib.hpp"

namespace flowers_plus::detail {

using plantlib::plant_generation_rule;
using plantlib::plant_spawn_rule;

namespace {

// Turns the package's plant names and tuning constants into five generation rules and five spawn
// rules. Lilies and seaweed reach map generation as callbacks, grow_waterlily and grow_seaweed,
// which pick variant and facing themselves, while the sunflower is passed as a plain node name and
// carries its facing range in the rule. The spawn rules name plain nodes throughout. The two
// register functions share only the constants, and the order of their calls is the order in which
// the library lists the rules.
constexpr double NOISE_LIMIT = -0.9;
constexpr int MIN_ELEVATION = 1;
constexpr int MAX_ELEVATION = 40;

// Copies a fixed list of names into the vector of strings that a rule field takes, so the rule
// owns its names.
std::vector<std::string> all(const auto& names) { return {names.begin(), names.end()}; }

// Plants on a surface with enough of near_nodes around, between sea level and the hills.
plant_generation_rule near_rule(const char* surface, const char* near, int size, int vertical, int count,
                                std::optional<double> temp_min, std::optional<double> temp_max) {
    // Designated initializers must follow the declaration order of the struct's fields. Fields not
    // named here, such as avoid_nodes and random_facedir, keep their defaults.
    return {.surface = {surface},
            .max_count = LILIES_MAX_COUNT,
            .rarity = LILIES_RARITY,
            .min_elevation = MIN_ELEVATION,
            .max_elevation = MAX_ELEVATION,
            .near_nodes = {near},
            .near_nodes_size = size,
            .near_nodes_vertical = vertical,
            .near_nodes_count = count,
            .noise_limit = NOISE_LIMIT,
            .temp_min = temp_min,
            .temp_max = temp_max};
}

}  // namespace

void register_generation_rules() {
    // Lilies and seaweed on water near grass, seaweed in beach water and on beach sand. The
    // temperature bounds are passed as they stand, the larger first in three of them.
    plantlib::register_generation_rule(near_rule(base::WATER_SOURCE, base::DIRT_WITH_GRASS, 4, 1, 1, 0.22, -0.22),
                                       grow_waterlily);
    // With nullopt for both bounds the rule carries no temperature limits, unlike the lily rule,
    // which otherwise has the same surface and neighbor settings.
    plantlib::register_generation_rule(
        near_rule(base::WATER_SOURCE, base::DIRT_WITH_GRASS, 4, 1, 1, std::nullopt, std::nullopt), grow_seaweed);
    plantlib::register_generation_rule(near_rule(base::WATER_SOURCE, base::SAND, 1, 0, 3, -0.22, -0.64), grow_seaweed);
    // Surface and neighbor change places compared with the rule before, so this one puts seaweed
    // on sand beside water. It starts as a copy of the shared shape, and only count and rarity are
    // then changed.
    plant_generation_rule on_sand = near_rule(base::SAND, base::WATER_SOURCE, 1, 0, 3, -0.22, -0.64);
    on_sand.max_count = LILIES_MAX_COUNT * 2;
    // The rarity constant has to be a floating-point value for this half to be exact: 33 becomes
    // 16.5, while the doubled count goes from 320 to 640.
    on_sand.rarity = LILIES_RARITY / 2;
    plantlib::register_generation_rule(on_sand, grow_seaweed);
    // Built without near_rule because it needs no neighbors and sets no upper elevation. A node
    // name takes the place of a generator function, so the facing range 0 to 3 has to stand in the
    // rule itself.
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
    // Delay and chance are scaled from the shared constants: 1000 / 2 gives 500 and 200 * 4 gives
    // 800. All eight lily variants are offered, each with a facing from 0 to 3.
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
    // One rule per row, differing only in surface, neighbor and neighbor count. Only the first
    // seaweed variant is used, with the fixed facing 1, whereas grow_seaweed draws among all
    // variants.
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
    // The sunflower is listed by name beside group:flower, and group:flora is left out, so other
    // flora does not keep it away. Elevation, noise and upper temperature limits repeat those of
    // its generation rule.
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
