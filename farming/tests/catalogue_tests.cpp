// The crop catalogue, drop lists, foods and every recipe of the crops and farm goods.

#include <algorithm>

#include "farming_fixture.hpp"

namespace farming_test {
namespace {

using platform::CraftQuery;

// The drops of a node when every rarity draw gives (all) or none does (only rarity 1).
std::vector<std::string> drops(const std::string& node, bool all) {
    // The random source and the node definitions belong to the current server, so a Farm must
    // exist before this is called. Values left by an earlier script are dropped first, or they
    // would be drawn before these.
    platform::Random& r = platform::server().random();
    r.clear_script();
    // A draw of 0.0 lets every entry through, while 0.999 fails all but rarity 1. The longest full
    // list expected below has six items, so 16 values leave room.
    for (int i = 0; i < 16; ++i) r.script_value(all ? 0.0 : 0.999);
    auto out = platform::get_node_drops(Node{node});
    // Values that were not drawn must go, or they would steer later random draws in the same test.
    r.clear_script();
    return out;
}

// Takes each crop through its whole life: planting from the item, one forced timer expiry per
// stage, the end of the chain, and eating. The stage count of a case is checked from both sides,
// as the last stage must be reached and no further one may exist.
TEST(Crops, EveryCropPlantsOnSoilGrowsToItsLastStageAndEatsAsItSays) {
    struct Case {
        const char* plant;
        int stages;
        const char* item;  // the planting item
        int eat;           // 0: no use handler
    };
    const Case cases[] = {
        {"wheat", 8, "farming:seed_wheat", 0},
        {"cotton", 8, "farming:seed_cotton", 0},
        {"carrot", 8, "farming:carrot", 4},
        {"potato", 4, "farming:potato", 1},
        {"tomato", 8, "farming:tomato", 4},
        {"cucumber", 4, "farming:cucumber", 4},
        {"corn", 8, "farming:corn", 3},
        {"coffee", 5, "farming:coffee_beans", 0},
        {"melon", 8, "farming:melon_slice", 2},
        {"pumpkin", 8, "farming:pumpkin_slice", 2},
        {"raspberry", 4, "farming:raspberries", 1},
        {"blueberry", 4, "farming:blueberries", 1},
        {"rhubarb", 3, "farming:rhubarb", 1},
    };
    Farm f;
    platform::set_timeofday(NOON);
    // The 13 crops stand two nodes apart, from x = -12 to x = 12, so that a free column separates
    // neighbours.
    int x = -12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plant);
        const std::string plant = std::string("farming:") + c.plant;
        const V3i soil{x, 0, 0}, crop = soil + UP;
        x += 2;
        Farm::put(soil, farming::SOIL_WET);

        // Five items go in and four come back, so planting must take exactly one. Some crops are
        // planted from a seed, others from the harvest itself, yet stage 1 must stand on the soil
        // in either case.
        ItemStack left = f.place_on_top(ItemStack(c.item, 5), soil);
        EXPECT_EQ(left.count(), 4);
        EXPECT_EQ(Farm::at(crop), plant + "_1");
        EXPECT_TRUE(platform::get_node_timer(crop).is_started());

        // n is the stage before the expiry, so the loop ends with the step into the last stage.
        // For wheat it runs from 1 to 7.
        for (int n = 1; n < c.stages; ++n) {
            const platform::NodeDef* d = platform::registered_node(plant + "_" + std::to_string(n));
            EXPECT_EQ(platform::group_of(d->groups, "growing"), 1);
            EXPECT_EQ(platform::group_of(d->groups, "plant"), 1);
            EXPECT_FALSE(d->walkable);
            // The result is true while another stage follows the one just reached. For wheat, n =
            // 6 leads to stage 7 and gives true; n = 7 leads to stage 8 and gives false.
            EXPECT_EQ(Farm::expire(crop, 160), n + 1 < c.stages);
            EXPECT_EQ(Farm::at(crop), plant + "_" + std::to_string(n + 1));
        }
        const std::string last = plant + "_" + std::to_string(c.stages);
        // Outside the group "growing", the grown crop is no longer picked up by the periodic
        // action of setup_growth.
        EXPECT_EQ(platform::group_of(platform::registered_node(last)->groups, "growing"), 0);
        EXPECT_FALSE(platform::registered_node(plant + "_" + std::to_string(c.stages + 1)));

