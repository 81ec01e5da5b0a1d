/*
 * Exercises the mob framework end to end through a simulated server: startup, type registration,
 * the per-mob tick, save strings, activation, state changes and the right-click menu. Each test
 * builds a TestWorld from a mob_spec, adds mobs by add_mob, add_entity or a placement item, and
 * drives time by stepping the world. Results are read back from the captured log and console, from
 * a mob's dynamic_data and from the forms shown to players. A TestWorld must exist before mobs are
 * added or hooks registered, and tests about persistence open several worlds one after another on
 * the same directory. Scripted random numbers and a manually advanced clock make draws and
 * durations exact.
 */
#include <gtest/gtest.h>

#include "faunex/runtime.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "mob_fixture.hpp"
#include "platform/serialize.hpp"

using namespace faunex_test;

// The log is filtered to info lines that start with "FAUNEX:" and compared as a whole list, so an
// extra, missing, reworded or swapped startup line fails. The texts must match to the character,
// including the uneven dots and the trailing space of the last one.
TEST(Startup, WritesItsLogAndConsoleLinesInOrder) {
    TestWorld w(mob_spec({}));
    std::vector<std::string> notices;
    for (auto& l : w.capture().log)
        if (l.level == LogLevel::info && l.text.rfind("FAUNEX:", 0) == 0) notices.push_back(l.text);
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "FAUNEX: Initializing mob framework",
                           "FAUNEX: Reading mob blacklist",
                           "FAUNEX: Initialize timesource...",
                           "FAUNEX: Initialize statistics...",
                           "FAUNEX: Initialize asynchronous job handling...",
                           "FAUNEX: Initialize factions support...",
                           "FAUNEX: Initialize external mod dependencys...",
                           "FAUNEX: Initializing probabilistic movement generator",
                           "FAUNEX: Initializing weaponry..",
                           "FAUNEX: Initializing debug hooks..",
                           "FAUNEX: Initializing mob preservation..",
                           "FAUNEX: Initialize path handling subsystem..",
                           "FAUNEX: Initialize lifebar subsystem..",
                           "FAUNEX: Initialize faunex supplied modules..",
                           "FAUNEX: Register rightclick button handler..",
                           "FAUNEX: Initializing step time quota .. ",
                       }));
    auto& console = w.capture().console;
    auto first = std::find(console.begin(), console.end(), "MOD: faunex loading ...");
    auto last = std::find(console.begin(), console.end(), "MOD: mob framework mod 2.3.6 loaded");
    // Both lines must be found before their order is compared. A missing last line would give the
    // end iterator, and every found first line would then count as coming before it.
    ASSERT_NE(first, console.end());
    ASSERT_NE(last, console.end());
    EXPECT_LT(first, last);
    EXPECT_EQ(faunex_get_version(), "2.3.6");
    EXPECT_TRUE(registered_privileges().size() > 0);
    // The privilege belongs to "admin" without the test granting it, so startup has to hand it
    // out.
    EXPECT_TRUE(get_player_privs("admin").count("faunexw_admin"));
}

// Five types go in and one comes out. The second test_mob() repeats the name of the first, the
// nameless one lacks a mandatory field, "lost" names an unknown environment and "stuck" an unknown
// movement generator. Each refusal writes exactly one log line and must not stop the types after
// it from being handled.
TEST(Registration, RefusesMissingNamesKnownNamesAndUnknownEnvironments) {
    mob_prototype nameless = test_mob("");
    mob_prototype no_env = test_mob("lost");
    no_env.generic.envid = "nowhere";
    mob_prototype no_gen = test_mob("stuck");
    // Only one of the type's states is broken, yet the whole type has to be refused.
    no_gen.states[1].movgen = "teleport_mov_gen";
    TestWorld w(mob_spec({test_mob(), test_mob(), nameless, no_env, no_gen}));
    auto& cap = w.capture();
    EXPECT_EQ(cap.count_log("FAUNEX: name and modname are mandatory for ALL mobs!"), 1u);
    EXPECT_EQ(cap.count_log("FAUNEX: testmobs:critter already known not registering mob with same name!"), 1u);
    EXPECT_EQ(cap.count_log("environment \"nowhere\" is not registered"), 1u);
    EXPECT_EQ(cap.count_log("names the movement generator \"teleport_mov_gen\", which is not registered"), 1u);
    EXPECT_FALSE(faunex_is_known_mob("testmobs:stuck"));
    EXPECT_TRUE(faunex_is_known_mob("testmobs:critter"));
    EXPECT_FALSE(faunex_is_known_mob("testmobs:lost"));
    // A refused type leaves neither an entity nor an item behind, so nothing half registered can
    // be spawned or placed.
    EXPECT_EQ(registered_entity("testmobs:lost"), nullptr);
    EXPECT_EQ(registered_item("testmobs:lost"), nullptr);
    EXPECT_NE(registered_entity("testmobs:critter__default"), nullptr);
    ASSERT_NE(registered_item("testmobs:critter"), nullptr);
    EXPECT_EQ(registered_item("testmobs:critter")->inventory_image, "testmobs_critter_item.png");
    EXPECT_TRUE(cap.has_console("FAUNEX: registering new entity: \":testmobs:critter\""));
    // The list holds the critter once, although it was offered twice: the duplicate is dropped and
    // not appended.
    EXPECT_EQ(faunex_rtd().registred_mob, (std::vector<std::string>{"testmobs:critter"}));
}

