/*
 * Drives mob spawning through small test worlds: removal and the list of preserved mobs, the crowd
 * check, lifetime, replacement of one mob by another, the setup of spawn entries, and position
 * searches. spawn_spec parks the mobs and an optional hook in static storage, and the spawntest
 * package reads both when a TestWorld loads it, so the hook runs before the mobs register. Tests
 * that remove or replace a live mob directly do so inside as_callback, since the old body stays
 * valid until the callback ends. Results are read from the captured log, the preserve list and the
 * validity of object references.
 */
#include <gtest/gtest.h>

#include "faunex/mob_preserve.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/jobs.hpp"
#include "walk_fixture.hpp"

using namespace faunex_test;

namespace {

// Runs before the test mobs register (spawn algorithms, world settings).
std::function<void()>& before_mobs() {
    // Static storage, so a hook outlives the test that set it. Hooks here capture test locals by
    // reference, which is why spawn_spec overwrites the slot each time, with an empty function
    // when no hook is given.
    static std::function<void()> f;
    return f;
}

// The package object is built once, but its lambda captures nothing and looks up the hook and the
// pending mobs when it runs. The same package can therefore register different mobs in each world.
const Package& spawn_test_package() {
    static const Package p{"spawntest", {"faunex"}, {}, [] {
                               environment_record env;
                               env.media = {"air"};
                               faunex_register_environment("test_meadow", env);
                               // Must stay ahead of the loop: spawn entries are set up while a mob
                               // registers, so an algorithm or setting that arrives later would
                               // have no effect on them.
                               if (before_mobs()) before_mobs()();
                               for (auto& m : pending_mobs()) faunex_add_mob(m);
                           }};
    return p;
}

// Fills shared slots as well as building the spec. Build the TestWorld from the result before
// calling this again, or the second call's mobs and hook replace the first's.
WorldSpec spawn_spec(std::vector<mob_prototype> mobs, std::function<void()> before = {}) {
    pending_mobs() = std::move(mobs);
    before_mobs() = std::move(before);
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &spawn_test_package()};
    return s;
}

// Gives the mob a single primary entry, so that it has a density without a test algorithm placing
// mobs by itself. Mobs then appear just where a test adds them.
mob_prototype crowd_mob(std::string name = "critter", double density = 5) {
    mob_prototype m = test_mob(std::move(name));
    m.spawning.primary_algorithms = {{.algorithm = "none", .density = density}};
    return m;
}

// Marks a mob as placed by a player. The removal tests need both fields: an owned mob that is lost
// lands in the preserve list, and the entry there carries the spawner's name as its owner.
void own(mob_entity& m, const std::string& owner) {
    m.dynamic_data->spawning->player_spawned = true;
    m.dynamic_data->spawning->spawner = owner;
}

}  // namespace

TEST(Removal, RunsOncePerMobWhoeverCallsIt) {
    TestWorld w(spawn_spec({crowd_mob()}));
    meadow(w);
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* m = add_mob({2, 0, 2});
    ASSERT_NE(m, nullptr);
    own(*m, "ann");
    ObjectRef o = m->object;
    // Both calls share one callback, so the body still exists when the second comes. The first
    // call sets the removed flag, and the second must then neither log nor preserve again.
    as_callback([&] {
        spawning::remove(*m, "self destruct");
        spawning::remove(*m, "mgen probab watercheck");  // a second caller in the same tick
        EXPECT_TRUE(m->removed);
    });
    // One log line and one preserve entry for two calls, and the entry holds the first caller's
    // reason.
    EXPECT_EQ(w.capture().count_log("FAUNEX: removing critter at"), 1u);
    ASSERT_EQ(mob_preserve::current_preserve_list().size(), 1u);
    EXPECT_EQ(mob_preserve::current_preserve_list()[0].reason, "self destruct");
    EXPECT_FALSE(o.valid());
    // A null mob is reported in the log instead of being dereferenced. The cast gives the null its
    // pointer type, as the other calls pass a reference.
    spawning::remove(static_cast<mob_entity*>(nullptr));
    EXPECT_TRUE(w.capture().has_log("Trying to delete an an non existant mob"));
}