        const platform::ItemDef* item = platform::registered_item(c.item);
        ASSERT_TRUE(item);
        // A crop that is not eaten must have no use handler at all, rather than one that heals
        // nothing.
        EXPECT_EQ(bool(item->on_use), c.eat > 0);
        if (c.eat > 0) {
            // Health starts low so that the full gain can show: a carrot must take it from 5 to 9.
            f.player.set_hp(5);
            // Two items are used so that one is left to count. A handler that returns nothing
            // turns into an empty stack here, which fails the count below instead of reading an
            // empty optional.
            ItemStack after = item->on_use(ItemStack(c.item, 2), f.player, PointedThing{}).value_or(ItemStack());
            EXPECT_EQ(f.player.get_hp(), 5 + c.eat);
            EXPECT_EQ(after.count(), 1);
        }
    }
}

// Covers the stages that differ from the standard form of stage_node, often with a neighbouring
// stage beside them to show where the difference begins or ends.
TEST(Crops, TheirFormsDepartWhereTheCatalogueSays) {
    Farm f;
    const platform::NodeDef* melon = platform::registered_node(farming::MELON);
    EXPECT_TRUE(melon->walkable);
    // This also keeps seeds out of its place, since free_for_planting refuses a node that cannot
    // be built over.
    EXPECT_FALSE(melon->buildable_to);
    EXPECT_EQ(melon->description, "Melon");
    // The group matters because the melon is walkable: soil_action turns soil under a walkable
    // node into dirt unless that node is in "plant".
    EXPECT_EQ(platform::group_of(melon->groups, "plant"), 1);
    EXPECT_EQ(platform::group_of(melon->groups, "attached_node"), 0);
    EXPECT_EQ(platform::group_of(melon->groups, "not_in_creative_inventory"), 0);
    const platform::NodeDef* pumpkin = platform::registered_node("farming:pumpkin_8");
    EXPECT_EQ(platform::group_of(pumpkin->groups, "attached_node"), 0);
    // The larger drawing begins at stage 6, and stage 5 still has the plain scale. The selection
    // box does not grow with it: stage 6 keeps the same box as the first wheat stage.
    EXPECT_EQ(platform::registered_node("farming:corn_6")->visual_scale, 1.45);
    EXPECT_EQ(platform::registered_node("farming:corn_5")->visual_scale, 1.0);
    EXPECT_EQ(platform::registered_node("farming:corn_6")->selection_box,
              platform::registered_node("farming:wheat_1")->selection_box);
    EXPECT_EQ(platform::registered_node("farming:corn_6")->waving, "");
    EXPECT_EQ(platform::registered_node("farming:corn_8")->waving, "1");
    // Only the grown wheat stops sunlight; the stage before it still lets it pass.
    EXPECT_FALSE(platform::registered_node("farming:wheat_8")->sunlight_propagates);
    EXPECT_TRUE(platform::registered_node("farming:wheat_7")->sunlight_propagates);
    EXPECT_EQ(platform::registered_node(farming::SEED_WHEAT)->inventory_image, "farming_wheat_seed.png");
    EXPECT_EQ(platform::registered_node(farming::SEED_COTTON)->inventory_image, "farming_cotton_seed.png");
    EXPECT_EQ(platform::registered_item("farming:melon_slice")->inventory_image, "farming_melon_slice.png");

    // The grown pumpkin and the melon block stay when the soil under them goes; others drop.
    const V3i soil{0, 0, 0};
    // Each round digs the soil away, so it is laid anew before the next node is set on top.
    for (const char* node : {"farming:pumpkin_8", farming::MELON, "farming:carrot_8"}) {
        Farm::put(soil, farming::SOIL_WET);
        platform::set_node(soil + UP, Node{node});
        EXPECT_TRUE(platform::dig_node(soil, f.player));
        bool stays = std::string(node) != "farming:carrot_8";
        EXPECT_EQ(Farm::at(soil + UP), stays ? node : "air") << node;
        // Removes a node that stayed, so that the next round starts with a free place above the
        // soil.
        Farm::put(soil + UP, "air");
    }
}