// Three worlds share one directory. The first stores a mob and then writes the blacklist, the
// second starts with the type blacklisted, and the third starts with the list emptied again. The
// mob has to survive the middle world, where its type has only a placeholder entity.
TEST(Registration, ABlacklistedTypeGetsAPlaceholderThatKeepsStoredMobs) {
    TempDir dir;
    WorldSpec spec = mob_spec();
    spec.world_dir = dir.path();
    {
        TestWorld w(spec);
        meadow(w);
        add_mob({1, 0, 1});
        // The setting is written after this world has registered its types, so it shows its effect
        // at the next start on the same directory.
        faunex_set_world_setting("faunex_blacklist", serialize(Value(Table::list({"testmobs:critter"}))));
    }
    std::string saved;
    spec = mob_spec();
    spec.world_dir = dir.path();
    {
        TestWorld w(spec);
        EXPECT_EQ(w.capture().count_log("FAUNEX: testmobs:critter was blacklisted"), 1u);
        // A blacklisted name still counts as known, while its placement item is gone. The two
        // checks together tell a blacklisted type from a refused one, which is not known at all.
        EXPECT_TRUE(faunex_is_known_mob("testmobs:critter"));
        EXPECT_EQ(registered_item("testmobs:critter"), nullptr);
        meadow(w);
        auto ents = active_bodies();
        ASSERT_EQ(ents.size(), 1u);
        // The placeholder must hand on a real record when it is asked for its save string. An
        // empty string here would lose the stored mob at the next save.
        saved = ents[0].entity()->get_staticdata();
        EXPECT_NE(saved.find("version"), std::string::npos);
        // Emptying the list in the stored settings lets the third world register the full type
        // again, so that the body found there is a real mob and not the placeholder.
        faunex_set_world_setting("faunex_blacklist", serialize(Value(Table::list({}))));
    }
    spec = mob_spec();
    spec.world_dir = dir.path();
    TestWorld w(spec);
    meadow(w);
    auto ents = active_bodies();
    ASSERT_EQ(ents.size(), 1u);
    ASSERT_NE(faunex_mob(ents[0]), nullptr);
}

// Placement succeeds once and is then refused twice. A returned stack means that one item was used
// up, here 3 to 2, and an empty result means that nothing was placed and nothing taken. The custom
// handler counts successful placements and sees the placing player.
TEST(Registration, ThePlacementItemPlacesAnOwnedMobAndTakesOneItemOnlyWhenAMobCameIntoBeing) {
    int placed = 0;
    mob_prototype m = test_mob();
    m.generic.custom_on_place_handler = [&](mob_entity&, ObjectRef placer, const PointedThing&) {
        EXPECT_EQ(placer.player_name(), "ann");
        ++placed;
    };
    TestWorld w(mob_spec({m}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{5, 0, 5});
    const ItemDef* item = registered_item("testmobs:critter");
    ASSERT_TRUE(item && item->on_place);
    auto left = item->on_place(ItemStack("testmobs:critter 3"), ann, PointedThing::node({0, -1, 0}, {0, 0, 0}));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->count(), 2);
    EXPECT_EQ(placed, 1);
    auto mobs = active_bodies();
    ASSERT_EQ(mobs.size(), 1u);
    mob_entity* mob = faunex_mob(mobs[0]);
    ASSERT_TRUE(mob && mob->dynamic_data && mob->dynamic_data->spawning);
    // The item path has to record ownership, which the save string later carries: the flag for a
    // player's mob and the name of that player.
    EXPECT_TRUE(mob->dynamic_data->spawning->player_spawned);
    EXPECT_EQ(mob->dynamic_data->spawning->spawner, "ann");
    // Pointing at an object places nothing.
    EXPECT_FALSE(item->on_place(ItemStack("testmobs:critter 3"), ann, PointedThing::object(mobs[0])));
    // Protection refuses the placement.
    register_protection([](V3i p, std::string_view) { return p.x == 3; });
    // Both positions of the pointed node have x = 3, so the rule applies whichever of them is
    // checked. The body count stays at one afterwards.
    EXPECT_FALSE(item->on_place(ItemStack("testmobs:critter 3"), ann, PointedThing::node({3, -1, 0}, {3, 0, 0})));
    EXPECT_EQ(active_bodies().size(), 1u);
}

