// The crop catalogue: planting items, stage nodes and harvests of the thirteen ordinary crops.
// Every stage node keeps the engine's ground-content default (on).

#include <algorithm>

#include "base/base.hpp"
#include "base/sounds.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming::detail {

using platform::ItemStack;
using platform::NodeDef;
using platform::ObjectRef;
using platform::PointedThing;

namespace {

constexpr double LARGE_SCALE = 1.45;

// One row yields both the planting item and every stage node of a crop. The stage numbers in the
// three lists count from 1, and a number above the stage count matches nothing.
struct Crop {
    // Also part of the stage image names: "corn" gives the node "farming:corn_3" and the image
    // "farming_corn_3.png".
    const char* plant;  // the plant name after "farming:"
    int stages;
    const char* item;         // the planting item after "farming:"
    const char* description;  // of the planting item
    // Read only for crops without a seed node, because register_planting_item returns before it
    // looks at this field.
    int eat;                  // 0: not eaten
    bool seed_node;           // planted from a seed node (wheat, cotton)
    std::vector<int> shaded;  // stages that do not let sunlight through undiminished
    std::vector<int> still;   // stages that do not wave
    std::vector<int> large;   // stages drawn LARGE_SCALE times their size
};

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// Rows are filled by position: a new field in Crop must keep this order.
const std::vector<Crop>& crops() {
    static const std::vector<Crop> list{
        {"wheat", 8, "seed_wheat", "Wheat Seed", 0, true, {8}, {}, {}},
        {"cotton", 8, "seed_cotton", "Cotton Seed", 0, true, {6, 7, 8}, {}, {}},
        {"carrot", 8, "carrot", "Carrot", 4, false, {}, {}, {}},
        {"potato", 4, "potato", "Potato", 1, false, {}, {}, {}},
        {"tomato", 8, "tomato", "Tomato", 4, false, {7, 8}, {}, {}},
        {"cucumber", 4, "cucumber", "Cucumber", 4, false, {1, 2, 3, 4}, {}, {}},
        {"corn", 8, "corn", "Corn", 3, false, {7, 8}, {1, 2, 5, 6, 7}, {6, 7, 8}},
        {"coffee", 5, "coffee_beans", "Coffee Beans", 0, false, {}, {}, {}},
        {"melon", 8, "melon_slice", "Melon Slice", 2, false, {6, 7}, {6, 7}, {}},
        {"pumpkin", 8, "pumpkin_slice", "Pumpkin Slice", 2, false, {6, 7, 8}, {7, 8}, {}},
        {"raspberry", 4, "raspberries", "Raspberries", 1, false, {}, {}, {}},
        {"blueberry", 4, "blueberries", "Blueberries", 1, false, {}, {}, {}},
        {"rhubarb", 3, "rhubarb", "Rhubarb", 1, false, {}, {}, {}},
    };
    return list;
}

// The node must be one that register_crop has registered. Its items replace the drop that node had
// before.
struct StageDrop {
    const char* node;
    std::vector<DropItem> items;
};

// The second number of an entry is its rarity, a chance of 1 in that number. For example, carrot_8
// lists two carrots at rarity 1, which come every time, and three more at rarity 2. Plantlike
// stages with no row here keep the empty drop from stage_node.
const std::vector<StageDrop>& stage_drops() {
    static const std::vector<StageDrop> list{
        {"farming:wheat_5", {{WHEAT, 2}, {SEED_WHEAT, 2}}},
        {"farming:wheat_6", {{WHEAT, 2}, {SEED_WHEAT, 1}}},
        {"farming:wheat_7", {{WHEAT, 1}, {WHEAT, 3}, {SEED_WHEAT, 1}, {SEED_WHEAT, 3}}},
        {"farming:wheat_8", {{WHEAT, 1}, {WHEAT, 2}, {SEED_WHEAT, 1}, {SEED_WHEAT, 2}}},
        {"farming:cotton_5", {{SEED_COTTON, 1}}},
        {"farming:cotton_6", {{COTTON, 1}, {COTTON, 2}}},
        {"farming:cotton_7", {{COTTON, 1}, {COTTON, 2}, {SEED_COTTON, 1}, {SEED_COTTON, 2}}},
        {"farming:cotton_8",
         {{STRING, 1}, {STRING, 2}, {STRING, 3}, {SEED_COTTON, 1}, {SEED_COTTON, 2}, {SEED_COTTON, 3}}},
        {"farming:carrot_7", {{"farming:carrot", 1}, {"farming:carrot 2", 3}}},
        {"farming:carrot_8", {{"farming:carrot 2", 1}, {"farming:carrot 3", 2}}},
        {"farming:potato_3", {{"farming:potato", 1}, {"farming:potato", 3}}},
        {"farming:potato_4", {{"farming:potato 2", 1}, {"farming:potato 3", 2}}},
        {"farming:tomato_7", {{"farming:tomato", 1}, {"farming:tomato", 3}}},
        {"farming:tomato_8", {{"farming:tomato 3", 1}, {"farming:tomato 3", 2}}},
        {"farming:cucumber_4", {{"farming:cucumber", 1}, {"farming:cucumber 2", 2}}},
        {"farming:corn_7", {{"farming:corn", 1}, {"farming:corn", 2}, {"farming:corn", 3}}},
        {"farming:corn_8", {{"farming:corn 2", 1}, {"farming:corn 2", 2}, {"farming:corn 2", 2}}},
        {"farming:coffee_5",
         {{"farming:coffee_beans 2", 1}, {"farming:coffee_beans 2", 2}, {"farming:coffee_beans 2", 3}}},
        {"farming:melon_8", {{"farming:melon_slice 9", 1}}},
        {"farming:pumpkin_8", {{"farming:pumpkin_slice 9", 1}}},
        {"farming:raspberry_4", {{"farming:raspberries 2", 1}, {"farming:raspberries", 2}, {"farming:raspberries", 3}}},
        {"farming:blueberry_4", {{"farming:blueberries 2", 1}, {"farming:blueberries", 2}, {"farming:blueberries", 3}}},
        {"farming:rhubarb_3", {{"farming:rhubarb 2", 1}, {"farming:rhubarb", 2}, {"farming:rhubarb", 3}}},
    };
    return list;
}

// An empty list gives false, so {} in a crop row means that no stage departs from the default.
bool has(const std::vector<int>& stages, int n) { return std::find(stages.begin(), stages.end(), n) != stages.end(); }

// The closure holds its own copy of the name, because it lives on in the item definition after the
// caller's string is gone.
platform::ItemUseFn planter(std::string first_stage) {
    return [first_stage](ItemStack stack, ObjectRef placer, const PointedThing& pt) {
        return place_seed(std::move(stack), placer, pt, first_stage);
    };
}

// The seed is no growth stage itself: "wheat" after the underscore is not a number, so the growth
// code looks for "farming:seed_wheat_0" and finds no record. Growth starts with the first stage
// that place_seed receives.
void register_seed_node(const std::string& name, const char* description, const std::string& first_stage) {
    NodeDef s;
    s.name = name;
    s.description = description;
    // "farming:seed_wheat" is drawn from "farming_wheat_seed.png".
    std::string plant = name.substr(name.find('_') + 1);
    s.inventory_image = s.wield_image = "farming_" + plant + "_seed.png";
    s.tiles = {s.inventory_image};
    s.drawtype = "signlike";
    s.paramtype = "light";
    s.paramtype2 = "wallmounted";
    s.sunlight_propagates = true;
    s.walkable = false;
    s.selection_box = LOW_SLAB;
    s.groups = {{"seed", 1}, {"snappy", 3}, {"attached_node", 1}};
    s.on_place = planter(first_stage);
    platform::register_node(s);
}

void register_planting_item(const Crop& c, const std::string& first_stage) {
    std::string name = std::string("farming:") + c.item;
    // Wheat and cotton leave here, so the craft item below is registered only for crops whose
    // planting item is also their harvest.
    if (c.seed_node) return register_seed_node(name, c.description, first_stage);
    platform::ItemDef d;
    d.name = name;
    d.description = c.description;
    d.inventory_image = std::string("farming_") + c.item + ".png";
    d.on_place = planter(first_stage);
    if (c.eat > 0) d.on_use = platform::item_eat(c.eat);
    platform::register_craftitem(d);
}

// The melon's last stage: a solid block.
NodeDef melon_block() {
    NodeDef d;
    // The name comes from a constant and not from the stage number. It has to spell
    // "farming:melon_8", or neither the growth chain nor the drop table would find the last stage.
    d.name = MELON;
    d.description = "Melon";
    d.tiles = {"farming_melon_top.png", "farming_melon_top.png", "farming_melon_side.png"};
    d.paramtype = "light";
    // Without "growing" the chain ends at this block, as it does at the last stage of the other
    // crops.
    d.groups = {{"snappy", 1}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}, {"plant", 1}};
    d.sounds = base::node_sound_wood();
    return d;
}