// Each node is dropped twice, once with the draws all failing and once with them all succeeding.
// The two lists bound what a player can get, and an item in the second but not in the first
// depends on chance.
TEST(Crops, DropListsGiveEachEntryWithItsChance) {
    struct Case {
        const char* node;
        // The lists are compared in order and as written in the drop definition: equal items are
        // not merged, and a count such as "farming:beans 1" stays in the text.
        std::vector<std::string> least, most;
    };
    const std::string W = farming::WHEAT, SW = farming::SEED_WHEAT, C = farming::COTTON, S = farming::STRING,
                      SC = farming::SEED_COTTON;
    // Reading the wheat rows: stage 5 may give nothing, since both of its entries depend on
    // chance. Stage 6 always gives the seed and perhaps wheat. Stage 7 gives one of each for
    // certain and up to two of each.
    const Case cases[] = {
        {"farming:wheat_1", {}, {}},
        {"farming:wheat_4", {}, {}},
        {"farming:wheat_5", {}, {W, SW}},
        {"farming:wheat_6", {SW}, {W, SW}},
        {"farming:wheat_7", {W, SW}, {W, W, SW, SW}},
        {"farming:wheat_8", {W, SW}, {W, W, SW, SW}},
        {"farming:cotton_4", {}, {}},
        {"farming:cotton_5", {SC}, {SC}},
        {"farming:cotton_6", {C}, {C, C}},
        {"farming:cotton_7", {C, SC}, {C, C, SC, SC}},
        {"farming:cotton_8", {S, SC}, {S, S, S, SC, SC, SC}},
        {"farming:carrot_6", {}, {}},
        {"farming:carrot_7", {"farming:carrot"}, {"farming:carrot", "farming:carrot 2"}},
        {"farming:carrot_8", {"farming:carrot 2"}, {"farming:carrot 2", "farming:carrot 3"}},
        {"farming:potato_2", {}, {}},
        {"farming:potato_3", {"farming:potato"}, {"farming:potato", "farming:potato"}},
        {"farming:potato_4", {"farming:potato 2"}, {"farming:potato 2", "farming:potato 3"}},
        {"farming:tomato_7", {"farming:tomato"}, {"farming:tomato", "farming:tomato"}},
        {"farming:tomato_8", {"farming:tomato 3"}, {"farming:tomato 3", "farming:tomato 3"}},
        {"farming:cucumber_3", {}, {}},
        {"farming:cucumber_4", {"farming:cucumber"}, {"farming:cucumber", "farming:cucumber 2"}},
        {"farming:corn_7", {"farming:corn"}, {"farming:corn", "farming:corn", "farming:corn"}},
        {"farming:corn_8", {"farming:corn 2"}, {"farming:corn 2", "farming:corn 2", "farming:corn 2"}},
        {"farming:coffee_4", {}, {}},
        {"farming:coffee_5",
         {"farming:coffee_beans 2"},
         {"farming:coffee_beans 2", "farming:coffee_beans 2", "farming:coffee_beans 2"}},
        {"farming:melon_7", {}, {}},
        {"farming:melon_8", {"farming:melon_slice 9"}, {"farming:melon_slice 9"}},
        {"farming:pumpkin_8", {"farming:pumpkin_slice 9"}, {"farming:pumpkin_slice 9"}},
        {"farming:raspberry_4",
         {"farming:raspberries 2"},
         {"farming:raspberries 2", "farming:raspberries", "farming:raspberries"}},
        {"farming:blueberry_4",
         {"farming:blueberries 2"},
         {"farming:blueberries 2", "farming:blueberries", "farming:blueberries"}},
        {"farming:rhubarb_2", {}, {}},
        {"farming:rhubarb_3", {"farming:rhubarb 2"}, {"farming:rhubarb 2", "farming:rhubarb", "farming:rhubarb"}},
        {farming::BEANPOLE, {farming::BEANPOLE}, {farming::BEANPOLE}},
        {"farming:beanpole_2", {farming::BEANPOLE}, {farming::BEANPOLE}},
        {"farming:beanpole_5",
         {farming::BEANPOLE, "farming:beans 3"},
         {farming::BEANPOLE, "farming:beans 3", "farming:beans 2", "farming:beans 2"}},
        {farming::BEANBUSH, {"farming:beans 1"}, {"farming:beans 1", "farming:beans 1", "farming:beans 1"}},
        {"farming:cocoa_1", {}, {"farming:cocoa_beans 1"}},
        {"farming:cocoa_2", {"farming:cocoa_beans 1"}, {"farming:cocoa_beans 1"}},
        {"farming:cocoa_3", {"farming:cocoa_beans 2"}, {"farming:cocoa_beans 2", "farming:cocoa_beans 1"}},
        {farming::SEED_WHEAT, {farming::SEED_WHEAT}, {farming::SEED_WHEAT}},
        {farming::PUMPKIN, {"farming:pumpkin_slice 9"}, {"farming:pumpkin_slice 9"}},
        {farming::JACKOLANTERN_ON, {farming::JACKOLANTERN}, {farming::JACKOLANTERN}},
        {farming::JACKOLANTERN, {farming::JACKOLANTERN}, {farming::JACKOLANTERN}},
        {farming::SOIL_WET, {base::DIRT}, {base::DIRT}},
    };
    Farm f;
    for (const Case& c : cases) {
        EXPECT_EQ(drops(c.node, false), c.least) << c.node;
        EXPECT_EQ(drops(c.node, true), c.most) << c.node;
    }
    // Grown cotton gives items named string that arrive as cotton.
    EXPECT_EQ(ItemStack(farming::STRING).name(), farming::COTTON);
}