TEST(Removal, AMissingReasonIsUnknownAndAnAbnormalLoss) {
    TestWorld w(spawn_spec({crowd_mob()}));
    meadow(w);
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* m = add_mob({2, 0, 2});
    ASSERT_NE(m, nullptr);
    own(*m, "ann");
    // No reason is passed. The log and the preserve entry both fall back to "unknown", and such a
    // loss is treated like one worth preserving.
    as_callback([&] { spawning::remove(*m); });
    EXPECT_TRUE(w.capture().has_log("FAUNEX: removing critter at (2,0,2) due to: unknown"));
    ASSERT_EQ(mob_preserve::current_preserve_list().size(), 1u);
    EXPECT_EQ(mob_preserve::current_preserve_list()[0].reason, "unknown");
    EXPECT_EQ(mob_preserve::current_preserve_list()[0].owner, "ann");
}

TEST(Removal, AnOwnedMobThatCannotActivateIsPreserved) {
    TestWorld w(spawn_spec({crowd_mob()}));
    meadow(w);
    add_mob({0, 0, 0});
    // The save string of an owned mob, activating on top of another.
    mob_entity* owned = add_mob({3, 0, 3});
    ASSERT_NE(owned, nullptr);
    own(*owned, "ann");
    // The string carries the owner over to the next entity, which is how a body that never
    // finishes activating can still be known as ann's.
    std::string saved = owned->get_staticdata();
    // A tenth of a node from the mob at the origin, so the place is taken and activation fails.
    // The mob at (3,0,3) is far enough away to stay out of it.
    ObjectRef o = add_entity({0.1, 0, 0}, "testmobs:critter", saved);
    w.step();
    EXPECT_FALSE(o.valid());
    ASSERT_EQ(mob_preserve::current_preserve_list().size(), 1u);
    EXPECT_EQ(mob_preserve::current_preserve_list()[0].reason, "remove uninitialized");
    // A new mob without a save string goes silently.
    ObjectRef fresh = add_entity({-0.1, 0, 0}, "testmobs:critter");
    // Without saved data there is no owner to keep the mob for, so the list still has the one
    // entry from before.
    w.step();
    EXPECT_FALSE(fresh.valid());
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 1u);
}

// The rows rest on the order of checks: mobs are checked in the order they were added, and the
// first one that may be culled goes. With six present, mob 0 sees 6 and is removed; mob 1 then
// counts 5, which is allowed, so the cull stops after one.
TEST(CrowdCheck, CullsTheSixthMobOfAKindWithinTheDensity) {
    mob_prototype naked = crowd_mob("naked");
    mob_prototype sheep = crowd_mob();
    // Links the two types: the harvested form is counted together with the sheep, which the last
    // row relies on.
    sheep.harvest = harvest_section{.transforms_to = "testmobs:naked"};
    struct crowd_case {
        const char* what;
        int mobs;
        bool first_owned;
        Vec3 first_pos;
        bool last_naked;
        int removed_index;  // -1: nobody
    };
    const crowd_case cases[] = {
        {"six of a kind", 6, false, {2, 0, 0}, false, 0},
        {"five of a kind", 5, false, {2, 0, 0}, false, -1},
        {"a player-placed mob is never culled but counts", 6, true, {2, 0, 0}, false, 1},
        {"a mob at the origin is never culled there", 6, false, {0, 0, 0}, false, 1},
        {"the harvested form counts as the same kind", 6, false, {2, 0, 0}, true, 0},
    };
    for (const crowd_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per row, so mobs, timers and log counts from the previous row cannot leak
        // into this one.
        TestWorld w(spawn_spec({sheep, naked}));
        meadow(w);
        std::vector<ObjectRef> objects;
        // Any two of these spots are at most about 3.2 apart, for example (2,0,0) and (-1,0,1), so
        // with a density of 5 every mob has the whole group in reach. Moving a spot outwards can
        // change the count.
        const Vec3 spots[] = {c.first_pos, {1, 0, 1}, {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}, {0, 0, 2}};
        for (int i = 0; i < c.mobs; ++i) {
            bool naked_one = c.last_naked && i == c.mobs - 1;
            mob_entity* m = add_mob(spots[i], naked_one ? "testmobs:naked" : "testmobs:critter");
            ASSERT_NE(m, nullptr);
            // Sets the flag alone, without a spawner name: being player-placed is enough to be
            // spared, while the mob still adds to the count the others see.
            if (i == 0 && c.first_owned) m->dynamic_data->spawning->player_spawned = true;
            objects.push_back(m->object);
        }
        // 18 ticks of a quarter second, ending at 4.5 s, before the first crowd check. Nobody may
        // be missing yet.
        w.run(4.5, 0.25);
        for (const ObjectRef& o : objects) EXPECT_TRUE(o.valid());
        w.run(0.75, 0.25);  // the first crowd checks come at 5 s
        for (int i = 0; i < c.mobs; ++i) EXPECT_EQ(objects[size_t(i)].valid(), i != c.removed_index) << i;
        // The count in the text is 6 in each culling row, also where one of them is the naked
        // form. Exactly one such line shows that the remaining five did not trigger another cull.
        EXPECT_EQ(w.capture().count_log("FAUNEX: Too many 6 critter at one place dying: false"),
                  c.removed_index >= 0 ? 1u : 0u);
    }
}

