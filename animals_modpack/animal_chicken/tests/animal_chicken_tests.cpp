/*
 * Runs the chicken family in simulated worlds and checks it from loading to growing up. The
 * fixture gives each of its tests a fresh flat world; tests that need a restart or another package
 * set build their own from the same spec(). Mobs enter either straight as entities through add()
 * or as a player's placed item through place(), and only the second way has a player whose
 * ownership can be checked. Time passes only when a test steps the world, and random draws are
 * scripted where an exact result is expected.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "animal_chicken/animal_chicken.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_preserve.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/spawning.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace animal_chicken;
using platform::ObjectRef;
using platform::Vec3;
using Strings = std::vector<std::string>;
// The flat land: grass at this height over dirt and stone.
constexpr int GROUND = 8;

// An empty directory is passed on when the caller names none; a test that restarts its world on
// stored settings supplies one.
platform::testing::WorldSpec spec(const std::filesystem::path& dir = {}) {
    platform::testing::WorldSpec s;
    // Listed so that each package comes after those it depends on. The last, unqualified entry is
    // animal_chicken's own, found through the using directive. The factions test inserts at index
    // 3, just before faunex, so a change in this order must be carried over there.
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &package()};
    s.mapgen = "flat";
    s.world_dir = dir;
    return s;
}

// GoogleTest constructs a new fixture for each TEST_F, so mobs, log and counters of one test don't
// reach the next.
class ChickenTest : public ::testing::Test {
protected:
    ChickenTest() {
        // The world member is already constructed when this body runs. The box spans 80 nodes in x
        // and z, and heights 4 to 16 around the grass at 8, which leaves room for birds that walk
        // or flee.
        world.area({-40, GROUND - 4, -40}, {40, GROUND + 8, 40});
    }

    // By default the mob stands one node above the grass at the origin. The result can be null, so
    // callers assert it before use.
    mob_entity* add(const char* type, Vec3 p = {0, GROUND + 1, 0}) { return faunex_mob(platform::add_entity(p, type)); }
    // Runs the server at its step length for a while, checking a condition at every step.
    template <class F>
    void run(double seconds, F&& every_step) {
        // Counts nominal step lengths, not the game clock, and runs the check after each step. A
        // failed ASSERT inside the callback leaves only that call of the callback, not this loop
        // or the test.
        for (double t = 0; t < seconds; t += platform::step_length()) {
            world.step(platform::step_length());
            every_step();
        }
    }

    // Places a mob with its item, as a player does, on the grass at (x, z).
    mob_entity* place(platform::ObjectRef player, const char* type, int x = 0, int z = 0) {
        // The pointed pair is the grass node and the node above it, as if the player had clicked
        // the top face. For (3, 3) that is (3, 8, 3) and (3, 9, 3), and the mob is then looked for
        // within 1 of the upper position.
        platform::V3i under{x, GROUND, z};
        platform::item_place(platform::ItemStack(type), player, platform::PointedThing::node(under, under + platform::V3i{0, 1, 0}));
        for (ObjectRef o : platform::get_objects_inside_radius({double(x), GROUND + 1, double(z)}, 1))
            if (mob_entity* m = faunex_mob(o); m && m->name == type) return m;
        // Reached when placing left no mob of this type nearby; the callers assert against it.
        return nullptr;
    }
    // Follows the pointers unchecked, so the mob must be alive and already have its dynamic data
    // and state.
    static std::string state_of(mob_entity& m) { return m.dynamic_data->state->current->name; }

    // Loads all packages during construction, so even the first statement of a test finds the log
    // lines and definitions in place.
    platform::testing::TestWorld world{spec()};
};

TEST_F(ChickenTest, LoadsInOrderWithItsLines) {
    // Keeps action lines that name the package or start with a tab and "adding". The zero passed
    // to rfind makes it a test for a prefix.
    Strings lines;
    for (auto& l : world.capture().log)
        if (l.level == platform::LogLevel::action &&
            (l.text.find("animal_chicken") != std::string::npos || l.text.rfind("\tadding", 0) == 0))
            lines.push_back(l.text);
    EXPECT_EQ(lines, (Strings{"MOD: animal_chicken mod loading ...", "\tadding animal chicken",
                              "\tadding animal chick_m", "\tadding animal chick_f", "\tadding animal rooster",
                              "MOD: animal_chicken mod         version 0.0.21 loaded"}));
    // States the padding rule by itself: the first 32 columns belong to the package text, so the
    // version starts at index 32.
    EXPECT_EQ(lines.back().find("version"), 32u);
    Strings mine;
    // The registry also lists mobs of other packages, if there are any; the prefix picks out this
    // family while keeping the order of registration.
    for (auto& name : faunex_rtd().registred_mob)
        if (name.rfind("animal_chicken:", 0) == 0) mine.push_back(name);
    EXPECT_EQ(mine, (Strings{CHICKEN, CHICK_M, CHICK_F, ROOSTER}));
    EXPECT_EQ(world.server().stats().log_errors, 0u);
    // The egg's pick-up entity takes its look from the animal materials.
    const platform::EntityDef* egg = platform::registered_entity("zivovozivezidaz:egg_ent");
    // Stops the test here if the entity is missing, since the next line reads through the pointer.
    ASSERT_NE(egg, nullptr);
    EXPECT_EQ(egg->initial_properties.mesh, "zivovozivezidaz_egg_ent.b3d");
}

TEST_F(ChickenTest, ABlacklistedChickenLetsTheRestLoad) {
    // Declared before the world so that it is destroyed after it; the directory has to outlast the
    // server that uses it.
    platform::testing::TempDir dir;
    platform::testing::TestWorld w(spec(dir.path()));
    // The setting is a serialized table whose array part holds full mob names.
    platform::Table list;
    list.array.push_back(CHICKEN);
    // The packages of this world are loaded already, so the list can only act on the load that the
    // restart brings.
    faunex_set_world_setting("faunex_blacklist", platform::serialize(platform::Value(std::move(list))));
    w.restart();
    // A blacklisted mob keeps its place in the list of registered names but has no definition.
    // Code that walks the names must therefore expect a lookup to come back empty.
    EXPECT_EQ(faunex_rtd().registred_mob, (Strings{CHICKEN, CHICK_M, CHICK_F, ROOSTER}));
    EXPECT_FALSE(faunex_get_mob_definition(CHICKEN));
    EXPECT_TRUE(faunex_get_mob_definition(ROOSTER));
    EXPECT_TRUE(w.capture().has_log("MOD: animal_chicken mod         version 0.0.21 loaded"));
    EXPECT_TRUE(w.capture().has_log("\tadding animal rooster"));
}

TEST_F(ChickenTest, ChickenDropFeathersThenMeat) {
    struct Case {
        double r;
        std::string feathers;
    };
    // The two middle cases sit on either side of the limit: 0.049 is still below 0.05, while 0.05
    // itself is not.
    for (const Case& c : {Case{0.0, "zivovozivezidaz:feather 2"}, Case{0.049, "zivovozivezidaz:feather 2"},
                          Case{0.05, "zivovozivezidaz:feather 1"}, Case{0.999, "zivovozivezidaz:feather 1"}}) {
        // One value is scripted and none may be left over, so a second draw added to
        // chicken_drop() would need a change here as well.
        world.random().script({c.r});
        EXPECT_EQ(chicken_drop(), (Strings{c.feathers, "zivovozivezidaz:meat_chicken 1"})) << c.r;
        EXPECT_EQ(world.random().scripted_left(), 0u) << "one draw per call";
    }
}

TEST_F(ChickenTest, TheRecordsOfTheFamily) {
    struct Case {
        const char* type;
        const char* description;
        double walking, min_accel, max_accel, min_speed, max_speed;
        const char* mesh;
        std::array<double, 6> box;
        std::pair<int, int> walk, stand;
    };
    // Written out in full instead of taken from the code, so that a changed value shows up. The
    // chicks' walk and stand ranges are those of the grown birds exchanged.
    const Case cases[] = {
        {CHICKEN, "Chicken", 0.5, 0.05, 0.1, 0.1, 0.3, "animal_chicken.b3d", {-0.25, -0.15, -0.25, 0.2, 0.25, 0.25}, {41, 81}, {1, 40}},
        {ROOSTER, "Rooster", 0.25, 0.05, 0.1, 0.1, 0.3, "animal_rooster.b3d", {-0.25, -0.20, -0.25, 0.2, 0.25, 0.25}, {41, 81}, {1, 40}},
        {CHICK_M, "Chick - male", 0.5, 0.02, 0.05, 0.05, 0.2, "animal_chick.b3d", {-0.1, -0.125, -0.1, 0.1, 0.15, 0.1}, {1, 40}, {41, 81}},
        {CHICK_F, "Chick - female", 0.5, 0.02, 0.05, 0.05, 0.2, "animal_chick.b3d", {-0.1, -0.125, -0.1, 0.1, 0.15, 0.1}, {1, 40}, {41, 81}},
    };
    for (const Case& c : cases) {
        auto d = faunex_get_mob_definition(c.type);
        // Everything below reads through the definition, so a missing one must end the test at
        // once.
        ASSERT_TRUE(d) << c.type;
        EXPECT_EQ(d->generic.description, c.description);
        EXPECT_EQ(d->generic.base_health, 5);
        EXPECT_EQ(d->generic.armor_groups, (platform::Groups{{"fleshy", 90}}));
        EXPECT_EQ(d->generic.groups, (platform::Groups{{"not_in_creative_inventory", 1}}));
        EXPECT_EQ(d->generic.envid, "meadow");
        EXPECT_EQ(d->movement.pattern, "stop_and_go");
        EXPECT_EQ(d->movement.canfly, false);
        EXPECT_EQ(d->movement.min_accel, c.min_accel);
        EXPECT_EQ(d->movement.max_accel, c.max_accel);
        EXPECT_EQ(d->movement.min_speed, c.min_speed);
        EXPECT_EQ(d->movement.max_speed, c.max_speed);
        // Both sections are optional and are dereferenced next.
        ASSERT_TRUE(d->catching && d->factions);
        EXPECT_EQ(d->catching->tool, zivovozivezidaz::LASSO);
        EXPECT_TRUE(d->catching->consumed);
        EXPECT_EQ(d->factions->member, (Strings{"animals", "grassland_animals"}));
        Strings names;
        for (auto& s : d->states) names.push_back(s.name);
        EXPECT_EQ(names, (Strings{"default", "walking", "flee"})) << c.type;
        // The chance is a variant; std::get throws if it holds something other than a double.
        // Index 1 is "walking", as the comparison of names just above confirms.
        EXPECT_EQ(std::get<double>(d->states[1].chance), c.walking) << c.type;
        EXPECT_EQ(d->states[2].movgen, "flee_mov_gen");
        EXPECT_EQ(d->states[2].typical_state_time, 5);
        // Only the first state, "default", is given graphics.
        const auto& look = *d->states[0].graphics_3d;
        EXPECT_EQ(look.mesh, c.mesh);
        EXPECT_EQ(look.collisionbox, c.box) << c.type;
        EXPECT_EQ(d->states[0].graphics->sprite_div, (std::array<int, 2>{6, 1}));
        EXPECT_EQ((std::pair{d->animation.at("walk").start_frame, d->animation.at("walk").end_frame}), c.walk);
        EXPECT_EQ((std::pair{d->animation.at("stand").start_frame, d->animation.at("stand").end_frame}), c.stand);
    }
    // What the table can't express: the fixed drop, the missing sound and the growth. Checking the
    // result for both sexes guards against swapped targets, male to rooster and female to chicken.
    auto chick = faunex_get_mob_definition(CHICK_M);
    EXPECT_EQ(chick->generic.kill_result, Strings{"zivovozivezidaz:feather 1"});
    EXPECT_FALSE(chick->sound);
    EXPECT_EQ(chick->auto_transform->result, ROOSTER);
    EXPECT_EQ(faunex_get_mob_definition(CHICK_F)->auto_transform->result, CHICKEN);
    EXPECT_EQ(chick->auto_transform->delay, 600);
    // Guards the rule that roosters lay no eggs.
    EXPECT_FALSE(faunex_get_mob_definition(ROOSTER)->random_drop);
    EXPECT_EQ(faunex_get_mob_definition(ROOSTER)->spawning.secondary_algorithms.at(0).algorithm, "willow");
}

// Whatever the draws, no bird takes a state of chance 0 by itself.
TEST_F(ChickenTest, NoBirdFleesByChance) {
    // Raised by 3 before each use, so the four birds stand at x = -6, -3, 0 and 3.
    double x = -9;
    for (const char* type : {CHICKEN, ROOSTER, CHICK_M, CHICK_F}) {
        mob_entity* m = add(type, {x += 3, GROUND + 1, 5});
        ASSERT_TRUE(m && m->dynamic_data && m->dynamic_data->state) << type;
        std::set<std::string> entered;
        // A draw of exactly 0 is the edge case, because a choice made with "less or equal" would
        // accept a chance of 0. The 300 scripted rounds test that, and the 300 others cover
        // ordinary draws.
        for (int round = 0; round < 600; ++round) {
            // Half the rounds draw only zeros, the rest the world's own numbers.
            if (round % 2 == 0)
                for (int i = 0; i < 40; ++i) world.random().script_value(0.0);
            // A negative rest time makes the state count as run out, so the callback chooses anew
            // at once instead of after up to 180 s.
            m->dynamic_data->state->time_to_next_change = -1;
            mob_state::callback(*m, platform::get_gametime(), 0);
            // Forty zeros are more than a round may use; leftovers would otherwise spill into the
            // next round, which is meant to draw freely.
            world.random().clear_script();
            entered.insert(m->dynamic_data->state->current->name);
        }
        // Equality asks for more than the absence of "flee": both other states must also have been
        // entered.
        EXPECT_EQ(entered, (std::set<std::string>{"default", "walking"})) << type;
    }
}

TEST_F(ChickenTest, ChickensLayEggsThatLastHalfAMinute) {
    // Hen and rooster start 6 apart, so an egg within 2.5 of the hen can be told from one laid at
    // the rooster's starting place.
    mob_entity* hen = add(CHICKEN);
    mob_entity* rooster = add(ROOSTER, {6, GROUND + 1, 0});
    ASSERT_TRUE(hen && rooster);
    ObjectRef player = world.player("farmer", Vec3{0, GROUND + 1, -4});
    // Keyed by the entity's serial number, so an egg that is seen at many steps counts once and
    // keeps the time of its first sighting.
    std::map<uint64_t, double> first_seen;
    int eggs = 0;
    // Ten minutes leave room for ten eggs at one per 60 s, which is the upper bound below; the
    // lower bound of 4 allows for unlucky draws.
    run(600, [&] {
        for (ObjectRef o : platform::active_entities()) {
            if (o.entity_name() != "zivovozivezidaz:egg_ent" || o.removal_pending()) continue;
            // emplace leaves an existing entry alone and reports whether it inserted one, so fresh
            // is true just at the first sighting.
            auto [it, fresh] = first_seen.emplace(o.serial(), platform::get_gametime());
            if (fresh) {
                ++eggs;
                // Laid beside the hen, at her level; never beside the rooster.
                ASSERT_LT(o.get_pos()->distance(*hen->object.get_pos()), 2.5);
            }
            // The extra second covers the step length and the delay between laying and first
            // sighting.
            ASSERT_LE(platform::get_gametime() - it->second, 30 + 1) << "an egg lies 30 s";
        }
    });
    ASSERT_TRUE(hen->object.valid());
    EXPECT_GE(eggs, 4);   // about one a minute after the first delay
    EXPECT_LE(eggs, 10);  // never more than one per 60 s
    // A punch on a fresh egg gives one egg.
    ObjectRef egg;
    // The eggs counted so far may have vanished by now, so the world runs on, for at most 2000
    // steps, until one is lying there.
    for (int i = 0; i < 2000 && !egg.valid(); ++i) {
        world.step(platform::step_length());
        for (ObjectRef o : platform::active_entities())
            if (o.entity_name() == "zivovozivezidaz:egg_ent" && !o.removal_pending()) egg = o;
    }
    ASSERT_TRUE(egg.valid());
    egg.punch(player, 1, {});
    // A short step before the handle is checked, so that the removal can be carried out.
    world.step(0.01);
    EXPECT_FALSE(egg.valid());
    // A count of one isn't written out in an item string, so the bare name means a single egg.
    EXPECT_EQ(player.inventory()->list("main")->get(0).to_string(), "zivovozivezidaz:egg");
}

TEST_F(ChickenTest, AHitChickenFleesThenDiesIntoItsKillItems) {
    mob_entity* hen = add(CHICKEN);
    ASSERT_NE(hen, nullptr);
    ObjectRef hunter = world.player("hunter", Vec3{0, GROUND + 1, -2});
    // Lets the hen settle before the punch. The check that follows proves she wasn't fleeing
    // already, so the later "flee" comes from the hit.
    for (int i = 0; i < 4; ++i) world.step(platform::step_length());
    ASSERT_NE(state_of(*hen), "flee");
    platform::player_punch(hunter, hen->object);
    ASSERT_EQ(state_of(*hen), "flee");
    // The movement target is a variant; get_if gives null when it holds no object, which the
    // assertion catches before comparing.
    const auto* target = std::get_if<ObjectRef>(&hen->dynamic_data->movement->target);
    ASSERT_TRUE(target && *target == hunter) << "it flees from the hitter";
    // It leaves "flee" at its next draw, about 5 s later, and never draws it again.
    double hit_at = platform::get_gametime();
    // Latches once another state has been seen. From then on a return to "flee" fails, and 30 s
    // give time for several further changes after the 5 s flight.
    bool left = false;
    run(30, [&] {
        bool fleeing = state_of(*hen) == "flee";
        ASSERT_FALSE(fleeing && left) << "flee drawn again";
        left |= !fleeing;
    });
    EXPECT_TRUE(left);
    EXPECT_LT(hit_at, platform::get_gametime());

    // At 0 health its kill result goes to the hunter. The handle outlives the mob's record.
    ObjectRef body = hen->object;
    // One punch per simulated second until the handle turns invalid. Only body is used here, since
    // hen dangles once the mob is gone.
    while (body.valid()) {
        world.step(1.0);
        platform::player_punch(hunter, body);
    }
    // The drop isn't scripted here, so one and two feathers are both right; the meat is always a
    // single piece.
    int feathers = platform::testing::count_items(hunter, zivovozivezidaz::FEATHER);
    EXPECT_TRUE(feathers == 1 || feathers == 2) << feathers;
    EXPECT_EQ(platform::testing::count_items(hunter, zivovozivezidaz::MEAT_CHICKEN), 1);
    EXPECT_EQ(spawning::removals_by_reason().at("killed"), 1);
}

TEST_F(ChickenTest, ALassoCatchesAChickenThatStaysTheCatchersWhenPlacedAgain) {
    mob_entity* hen = add(CHICKEN);
    ASSERT_NE(hen, nullptr);
    ObjectRef farmer = world.player("farmer", Vec3{0, GROUND + 1, -2});
    // With two lassos the use of one can be seen in the count, and the stack doesn't disappear.
    farmer.inventory()->add_item("main", platform::ItemStack("zivovozivezidaz:lasso 2"));
    // The wield index counts from 1 while list slots count from 0, so this is slot 0, where the
    // lassos lie.
    farmer.set_wield_index(1);
    world.step(platform::step_length());
    ObjectRef body = hen->object;  // the handle outlives the mob's record
    platform::player_punch(farmer, body);
    world.step(0.01);
    EXPECT_FALSE(body.valid());
    EXPECT_EQ(platform::testing::count_items(farmer, zivovozivezidaz::LASSO), 1);
    EXPECT_EQ(platform::testing::count_items(farmer, CHICKEN), 1);
    // The key is spelled as the engine records it; at() throws on any other spelling.
    EXPECT_EQ(spawning::removals_by_reason().at("cought"), 1);
    // A caught mob has become an item, so it must not also be kept for restoring.
    EXPECT_TRUE(mob_preserve::current_preserve_list().empty());

    mob_entity* again = place(farmer, CHICKEN, 3, 3);
    ASSERT_NE(again, nullptr);
    // The placing player is stored as the mob's owner, by name.
    EXPECT_EQ(again->dynamic_data->spawning->spawner, "farmer");
    EXPECT_TRUE(again->dynamic_data->spawning->player_spawned);

    // Caught with a full inventory: the chicken's item lies where it stood.
    platform::InventoryList* main = farmer.inventory()->list("main");
    // Begins at slot 1 because slot 0 is kept for the lassos. Full stacks of another item leave
    // the chicken neither an empty slot nor one to join.
    for (size_t i = 1; i < main->size(); ++i) main->set(i, platform::ItemStack("base:dirt 99"));
    main->set(0, platform::ItemStack("zivovozivezidaz:lasso 2"));  // one stays: no room
    farmer.set_wield_index(1);
    // Read before the punch, since the object can't be asked for its position once it has been
    // caught.
    Vec3 at = *again->object.get_pos();
    platform::player_punch(farmer, again->object);
    world.step(0.01);
    bool lies = false;
    // A dropped stack is an entity of the built-in item type, and its static data contains the
    // item's name.
    for (ObjectRef o : platform::get_objects_inside_radius(at, 1.5))
        lies |= o.entity_name() == "__builtin:item" && o.entity()->get_staticdata().find(CHICKEN) != std::string::npos;
    EXPECT_TRUE(lies);
}

TEST_F(ChickenTest, APlacedFemaleChickIsAChickenAtTheFirstTickAfter600s) {
    ObjectRef farmer = world.player("farmer", Vec3{0, GROUND + 1, -2});
    mob_entity* chick = place(farmer, CHICK_F);
    ASSERT_NE(chick, nullptr);
    // The age is measured from just after placing, so the mob's own timer can't have started later
    // than this.
    double born = platform::get_gametime();
    ObjectRef obj = chick->object;
    // Runs half a second past the 600 s. On the way the chick must still exist at every age up to
    // 600, so growing too early fails as well as not growing at all.
    while (platform::get_gametime() - born < 600 + 0.5) {
        world.step(platform::step_length());
        double age = platform::get_gametime() - born;
        ASSERT_TRUE(age > 600 || obj.valid()) << "grown at " << age;
    }
    EXPECT_FALSE(obj.valid());
    // The grown bird is a new entity, so it is searched for by type; the chick's handle doesn't
    // lead to it.
    mob_entity* hen = nullptr;
    for (ObjectRef o : platform::active_entities())
        if (mob_entity* m = faunex_mob(o); m && m->name == CHICKEN) hen = m;
    ASSERT_NE(hen, nullptr);
    EXPECT_EQ(hen->dynamic_data->spawning->spawner, "farmer") << "still the farmer's";
}

// Uses a plain TEST because the fixture's world has no factions package.
TEST(ChickenFactions, APlacedChickenJoinsItsFactions) {
    platform::testing::WorldSpec s = spec();
    // Index 3 lies after base, dye and wool and before faunex, so factions are available when the
    // mobs are registered.
    s.packages.insert(s.packages.begin() + 3, &factions::package());
    s.conf["load_package_factions"] = "true";
    platform::testing::TestWorld w(s);
    w.area({-8, GROUND - 4, -8}, {8, GROUND + 8, 8});
    // No bird has been placed yet, so the factions must come from registering the definitions.
    EXPECT_TRUE(factions::faction_exists("animals"));
    EXPECT_TRUE(factions::faction_exists("grassland_animals"));
    ObjectRef farmer = w.player("farmer", Vec3{0, GROUND + 1, -2});
    platform::item_place(platform::ItemStack(CHICKEN), farmer, platform::PointedThing::node({0, GROUND, 0}, {0, GROUND + 1, 0}));
    ObjectRef hen;
    for (ObjectRef o : platform::get_objects_inside_radius({0, GROUND + 1, 0}, 1))
        if (o.entity_name() == CHICKEN) hen = o;
    ASSERT_TRUE(hen.valid());
    // The order is that of the list in bird().
    EXPECT_EQ(factions::factions_of(hen), (Strings{"animals", "grassland_animals"}));
}

}  // namespace