// One row type serves all three methods: a crafting row fills the grid and leaves the input empty,
// while a cooking or fuel row does the reverse. The method decides which of the two is read.
struct RecipeCase {
    std::vector<std::vector<std::string>> grid;  // crafting; empty for cooking and fuel
    std::string input;                           // cooking or fuel
    CraftQuery::Method method;
    std::string output;
    double time;                    // cooking or burning
    std::vector<std::string> left;  // replacements
};

// Looks up each recipe by its ingredients and compares the item, the time and what is left in the
// grid. A row therefore fails too when another recipe answers to the same ingredients with a
// different result.
TEST(Recipes, EveryRecipeOfTheCropsAndFarmGoodsGivesItsResult) {
    Farm f;
    using M = CraftQuery::Method;
    const std::string W = farming::WHEAT, CB = farming::COCOA_BEANS, G = base::GLASS, GL = base::GOLD_LUMP;
    const std::string CORN = "farming:corn", MS = "farming:melon_slice", PS = "farming:pumpkin_slice";
    const std::string RH = "farming:rhubarb", BB = "farming:blueberries";
    // Flour appears twice, with four wheat in a square and then in the corners of the full grid,
    // to show that the arrangement is free. Outputs carry a count only above one, so
    // "farming:cookie 8" stands beside a plain "farming:chocolate_dark".
    const RecipeCase cases[] = {
        // Bean poles and cocoa.
        {{{base::STICK, "", base::STICK}, {base::STICK, "", base::STICK}}, "", M::normal, farming::BEANPOLE, 0, {}},
        {{{farming::BEANS}}, "", M::normal, dye::GREEN, 0, {}},
        {{{CB}}, "", M::normal, "dye:brown 2", 0, {}},
        {{{W, CB, W}}, "", M::normal, "farming:cookie 8", 0, {}},
        {{{CB, CB, CB}}, "", M::normal, "farming:chocolate_dark", 0, {}},
        // Foods and crafts, in any arrangement where shapeless.
        {{{W, W}, {W, W}}, "", M::normal, farming::FLOUR, 0, {}},
        {{{W, "", W}, {"", "", ""}, {W, "", W}}, "", M::normal, farming::FLOUR, 0, {}},
        {{}, farming::FLOUR, M::cooking, farming::BREAD, 15, {}},
        {{{W, W, W}, {W, W, W}, {W, W, W}}, "", M::normal, "farming:straw 3", 0, {}},
        {{{farming::STRAW}}, "", M::normal, "farming:wheat 3", 0, {}},
        {{{farming::COTTON, farming::COTTON}, {farming::COTTON, farming::COTTON}}, "", M::normal, wool::WHITE, 0, {}},
        {{{"", GL, ""}, {GL, "farming:carrot", GL}, {"", GL, ""}}, "", M::normal, "farming:carrot_gold", 0, {}},
        {{}, CORN, M::cooking, "farming:corn_cob", 10, {}},
        {{{vessels::GLASS_BOTTLE, CORN, CORN}, {CORN, CORN, CORN}}, "", M::normal, "farming:bottle_ethanol", 0, {}},
        {{}, "farming:bottle_ethanol", M::fuel, "", 240, {vessels::GLASS_BOTTLE}},
        {{{G, "", G}, {"", G, ""}}, "", M::normal, "farming:drinking_cup 5", 0, {}},
        {{{farming::DRINKING_CUP, "farming:coffee_beans", bucket::BUCKET_WATER}},
         "",
         M::normal,
         "farming:coffee_cup",
         0,
         {bucket::BUCKET_EMPTY}},
        {{}, "farming:coffee_cup", M::cooking, "farming:coffee_cup_hot", 5, {}},
        {{}, "farming:potato", M::cooking, "farming:baked_potato", 10, {}},
        {{{MS, MS, MS}, {MS, MS, MS}, {MS, MS, MS}}, "", M::normal, farming::MELON, 0, {}},
        {{{farming::MELON}}, "", M::normal, "farming:melon_slice 9", 0, {}},
        {{{PS, PS, PS}, {PS, PS, PS}, {PS, PS, PS}}, "", M::normal, farming::PUMPKIN, 0, {}},
        {{{"", "", farming::PUMPKIN}}, "", M::normal, "farming:pumpkin_slice 9", 0, {}},
        {{{base::TORCH}, {farming::PUMPKIN}}, "", M::normal, farming::JACKOLANTERN, 0, {}},
        {{{PS, "", ""}, {"", farming::FLOUR, ""}, {"", "", PS}}, "", M::normal, "farming:pumpkin_dough", 0, {}},
        {{}, "farming:pumpkin_dough", M::cooking, "farming:pumpkin_bread", 10, {}},
        {{{BB, farming::BREAD, BB}}, "", M::normal, "farming:muffin_blueberry 2", 0, {}},
        {{{base::SNOW}, {"farming:raspberries"}, {vessels::DRINKING_GLASS}},
         "",
         M::normal,
         "farming:smoothie_raspberry",
         0,
         {}},
        {{{"", "farming:sugar", ""}, {RH, RH, RH}, {W, W, W}}, "", M::normal, "farming:rhubarb_pie", 0, {}},
        {{}, base::PAPYRUS, M::cooking, "farming:sugar 2", 3, {}},
        {{{"", W, ""}, {W, "", W}, {"", W, ""}}, "", M::normal, "farming:donut 3", 0, {}},
        {{{CB}, {"farming:donut"}}, "", M::normal, "farming:donut_chocolate", 0, {}},
        {{{base::APPLE}, {"farming:donut"}}, "", M::normal, "farming:donut_apple", 0, {}},
    };
    for (const RecipeCase& c : cases) {
        // Fuel has no output item, so its input names the row in a failure message.
        SCOPED_TRACE(c.output.empty() ? c.input : c.output);
        // Fuel goes through cook as well; the method passed along tells it apart from cooking.
        platform::CraftResult r = c.method == M::normal ? craft(c.grid) : cook(c.input, c.method);
        EXPECT_EQ(r.item.to_string(), c.output);
        // Exact comparison of doubles works here because the expected times are whole numbers.
        // Crafting rows expect 0.
        EXPECT_EQ(r.time, c.time);
        // Replacements are turned into text so that they compare as one list. A row with no
        // replacements thus also checks that nothing is given back, as with the smoothie, whose
        // glass returns only on eating.
        std::vector<std::string> left;
        for (const ItemStack& s : r.replacements) left.push_back(s.to_string());
        EXPECT_EQ(left, c.left);
    }
}