// A stored mob of the older type name comes back as the type, with what its save string held.
TEST(Registration, TheCompatibilityEntityHandsItsStoredMobOverToTheType) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* m = add_mob({2, 0, 2});
    ASSERT_NE(m, nullptr);
    // These three fields get recognisable values, so that finding them on the new mob shows they
    // travelled through the save string.
    m->dynamic_data->spawning->player_spawned = true;
    m->dynamic_data->spawning->spawner = "ann";
    m->dynamic_data->spawning->original_spawntime = 7;
    std::string saved = m->get_staticdata();
    // The string is taken before the removal, and the step afterwards lets the removal finish. The
    // only body counted later is therefore the one made from the string.
    as_callback([&] { spawning::remove(*m, "test"); });
    w.step();

    ObjectRef old = add_entity({-3, 0, -3}, "testmobs:critter__default", saved);
    w.run(1, 0.25);
    // The old body has to be gone and exactly one new mob present. Two bodies stand at the same
    // position during the handover, and a mob that overlaps another is normally removed on
    // activation.
    EXPECT_FALSE(old.valid());
    auto mobs = active_bodies();
    ASSERT_EQ(mobs.size(), 1u) << "the new mob is not taken for an overlap with the old body";
    mob_entity* back = faunex_mob(mobs[0]);
    ASSERT_TRUE(back && back->dynamic_data && back->dynamic_data->initialized);
    EXPECT_EQ(back->name, "testmobs:critter");
    EXPECT_EQ(mobs[0].get_pos(), (Vec3{-3, 0, -3}));
    EXPECT_TRUE(back->dynamic_data->spawning->player_spawned);
    EXPECT_EQ(back->dynamic_data->spawning->spawner, "ann");
    EXPECT_EQ(back->dynamic_data->spawning->original_spawntime, 7);
}

