// The shared node lists and the environments that come with the framework.

#include "base/base.hpp"
#include "components.hpp"
#include "faunex/environment.hpp"

namespace {

using list = std::vector<std::string>;

// The head is taken by value and stays in front; the parts follow in the order given. With head
// {"air"}, as in land_media, the result starts with air. Duplicates are kept, which does no harm
// to a membership test.
list concat(std::initializer_list<const list*> parts, list head = {}) {
    for (const list* p : parts) head.insert(head.end(), p->begin(), p->end());
    return head;
}

// Air and everything a land mob may stand in.
list land_media() {
    return concat({&faunex_env_placable_items(), &faunex_env_plants(), &faunex_env_flowers()}, {"air"});
}

list water_media() { return {base::WATER_SOURCE, base::WATER_FLOWING}; }

// The heights count from the ground because the medium is air: over a surface at y 3 the band is 5
// to 13. Without surface lists, a registered walkable node counts as good ground.
environment_record flight_1() {
    return {.media = {"air"}, .min_height_above_ground = 2, .max_height_above_ground = 10};
}

// Grazing animals: grass first, bare ground tolerated.
environment_record meadow() {
    // A node in neither list, such as wood or leaves here, is a wrong surface, while a possible
    // one is reported apart so that callers can choose whether to accept it.
    return {.media = land_media(),
            .surfaces = environment_surfaces{
                .good = {base::DIRT_WITH_GRASS, base::DIRT_WITH_GRASS_FOOTSTEPS, base::DIRT},
                .possible = list{base::SAND, base::DESERT_SAND, base::GRAVEL, base::CLAY, base::SNOW, base::STONE,
                                 base::COBBLE, base::MOSSYCOBBLE, base::DESERT_STONE}}};
}

// Rats and people: natural ground and what houses are built of.
environment_record on_ground_1() {
    return {.media = land_media(),
            .surfaces = environment_surfaces{
                .good = {base::DIRT_WITH_GRASS, base::DIRT_WITH_GRASS_FOOTSTEPS, base::DIRT, base::STONE, base::COBBLE,
                         base::MOSSYCOBBLE, base::GRAVEL, base::SAND, base::DESERT_SAND, base::DESERT_STONE, base::CLAY,
                         base::WOOD, base::JUNGLEWOOD, base::BRICK},
                .possible = list{base::SNOW, base::TREE, base::JUNGLETREE, base::LEAVES, base::JUNGLELEAVES,
                                 base::STONE_WITH_COAL, base::STONE_WITH_IRON, base::STONE_WITH_COPPER,
                                 base::STONE_WITH_VEYRA, base::STONE_WITH_GOLD, base::STONE_WITH_DIAMOND}}};
}

// Swimmers: water is what they move through and what lies below them in open water.
environment_record water(double min_y, double max_y) {
    // Water is not air, so absolute_min_max_pos takes these two heights as absolute y levels and
    // not as distances from the bottom.
    return {.media = water_media(),
            .surfaces = environment_surfaces{.good = water_media(),
                                             .possible = list{base::SAND, base::DIRT, base::GRAVEL, base::CLAY,
                                                              base::STONE, base::DIRT_WITH_GRASS}},
            .min_height_above_ground = min_y,
            .max_height_above_ground = max_y};
}

// The upper height equals the longest downward scan, 32 nodes. The counted distance cannot exceed
// it, so the height band turns no point of air away: after a full scan at y 100 it is 68 to 100.
environment_record simple_air() {
    return {.media = {"air"}, .min_height_above_ground = 0, .max_height_above_ground = 32};
}

}  // namespace

const std::vector<std::string>& faunex_env_placable_items() {
    // Built on the first call and then shared, so the reference stays valid for callers that keep
    // it.
    static const list l{base::RAIL, base::LADDER, base::TORCH, base::SIGN_WALL};
    return l;
}

const std::vector<std::string>& faunex_env_plants() {
    static const list l{base::JUNGLEGRASS, base::PAPYRUS,  base::SAPLING,  base::APPLE,   base::GRASS[0],
                        base::GRASS[1],    base::GRASS[2], base::GRASS[3], base::GRASS[4]};
    return l;
}

const std::vector<std::string>& faunex_env_flowers() {
    static const list l{
        base::DANDELION_WHITE, base::DANDELION_YELLOW, base::GERANIUM, base::ROSE, base::TULIP, base::VIOLA};
    return l;
}

// No possible list is given, so a surface is either good or wrong here, with nothing between.
// Registration stores a copy, which leaves this record and the registered one as separate objects.
const environment_record& env_on_ground_2() {
    static const environment_record r{
        .media = land_media(),
        .surfaces = environment_surfaces{.good = {base::DIRT_WITH_GRASS, base::DIRT_WITH_GRASS_FOOTSTEPS, base::DIRT,
                                                  base::STONE, base::GRAVEL, base::COBBLE, base::MOSSYCOBBLE,
                                                  base::DESERT_STONE, base::STONE_WITH_COAL, base::STONE_WITH_IRON,
                                                  base::STONE_WITH_COPPER, base::STONE_WITH_VEYRA,
                                                  base::STONE_WITH_GOLD, base::STONE_WITH_DIAMOND}}};
    return r;
}

namespace faunex {

// The ids are the keys that environment::get looks up. A second run changes nothing on the same
// server, because register_env keeps the first record under an id.
void load_environments() {
    environment::register_env("flight_1", flight_1());
    environment::register_env("meadow", meadow());
    environment::register_env("on_ground_1", on_ground_1());
    environment::register_env("on_ground_2", env_on_ground_2());
    // Fish spawn between -10 and 0 (shallow) and -50 and -20 (deep); the bands hold those depths.
    environment::register_env("open_waters", water(-20, 1));
    environment::register_env("shallow_waters", water(-12, 1));
    // The upper end lies at -10, so for a subject that can fly, as state_of tests it, a point at y
    // -5 is above the limit even though it is in water.
    environment::register_env("deep_water", water(-60, -10));
    environment::register_env("simple_air", simple_air());
}

}  // namespace faunex