// Checks the health gained from each food and the container that comes back. Items that only serve
// as ingredients or fuel are listed with 0 to make sure that they cannot be eaten.
TEST(Foods, EatValuesAndWhatIsGivenBack) {
    struct Case {
        const char* item;
        int eat;  // 0: not eaten
        const char* back;
    };
    const Case cases[] = {
        {"farming:flour", 0, ""},
        {"farming:bread", 5, ""},
        {"farming:sugar", 0, ""},
        {"farming:carrot_gold", 6, ""},
        {"farming:corn_cob", 5, ""},
        {"farming:bottle_ethanol", 0, ""},
        {"farming:baked_potato", 6, ""},
        {"farming:pumpkin_dough", 0, ""},
        {"farming:pumpkin_bread", 8, ""},
        {"farming:muffin_blueberry", 2, ""},
        {"farming:smoothie_raspberry", 2, vessels::DRINKING_GLASS},
        {"farming:rhubarb_pie", 6, ""},
        {"farming:donut", 4, ""},
        {"farming:donut_chocolate", 6, ""},
        {"farming:donut_apple", 6, ""},
        {"farming:cookie", 2, ""},
        {"farming:chocolate_dark", 3, ""},
        {farming::BEANS, 1, ""},
        {farming::COCOA_BEANS, 0, ""},
        {"farming:coffee_cup", 2, farming::DRINKING_CUP},
        {"farming:coffee_cup_hot", 3, farming::DRINKING_CUP},
        {farming::DRINKING_CUP, 0, ""},
    };
    Farm f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const platform::ItemDef* d = platform::registered_item(c.item);
        // A failed assertion ends the whole test, not just this row, so the foods after a missing
        // item are not tried.
        ASSERT_TRUE(d);
        EXPECT_EQ(bool(d->on_use), c.eat > 0);
        // Items without a use handler are done here; calling the empty handler below would throw.
        if (!d->on_use) continue;
        // From 1 health even the largest gain shows in full: pumpkin bread must lead to 9.
        f.player.set_hp(1);
        // A single item is eaten, so nothing of the food remains and the returned stack holds just
        // what is given back: a drinking glass for the smoothie, or an empty stack for bread.
        auto after = d->on_use(ItemStack(c.item), f.player, PointedThing{});
        EXPECT_EQ(f.player.get_hp(), 1 + c.eat);
        // An eaten food must return a stack even when it is empty; without this the next line
        // could read an empty optional.
        ASSERT_TRUE(after);
        EXPECT_EQ(after->to_string(), c.back);
    }
}