TEST(MobTick, RunsEvery025SecondsOfGatheredTime) {
    // The vector is declared before the world, so it is destroyed after it. The handler keeps a
    // reference to it, and the world must not outlive what its handlers refer to. Other tests here
    // that capture locals follow the same order.
    std::vector<double> ticks;
    mob_prototype m = test_mob();
    m.generic.custom_on_step_handler = [&](mob_entity&, double, double dtime) { ticks.push_back(dtime); };
    TestWorld w(mob_spec({m}));
    meadow(w);
    ASSERT_NE(add_mob({0, 0, 0}), nullptr);
    // Steps of 0.1 s gather 0.1, 0.2 and 0.3, and the third passes 0.25, so nine steps give three
    // ticks. Each tick is told the whole 0.3 s and the gathering starts again from zero. Carrying
    // over the surplus of 0.05 s would change the later values.
    for (int i = 0; i < 9; ++i) w.step(0.1);
    ASSERT_EQ(ticks.size(), 3u);
    for (double t : ticks) EXPECT_NEAR(t, 0.3, 1e-9);
    ticks.clear();
    // A single step longer than the interval gives one tick, not several to catch up.
    for (int i = 0; i < 3; ++i) w.step(0.3);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(MobTick, ATickThatTheBudgetPutsOffIsToldOnceAMinuteWithItsShare) {
    TestWorld w(mob_spec());
    meadow(w);
    // The mobs stand at x = -6, -2, 2 and 6, far enough apart that none is removed as an overlap.
    for (int i = 0; i < 4; ++i) ASSERT_NE(add_mob({-6.0 + 4 * i, 0, 0}), nullptr);
    auto warnings = [&] { return w.capture().count_log("the server cannot keep real time"); };
    // Every step of 0.3 s makes each mob's tick due; the clock runs 300 ms per step.
    auto run = [&](int steps, double budget_ms) {
        for (int i = 0; i < steps; ++i) {
            step_budget().set_limit_ms(budget_ms);
            w.server().clock().advance_manual_ms(300);
            w.step(0.3);
        }
    };
    // 210 steps of 0.3 s make 63 s, which carries the run just past the end of the first minute.
    run(210, 50);  // a minute with room for every tick
    EXPECT_EQ(warnings(), 0u);
    // The two runs of 100 steps add 30 s each, so the time goes from 63 s to 123 s and the second
    // minute ends within the last run. Of its 200 steps, 100 had no budget, which gives the 50% in
    // the warning. Changing a step count shifts the minute's end and with it the expected share.
    run(100, 0);  // half a minute where the budget runs out at once ...
    run(100, 50);  // ... and half a minute with room again
    ASSERT_EQ(warnings(), 1u);
    EXPECT_TRUE(w.capture().has_log("FAUNEX: WARNING: the server cannot keep real time: the step budget put off 50% "
                                    "of the due mob ticks in the last minute"))
        << w.capture().log.back().text;
    // Another 60 s reach 183 s and complete a third minute, in which every tick had room. The
    // count staying at one also shows that the earlier put-off ticks are not reported twice.
    run(200, 50);
    EXPECT_EQ(warnings(), 1u) << "a minute without a put-off tick says nothing";
}

TEST(MobTick, AHookReturningFalseEndsTheChainForThatTickOnly) {
    std::vector<std::string> ran;
    int calls = 0;
    TestWorld w(mob_spec());
    // The handler returns false on its first call and no value afterwards. In tick one the chain
    // stops after "first". In tick two it goes on to "second", which gives the expected order
    // first, first, second.
    faunex::register_on_step_callback({.name = "test_first",
                                       .handler = [&](mob_entity&, double, double) -> std::optional<bool> {
                                           ran.push_back("first");
                                           return ++calls == 1 ? std::optional<bool>(false) : std::nullopt;
                                       },
                                       .configcheck = [](mob_entity&) { return true; }});
    faunex::register_on_step_callback({.name = "test_second",
                                       .handler = [&](mob_entity&, double, double) -> std::optional<bool> {
                                           ran.push_back("second");
                                           return true;
                                       },
                                       .configcheck = [](mob_entity&) { return true; }});
    // A hook needs both a handler and a configcheck. Each of the two registrations lacks one of
    // them and has to be refused by the return value.
    EXPECT_FALSE(faunex::register_on_step_callback({.name = "broken", .configcheck = [](mob_entity&) { return true; }}));
    EXPECT_FALSE(faunex::register_on_step_callback({.name = "unchecked",
                                                    .handler = [](mob_entity&, double, double) { return std::optional<bool>(); }}));
    meadow(w);
    ASSERT_NE(add_mob({0, 0, 0}), nullptr);
    w.step(0.3);
    w.step(0.3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "second"}));
}

// The manual clock runs on by what each part of a tick takes: the walk (a generator of its
// own) and the type's custom hook. Each part above 200 ms writes its own line, the tick its
// total, whatever the statistics switches say.
TEST(MobTick, EveryPartAboveTheLimitWritesItsOwnLineAndTheTickItsTotal) {
    struct Case {
        double walk_ms, hook_ms;
        std::vector<std::string> lines;  // after "FAUNEX: function "
    };
    // The limit is strict and applies to each part on its own. With 250 ms in one part, that part
    // and the total are both reported. With 150 and 150 neither part exceeds 200, but the total of
    // 300 does. With 100 and 100 the total is exactly 200, which is not above the limit, so
    // nothing is written.
    const std::vector<Case> cases{
        {250, 0, {"on_step_movement took too long: 250 ms", "on_step_critter_total took too long: 250 ms"}},
        {0, 250, {"callback_os_critter_4 took too long: 250 ms", "on_step_critter_total took too long: 250 ms"}},
        {150, 150, {"on_step_critter_total took too long: 300 ms"}},
        {100, 100, {}},
    };
    // Static variables can be used by the captureless lambdas below, and the static package can go
    // on using them in every world the loop builds.
    static double walk_ms = 0, hook_ms = 0;
    static const Package timed{"timedmobs", {"faunex", "testmobs"}, {}, [] {
        // The generator has to be registered before the type that names it, since a type with an
        // unknown movement generator is refused.
        registerMovementGen("test_timed", {.name = "test_timed",
                                           .callback = [](mob_entity&, double) {
                                               server().clock().advance_manual_ms(walk_ms);
                                           },
                                           .init_dynamic_data = [](mob_entity&, double, const permanent_data*) {}});
        mob_prototype m = test_mob();
        // Every state gets the timed generator, so the walk takes its set time whichever state the
        // mob is in.
        for (state_definition& s : m.states) s.movgen = "test_timed";
        m.generic.custom_on_step_handler = [](mob_entity&, double, double) {
            server().clock().advance_manual_ms(hook_ms);
        };
        faunex_add_mob(m);
    }};
    for (bool statistics : {false, true})
        for (const Case& c : cases) {
            // The world starts without types of its own, which leaves the critter's name free for
            // the package to register.
            WorldSpec spec = mob_spec({});
            spec.packages.push_back(&timed);
            TestWorld w(spec);
            if (statistics) {
                faunex_set_world_setting("faunex_enable_statistics", true);
                faunex_set_world_setting("faunex_enable_callback_statistics", true);
            }
            meadow(w);
            mob_entity* mob = add_mob({0, 0, 0});
            ASSERT_NE(mob, nullptr);
            // The number in "callback_os_critter_4" is the hook's position counted from one. These
            // checks pin the custom hook to index 3, so a hook added to the framework fails here
            // with a clear cause and not in the comparison of lines.
            ASSERT_EQ(mob->on_step_hook_names().size(), 4u);
            ASSERT_EQ(mob->on_step_hook_names()[3], "custom_hooks");
            // Dropping earlier output and setting the durations only now limits the check to the
            // one tick that the 0.3 s step makes due.
            w.capture().clear();
            walk_ms = c.walk_ms;
            hook_ms = c.hook_ms;
            w.step(0.3);
            walk_ms = hook_ms = 0;
            std::vector<std::string> lines;
            for (const auto& l : w.capture().log)
                if (l.text.find("took too long") != std::string::npos) {
                    EXPECT_EQ(l.level, LogLevel::error);
                    lines.push_back(l.text.substr(std::string("FAUNEX: function ").size()));
                }
            EXPECT_EQ(lines, c.lines) << c.walk_ms << " / " << c.hook_ms << " ms, statistics " << statistics;
        }
}