// Each stage starts from the defaults of stage_node, or from melon_block, and the row's lists then
// change single fields. Corn_6, for example, stops waving and is drawn at 1.45 times its size,
// while corn_8 is just as large but still waves and shades.
void register_crop(const Crop& c) {
    const std::string plant = std::string("farming:") + c.plant;
    const std::string stem = std::string("farming_") + c.plant;
    register_planting_item(c, plant + "_1");
    // Numbers must run without a gap, since the growth code steps from one number to the next and
    // stops at the first name that is not registered.
    for (int n = 1; n <= c.stages; ++n) {
        bool last = n == c.stages;
        NodeDef d = plant == "farming:melon" && last ? melon_block() : stage_node(plant, stem, n, last);
        if (has(c.shaded, n)) d.sunlight_propagates = false;
        if (has(c.still, n)) d.waving.clear();
        if (has(c.large, n)) d.visual_scale = LARGE_SCALE;
        if (plant == "farming:pumpkin" && last) {
            // Only pumpkin_8 gets here. It stays plantlike and keeps its other groups.
            d.groups.erase("attached_node");
            d.sounds = base::node_sound_defaults();
        }
        platform::register_node(d);
    }
}

}  // namespace

// Node name and image stem are separate arguments because one has a colon where the other has an
// underscore.
NodeDef stage_node(std::string_view plant_name, std::string_view image_stem, int n, bool last) {
    const std::string number = std::to_string(n);
    NodeDef d;
    d.name = std::string(plant_name) + "_" + number;
    d.tiles = {std::string(image_stem) + "_" + number + ".png"};
    d.drawtype = "plantlike";
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.waving = "1";
    d.walkable = false;
    d.buildable_to = true;
    d.selection_box = LOW_SLAB;
    d.groups = {{"snappy", 3}, {"flammable", 2}, {"plant", 1}, {"not_in_creative_inventory", 1}, {"attached_node", 1}};
    // This group links a stage to the next number. A middle stage without it would end the growth
    // there, and the last stage is recorded because a growing one leads to it.
    if (!last) d.groups["growing"] = 1;
    d.sounds = base::node_sound_leaves();
    d.drop = platform::Drop::nothing();
    return d;
}