// A package that depends on farming and registers plants of its own. The expectations sit in its
// load function, so they run while a Farm is set up with it. The last two calls must be refused:
// one name has no colon, and one plant has a single step.
const platform::Package& outside_plants_package() {
    static const platform::Package p{"garden", {"farming"}, {}, [] {
                                         EXPECT_TRUE(farming::register_plant("garden:berry", {"Berry", 3}));
                                         // Three steps make the shortest chain with a middle
                                         // stage, which lets the test below see one expiry that
                                         // goes on and one that ends.
                                         EXPECT_TRUE(farming::register_plant(":other:herb", {"Herb", 2}));
                                         // The leading ':' is accepted, and the plant keeps the
                                         // prefix "other" although the package is called "garden".
                                         EXPECT_FALSE(farming::register_plant("nopackage", {"Bad", 3}));
                                         EXPECT_FALSE(farming::register_plant("garden:short", {"Short", 1}));
                                     }};
    return p;
}

TEST(RegisterPlant, GivesASeedAHarvestAndAGrowingChain) {
    Farm f(farm_spec({}, {&outside_plants_package()}));
    // One log entry for each of the two refused plants; the accepted ones must add none.
    EXPECT_EQ(f.world.capture().count_log("cannot register plant"), 2u);
    for (const char* name : {"garden:seed_berry", "garden:berry", "other:seed_herb", "other:herb_2"})
        EXPECT_TRUE(platform::registered_item(name)) << name;
    // A refusal comes before the first registration, so not even the seed of the one-step plant
    // may exist.
    EXPECT_FALSE(platform::registered_item("garden:seed_short"));
    EXPECT_EQ(platform::registered_item("garden:seed_berry")->description, "Berry Seed");
    // Tested first because the next check reads through the pointer.
    ASSERT_TRUE(farming::plant_stage("garden:berry_1"));
    // The first stage lists the stages still to come, in growing order and without itself.
    EXPECT_EQ(farming::plant_stage("garden:berry_1")->stages_left,
              (std::vector<std::string>{"garden:berry_2", "garden:berry_3"}));

    platform::set_timeofday(NOON);
    Farm::put({0, 0, 0}, farming::SOIL_WET);
    EXPECT_EQ(f.place_on_top(ItemStack("garden:seed_berry", 2), {0, 0, 0}).count(), 1);
    EXPECT_EQ(Farm::at({0, 1, 0}), "garden:berry_1");
    // The first expiry leads to berry_2, with one stage still ahead; the second reaches berry_3,
    // where growth ends.
    EXPECT_TRUE(Farm::expire({0, 1, 0}, 160));
    EXPECT_FALSE(Farm::expire({0, 1, 0}, 160));
    // With the draws failing, only the two certain entries remain, the harvest before the seed as
    // register_plant lists them.
    EXPECT_EQ(drops("garden:berry_3", false), (std::vector<std::string>{"garden:berry", "garden:seed_berry"}));
}

}  // namespace
}  // namespace farming_test