TEST(Lifetime, AMobIsRemovedAtItsFirstTickPastItsLifetime) {
    mob_prototype m = crowd_mob();
    m.spawning.lifetime = 600;
    TestWorld w(spawn_spec({m}));
    meadow(w);
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* mob = add_mob({2, 0, 2});
    ASSERT_NE(mob, nullptr);
    ObjectRef o = mob->object;
    // 2400 ticks of 0.25 s. A quarter is exact in binary, so the sum is exactly 600 and the test
    // can tell "past" from "at" the lifetime; a step such as 0.1 would blur that limit.
    w.run(600, 0.25);  // the tick at age 600 keeps it
    EXPECT_TRUE(o.valid());
    w.step(0.25);
    EXPECT_FALSE(o.valid());
    // The two spaces are intended: the log line puts one after the colon, and this reason begins
    // with another.
    EXPECT_TRUE(w.capture().has_log("FAUNEX: removing critter at (2,0,2) due to:  limited mob lifetime"));
}

TEST(Replacement, CarriesHealthYawOwnerAndStateAndIsNeverPreserved) {
    TestWorld w(spawn_spec({crowd_mob(), crowd_mob("grown")}));
    meadow(w);
    // Moves the clock away from zero before the mob appears, and the later run(1) separates its
    // spawn time from the moment of replacement. Otherwise the check of original_spawntime could
    // pass with the old mob's time.
    w.run(3, 0.25);
    mob_entity* old = add_mob({2, 0, 2});
    ASSERT_NE(old, nullptr);
    own(*old, "ann");
    old->object.set_hp(3);
    // 1.25 is exact in float as well as double, so the yaw can be compared with EXPECT_EQ after
    // the copy.
    old->object.set_yaw(1.25);
    mob_state::change_state(*old, mob_state::get_state_by_name(*old, "walking"));
    // Taken before the replacement, since the old mob's data should not be read afterwards. The
    // later check compares pointers: the new mob must be in the very same state definition,
    // although its type differs.
    const state_definition* walking = old->dynamic_data->state->current;
    w.run(1, 0.25);
    double replaced_at = faunex_get_current_time();
    ObjectRef old_obj = old->object;

    mob_entity* fresh = nullptr;
    as_callback([&] {
        fresh = spawning::replace_entity(*old, "testmobs:grown");
        EXPECT_TRUE(old->removed);
        EXPECT_TRUE(old_obj.valid());  // the old body stays until the callback ends
    });
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->name, "testmobs:grown");
    EXPECT_EQ(fresh->object.get_hp(), 3);
    EXPECT_EQ(fresh->object.get_yaw(), 1.25);
    EXPECT_EQ(fresh->dynamic_data->spawning->spawner, "ann");
    EXPECT_TRUE(fresh->dynamic_data->spawning->player_spawned);
    // The new mob's life starts at the replacement; it does not inherit the old spawn time.
    EXPECT_EQ(fresh->dynamic_data->spawning->original_spawntime, replaced_at);
    EXPECT_EQ(fresh->dynamic_data->state->current, walking);
    EXPECT_TRUE(fresh->dynamic_data->initialized);
    EXPECT_FALSE(old_obj.valid());
    EXPECT_TRUE(fresh->object.valid());
    // The old mob had an owner, yet it is not listed: being replaced is not a loss.
    EXPECT_TRUE(mob_preserve::current_preserve_list().empty());
}

