// Foods, drinks, materials and the recipes that make them from the harvests.

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "bucket/bucket.hpp"
#include "internal.hpp"
#include "platform/world.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"

namespace farming::detail {

namespace {

using base::craft_cooking;
using base::craft_shaped;
using base::craft_shapeless;
using base::item_count;

// One row is one craft item. Recipes are kept apart in register_recipes, so a new food needs an
// entry in both places to be craftable.
struct Food {
    const char* name;
    const char* description;
    const char* image;
    int eat;                  // 0: not eaten
    const char* replacement;  // given back when eaten, or nullptr
};

// Only the smoothie hands something back. The cups of coffee are missing because they are nodes,
// registered with the farm blocks.
constexpr Food FOODS[] = {
    {"farming:flour", "Flour", "farming_flour.png", 0, nullptr},
    {"farming:bread", "Bread", "farming_bread.png", 5, nullptr},
    {"farming:sugar", "Sugar", "farming_sugar.png", 0, nullptr},
    {"farming:carrot_gold", "Golden Carrot", "farming_carrot_gold.png", 6, nullptr},
    {"farming:corn_cob", "Corn on the Cob", "farming_corn_cob.png", 5, nullptr},
    {"farming:bottle_ethanol", "Bottle of Ethanol", "farming_bottle_ethanol.png", 0, nullptr},
    {"farming:baked_potato", "Baked Potato", "farming_baked_potato.png", 6, nullptr},
    {"farming:pumpkin_dough", "Pumpkin Dough", "farming_pumpkin_dough.png", 0, nullptr},
    {"farming:pumpkin_bread", "Pumpkin Bread", "farming_pumpkin_bread.png", 8, nullptr},
    {"farming:muffin_blueberry", "Blueberry Muffin", "farming_blueberry_muffin.png", 2, nullptr},
    {"farming:smoothie_raspberry", "Raspberry Smoothie", "farming_raspberry_smoothie.png", 2, vessels::DRINKING_GLASS},
    {"farming:rhubarb_pie", "Rhubarb Pie", "farming_rhubarb_pie.png", 6, nullptr},
    {"farming:donut", "Donut", "farming_donut.png", 4, nullptr},
    {"farming:donut_chocolate", "Chocolate Donut", "farming_donut_chocolate.png", 6, nullptr},
    {"farming:donut_apple", "Apple Donut", "farming_donut_apple.png", 6, nullptr},
};

void register_food(const Food& f) {
    platform::ItemDef d;
    d.name = f.name;
    d.description = f.description;
    d.inventory_image = f.image;
    // A missing replacement is passed as an empty string, so item_eat is never handed nullptr.
    // Foods with eat at 0 get no use handler and serve as ingredients or fuel.
    if (f.eat > 0) d.on_use = platform::item_eat(f.eat, f.replacement ? f.replacement : "");
    platform::register_craftitem(d);
}

// Outputs feed later recipes: wheat becomes flour, flour becomes bread or pumpkin dough, and bread
// goes into muffins.
void register_recipes() {
    const char* wheat = WHEAT;
    const char* corn = "farming:corn";
    const char* melon_slice = "farming:melon_slice";
    const char* pumpkin_slice = "farming:pumpkin_slice";
    const char* gold = base::GOLD_LUMP;
    const char* glass = base::GLASS;

    // Before flour: four wheat in the donut's ring make donuts, in any other arrangement flour.
    craft_shaped(item_count("farming:donut", 3), {{"", wheat, ""}, {wheat, "", wheat}, {"", wheat, ""}});
    craft_shapeless(FLOUR, {wheat, wheat, wheat, wheat});
    craft_cooking(BREAD, FLOUR, 15);
    // Nine wheat make three straw, and the next recipe turns each straw back into three wheat, so
    // the round trip 9 to 3 to 9 neither gains nor loses any.
    craft_shaped(item_count(STRAW, 3), {{wheat, wheat, wheat}, {wheat, wheat, wheat}, {wheat, wheat, wheat}});
    craft_shaped(item_count(WHEAT, 3), {{STRAW}});
    // STRING is an alias of cotton, so four cotton make one white wool.
    craft_shaped(wool::WHITE, {{STRING, STRING}, {STRING, STRING}});

    craft_shaped("farming:carrot_gold", {{"", gold, ""}, {gold, "farming:carrot", gold}, {"", gold, ""}});

    craft_cooking("farming:corn_cob", corn, 10);
    // Uses one bottle and five corn. The bottle is not lost, as burning the ethanol returns it.
    craft_shaped("farming:bottle_ethanol", {{vessels::GLASS_BOTTLE, corn, corn}, {corn, corn, corn}});
    // Filled in field by field because the fuel has a replacement, which the helper calls here do
    // not pass.
    platform::CraftRecipe fuel;
    fuel.type = platform::CraftRecipe::Type::fuel;
    fuel.input = "farming:bottle_ethanol";
    fuel.burntime = 240;
    fuel.replacements = {{"farming:bottle_ethanol", vessels::GLASS_BOTTLE}};
    platform::register_craft(std::move(fuel));

    // Three glass make five cups.
    craft_shaped(item_count(DRINKING_CUP, 5), {{glass, "", glass}, {"", glass, ""}});
    platform::CraftRecipe coffee;
    coffee.type = platform::CraftRecipe::Type::shaped;
    coffee.output = "farming:coffee_cup";
    // The bucket of water is used up with the cup and the beans, and the replacement below puts an
    // empty bucket back. The cup itself returns only when the coffee is drunk.
    coffee.grid = {{DRINKING_CUP, "farming:coffee_beans", bucket::BUCKET_WATER}, {"", "", ""}, {"", "", ""}};
    coffee.replacements = {{bucket::BUCKET_WATER, bucket::BUCKET_EMPTY}};
    platform::register_craft(std::move(coffee));
    craft_cooking("farming:coffee_cup_hot", "farming:coffee_cup", 5);

    craft_cooking("farming:baked_potato", "farming:potato", 10);

    // Nine slices make a block and the next recipe gives nine back, so melons can be stored as
    // blocks without loss. The pumpkin pair below works the same way.
    craft_shaped(MELON, {{melon_slice, melon_slice, melon_slice},
                         {melon_slice, melon_slice, melon_slice},
                         {melon_slice, melon_slice, melon_slice}});
    craft_shaped(item_count(melon_slice, 9), {{"", MELON, ""}});

    craft_shaped(PUMPKIN, {{pumpkin_slice, pumpkin_slice, pumpkin_slice},
                           {pumpkin_slice, pumpkin_slice, pumpkin_slice},
                           {pumpkin_slice, pumpkin_slice, pumpkin_slice}});
    craft_shaped(item_count(pumpkin_slice, 9), {{"", PUMPKIN, ""}});
    // The torch goes directly above the pumpkin. The result is the unlit lantern, which a punch
    // lights.
    craft_shaped(JACKOLANTERN, {{"", "", ""}, {"", base::TORCH, ""}, {"", PUMPKIN, ""}});
    // One flour and two slices make one dough, which the next recipe bakes into bread.
    craft_shapeless("farming:pumpkin_dough", {FLOUR, pumpkin_slice, pumpkin_slice});
    craft_cooking("farming:pumpkin_bread", "farming:pumpkin_dough", 10);

    craft_shaped(item_count("farming:muffin_blueberry", 2), {{"farming:blueberries", BREAD, "farming:blueberries"}});
    // Snow, raspberries and glass stand in one column from top to bottom. The glass comes back
    // when the smoothie is consumed, through the replacement in FOODS.
    craft_shaped("farming:smoothie_raspberry", {{base::SNOW}, {"farming:raspberries"}, {vessels::DRINKING_GLASS}});
    craft_shaped(
        "farming:rhubarb_pie",
        {{"", "farming:sugar", ""}, {"farming:rhubarb", "farming:rhubarb", "farming:rhubarb"}, {wheat, wheat, wheat}});
    // One papyrus gives two sugar, enough for two rhubarb pies.
    craft_cooking(item_count("farming:sugar", 2), base::PAPYRUS, 3);

    // Each topping goes above a single donut, so a batch of three donuts needs three toppings.
    craft_shaped("farming:donut_chocolate", {{COCOA_BEANS}, {"farming:donut"}});
    craft_shaped("farming:donut_apple", {{base::APPLE}, {"farming:donut"}});
}

}  // namespace

// Items are registered before the recipes that name them. Recipes also use items from the crops
// and farm blocks, which other functions register.
void register_foods() {
    for (const Food& f : FOODS) register_food(f);
    register_recipes();
}

}  // namespace farming::detail
