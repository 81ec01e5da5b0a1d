#pragma once
// Stand-in of the plant-placement library: plants placed at map generation and spread by
// periodic surface spawning from rule records, a lookup of node-definition fields, the
// infinite-stacks flag and a translation function.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defs.hpp"
#include "platform/package.hpp"
#include "platform/value.hpp"
#include "platform/vec.hpp"

namespace plantlib {

const platform::Package& package();

inline constexpr const char* PACKAGE = "plantlib";

// A range of facings (param2), both ends included.
struct facedir_range {
    int min = 0;
    int max = 3;
};

// Where a plant may be placed at map generation. The surface node is the top node of a column
// of the map chunk (the highest that is not air), and the plant goes one node above it.
struct plant_generation_rule {
    std::vector<std::string> surface;  // node names
    int max_count = 5;                 // placements per map chunk
    double rarity = 50;                // percent of the surface positions skipped
    int min_elevation = -31000;        // band of the surface node's y
    int max_elevation = 31000;
    // At least near_nodes_count of near_nodes within near_nodes_size across and
    // near_nodes_vertical up and down of the surface node (the node itself not counted).
    std::vector<std::string> near_nodes;
    int near_nodes_size = 0;
    int near_nodes_vertical = 1;
    int near_nodes_count = 1;
    // The placement noise at the column must lie above this.
    std::optional<double> noise_limit;
    // The temperature must lie between the two (in either order); one alone bounds one side.
    std::optional<double> temp_min;
    std::optional<double> temp_max;
    // None of these within avoid_radius (Euclidean) of the plant's place. At map generation
    // every count and search stays inside the chunk being generated.
    std::vector<std::string> avoid_nodes;  // names or "group:x"
    double avoid_radius = 1;
    std::optional<facedir_range> random_facedir;  // node rules only; else facing 0
    int seed_diff = 0;                            // varies the placement noise
};

// How a plant spreads over time on its surfaces.
struct plant_spawn_rule {
    std::vector<std::string> spawn_plants;    // one drawn per placement
    std::vector<std::string> spawn_surfaces;  // node names
    std::vector<std::string> avoid_nodes;     // names or "group:x"
    double avoid_radius = 1;
    double spawn_delay = 60;  // seconds of game time between tries
    int spawn_chance = 100;   // one surface node in spawn_chance tries per delay
    int seed_diff = 0;
    int light_min = 0;  // light at the plant's place, at the time of the try
    int light_max = platform::LIGHT_SUN;
    // The surface node and the nodes of its kind straight below it number at most this.
    std::optional<int> depth_max;
    // At least ncount of these among the 26 nodes around the surface node.
    std::vector<std::string> neighbors;
    int ncount = 1;
    std::optional<int> facedir;                   // a fixed facing
    std::optional<facedir_range> random_facedir;  // drawn per placement; wins over facedir
    int min_elevation = -31000;
    int max_elevation = 31000;
    std::optional<double> noise_limit;
    std::optional<double> temp_min;
    std::optional<double> temp_max;
};

// Called with the position of a surface node; sets plants above it.
using plant_generator = std::function<void(platform::V3i surface)>;

// Map generation. False (with an error line) for a rule that can place nothing: no
// surface, no generator or node name, a negative count or a facing range outside 0..23.
bool register_generation_rule(plant_generation_rule rule, plant_generator generator);
bool register_generation_rule(plant_generation_rule rule, std::string node);

// The generation rules as registered, in order: the rule and its node name, or an empty name
// for a rule with a generator.
struct generation_record {
    plant_generation_rule rule;
    std::string node;
};
std::vector<generation_record> generation_rules();

// Periodic spawning: a periodic node action on the surfaces. False (with an error line) for
// no surfaces or plants, a delay that is not positive or a chance below 1.
bool register_spawn_rule(plant_spawn_rule rule);

// The spawn rules as registered, in order.
const std::vector<plant_spawn_rule>& spawn_rules();

// The placement noise of a column (about -1..1) and the temperature (about -1..1), both
// seeded by the world seed.
double placement_noise(int x, int z, int seed_diff);
double temperature_at(int x, int z);

// A field of a registered node's definition by name: "walkable", "buildable_to", "drawtype",
// "paramtype2", "sunlight_propagates", "groups" (a table), ... Nil for an unknown node or
// field; callers count nil and false alike as no.
platform::Value node_field(std::string_view node, std::string_view field);

// True when placing leaves stacks whole (creative mode).
bool infinite_stacks();

// Display text for a text (this game has one language: the text itself).
std::string translate(std::string_view text);
using translator_fn = std::function<std::string(std::string_view)>;
translator_fn translator();

}  // namespace plantlib
