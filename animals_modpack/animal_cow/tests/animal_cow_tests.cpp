/*
 * Checks the cattle package inside a simulated world: what it logs and registers on loading, what
 * its kills drop, how its mobs are defined, and how they behave over time. The fixture builds a
 * flat world with the package and the others it is run with, and each test then reads definitions
 * directly or steps that world forward. Tests of chance queue their own random values first, so a
 * result can be traced to exact draws. Tests of milking and growing up instead let game time pass
 * and compare counts before and after.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "animal_cow/animal_cow.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/runtime.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace animal_cow;
using platform::Vec3;
using Strings = std::vector<std::string>;
// The flat land: grass at this height over dirt and stone.
constexpr int GROUND = 8;

// GoogleTest builds a new fixture for each test, so no mob, inventory or queued draw carries over
// from one test to the next. The world member is initialized before the constructor body runs,
// which is why that body can already use it.
class CowTest : public ::testing::Test {
protected:
    // Static, because it supplies the initializer of the world member while the fixture is still
    // being constructed. The unqualified package() in the list is animal_cow's, found through the
    // using directive above.
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.mapgen = "flat";
        s.packages = {&base::package(),    &dye::package(),
                      &wool::package(),    &vessels::package(),
                      &faunex::package(),  &zivovozivezidaz::package(),
                      &package()};
        return s;
    }
    CowTest() {
        // With GROUND at 8 this spans y 4 to 16, and x and z from -24 to 24, so the mobs the tests
        // add at y 10 and x -6 to 12 are inside it.
        world.area({-24, GROUND - 4, -24}, {24, GROUND + 8, 24});
        run(3);  // the map's own spawning has run
    }
    void run(double seconds) { world.run(seconds, platform::step_length()); }
    platform::testing::TestWorld world{spec()};
};

TEST_F(CowTest, LoadsInOrderWithItsLines) {
    Strings lines;
    // The rfind call with position 0 matches only at the start of a line. The filter takes adding
    // lines from whichever package logs them, so the exact comparison below also fails if another
    // package in the spec writes one at action level.
    for (auto& l : world.capture().log)
        if (l.level == platform::LogLevel::action &&
            (l.text.find("animal_cow") != std::string::npos || l.text.rfind("\tadding", 0) == 0))
            lines.push_back(l.text);
    EXPECT_EQ(lines, (Strings{"MOD: animal_cow mod loading ...", "\tadding baby_calf_f", "\tadding baby_calf_m",
                              "\tadding cow", "\tadding steer",
                              "MOD: animal_cow mod             version 0.1.3 loaded"}));
    // The offset counts from zero: 19 characters for "MOD: animal_cow mod", then 13 spaces, put
    // "version" at 32. Changing the padding breaks this even if the words stay the same.
    EXPECT_EQ(lines.back().find("version"), 32u);
    EXPECT_EQ(faunex_rtd().registred_mob, (Strings{CALF_F, CALF_M, COW, STEER}));
    EXPECT_EQ(world.server().stats().log_errors, 0u);
}

// The first draw decides between six and five beef, the second the coat, the third the bone. The
// limits are 0.25, 0.25 and 0.1, and a draw equal to its limit fails: 0.249, 0.249, 0.099 gives
// everything, while 0.25, 0.25, 0.1 gives five beef alone.
TEST_F(CowTest, CattleDropByItsDraws) {
    struct Case {
        std::vector<double> draws;
        Strings result;
    };
    const std::string b5 = "zivovozivezidaz:meat_beef 5", b6 = "zivovozivezidaz:meat_beef 6",
                      coat = "zivovozivezidaz:coat_cattle 1", bone = "zivovozivezidaz:bone 1";
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, {b6, coat, bone}},     {{0.249, 0.249, 0.099}, {b6, coat, bone}},
        {{0.25, 0.25, 0.1}, {b5}},               {{0.99, 0.1, 0.5}, {b5, coat}},
        {{0.1, 0.9, 0.05}, {b6, bone}},          {{0.5, 0.5, 0.09999}, {b5, bone}},
    };
    for (const Case& c : cases) {
        for (double d : c.draws) world.random().script_value(d);
        EXPECT_EQ(cattle_drop(), c.result) << c.draws[0] << " " << c.draws[1] << " " << c.draws[2];
        // Nothing may stay queued, even when an item does not drop. A value left over would also
        // be taken as the first draw of the next case and shift its results.
        EXPECT_EQ(world.random().scripted_left(), 0u) << "three draws, always";
    }
}

TEST_F(CowTest, TheRecordsOfTheCattle) {
    auto cow = faunex_get_mob_definition(COW);
    ASSERT_TRUE(cow);
    EXPECT_EQ(cow->generic.description, "Cow");
    EXPECT_EQ(cow->generic.base_health, 40);
    EXPECT_EQ(cow->generic.armor_groups, (platform::Groups{{"fleshy", 60}}));
    EXPECT_EQ(cow->movement.min_speed, 0.025);
    EXPECT_EQ(cow->movement.max_speed, 0.3);
    Strings names;
    for (auto& s : cow->states) names.push_back(s.name);
    // The order matters here, because the checks below reach into the list by index: 1 is "flee"
    // and 3 is "default".
    EXPECT_EQ(names, (Strings{"walking", "flee", "eating", "default"}));
    EXPECT_EQ(cow->states[1].typical_state_time, 30);
    EXPECT_EQ(std::get<double>(cow->states[3].chance), 0.25);
    EXPECT_EQ(cow->states[3].graphics_3d->collisionbox, (std::array<double, 6>{-1.5, -1.5, -0.75, 0.8, 0.7, 0.75}));
    EXPECT_EQ(cow->animation.at("walk").basevelocity, 0.35);
    ASSERT_TRUE(cow->harvest);
    EXPECT_EQ(cow->harvest->tool, vessels::DRINKING_GLASS);
    EXPECT_TRUE(cow->harvest->tool_consumed);
    EXPECT_EQ(cow->harvest->result, zivovozivezidaz::MILK);
    EXPECT_EQ(cow->harvest->transforms_to, "");
    EXPECT_EQ(cow->harvest->min_delay, 60);
    EXPECT_FALSE(cow->harvest->max_tool_usage);
    EXPECT_EQ(cow->spawning.primary_algorithms.at(0).algorithm, "big_willow_mapgen");
    EXPECT_EQ(cow->spawning.primary_algorithms.at(0).density, 200);

    // The steer, the calves: whole mobs of their own.
    struct Case {
        const char* type;
        std::array<double, 6> box;
        std::optional<std::string> grows_into;
    };
    // The steer's box is the cow's multiplied by 1.1, for example -1.5 to -1.65 and 0.8 to 0.88.
    // Both calves share one box and differ in what they grow into.
    const Case cases[] = {
        {STEER, {-1.65, -1.65, -0.825, 0.88, 0.77, 0.825}, std::nullopt},
        {CALF_F, {-0.8, -0.8, -0.5, 0.8, 0.8, 0.5}, COW},
        {CALF_M, {-0.8, -0.8, -0.5, 0.8, 0.8, 0.5}, STEER},
    };
    for (const Case& c : cases) {
        auto d = faunex_get_mob_definition(c.type);
        ASSERT_TRUE(d) << c.type;
        const state_definition* def = mob_state::get_state_by_name(*d, "default");
        // The assertion comes before the pointer is used. On failure it leaves the whole test, so
        // later cases are not checked either.
        ASSERT_TRUE(def && def->graphics_3d) << c.type;
        EXPECT_EQ(def->graphics_3d->collisionbox, c.box) << c.type;
        EXPECT_EQ(d->generic.envid, "meadow");
        EXPECT_TRUE(d->generic.kill_result_fn || !d->generic.kill_result.empty()) << c.type;
        EXPECT_FALSE(d->harvest) << "only the cow gives milk";
        EXPECT_EQ(d->catching->tool, zivovozivezidaz::LASSO);
        // A missing transform is turned into nullopt, so one comparison covers both directions: a
        // calf must name its adult, and the steer must have no transform at all.
        EXPECT_EQ(d->auto_transform ? std::optional(d->auto_transform->result) : std::nullopt, c.grows_into);
    }
}

// Whatever the draws, no cattle flee by themselves; the cow's "default" is drawn like any state.
TEST_F(CowTest, NoCattleFleesByChance) {
    double x = -12;
    for (const char* type : {COW, STEER, CALF_F, CALF_M}) {
        // The x step is applied before use, so the four animals stand at -6, 0, 6 and 12.
        mob_entity* m = faunex_mob(platform::add_entity({x += 6, GROUND + 2, 0}, type));
        ASSERT_TRUE(m && m->dynamic_data && m->dynamic_data->state) << type;
        std::set<std::string> entered;
        for (int round = 0; round < 600; ++round) {
            // Even rounds queue forty draws of 0.0, the lowest possible value, while odd rounds
            // use the world's ordinary generator. Together they try both the extreme and the usual
            // choices.
            if (round % 2 == 0)
                for (int i = 0; i < 40; ++i) world.random().script_value(0.0);
            // A negative remaining time makes the state due for a change at once, so 600 choices
            // need no simulated waiting.
            m->dynamic_data->state->time_to_next_change = -1;
            mob_state::callback(*m, platform::get_gametime(), 0);
            // Zeros the callback did not use must go, or they would leak into the following odd
            // round and into the next animal.
            world.random().clear_script();
            entered.insert(m->dynamic_data->state->current->name);
        }
        std::string t = type;
        // Comparing through a std::string compares the text; two const char pointers would compare
        // addresses. Only the grown cattle are expected to eat.
        bool grown = t == COW || t == STEER;
        EXPECT_EQ(entered, grown ? (std::set<std::string>{"default", "eating", "walking"})
                                 : (std::set<std::string>{"default", "walking"}))
            << type;
    }
}

TEST_F(CowTest, MilkingTakesAGlassOncePerMinute) {
    mob_entity* cow = faunex_mob(platform::add_entity({0, GROUND + 2, 0}, COW));
    ASSERT_NE(cow, nullptr);
    platform::ObjectRef farmer = world.player("farmer", Vec3{0, GROUND + 1, -3});
    farmer.inventory()->add_item("main", platform::ItemStack(std::string(vessels::DRINKING_GLASS) + " 3"));
    farmer.set_wield_index(1);
    double health = cow->object.get_hp();
    // Too soon after its activation: nothing.
    run(30);
    platform::player_punch(farmer, cow->object);
    EXPECT_EQ(platform::testing::count_items(farmer, zivovozivezidaz::MILK), 0);
    EXPECT_EQ(platform::testing::count_items(farmer, vessels::DRINKING_GLASS), 3);
    // More than 60 s after the last try: milk in, glass out; at once again: nothing.
    run(61);
    platform::player_punch(farmer, cow->object);
    EXPECT_EQ(platform::testing::count_items(farmer, zivovozivezidaz::MILK), 1);
    EXPECT_EQ(platform::testing::count_items(farmer, vessels::DRINKING_GLASS), 2);
    platform::player_punch(farmer, cow->object);
    EXPECT_EQ(platform::testing::count_items(farmer, zivovozivezidaz::MILK), 1);
    EXPECT_EQ(platform::testing::count_items(farmer, vessels::DRINKING_GLASS), 2);
    EXPECT_EQ(cow->object.get_hp(), health) << "milking does not hurt";
    EXPECT_TRUE(cow->object.valid());

    // With no room the milk lies at the cow.
    run(61);
    platform::InventoryList* main = farmer.inventory()->list("main");
    // Filling starts at index 1 and overwrites the milk from before. Index 0 keeps the two
    // glasses, and since milking uses up only one of them, that slot does not become free for the
    // milk.
    for (size_t i = 1; i < main->size(); ++i) main->set(i, platform::ItemStack("base:dirt 99"));
    platform::player_punch(farmer, cow->object);
    world.step(0.01);
    bool lies = false;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(*cow->object.get_pos(), 3))
        lies |= o.entity_name() == "__builtin:item" &&
                o.entity()->get_staticdata().find(zivovozivezidaz::MILK) != std::string::npos;
    EXPECT_TRUE(lies);
    EXPECT_EQ(platform::testing::count_items(farmer, vessels::DRINKING_GLASS), 1);
}

TEST_F(CowTest, CalvesGrowUp) {
    // Counts living mobs by entity name. Those awaiting removal are left out, so a calf that has
    // just been replaced is not counted beside its adult.
    auto living = [] {
        std::map<std::string, int> out;
        for (platform::ObjectRef o : platform::active_entities())
            if (faunex_mob(o) && !o.removal_pending()) ++out[o.entity_name()];
        return out;
    };
    std::map<std::string, int> before = living();  // with what the map spawned
    ASSERT_TRUE(faunex_mob(platform::add_entity({-6, GROUND + 2, 0}, CALF_F)));
    ASSERT_TRUE(faunex_mob(platform::add_entity({6, GROUND + 2, 0}, CALF_M)));
    // The first check falls 5 s before the calves are due and the second 1 s after, which pins the
    // moment of growth to a window of 6 s.
    run(CALF_GROWS_S - 5);
    EXPECT_EQ(living()[CALF_F], 1);
    EXPECT_EQ(living()[CALF_M], 1);
    run(6);
    std::map<std::string, int> after = living();
    EXPECT_EQ(after[CALF_F] + after[CALF_M], 0);
    // Adults are compared with the earlier count because the map may have spawned some itself. A
    // name missing from the map reads as 0 through operator[].
    EXPECT_EQ(after[COW], before[COW] + 1);
    EXPECT_EQ(after[STEER], before[STEER] + 1);
}

}  // namespace
