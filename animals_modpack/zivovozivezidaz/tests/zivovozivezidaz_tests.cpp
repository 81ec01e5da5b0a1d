/*
 * Checks the package through the platform's public calls after loading it into a test world
 * together with the packages it needs. Each test gets its own fixture and so a freshly loaded
 * world; health, entities and log lines do not carry over between tests. The tests then read the
 * registry, query recipes, eat, punch and look up egg looks. A small extra package supplies an
 * entity to hit, so no real animal package is needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/faunex.hpp"
#include "faunex/zivovozivezidazdata.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using platform::ItemStack;
namespace z = zivovozivezidaz;

// A target with the chicken's armour, to see what the sword does.
const platform::Package& target_package() {
    // Positional fields: the name, no dependencies, no optional ones, and the load function.
    static const platform::Package p{"targets", {}, {}, [] {
        platform::EntityDef def;
        def.name = "targets:chicken_like";
        // Low on purpose: the sword's blow exceeds it, so the damage is capped at 5.
        def.initial_properties.hp_max = 5;
        def.factory = [] { return std::make_unique<platform::EntityScript>(); };
        platform::register_entity(std::move(def));
    }};
    return p;
}

class MaterialsTest : public ::testing::Test {
protected:
    // Static because it is called while the world member is being initialised.
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &z::package(),
                      &target_package()};
        return s;
    }
    platform::testing::TestWorld world{spec()};

    // Looks up the result for a grid given as rows, which may be short: {{p}, {p}} becomes p,
    // empty, empty, p, empty, empty, two rows of a grid three wide.
    static platform::CraftResult craft(const std::vector<std::vector<std::string>>& rows) {
        platform::CraftQuery q;
        q.width = 3;
        // Takes each row by copy, since it is resized and the argument is const.
        for (auto row : rows) {
            row.resize(3);
            // The cells go in row by row. Empty ones need a stack too, or the cells after them
            // would move to other columns.
            for (auto& cell : row) q.items.push_back(cell.empty() ? ItemStack() : ItemStack(cell));
        }
        return platform::get_craft_result(q);
    }
};

TEST_F(MaterialsTest, LoadsBetweenItsTwoLinesAfterTheFramework) {
    const auto& log = world.capture().log;
    // Gives the index of the first log line with exactly this text, or -1, so that a missing line
    // fails the checks on the indices.
    auto at = [&](std::string_view text) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].text == text) return int(i);
        return -1;
    };
    int opening = at("MOD: zivovozivezidaz loading ...");
    int closing = at("MOD: zivovozivezidaz mod version 0.1.0 loaded");
    // These two must stop the test, because both numbers index the log below.
    ASSERT_GE(opening, 0);
    ASSERT_GT(closing, opening);
    EXPECT_EQ(log[size_t(opening)].level, platform::LogLevel::action);
    EXPECT_EQ(log[size_t(closing)].level, platform::LogLevel::action);
    auto order = platform::loaded_packages();
    // A name that is not in the list gets the list's length, so a framework that was not loaded
    // cannot count as coming first.
    auto pos = [&](std::string_view n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(pos("faunex"), pos(z::PACKAGE));
}

// The cases cover all 29 craft items and both tools. They are written out by hand, so a new item
// needs its own row here.
TEST_F(MaterialsTest, StackMaximaAndKinds) {
    struct Case {
        const char* name;
        int stack_max;
    };
    const Case cases[] = {
        {z::SADDLE, 1},        {z::MEAT_UNDEAD, 5},   {z::MEAT_TOXIC, 5},    {z::MEAT_OSTRICH, 5},
        {z::EGG_BIG, 5},       {z::LASSO, 10},        {z::NET, 10},          {z::CONTRACT, 10},
        {z::MILK, 10},         {z::EGG, 10},          {z::FUR_DEER, 10},     {z::COAT_CATTLE, 10},
        {z::DEER_HORNS, 20},   {z::IVORY, 20},        {z::MEAT_RAW, 25},     {z::MEAT_PORK, 25},
        {z::MEAT_BEEF, 25},    {z::MEAT_CHICKEN, 25}, {z::MEAT_LAMB, 25},    {z::MEAT_VENISON, 25},
        {z::FISH_BLUEWHITE, 25}, {z::FISH_CLOWNFISH, 25}, {z::FEATHER, 25},  {z::BONE, 25},
        {z::FUR, 25},          {z::SCALE_GOLDEN, 25}, {z::SCALE_WHITE, 25},  {z::SCALE_GREY, 25},
        {z::SCALE_BLUE, 25},   {z::SWORD_DEAMONDEATH, 1}, {z::SCISSORS, 1},
    };
    for (const Case& c : cases) {
        const platform::ItemDef* d = platform::registered_item(c.name);
        // Ends the test on an unknown name, as the definition is dereferenced below.
        ASSERT_NE(d, nullptr) << c.name;
        // Asks a stack rather than the definition, which checks the limit that applies in use.
        EXPECT_EQ(ItemStack(c.name).stack_max(), c.stack_max) << c.name;
        bool is_tool = std::string_view(c.name) == z::SWORD_DEAMONDEATH || std::string_view(c.name) == z::SCISSORS;
        EXPECT_EQ(d->type, is_tool ? platform::ItemType::tool : platform::ItemType::craft) << c.name;
    }
    // Every meat and both fish share one image; the sword shows the steel sword's.
    EXPECT_EQ(platform::registered_item(z::FISH_CLOWNFISH)->inventory_image, "zivovozivezidaz_meat_raw.png");
    EXPECT_EQ(platform::registered_item(z::SWORD_DEAMONDEATH)->inventory_image, base::SWORD_STEEL_IMAGE);
    EXPECT_EQ(platform::registered_item(z::SWORD_DEAMONDEATH)->description, "Sword (Deamondeath)");
    EXPECT_EQ(platform::registered_item(z::MEAT_UNDEAD)->description, "Meat (not quite dead)");
}

TEST_F(MaterialsTest, FoodsChangeHealthByTheirValue) {
    struct Case {
        const char* name;
        double hp_after;  // from 10
        bool meat;
    };
    const Case cases[] = {
        {z::MEAT_TOXIC, 5, true},   {z::MEAT_UNDEAD, 8, true}, {z::MEAT_OSTRICH, 13, true},
        {z::MEAT_BEEF, 11, true},   {z::FISH_BLUEWHITE, 11, true}, {z::MILK, 11, false},
    };
    // One player eats all the foods in turn, so the health is set back before each.
    platform::ObjectRef eater = world.player("eater", platform::Vec3{0, 0, 0});
    for (const Case& c : cases) {
        const platform::ItemDef* d = platform::registered_item(c.name);
        ASSERT_TRUE(d && d->on_use) << c.name;
        // From 10 there is room both ways: the results run from 10 - 5 = 5 for toxic meat to 10 +
        // 3 = 13 for ostrich.
        eater.set_hp(10);
        // Three items go in and two must come back: eating takes one and leaves the rest, also for
        // the harmful foods.
        auto left = d->on_use(ItemStack(std::string(c.name) + " 3"), eater, {});
        ASSERT_TRUE(left) << c.name;
        EXPECT_EQ(left->count(), 2) << c.name;
        EXPECT_DOUBLE_EQ(eater.get_hp(), c.hp_after) << c.name;
        EXPECT_EQ(platform::item_group(c.name, "eatable"), 1) << c.name;
        EXPECT_EQ(platform::item_group(c.name, "meat"), c.meat ? 1 : 0) << c.name;
    }
    // A sample of the items without an eat value; they must lack both the handler and the group.
    for (const char* inedible : {z::EGG, z::FEATHER, z::LASSO, z::BONE}) {
        EXPECT_FALSE(platform::registered_item(inedible)->on_use) << inedible;
        EXPECT_EQ(platform::item_group(inedible, "eatable"), 0) << inedible;
    }
}

TEST_F(MaterialsTest, RecipesOfThePackage) {
    const std::string p = base::PAPER, f = z::FEATHER;
    EXPECT_EQ(craft({{p}, {p}}).item.to_string(), z::CONTRACT);
    // The same two papers in the right column of the lower rows: a recipe smaller than the grid
    // matches wherever it is placed.
    EXPECT_EQ(craft({{"", "", ""}, {"", "", p}, {"", "", p}}).item.to_string(), z::CONTRACT);
    // The right count in the wrong shape gives nothing, and neither does a single paper.
    EXPECT_TRUE(craft({{p, p}}).item.empty());
    EXPECT_TRUE(craft({{p}}).item.empty());
    EXPECT_EQ(craft({{f, f, f}, {f, f, f}, {f, f, f}}).item.to_string(), wool::WHITE);
    // Eight feathers with the last corner empty: the recipe needs the whole grid.
    EXPECT_TRUE(craft({{f, f, f}, {f, f, f}, {f, f, ""}}).item.empty());
    // The framework's own crafts of the tools this package defines.
    EXPECT_EQ(craft({{z::BONE}, {z::BONE}, {base::STICK}}).item.name(), z::SWORD_DEAMONDEATH);
}

TEST_F(MaterialsTest, SwordHurtsAndScissorsOnlyShear) {
    const platform::ItemDef* sword = platform::registered_item(z::SWORD_DEAMONDEATH);
    // Guards the dereference that follows.
    ASSERT_TRUE(sword->tool_capabilities);
    const auto& caps = *sword->tool_capabilities;
    EXPECT_DOUBLE_EQ(caps.full_punch_interval, 0.5);
    EXPECT_EQ(caps.max_drop_level, 1);
    // Checked first because at() throws on a missing key.
    ASSERT_TRUE(caps.groupcaps.count("deamon"));
    EXPECT_EQ(caps.groupcaps.at("deamon").maxlevel, 3);
    EXPECT_DOUBLE_EQ(caps.groupcaps.at("deamon").times.at(3), 0.05);
    EXPECT_EQ(caps.groupcaps.at("fleshy").uses, 10);
    EXPECT_EQ(caps.groupcaps.at("choppy").maxlevel, 0);

    world.area({-2, -2, -2}, {2, 2, 2});
    // The target and the player both stand inside the area prepared above.
    platform::ObjectRef target = platform::add_entity({0, 0, 0}, "targets:chicken_like");
    ASSERT_TRUE(target.valid());
    // The armour value works as a percentage, so 90 lets nine tenths of the fleshy damage through.
    target.set_armor_groups({{"fleshy", 90}});
    platform::ObjectRef player = world.player("hunter", platform::Vec3{1, 0, 0});
    EXPECT_NEAR(target.punch(player, 1.0, caps), 5.0, 1e-9);  // 6 x 0.9 = 5.4, all of its 5 hit points

    const platform::ItemDef* scissors = platform::registered_item(z::SCISSORS);
    ASSERT_TRUE(scissors->tool_capabilities);
    const auto& sc = *scissors->tool_capabilities;
    ASSERT_EQ(sc.groupcaps.size(), 1u);
    // No times at all is the intended state; the group is there for its uses and level.
    EXPECT_TRUE(sc.groupcaps.at("wool").times.empty());
    EXPECT_EQ(sc.groupcaps.at("wool").uses, 40);
    EXPECT_EQ(sc.groupcaps.at("wool").maxlevel, 1);
    // With no damage groups the scissors have nothing to hurt with.
    EXPECT_TRUE(sc.damage_groups.empty());
}

TEST_F(MaterialsTest, EggLooksForDroppedEggs) {
    const zivovozivezidazdata_entry* egg = zivovozivezidazdata_for(z::EGG);
    const zivovozivezidazdata_entry* big = zivovozivezidazdata_for(z::EGG_BIG);
    // Both pointers are dereferenced below, so a missing entry has to end the test here.
    ASSERT_TRUE(egg && big);
    // Exactly the two eggs: the load clears the table first, and nothing else in this world adds a
    // look.
    EXPECT_EQ(zivovozivezidazdata().size(), 2u);
    EXPECT_EQ(egg->graphics_3d.visual, "mesh");
    EXPECT_EQ(egg->graphics_3d.mesh, "zivovozivezidaz_egg_ent.b3d");
    EXPECT_EQ(egg->graphics_3d.textures, std::vector<std::string>{"zivovozivezidaz_egg_ent_mesh.png"});
    EXPECT_EQ(egg->graphics_3d.collisionbox, (std::array<double, 6>{-0.12, -0.125, -0.12, 0.12, 0.125, 0.12}));
    EXPECT_EQ(big->graphics_3d.collisionbox, (std::array<double, 6>{-0.24, -0.25, -0.24, 0.24, 0.25, 0.24}));
    EXPECT_EQ(big->graphics_3d.visual_size, (platform::Vec3{2, 2, 2}));
    // The big egg is the small one's model scaled up, not a model of its own.
    EXPECT_EQ(big->graphics_3d.mesh, egg->graphics_3d.mesh);
    // A drop with no entry gets the framework's sprite look.
    EXPECT_EQ(zivovozivezidazdata_for(z::FEATHER), nullptr);
}

}  // namespace