TEST(MobTick, StatisticsSwitchedByAHookCountFromThatHooksEndOn) {
    // The tick's total (5 ms, all of it the hook's) is counted while the statistics are on
    // when the tick ends.
    struct Case {
        bool before, by_hook;
        double counted_ms;
    };
    // Only the switch's state at the end of the tick decides. From off to on the full 5 ms are
    // counted, including the time before the total is taken, and from on to off nothing is. The
    // two unchanged cases serve as the comparison.
    const std::vector<Case> cases{{false, true, 5}, {true, false, 0}, {true, true, 5}, {false, false, 0}};
    static bool switch_to = false;
    static const Package switching{"switchingmobs", {"faunex", "testmobs"}, {}, [] {
        mob_prototype m = test_mob();
        m.name = "switcher";
        m.generic.custom_on_step_handler = [](mob_entity&, double, double) {
            // The hook switches first and spends its 5 ms afterwards, so the time passes under the
            // new setting.
            faunex_set_world_setting("faunex_enable_statistics", switch_to);
            server().clock().advance_manual_ms(5);
        };
        faunex_add_mob(m);
    }};
    for (const Case& c : cases) {
        WorldSpec spec = mob_spec({});
        spec.packages.push_back(&switching);
        TestWorld w(spec);
        meadow(w);
        mob_entity* mob = add_mob({0, 0, 0}, "testmobs:switcher");
        ASSERT_NE(mob, nullptr);
        // The starting value is set after the mob has been added, right before the single step, so
        // the counters hold that one tick.
        faunex_set_world_setting("faunex_enable_statistics", c.before);
        switch_to = c.by_hook;
        w.step(0.3);
        EXPECT_EQ(faunex_statistics().onstep, c.counted_ms) << c.before << " -> " << c.by_hook;
        EXPECT_EQ(faunex_statistics().total, c.counted_ms) << c.before << " -> " << c.by_hook;
    }
}

