#pragma once
// The farming package: tilled soil and hoes, crops that grow by node timers, foods, drinks,
// farm blocks, wild crops at map generation and aliases for older item names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/recipes.hpp"
#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace farming {

const platform::Package& package();

inline constexpr const char* PACKAGE = "farming";
// The package's variant tag; nothing reads it.
inline constexpr const char* MOD = "vallo";

// Names other packages use.
inline constexpr const char* SOIL = "farming:soil";
inline constexpr const char* SOIL_WET = "farming:soil_wet";
inline constexpr const char* SEED_WHEAT = "farming:seed_wheat";
inline constexpr const char* SEED_COTTON = "farming:seed_cotton";
inline constexpr const char* WHEAT = "farming:wheat";
inline constexpr const char* COTTON = "farming:cotton";
inline constexpr const char* STRING = "farming:string";  // alias of COTTON
inline constexpr const char* FLOUR = "farming:flour";
inline constexpr const char* BREAD = "farming:bread";
inline constexpr const char* BEANS = "farming:beans";
inline constexpr const char* BEANPOLE = "farming:beanpole";
inline constexpr const char* BEANBUSH = "farming:beanbush";
inline constexpr const char* COCOA = "farming:cocoa";  // plant name of the pods
inline constexpr const char* COCOA_BEANS = "farming:cocoa_beans";
inline constexpr const char* MELON = "farming:melon_8";  // the melon block, the melon's last stage
inline constexpr const char* PUMPKIN = "farming:pumpkin";
inline constexpr const char* JACKOLANTERN = "farming:jackolantern";
inline constexpr const char* JACKOLANTERN_ON = "farming:jackolantern_on";
inline constexpr const char* STRAW = "farming:straw";
inline constexpr const char* DRINKING_CUP = "farming:drinking_cup";

// Nodes of outside packages that may be absent.
inline constexpr const char* GREEN_JUNGLE_LEAVES = "trees:jungle_leaves_green";
inline constexpr const char* FRUIT_PACKAGE = "fruitland";

// Growth.
inline constexpr double STAGE_LENGTH_AVG = 160.0;  // seconds; mean node-timer length
inline constexpr double STAGE_LENGTH_DEV = STAGE_LENGTH_AVG / 6;
inline constexpr double STAGE_LENGTH_MIN = 0.5 * STAGE_LENGTH_AVG;
inline constexpr double STAGE_LENGTH_MAX = 3.0 * STAGE_LENGTH_AVG;
inline constexpr int MIN_LIGHT = 13;
inline constexpr int MAX_LIGHT = 1000;
inline constexpr double GROWTH_ACTION_INTERVAL_S = 300;

// One growth stage of a crop: "<plant_name>_<stage>".
struct PlantStage {
    std::string plant_name;
    std::string name;
    int stage = 0;
    std::vector<std::string> stages_left;  // later stages, the next one first
};

struct StageName {
    std::string plant;
    int stage = 0;
};

// Splits "<plant>_<digits>" at its last underscore; any other name is (the whole name, 0).
// Digits are plain decimal without a leading zero and at most MAX_STAGE. "ignore" and the
// empty name give nothing.
inline constexpr int MAX_STAGE = 100000;
std::optional<StageName> plant_name_stage(std::string_view name);
// The same for the node at a position; nothing where the position is not loaded.
std::optional<StageName> plant_name_stage(platform::V3i pos);

// The stage record of a node name, building the chain on first use; nothing for a node that
// is not a stage of a growing crop.
const PlantStage* plant_stage(std::string_view node_name);

// Starts the position's growth timer when its crop has later stages, stops it when not.
void handle_growth(platform::V3i pos, const std::optional<platform::Node>& node = std::nullopt);
// One expiry of a crop's growth timer: true runs the timer again.
bool plant_growth_timer(platform::V3i pos, double elapsed, std::string_view node_name);

// Length of a day in seconds from "time_speed" at load; nothing when time stands still.
std::optional<double> secs_per_cycle();
// The day (or night) seconds among the last `elapsed` seconds before the current time of day.
double day_time(double elapsed);
double night_time(double elapsed);

// Plants a stage node on the top face of soil. The stack after planting, or nothing.
std::optional<platform::ItemStack> place_seed(platform::ItemStack stack, platform::ObjectRef placer,
                                              const platform::PointedThing& pt, std::string_view plantname);
// Places a cocoa pod against a jungle trunk. The stack after placing, or nothing.
std::optional<platform::ItemStack> place_cocoa(platform::ItemStack stack, platform::ObjectRef placer,
                                               const platform::PointedThing& pt, std::string_view stage);

// A hoe. Missing fields take the defaults when the hoe is registered.
struct HoeDef {
    std::optional<std::string> description;      // "Hoe"
    std::optional<std::string> inventory_image;  // "unknown_item.png"
    std::optional<base::Grid> recipe;            // "air" cells are empty
    std::optional<int> max_uses;                 // 30
};
// Registers the tool ("<package>:<name>" or ":<package>:<name>") and its recipe; fills the
// defaults into def.
void register_hoe(std::string name, HoeDef& def);
inline void register_hoe(std::string name, HoeDef&& def) { register_hoe(std::move(name), def); }
// Tills dirt under air into dry soil. The worn stack, or nothing when nothing was tilled.
std::optional<platform::ItemStack> hoe_on_use(platform::ItemStack stack, platform::ObjectRef user,
                                              const platform::PointedThing& pt, int uses);

// A plant registered in one call: a seed node "<package>:seed_<plant>", a harvest item
// "<package>:<plant>" and stage nodes "<package>:<plant>_1" to "_<steps>".
struct PlantDef {
    std::string description;  // of the harvest; the seed is "<description> Seed"
    int steps = 8;            // 2 to 64
};
bool register_plant(std::string name, const PlantDef& def);

// Wild crops on grassland, for the classic map generator.
void register_classic_decorations();

}  // namespace farming
