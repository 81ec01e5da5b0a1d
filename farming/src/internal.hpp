#pragma once
// Shared parts of the farming package's modules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "farming/farming.hpp"
#include "platform/defs.hpp"
#include "platform/registry.hpp"

namespace farming::detail {

// Hashes std::string keys and string_view probes alike.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The package's state on the current server.
struct FarmingState {
    // Stage records by node name; created once, never changed.
    std::unordered_map<std::string, PlantStage, NameHash, std::equal_to<>> plant_stages;
    // Day length read from "time_speed" at load.
    std::optional<double> secs_per_cycle = 86400.0 / 72;
    // Whether a content id is in the group "water" (-1: not looked up yet).
    std::vector<int8_t> water_content;
};
FarmingState& state();

// Random draws of the statistics module.
double normal(double mean, double deviation);
int64_t poisson(double mean, int64_t max);

// The name protection tests use: a player's name, "" for anybody else.
std::string actor_name(platform::ObjectRef actor);
// Takes one item unless "creative_mode" is on.
void take_one(platform::ItemStack& stack);
// The registered, non-"ignore" definition of the node at a position, or nothing.
const platform::NodeDef* registered_node_at(platform::V3i pos);
// Whether a planting may take the place of a node: one that can be built over and is no
// plant, no growing stage and no bean pole; with `no_liquid`, no liquid either.
bool free_for_planting(const platform::NodeDef* node, bool no_liquid);

// Selection box of crop stages: a low slab at the bottom of the node.
inline const std::vector<platform::Box> LOW_SLAB{{-0.5, -0.5, -0.5, 0.5, -5.0 / 16, 0.5}};

// A crop stage of the standard form: "<plant_name>_<n>" with the image "<image_stem>_<n>.png",
// growing unless last.
platform::NodeDef stage_node(std::string_view plant_name, std::string_view image_stem, int n, bool last);
// A drop list: item strings with a rarity, every entry given independently.
struct DropItem {
    const char* item;
    int rarity;
};
platform::Drop drop_list(const std::vector<DropItem>& entries);

// The package's files, in load order.
void register_soil();
void register_hoes();
void register_grass_drops();
void register_crops();
void register_foods();
void register_farm_blocks();
void register_cocoa();
void register_beanpole();
void register_mapgen();
void register_compatibility();
void setup_growth();

}  // namespace farming::detail