TEST(SaveStrings, AMobKeepsItsIdentityAcrossUnloadingAndRestart) {
    // The directory is declared before both worlds and so outlives them. The first world closes at
    // the end of its block, before the second one opens the same directory.
    TempDir dir;
    WorldSpec spec = mob_spec();
    spec.world_dir = dir.path();
    {
        TestWorld w(spec);
        meadow(w);
        // Five seconds pass before the mob is added, so its spawn time is 5.0 and not a value that
        // a default could produce.
        w.run(5, 0.5);
        mob_entity* m = add_mob({2, 0, 2});
        ASSERT_NE(m, nullptr);
        m->dynamic_data->spawning->spawner = "ann";
        m->dynamic_data->spawning->player_spawned = true;
        m->dynamic_data->custom_persistent = Value(Table{{"eggs", 3}});
        mob_state::change_state(*m, mob_state::get_state_by_name(*m, "walking"));
        w.server().unload_area({-16, -16, -16}, {15, 15, 15});
        EXPECT_TRUE(active_bodies().empty());
        // Ten more seconds pass while the mob is unloaded. A spawn time taken anew on activation
        // would read about 15, so the 5.0 checked below has to come from the save string.
        w.run(10, 0.5);
        meadow(w);
        auto ents = active_bodies();
        ASSERT_EQ(ents.size(), 1u);
        mob_entity* back = faunex_mob(ents[0]);
        ASSERT_TRUE(back && back->dynamic_data && back->dynamic_data->initialized);
        EXPECT_EQ(back->dynamic_data->spawning->spawner, "ann");
        EXPECT_TRUE(back->dynamic_data->spawning->player_spawned);
        EXPECT_EQ(back->dynamic_data->spawning->original_spawntime, 5.0);
        EXPECT_EQ(back->dynamic_data->spawning->spawnpoint, (Vec3{2, 0, 2}));
        EXPECT_EQ(back->dynamic_data->state->current->name, "walking");
        // The type's own persistent table comes back by value, nested inside the framework's
        // record.
        EXPECT_EQ(back->dynamic_data->custom_persistent, Value(Table{{"eggs", 3}}));
    }
    TestWorld w(spec);
    meadow(w);
    auto ents = active_bodies();
    ASSERT_EQ(ents.size(), 1u);
    mob_entity* back = faunex_mob(ents[0]);
    ASSERT_TRUE(back && back->dynamic_data && back->dynamic_data->initialized);
    EXPECT_EQ(back->dynamic_data->spawning->spawner, "ann");
    EXPECT_EQ(back->dynamic_data->state->current->name, "walking");
    EXPECT_EQ(back->dynamic_data->spawning->original_spawntime, 5.0);
}

// The mob is added where no area has been loaded, so it stays pending. Its string must come back
// unchanged and not as a rewritten default record, or a save during the wait would lose what was
// stored.
TEST(SaveStrings, APendingActivationHandsBackItsStringByteForByte) {
    TestWorld w(mob_spec());
    std::string text = "true;10;5;-3;1234;;walking;;;;";
    mob_entity* m = add_mob({200, 0, 200}, "testmobs:critter", text);  // not loaded
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->dynamic_data->initialized);
    EXPECT_EQ(w.capture().count_log("FAUNEX: delaying activation"), 1u);
    EXPECT_EQ(m->get_staticdata(), text);
    // A punch on a pending mob changes nothing.
    ObjectRef o = m->object;
    ToolCapabilities caps;
    o.punch({}, 1, caps);
    EXPECT_TRUE(o.valid());
    // Once its position is loaded, it activates from the old string.
    w.area({190, -2, 190}, {210, 4, 210});
    w.step();
    // The body is checked first, because m may be read only while its entity still exists. The
    // state "walking" and the player flag then match the fields "walking" and "true" of the old
    // string.
    ASSERT_TRUE(o.valid());
    EXPECT_TRUE(m->dynamic_data->initialized);
    EXPECT_EQ(m->dynamic_data->state->current->name, "walking");
    EXPECT_TRUE(m->dynamic_data->spawning->player_spawned);
}

// Two causes of removal that differ in what they log. A body 0.1 from an existing mob goes without
// a line, while one placed inside stone writes its position and the node it stands in. The first
// mob has to survive both.
TEST(Activation, OverlapAndMediaFailuresRemoveTheMob) {
    TestWorld w(mob_spec());
    meadow(w);
    ASSERT_NE(add_mob({0, 0, 0}), nullptr);
    ObjectRef second = add_entity({0.1, 0, 0}, "testmobs:critter");
    w.step();
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(w.capture().count_log("within something else"), 0u);  // bug warnings are off
    ObjectRef buried = add_entity({3, -1, 3}, "testmobs:critter");
    w.step();
    EXPECT_FALSE(buried.valid());
    EXPECT_EQ(w.capture().count_log("FAUNEX: trying to activate mob critter at invalid position"), 1u);
    EXPECT_EQ(w.capture().count_log("\tActivation at: (3,-1,3) base:stone --> removing"), 1u);
    EXPECT_EQ(active_bodies().size(), 1u);
}