TEST(Replacement, RefusesItsOwnTypeUnknownTypesAndABlockedPlace) {
    TestWorld w(spawn_spec({crowd_mob(), crowd_mob("grown")}));
    meadow(w);
    mob_entity* m = add_mob({2, 0, 2});
    ASSERT_NE(m, nullptr);
    // Reuses m for every attempt, which works because each refusal leaves the old mob in place.
    // The callback has ended by the time the result is returned, so any deferred removal is done.
    auto replace = [&](const char* name) {
        mob_entity* r = nullptr;
        as_callback([&] { r = spawning::replace_entity(*m, name); });
        return r;
    };
    EXPECT_EQ(replace("testmobs:critter"), nullptr);
    EXPECT_TRUE(w.capture().has_log("FAUNEX: not replacing testmobs:critter by entity of same type!"));
    EXPECT_EQ(replace("testmobs:nothing"), nullptr);
    EXPECT_TRUE(w.capture().has_log("FAUNEX: replace_entity: Bug no testmobs:nothing is registred"));
    // The new body would stand in stone: its activation removes it, and the old mob stays.
    w.fill({2, 1, 2}, {2, 1, 2}, "base:stone");
    EXPECT_EQ(replace("testmobs:grown"), nullptr);
    EXPECT_FALSE(m->removed);
    // The refusal comes late here, after a new body was tried, so the old mob must still own its
    // dynamic data and not have handed it over.
    ASSERT_TRUE(m->dynamic_data && m->dynamic_data->spawning);
    w.step();
    EXPECT_TRUE(m->object.valid());
    // One body left: the old one. The failed replacement leaves nothing behind.
    EXPECT_EQ(active_bodies().size(), 1u);
}

TEST(Replacement, APendingActivationTakesOverTheCarriedState) {
    TestWorld w(spawn_spec({crowd_mob(), crowd_mob("grown")}));
    meadow(w);
    mob_entity* old = add_mob({2, 0, 2});
    ASSERT_NE(old, nullptr);
    own(*old, "ann");
    old->object.set_hp(4);
    old->object.set_yaw(0.5);
    // With no time left, activation is put off to a later step. replace_entity still returns the
    // new mob, but the carried state has to wait in dyndata_delayed.
    step_budget().set_limit_ms(0);  // the step's time is used up
    mob_entity* fresh = nullptr;
    as_callback([&] { fresh = spawning::replace_entity(*old, "testmobs:grown"); });
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->dynamic_data->initialized);
    ASSERT_TRUE(fresh->dyndata_delayed.has_value());
    // Gives the next step time again, so it can finish the activation and apply owner, health and
    // yaw from the waiting record, which is then cleared.
    step_budget().set_limit_ms(50);
    w.step();
    EXPECT_TRUE(fresh->dynamic_data->initialized);
    EXPECT_EQ(fresh->dynamic_data->spawning->spawner, "ann");
    EXPECT_EQ(fresh->object.get_hp(), 4);
    EXPECT_EQ(fresh->object.get_yaw(), 0.5);
    EXPECT_FALSE(fresh->dyndata_delayed.has_value());
}