// Each entry becomes a drop of its own with its own rarity, in the order given. The limit on the
// number of drops stays at its default, unlike in seed_or, which sets it to one.
platform::Drop drop_list(const std::vector<DropItem>& entries) {
    platform::Drop d;
    for (const DropItem& e : entries) d.items.push_back({{e.item}, e.rarity});
    return d;
}

void register_crops() {
    for (const Crop& c : crops()) register_crop(c);
    // Runs after all stages are registered, since stage_node gives them an empty drop that is
    // replaced here. The captured row belongs to a static list and outlives the lambda.
    for (const StageDrop& s : stage_drops())
        platform::override_node(s.node, [&s](NodeDef& d) { d.drop = drop_list(s.items); });

    // Wheat and cotton are harvested as items other than their seeds, so the crop list does not
    // register them.
    platform::ItemDef wheat;
    wheat.name = WHEAT;
    wheat.description = "Wheat";
    wheat.inventory_image = "farming_wheat.png";
    platform::register_craftitem(wheat);

    platform::ItemDef cotton;
    cotton.name = COTTON;
    cotton.description = "Cotton";
    cotton.inventory_image = "farming_cotton.png";
    platform::register_craftitem(cotton);
    // Through this alias the STRING entries of cotton_8 yield cotton, and recipes that ask for
    // STRING take it.
    platform::register_alias(STRING, COTTON);
}

}  // namespace farming::detail