// Follows one state change with scripted random numbers. Two values choose the next state and
// three give its dwell time, in exactly that order, so a change in how many values are drawn
// breaks the trace.
TEST(StateMachine, DrawsStatesByChanceWithTheirDwellTimes) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    auto& st = *m->dynamic_data->state;
    EXPECT_EQ(st.current->name, "default");
    EXPECT_EQ(st.time_to_next_change, 30);
    // The first dwell of 30 s runs out on the tick of 30.25 s.
    w.random().script({
        // candidate pick (2 candidates): index 1 = "walking", accepted with u 0.3 < 0.5
        0.75, 0.3,
        // dwell: u1 = 2*0.75-1 = 0.5, u2 = 2*0.5-1 = 0, q = 0.25; branch u < 0.5 takes u1
        0.75, 0.5, 0.1,
    });
    // Steps of 0.25 s each make one tick and add up exactly in binary. After 120 of them the dwell
    // of 30 s is reached but not yet exceeded, so the change comes one tick later.
    for (int i = 0; i < 120; ++i) w.step(0.25);  // 30 s
    EXPECT_EQ(st.current->name, "default");
    w.step(0.25);
    EXPECT_EQ(st.current->name, "walking");
    // This is the polar method for normally distributed numbers. With q = 0.25 the factor p is
    // about 3.33, so the dwell is 10 + 0.5 * 3.33 * 5, about 18.3 s.
    double p = std::sqrt(-2 * std::log(0.25) / 0.25);
    EXPECT_NEAR(st.time_to_next_change, 10 + 0.5 * p * 5, 1e-9);
    // All five scripted values must be used up. A leftover would mean that the change took fewer
    // draws than the trace assumes.
    EXPECT_EQ(w.random().scripted_left(), 0u);
}

TEST(StateMachine, DwellTimesHaveAFloorOfTwoSeconds) {
    TestWorld w(mob_spec());
    w.random().script({0.0, 0.5, 0.1});  // u1 = -1, u2 = 0, q = 1: redraws until inside
    w.random().script({0.1, 0.1, 0.2});  // redraw: u1 = 0.1, u2 = -0.1, q = 0.02; u < 0.5 → u1
    double t = mob_state::getTimeToNextState(1.0);
    // The typical dwell passed in is 1.0, below the floor, so a result of at least 2.0 shows the
    // lower bound at work.
    EXPECT_GE(t, 2.0);
    // Values left over from the first part would shift the pairs scripted next.
    w.random().clear_script();
    w.random().script({0.5, 0.5});  // q = 0, and ten redraws of q = 0, give t unchanged
    for (int i = 0; i < 10; ++i) w.random().script({0.0, 0.0});
    // The floor does not apply on this path: when no usable pair turns up, the argument comes back
    // as it was, here 1.0.
    EXPECT_EQ(mob_state::getTimeToNextState(1.0), 1.0);
}

// A menu button counts only for the player it was shown to, and only once. "plain" is open to
// everyone and "bossy" needs a privilege, so the same mob gives ann one entry and the admin three.
TEST(RightClick, TheMenuShowsUsableEntriesAndIgnoresForgedOrReplayedSubmissions) {
    std::vector<std::string> ran;
    TestWorld w(mob_spec());
    register_privilege("boss", {"Boss"});
    faunex::register_on_rightclick_callback({.name = "plain",
                                             .visiblename = std::string("Plain"),
                                             .handler = [&](mob_entity&, ObjectRef p) { ran.push_back("plain " + p.player_name()); },
                                             .configcheck = [](mob_entity&) { return true; }});
    faunex::register_on_rightclick_callback({.name = "bossy",
                                             .visiblename = std::string("Bossy"),
                                             .handler = [&](mob_entity&, ObjectRef) { ran.push_back("bossy"); },
                                             .configcheck = [](mob_entity&) { return true; },
                                             .privs = Privs{"boss"}});
    meadow(w);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    ObjectRef ann = w.player("ann", Vec3{3, 0, 3});
    ObjectRef bob = w.player("bob", Vec3{4, 0, 4});
    m->object.right_click(ann);
    auto shown = last_form("ann");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name, "faunex_rightclick:main");
    ASSERT_EQ(shown->form.elements.size(), 1u);  // ann may not use "bossy"
    auto& button = std::get<form::Button>(shown->form.elements[0]);
    EXPECT_EQ(button.label, "Plain");
    EXPECT_DOUBLE_EQ(shown->form.h, 1.0);
    // The button's name is read from the form that was shown, so the submission carries exactly
    // what ann's client would send.
    Fields pressed = press(shown->form, button.name);
    // Another player sending ann's button does nothing.
    submit_form("bob", "faunex_rightclick:main", pressed);
    EXPECT_TRUE(ran.empty());
    submit_form("ann", "faunex_rightclick:main", pressed);
    EXPECT_EQ(ran, (std::vector<std::string>{"plain ann"}));
    // Replaying the same button does nothing.
    submit_form("ann", "faunex_rightclick:main", pressed);
    // The first submission used the button up, so the second one finds nothing to run.
    EXPECT_EQ(ran.size(), 1u);
    // An admin sees every entry, the framework's debug dump first.
    ObjectRef admin = w.player("admin", Vec3{2, 0, 2});
    m->object.right_click(admin);
    std::vector<std::string> labels;
    auto admin_menu = last_form("admin");
    ASSERT_TRUE(admin_menu);
    for (auto& e : admin_menu->form.elements) labels.push_back(std::get<form::Button>(e).label);
    // The test never grants "boss" to the admin, yet "Bossy" is listed. The debug entry is the
    // framework's own and did not appear in ann's menu.
    EXPECT_EQ(labels, (std::vector<std::string>{"Show debuginfo", "Plain", "Bossy"}));
    (void)bob;
}