TEST(SpawningSetup, SetsUpEachEntryWithItsOwnRecord) {
    std::vector<std::pair<std::string, std::shared_ptr<spawning_data>>> calls;
    // The returned callback outlives this call, so it copies the tag and refers only to calls.
    // Keeping the shared pointers lets the test inspect the records after registration.
    auto recorder = [&calls](std::string tag) {
        return [&calls, tag](const std::shared_ptr<spawning_data>& d) { calls.emplace_back(tag, d); };
    };
    mob_prototype sheep = test_mob("sheep");
    sheep.harvest = harvest_section{.transforms_to = "testmobs:sheep_naked"};
    // Of these five entries two reach a callback: the first mapgen one and the spawner one.
    // "unknown_one" has no registered algorithm, density 0 is not positive, and rate 0 is outside
    // the accepted range.
    sheep.spawning.primary_algorithms = {{.algorithm = "test_mapgen", .rate = 0.1, .density = 50, .height = 2},
                                         {.algorithm = "unknown_one", .density = 3},
                                         {.algorithm = "test_spawner", .density = 10, .respawndelay = 60},
                                         {.algorithm = "test_mapgen", .density = 0},
                                         {.algorithm = "test_abm", .rate = 0}};
    sheep.spawning.secondary_algorithms = {{.algorithm = "test_abm", .rate = 0.5}};
    mob_prototype cow = test_mob("cow");
    cow.harvest = harvest_section{.transforms_to = ""};
    cow.spawning.primary_algorithms = {{.algorithm = "test_mapgen", .density = 20}};
    mob_prototype legacy = test_mob("legacy");
    // The old-style field makes the setup skip the primary entries too, so this mob adds no call,
    // but it is still registered.
    legacy.spawning.algorithm = "old_style";
    legacy.spawning.primary_algorithms = {{.algorithm = "test_mapgen", .density = 20}};
    mob_prototype broken = test_mob("broken");
    // A number that is not finite rejects the whole mob, unlike a bad density or rate, which costs
    // just that entry.
    broken.spawning.lifetime = std::nan("");

    TestWorld w(spawn_spec({sheep, cow, legacy, broken}, [&] {
        EXPECT_TRUE(
            spawning::register_spawn_algorithm("test_mapgen", recorder("mapgen"), spawn_algorithm_kind::mapgen));
        // A name can be taken once. The first callback stays in use, which is why calls[0] is
        // tagged "mapgen" and not "second".
        EXPECT_FALSE(
            spawning::register_spawn_algorithm("test_mapgen", recorder("second"), spawn_algorithm_kind::mapgen));
        spawning::register_spawn_algorithm("test_spawner", recorder("spawner"), spawn_algorithm_kind::spawner);
        spawning::register_spawn_algorithm("test_abm", recorder("abm"), spawn_algorithm_kind::periodic);
    }));
    auto& cap = w.capture();
    ASSERT_EQ(calls.size(), 3u);  // sheep mapgen and spawner, cow mapgen; no secondary, no legacy
    EXPECT_EQ(calls[0].first, "mapgen");
    EXPECT_EQ(calls[0].second->name, "testmobs:sheep");
    EXPECT_EQ(calls[0].second->name_secondary, "testmobs:sheep_naked");
    EXPECT_EQ(calls[0].second->environment, environment::get("test_meadow"));
    EXPECT_EQ(calls[0].second->height, 2);
    EXPECT_EQ(calls[0].second->rate, 0.1);
    EXPECT_EQ(calls[1].first, "spawner");
    // Writes to one record and looks at another of the same mob: a shared record would show the 5
    // in both.
    calls[0].second->minp = 5;
    EXPECT_FALSE(calls[1].second->minp.has_value());
    EXPECT_EQ(calls[2].second->name, "testmobs:cow");
    EXPECT_EQ(calls[2].second->name_secondary, "");
    EXPECT_EQ(cap.count_log("FAUNEX: spawning entry \"test_mapgen\" of testmobs:sheep without a positive density"), 1u);
    EXPECT_EQ(cap.count_log("FAUNEX: spawning entry \"test_abm\" of testmobs:sheep without a rate between 0 and 1"),
              1u);
    EXPECT_TRUE(cap.has_log("FAUNEX: legacy spawning declaration for mob: legacy!!! not supported any longer!"));
    EXPECT_TRUE(faunex_is_known_mob("testmobs:legacy"));
    EXPECT_FALSE(faunex_is_known_mob("testmobs:broken"));
    EXPECT_EQ(registered_entity("testmobs:broken"), nullptr);
    EXPECT_EQ(cap.count_log("FAUNEX: spawning section of testmobs:broken holds a number that is not finite"), 1u);
}

TEST(SpawningSetup, SecondaryEntriesNeedTheirSwitchAndNoneRunWhenSpawningIsOff) {
    int abm = 0, mapgen = 0;
    mob_prototype m = test_mob();
    m.spawning.primary_algorithms = {{.algorithm = "test_mapgen", .density = 20}};
    m.spawning.secondary_algorithms = {{.algorithm = "test_abm", .rate = 0.5}};
    auto algorithms = [&] {
        spawning::register_spawn_algorithm(
            "test_mapgen", [&](auto&) { ++mapgen; }, spawn_algorithm_kind::mapgen);
        spawning::register_spawn_algorithm(
            "test_abm", [&](auto&) { ++abm; }, spawn_algorithm_kind::periodic);
    };
    {
        // The switch is set in the hook because it is read while the mobs register. Set after the
        // world is built, it would come too late.
        TestWorld w(spawn_spec({m}, [&] {
            algorithms();
            faunex_set_world_setting("faunex_animal_spawning_secondary", true);
        }));
        EXPECT_EQ(mapgen, 1);
        EXPECT_EQ(abm, 1);
    }
    {
        // Same algorithms and same secondary switch as above, plus the setting that turns spawning
        // off. The counters keep the 1 from the first world, so neither callback ran here.
        TestWorld w(spawn_spec({m}, [&] {
            algorithms();
            faunex_set_world_setting("faunex_animal_spawning_secondary", true);
            faunex_set_world_setting("faunex_disable_animal_spawning", true);
        }));
        EXPECT_EQ(mapgen, 1);
        EXPECT_EQ(abm, 1);
        EXPECT_TRUE(faunex_is_known_mob("testmobs:critter"));
    }
}

