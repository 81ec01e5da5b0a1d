/*
 * Runs the sheep package in a small flat world and checks it from the log to the behaviour of
 * living animals. A shared fixture builds the world, loads the land around the origin and lets the
 * first spawning pass, so each test starts from the same settled state. The first tests compare
 * log lines, the recipe and the registered definitions with exact values. The later ones add
 * entities, drive the clock or the random draws, and watch state changes, shearing, regrowth and
 * grazing. Positions are given relative to GROUND, so the mobs start just above the grass.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "animal_sheep/animal_sheep.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/runtime.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace animal_sheep;
using platform::ItemStack;
using Strings = std::vector<std::string>;
// The flat land: grass at this height over dirt and stone.
constexpr int GROUND = 8;

class SheepTest : public ::testing::Test {
protected:
    // Static because the member initializer of world calls it while the fixture is still being
    // constructed. The packages that animal_sheep depends on must be in the list too.
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.mapgen = "flat";
        s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                      &package()};
        return s;
    }
    // The world member is already built when this body runs. The area reaches 24 nodes out from
    // the origin, which the grazing test plants to its edges.
    SheepTest() {
        world.area({-24, GROUND - 4, -24}, {24, GROUND + 8, 24});
        run(3);  // the map's own spawning has run
    }
    void run(double seconds) { world.run(seconds, platform::step_length()); }
    // Looks no farther than 3 nodes and skips objects already marked for removal, so a mob that
    // has just been transformed is not mistaken for its successor. The result is an invalid
    // reference when nothing matches, so callers check valid() first.
    static platform::ObjectRef nearest(const platform::Vec3& p, std::string_view type) {
        platform::ObjectRef best;
        for (platform::ObjectRef o : platform::get_objects_inside_radius(p, 3))
            if (o.entity_name() == type && !o.removal_pending() &&
                (!best.valid() || o.get_pos()->distance(p) < best.get_pos()->distance(p)))
                best = o;
        return best;
    }
    platform::testing::TestWorld world{spec()};
};

TEST_F(SheepTest, LoadsInOrderWithItsLines) {
    Strings lines;
    for (auto& l : world.capture().log)
        if (l.level == platform::LogLevel::action &&
            (l.text.find("animal_sheep") != std::string::npos || l.text.rfind("\tadding", 0) == 0))
            lines.push_back(l.text);
    EXPECT_EQ(lines, (Strings{"MOD: animal_sheep mod loading ...", "\tadding animal sheep",
                              "\tadding animal sheep_naked", "\tadding animal lamb",
                              "MOD: animal_sheep mod           version 0.1.3 loaded"}));
    EXPECT_EQ(lines.back().find("version"), 32u);
    // The registry is compared as a whole, so the order of the add calls in load() matters, and a
    // fourth mob from another loaded package would fail this too.
    EXPECT_EQ(faunex_rtd().registred_mob, (Strings{SHEEP, SHEEP_NAKED, LAMB}));
    EXPECT_EQ(world.server().stats().log_errors, 0u);
}

TEST_F(SheepTest, ScissorsRecipe) {
    const ItemStack i(base::STEEL_INGOT), s(base::STICK), none;
    platform::CraftQuery q;
    // Nine slots, row by row, as in the recipe's grid. The second query moves one stick from the
    // lower right corner to the lower middle, which must craft nothing.
    q.items = {none, i, none, none, i, none, s, none, s};
    EXPECT_EQ(platform::get_craft_result(q).item.to_string(), "zivovozivezidaz:scissors 5");
    q.items = {none, i, none, none, i, none, s, s, none};
    EXPECT_TRUE(platform::get_craft_result(q).item.empty());
}

TEST_F(SheepTest, TheRecordsOfTheSheep) {
    auto sheep = faunex_get_mob_definition(SHEEP);
    ASSERT_TRUE(sheep);
    EXPECT_EQ(sheep->generic.description, "Sheep");
    EXPECT_EQ(sheep->generic.base_health, 10);
    EXPECT_EQ(sheep->generic.kill_result, Strings{"zivovozivezidaz:meat_lamb 2"});
    EXPECT_EQ(sheep->generic.groups,
              (platform::Groups{{"sheerable", 1}, {"wool", 1}, {"not_in_creative_inventory", 1}}));
    EXPECT_EQ(sheep->generic.armor_groups, (platform::Groups{{"fleshy", 85}}));
    Strings names;
    for (auto& s : sheep->states) names.push_back(s.name);
    // RSVD_hunger is not among the states that grown() lists; it is there once a mob with a hunger
    // section has been registered.
    EXPECT_EQ(names, (Strings{"default", "sleeping", "eating", "walking", "flee", "RSVD_hunger"}));
    // The chance is a variant, and std::get throws if it holds something other than a double.
    EXPECT_EQ(std::get<double>(sheep->states[1].chance), 0.0);
    EXPECT_EQ(sheep->states[1].animation, "sleep");
    EXPECT_EQ(sheep->animation.at("sleep").start_frame, 181);
    ASSERT_TRUE(sheep->harvest && sheep->hunger && sheep->sound && sheep->sound->harvest);
    EXPECT_EQ(sheep->harvest->tool, zivovozivezidaz::SCISSORS);
    EXPECT_EQ(sheep->harvest->max_tool_usage, 10);
    EXPECT_FALSE(sheep->harvest->tool_consumed);
    EXPECT_EQ(sheep->harvest->result, "wool:white 1");
    EXPECT_EQ(sheep->harvest->transforms_to, SHEEP_NAKED);
    EXPECT_EQ(sheep->harvest->min_delay, -1);
    EXPECT_EQ(sheep->sound->harvest->name, Strings{"animal_sheep_harvest"});
    EXPECT_EQ(sheep->hunger->target_nodes->size(), 7u);
    EXPECT_EQ(sheep->hunger->range, 10);
    EXPECT_EQ(sheep->hunger->chance, 0.2);
    EXPECT_FALSE(sheep->hunger->keep_food);

    auto naked = faunex_get_mob_definition(SHEEP_NAKED);
    auto lamb = faunex_get_mob_definition(LAMB);
    ASSERT_TRUE(naked && lamb);
    EXPECT_FALSE(naked->harvest) << "a naked sheep gives no wool";
    EXPECT_EQ(naked->generic.groups, (platform::Groups{{"not_in_creative_inventory", 1}}));
    EXPECT_EQ(naked->auto_transform->result, SHEEP);
    EXPECT_EQ(naked->auto_transform->delay, WOOL_REGROWS_S);
    EXPECT_EQ(naked->spawning.primary_algorithms.at(0).algorithm, "none");
    EXPECT_EQ(mob_state::get_state_by_name(*lamb, "default")->graphics_3d->collisionbox,
              (std::array<double, 6>{-0.39, -0.48, -0.39, 0.39, 0.27, 0.39}));
    EXPECT_EQ(lamb->auto_transform->result, SHEEP);
    EXPECT_FALSE(lamb->harvest);
}

// Whatever the draws, a sheep never sleeps or flees by itself.
TEST_F(SheepTest, NoSheepSleepsOrFleesByChance) {
    // The increment comes before use, so the three mobs stand at x = -6, 0 and 6, apart from each
    // other.
    double x = -12;
    for (const char* type : {SHEEP, SHEEP_NAKED, LAMB}) {
        mob_entity* m = faunex_mob(platform::add_entity({x += 6, GROUND + 2, 0}, type));
        ASSERT_TRUE(m && m->dynamic_data && m->dynamic_data->state) << type;
        std::set<std::string> entered;
        // Even rounds feed draws of exactly 0.0, the edge at which a chance of 0.0 could wrongly
        // count as met. Odd rounds use the world's ordinary random numbers, so the other states
        // get their turn. 600 rounds leave ample room for the 0.05 chance of eating to come up.
        for (int round = 0; round < 600; ++round) {
            if (round % 2 == 0)
                for (int i = 0; i < 40; ++i) world.random().script_value(0.0);
            // A negative remaining time makes the state due for a change at once, so each callback
            // makes a new choice without waiting out up to 300 seconds.
            m->dynamic_data->state->time_to_next_change = -1;
            mob_state::callback(*m, platform::get_gametime(), 0);
            // Drops the scripted zeros the callback did not use, which would otherwise leak into
            // the next round's ordinary draws.
            world.random().clear_script();
            entered.insert(m->dynamic_data->state->current->name);
        }
        bool lamb = std::string(type) == LAMB;
        EXPECT_EQ(entered, lamb ? (std::set<std::string>{"default", "walking"})
                                : (std::set<std::string>{"default", "eating", "walking"}))
            << type;
    }
}

TEST_F(SheepTest, ShearingGivesOneWoolAndANakedSheepThatRegrowsIt) {
    mob_entity* sheep = faunex_mob(platform::add_entity({0, GROUND + 2, 0}, SHEEP));
    ASSERT_NE(sheep, nullptr);
    platform::ObjectRef farmer = world.player("farmer", platform::Vec3{0, GROUND + 1, -3});
    farmer.inventory()->add_item("main", ItemStack(zivovozivezidaz::SCISSORS));
    farmer.set_wield_index(1);
    world.step(platform::step_length());
    platform::ObjectRef body = sheep->object;  // the handle outlives the mob's record
    // The position is copied now, because the punch removes this body and the naked sheep is
    // looked for at this spot.
    platform::Vec3 at = *body.get_pos();
    platform::player_punch(farmer, body);
    world.step(0.01);
    EXPECT_FALSE(body.valid());
    EXPECT_EQ(platform::testing::count_items(farmer, wool::WHITE), 1);
    // Integer division gives 6553, one tenth of a tool's full wear, matching a max_tool_usage of
    // 10.
    EXPECT_EQ(farmer.get_wielded_item().wear(), 65535 / 10);
    bool sound = false;
    for (auto& e : world.capture().sounds) sound |= e.name == "animal_sheep_harvest";
    EXPECT_TRUE(sound);
    // A naked sheep stands in its place; its wool grows back.
    platform::ObjectRef naked = nearest(at, SHEEP_NAKED);
    ASSERT_TRUE(naked.valid());
    EXPECT_LE(naked.get_pos()->distance(at), 1.0);
    // The last position is noted before each step, since the handle can no longer give one once
    // the sheep has changed. The search for the woolly sheep starts from there.
    platform::Vec3 last = at;
    for (double t = 0; t < WOOL_REGROWS_S + 1 && naked.valid(); t += platform::step_length()) {
        last = *naked.get_pos();
        world.step(platform::step_length());
        // Until 1199 seconds the naked sheep must still be there; from then on it may change at
        // any step. The loop ends at 1201 seconds, so regrowth has about a second of leeway on
        // either side.
        ASSERT_TRUE(t > WOOL_REGROWS_S - 1 || naked.valid()) << "regrown after " << t << " s";
    }
    EXPECT_FALSE(naked.valid());
    platform::ObjectRef woolly = nearest(last, SHEEP);
    ASSERT_TRUE(woolly.valid());
    EXPECT_LT(woolly.get_pos()->distance(last), 1.0);

    // A naked sheep gives nothing to the scissors.
    mob_entity* shorn = faunex_mob(platform::add_entity({0, GROUND + 2, 0}, SHEEP_NAKED));
    ASSERT_NE(shorn, nullptr);
    platform::player_punch(farmer, shorn->object);
    // The count is still the one wool from the first shearing.
    EXPECT_EQ(platform::testing::count_items(farmer, wool::WHITE), 1);
}

TEST_F(SheepTest, ASheepGrazesTheGrassAround) {
    platform::add_entity({0, GROUND + 2, 0}, SHEEP);
    std::vector<platform::V3i> grass;
    // Every third node from -24 to 24 gives 17 by 17 places, less the centre under the sheep: 288
    // tufts.
    for (int x = -24; x <= 24; x += 3)
        for (int z = -24; z <= 24; z += 3)
            if (x != 0 || z != 0) {
                grass.push_back({x, GROUND + 1, z});
                platform::set_node(grass.back(), platform::Node{base::GRASS[2], 0, 0});
            }
    auto eaten = [&] {
        int n = 0;
        for (auto p : grass) n += platform::get_node(p).name == "air";
        return n;
    };
    // Grazing depends on random draws, so the test allows up to 60 minutes of game time and stops
    // after the first minute in which a tuft has turned to air.
    for (int minute = 0; minute < 60 && eaten() == 0; ++minute) run(60);
    EXPECT_GE(eaten(), 1);
}

}  // namespace