// What was true when the menu was drawn is checked again when its button comes back.
TEST(RightClick, TheMenuChecksTheClickerTheMobAndThePrivilegeAgainAtSubmission) {
    // Each case opens the same menu and then changes one thing before the button comes back. Only
    // the unchanged case may run the handler, and it shows that the refusals in the others come
    // from the change and not from a broken setup.
    enum class change { none, revoked, removed, other_player };
    const std::pair<change, const char*> cases[] = {
        {change::none, "bossy ann"},
        {change::revoked, ""},
        {change::removed, ""},
        {change::other_player, ""},
    };
    for (auto [what, expected] : cases) {
        SCOPED_TRACE(int(what));
        std::vector<std::string> ran;
        TestWorld w(mob_spec());
        register_privilege("boss", {"Boss"});
        faunex::register_on_rightclick_callback({.name = "plain",
                                                 .visiblename = std::string("Plain"),
                                                 .handler = [&](mob_entity&, ObjectRef) { ran.push_back("plain"); },
                                                 .configcheck = [](mob_entity&) { return true; }});
        faunex::register_on_rightclick_callback(
            {.name = "bossy",
             .visiblename = std::string("Bossy"),
             .handler = [&](mob_entity&, ObjectRef p) { ran.push_back("bossy " + p.player_name()); },
             .configcheck = [](mob_entity&) { return true; },
             .privs = Privs{"boss"}});
        meadow(w);
        mob_entity* m = add_mob({0, 0, 0});
        ASSERT_NE(m, nullptr);
        ObjectRef ann = w.player("ann", Vec3{3, 0, 3});
        ObjectRef bob = w.player("bob", Vec3{4, 0, 4});
        // Holding "boss", ann sees both entries. They appear in the order of registration, so
        // element 1 is "bossy".
        set_player_privs("ann", {"interact", "boss"});
        m->object.right_click(ann);
        auto shown = last_form("ann");
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->form.elements.size(), 2u);
        // The fields are taken before anything changes, so the button was valid for ann when it
        // was drawn.
        Fields bossy = press(shown->form, std::get<form::Button>(shown->form.elements[1]).name);
        std::string sender = "ann";
        if (what == change::revoked) set_player_privs("ann", {"interact"});
        if (what == change::removed) {
            // Removed in the same callback: its body is still there until the callback ends.
            as_callback([&] {
                // Submitting within the same callback matters: a check of the body alone would
                // still pass here, so the removal itself has to be noticed.
                spawning::remove(*m, "test");
                submit_form("ann", "faunex_rightclick:main", bossy);
            });
            EXPECT_TRUE(ran.empty());
            continue;
        }
        if (what == change::other_player) {
            // bob holds a menu of his own when he sends ann's button.
            set_player_privs("bob", {"interact", "boss"});
            m->object.right_click(bob);
            ASSERT_TRUE(last_form("bob"));
            sender = "bob";
        }
        submit_form(sender, "faunex_rightclick:main", bossy);
        EXPECT_EQ(ran, std::string(expected).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{expected});
    }
}

// An unreadable string must not cost the mob. It activates as if newly made, in the state
// "default", without an owner, and with the position where it was added as its spawn point. One
// log line records the loss.
TEST(SaveStrings, ACorruptSaveStringGivesTheDefaultRecordWithOneLogLine) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* m = add_mob({1, 0, 1}, "testmobs:critter", "{{{ not a record");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->dynamic_data->initialized);
    EXPECT_EQ(m->dynamic_data->state->current->name, "default");
    EXPECT_FALSE(m->dynamic_data->spawning->player_spawned);
    EXPECT_EQ(m->dynamic_data->spawning->spawnpoint, (Vec3{1, 0, 1}));
    EXPECT_EQ(w.capture().count_log("FAUNEX: unreadable entity save string"), 1u);
}