TEST(SpawningSetup, SpawnAndCheckAndTheKindTests) {
    TestWorld w(spawn_spec({crowd_mob()}));
    meadow(w);
    EXPECT_EQ(spawning::spawn_and_check("testmobs:nothing", {1, 0, 1}, "test"), nullptr);
    EXPECT_EQ(w.capture().count_log("no testmobs:nothing"), 0u);  // bug warnings are off
    auto* e = spawning::spawn_and_check("testmobs:critter", {1, 0, 1}, "test");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(w.capture().has_log("FAUNEX: spawning testmobs:critter entity by test at position (1,0,1)"));
    spawning_data d;
    d.name = "testmobs:critter";
    d.density = 3;
    d.environment = environment::get("test_meadow");
    // The mob stands at (1,0,1). One node away counts as in use, two nodes away does not.
    EXPECT_TRUE(spawning::position_in_use({2, 0, 1}, d));
    EXPECT_FALSE(spawning::position_in_use({3, 0, 1}, d));
    // The density acts as a distance: 3 nodes away is still within a density of 3, and 4 nodes is
    // outside.
    EXPECT_TRUE(spawning::population_density_limit({4, 0, 1}, d));
    EXPECT_FALSE(spawning::population_density_limit({5, 0, 1}, d));
    // The mob now matches through the secondary name alone, and the limit must still hold.
    d.name = "testmobs:other";
    d.name_secondary = "testmobs:critter";
    EXPECT_TRUE(spawning::population_density_limit({4, 0, 1}, d));
    EXPECT_TRUE(environment::evaluate_state(spawning::pos_quality(d, {3, 0, 3}), LT_SAFE_POS));
    EXPECT_FALSE(environment::evaluate_state(spawning::pos_quality(d, {3, 2, 3}), LT_SAFE_POS));
}

TEST(SpawningSetup, WaterPositions) {
    TestWorld w(mob_spec({}));
    w.area({-2, -22, -2}, {2, 22, 2});
    // One column has stone from -22 to -5 and water from -4 to 1. The neighbouring columns stay
    // without water for the last check.
    w.fill({0, -22, 0}, {0, -5, 0}, "base:stone");
    w.fill({0, -4, 0}, {0, 1, 0}, "base:water_source");
    for (int i = 0; i < 20; ++i) {
        // The pick is random, hence 20 rounds. The y of 99 lies above the prepared area, yet the
        // results stay between -4 and 0: the search follows the given range and not the starting
        // height.
        auto p = spawning::spawner_get_water_pos({0, 99, 0}, 0, -10, -20, 20);
        ASSERT_TRUE(p.has_value());
        EXPECT_GE(p->y, -4);
        EXPECT_LE(p->y, 0);
        EXPECT_EQ(p->x, 0);
    }
    // Scripts the next random number to its lowest value, which must select the deepest water
    // node, at -4 just above the stone.
    w.random().script({0.0});
    EXPECT_EQ(spawning::spawner_get_water_pos({0, 0, 0}, 0, -10, -20, 20)->y, -4);
    EXPECT_EQ(spawning::spawner_get_water_pos({0, 0, 0}, -3, -3, -20, 20), std::nullopt);
    EXPECT_EQ(spawning::spawner_get_water_pos({0, 0, 0}, 0, -10, -20, -15), std::nullopt);  // below the searched range
    EXPECT_EQ(spawning::spawner_get_water_pos({1, 0, 0}, 0, -10, -20, 20), std::nullopt);   // no water in the column
}
