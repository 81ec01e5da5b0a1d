/*
 * Checks how a mob's attention toward the objects around it grows and fades from run to run, when
 * it makes the mob turn, watch or attack, and which target an aggressive mob picks. The attention
 * tests place mobs and players at chosen distances and step the world by 0.25 s until a counter
 * fed by the mob's own step handler reaches the wanted tick. They then read the mob's dynamic data
 * directly and compare it with sums worked out from the section's values and a fade of 0.1 per
 * run. The target search test instead calls the search itself, without stepping, on a table of
 * scenes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "factions/factions.hpp"
#include "faunex/faction_package.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

// Counts the mob ticks of a definition (its step handler runs last in every tick).
mob_prototype counted(mob_prototype p, int& ticks) {
    // The handler keeps a reference to the caller's counter, so the counter must outlive the
    // world. The tests declare it before their TestWorld, which is therefore destroyed first.
    p.generic.custom_on_step_handler = [&ticks](mob_entity&, double, double) { ++ticks; };
    return p;
}

// A mob that can turn toward someone but gets no value from sight. An object within 3 nodes scores
// 0.5 + 0.2 = 0.7 in a run, one between 3 and 7.5 nodes only 0.2, and one farther away nothing.
mob_prototype zoo_trader() {
    mob_prototype p = zoo_mob("trader", 200);
    p.attention = attention_section{.hear_distance = 3,
                                    .hear_distance_value = 0.5,
                                    .own_view_value = 0,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 7.5,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 2,
                                    .attention_max = 10};
    return p;
}

// A mob that counts its watch callbacks. Within 10 nodes and in view an object scores 20 + 0.2 +
// 0.2 = 20.4 in one run, above the threshold of 10 at once. The callback holds a reference to the
// caller's counter, which must outlive the world.
mob_prototype zoo_deer(int& watched) {
    mob_prototype p = zoo_mob("deer", 25);
    p.attention = attention_section{.hear_distance = 10,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 15,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attention_max = 25,
                                    .watch_callback = [&watched](mob_entity&, ObjectRef) { ++watched; }};
    return p;
}

double value_of(mob_entity& m, ObjectRef o) {
    for (auto& [object, value] : m.dynamic_data->attention->watched_objects)
        if (object == o) return value;
    // Stands for "not listed"; it lies below the values the tests expect of a listed object, so
    // has_entry can tell the two apart by the sign.
    return -1;
}

bool has_entry(mob_entity& m, ObjectRef o) { return value_of(m, o) >= 0; }

// Position 3 lies, in the package order that mob_spec uses, behind wool and right before faunex,
// so factions is listed ahead of the framework. The list must already hold at least three
// packages.
WorldSpec with_factions(WorldSpec spec) {
    spec.packages.insert(spec.packages.begin() + 3, &factions::package());
    spec.conf["load_package_factions"] = "true";
    return spec;
}

}  // namespace

TEST(Attention, TheWolfAttacksAHeardPlayerAtOnceAndAFarOneAfterItsValueHasBuiltUp) {
    // Declared before the world because the step handler writes to it through a reference.
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_wolf(), ticks)}));
    meadow(w, 12);
    // Both wolves keep their first yaw, so what differs is where the player stands: ann is 3 nodes
    // to the side of one, bob 3 nodes in front of the other.
    mob_entity* side = add_zoo({-6, 0, 0}, "zoo:wolf");
    mob_entity* front = add_zoo({6, 0, 0}, "zoo:wolf");
    ObjectRef ann = w.player("ann", Vec3{-3, 0, 0});  // heard, outside the view
    ObjectRef bob = w.player("bob", Vec3{6, 0, 3});   // heard, inside the view
    while (ticks == 0) w.step(0.25);
    EXPECT_EQ(side->dynamic_data->combat->target, ann);
    // The two expected values differ by 0.2, the share that being in view adds: 20.2 for ann and
    // 20.4 for bob.
    EXPECT_NEAR(side->dynamic_data->attention->current_value, 20.2, 1e-9);
    EXPECT_EQ(front->dynamic_data->combat->target, bob);
    EXPECT_NEAR(front->dynamic_data->attention->current_value, 20.4, 1e-9);
}

TEST(Attention, AFarPlayerInViewPassesTheWatchThresholdInThe34thRunAndTheAttackInThe67th) {
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_wolf(), ticks)}));
    meadow(w, 12);
    mob_entity* wolf = add_zoo({0, 0, 0}, "zoo:wolf");
    // At 8 nodes she is too far to be heard, so the value has to grow slowly from sight and
    // distance alone.
    w.player("ann", Vec3{0, 0, 8});
    int watching_from = 0, attacked_in = 0;
    // The limit of 80 ticks ends the loop even if no attack comes; attacked_in then stays 0 and
    // the last check fails.
    while (ticks < 80 && !attacked_in) {
        int before = ticks;
        w.step(0.25);
        // A step need not bring a tick of the mob; without a new tick there is no new value to
        // look at.
        if (ticks == before) continue;
        if (!watching_from && wolf->dynamic_data->attention->current_value > 10) watching_from = ticks;
        if (wolf->dynamic_data->combat->target.valid()) attacked_in = ticks;
    }
    // The expected runs fit 0.4 in the first run and 0.3 more in each later one: 0.4 + 33 * 0.3 =
    // 10.3 in the 34th and 0.4 + 66 * 0.3 = 20.2 in the 67th. The 33rd run gives 10.0, right on
    // the threshold, where rounding may decide; hence the tolerance of one run.
    EXPECT_NEAR(watching_from, 34, 1);
    EXPECT_NEAR(attacked_in, 67, 1);
}

TEST(Attention, TheTraderTurnsFromTheFourthRunAndATradeRaisesTheValueBeyondTheCapUntilTheNextRun) {
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_trader(), ticks)}));
    meadow(w);
    mob_entity* trader = add_zoo({0, 0, 0}, "zoo:trader");
    ObjectRef ann = w.player("ann", Vec3{2, 0, 0});
    std::vector<double> values;
    while (ticks < 4) {
        int before = ticks;
        w.step(0.25);
        if (ticks == before) continue;
        values.push_back(value_of(*trader, ann));
        // Up to the third run the value is at most 1.9, not more than the threshold of 2, so the
        // mob must not have turned yet.
        if (ticks < 4) {
            EXPECT_EQ(trader->object.get_yaw(), 0) << ticks;
        }
    }
    ASSERT_EQ(values.size(), 4u);
    // Each run adds 0.7 and each run after the first also takes off the fade of 0.1: 0.7, 1.3,
    // 1.9, 2.5.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(values[i], 0.7 + 0.6 * double(i), 1e-9);
    // Yaw 0 looks along +z, and the angle grows counter-clockwise seen from above, so ann at +x
    // lies at three quarters of a turn.
    EXPECT_NEAR(trader->object.get_yaw(), 1.5 * std::numbers::pi, 1e-9) << "turned toward him";

    // A direct raise is not cut to the cap: 2.5 + 10 = 12.5 stays until the next run, which brings
    // it down to attention_max, 10.
    attention::increase_attention_level(*trader, ann, 10);
    EXPECT_NEAR(value_of(*trader, ann), 12.5, 1e-9);
    while (ticks < 5) w.step(0.25);
    EXPECT_EQ(value_of(*trader, ann), 10);
}

TEST(Attention, TheDeerWatchesWhileTheValueStaysAboveTenAndItFadesBeyondItsRadius) {
    int ticks = 0, watched = 0;
    TestWorld w(zoo_spec({counted(zoo_deer(watched), ticks)}));
    meadow(w, 20);
    mob_entity* deer = add_zoo({0, 0, 0}, "zoo:deer");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 8});
    while (ticks < 1) w.step(0.25);
    EXPECT_EQ(watched, 1) << "watched in the first run";
    EXPECT_NEAR(value_of(*deer, ann), 20.4, 1e-9);
    ann.set_pos({0, 0, 14});  // not heard: the distance and view values still outweigh the fade
    while (ticks < 40) w.step(0.25);
    // One callback per run. The value would grow by 0.4 - 0.1 = 0.3 a run from 20.4, passing 25 in
    // the 17th run, where the cap holds it.
    EXPECT_EQ(watched, 40);
    EXPECT_EQ(value_of(*deer, ann), 25);
    ann.set_pos({0, 0, 16});
    while (ticks < 43) w.step(0.25);
    EXPECT_EQ(watched, 40) << "out of the radius the run's value is 0";
    // Three runs beyond the radius of 15 only fade the entry: 25 - 3 * 0.1 = 24.7.
    EXPECT_NEAR(value_of(*deer, ann), 24.7, 1e-9);
    EXPECT_EQ(deer->dynamic_data->attention->most_relevant_target, ann);
    // The stored value and the run's value are separate: ann remains the most relevant target by
    // the 24.7 she has left, while current_value is 0, and so no watch callback comes.
    EXPECT_EQ(deer->dynamic_data->attention->current_value, 0);
}

TEST(Attention, AmongEqualValuesTheFirstListedStaysAndANewcomerNeedsMoreThanTheSwitchOffset) {
    int ticks = 0;
    mob_prototype watcher = zoo_trader();
    // Without a cap the values can keep growing, so a lead is never flattened by both objects
    // reaching the same maximum.
    watcher.attention->attention_max.reset();
    TestWorld w(zoo_spec({counted(watcher, ticks)}));
    meadow(w, 12);
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:trader");
    // Both stand 6 nodes away, inside the attention distance but out of hearing, so each gets 0.2
    // a run less the fade: 0.2, 0.3, 0.4, 0.5, and 0.6 in the fifth run.
    ObjectRef ann = w.player("ann", Vec3{6, 0, 0});
    ObjectRef bob = w.player("bob", Vec3{-6, 0, 0});
    while (ticks < 4) w.step(0.25);
    EXPECT_FALSE(m->dynamic_data->attention->most_relevant_target.valid()) << "0.5 is not more than the offset";
    while (ticks < 5) w.step(0.25);
    EXPECT_EQ(m->dynamic_data->attention->most_relevant_target, ann);
    EXPECT_NEAR(value_of(*m, bob), value_of(*m, ann), 1e-9);

    // Carl is near enough to be heard and gains 0.6 a run against ann's 0.1, so his lead grows by
    // about 0.5 each run until he takes over.
    ObjectRef carl = w.player("carl", Vec3{0, 0, 2});
    while (m->dynamic_data->attention->most_relevant_target == ann && ticks < 30) {
        // Taken before the run, so that at the switch it shows the last lead that was not enough.
        // In the first round carl is not listed yet and counts as -1.
        double lead = value_of(*m, carl) - value_of(*m, ann);
        int before = ticks;
        while (ticks == before) w.step(0.25);
        if (m->dynamic_data->attention->most_relevant_target == carl) {
            EXPECT_LE(lead, 0.5 + 1e-9) << "the run before the switch";
            EXPECT_GT(value_of(*m, carl) - value_of(*m, ann), 0.5);
        }
    }
    EXPECT_EQ(m->dynamic_data->attention->most_relevant_target, carl);
}

TEST(Attention, AnEntryAtExactlyATenthIsRemovedByTheFade) {
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_trader(), ticks), zoo_sheep(), zoo_naked_sheep()}));
    meadow(w, 12);
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:trader");
    // Both sheep stand beyond the trader's 7.5 nodes, so the run adds nothing to their entries and
    // only the fade acts on them.
    mob_entity* far = add_zoo({10, 0, 0}, "zoo:sheep");
    mob_entity* near = add_zoo({10.5, 0, 1}, "zoo:sheep");
    as_callback([&] {
        attention::increase_attention_level(*m, far->object, 0.1);
        attention::increase_attention_level(*m, near->object, 0.1000001);
    });
    while (ticks < 1) w.step(0.25);
    // 0.1 - 0.1 leaves nothing and the entry goes; 0.1000001 leaves a tiny rest, which is enough
    // to stay listed.
    EXPECT_FALSE(has_entry(*m, far->object));
    EXPECT_TRUE(has_entry(*m, near->object));
}

TEST(Attention, OnlyMobsThatDrawAttentionAreScoredBesidePlayers) {
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_trader(), ticks), zoo_sheep(), zoo_naked_sheep()}));
    meadow(w, 12);
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:trader");
    mob_entity* plain = add_zoo({2, 0, 0}, "zoo:sheep");
    mob_entity* showy = add_zoo({-2, 0, 0}, "zoo:sheep");
    // Both sheep are 2 nodes away, so this flag is the one thing that decides which of them is
    // scored.
    showy->set_draws_attention(true);
    while (ticks < 1) w.step(0.25);
    EXPECT_FALSE(has_entry(*m, plain->object));
    EXPECT_FALSE(has_entry(*m, m->object));
    EXPECT_NEAR(value_of(*m, showy->object), 0.7, 1e-9);
}

TEST(Attention, WithFactionsOnlyAnEnemyIsAttacked) {
    for (bool enemies : {false, true}) {
        SCOPED_TRACE(enemies);
        int ticks = 0;
        TestWorld w(with_factions(zoo_spec({counted(zoo_wolf(), ticks)})));
        meadow(w);
        ASSERT_TRUE(faction_package::available());
        mob_entity* wolf = add_zoo({0, 0, 0}, "zoo:wolf");
        faction_package::create_faction("wolfs");
        faction_package::join_faction("wolfs", *wolf);
        if (enemies) faction_package::write_base_reputation("wolfs", factions::PLAYERS, -25);
        ObjectRef ann = w.player("ann", Vec3{0, 0, 3});
        while (ticks < 12) w.step(0.25);
        // The value is the same in both rounds; a missing attack therefore comes from the faction
        // check and not from too little attention.
        EXPECT_EQ(value_of(*wolf, ann), 25);
        EXPECT_EQ(wolf->dynamic_data->combat->target.valid(), enemies);
        EXPECT_EQ(attention::is_enemy(*wolf, ann), enemies);
    }
}

TEST(LegacyAggression, LooksAroundAtMostOnceASecondAndSkipsWhenTheDrawMissesTheAngryness) {
    int ticks = 0;
    TestWorld w(zoo_spec({counted(zoo_guard(), ticks)}));
    meadow(w, 12);
    mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
    w.player("ann", Vec3{0, 0, 4});
    // Two looks take two of the three values. The one left over shows that no look happened in
    // between, and 0.995 is high enough to miss the angryness each time.
    w.random().script({0.995, 0.995, 0.995});
    while (ticks < 12) w.step(0.25);  // 3 s: looks at 1.25 and 2.5 s
    EXPECT_EQ(w.random().scripted_left(), 1u);
    EXPECT_FALSE(guard->dynamic_data->combat->target.valid());
    w.random().clear_script();
    // The next look is due at 3.75 s, the 15th tick, well before the 17th; this lower draw lets
    // the attack begin.
    w.random().script({0.5});
    while (ticks < 17) w.step(0.25);
    EXPECT_TRUE(guard->dynamic_data->combat->target.valid());
    EXPECT_EQ(w.capture().count_log("FAUNEX: starting attack at player ann"), 1u);
}

namespace {

// One arrangement around a guard owned by ann. An invalid reference as the result means that the
// guard must find no target.
struct Scene {
    std::string name;
    std::function<ObjectRef(TestWorld&, mob_entity& guard)> build;  // gives the expected target
    bool factions = false;
};

}  // namespace

TEST(TargetSearch, ChoosesTheNearestPlayerOrHostileMobInSightAndNeverAFriend) {
    auto wolf_at = [](const Vec3& p, std::optional<std::string> owner = {}) {
        mob_entity* m = add_zoo(p, "zoo:wolf");
        if (owner) own(*m, *owner);
        return m;
    };
    const std::vector<Scene> scenes = {
        {"the owner alone", [](TestWorld& w, mob_entity&) { w.player("ann", Vec3{0, 0, 2}); return ObjectRef(); }},
        {"a wild wolf before the owner",
         [&](TestWorld& w, mob_entity&) {
             w.player("ann", Vec3{0, 0, 1});
             // The sheep is closer than the wolf but not hostile, so distance alone must not
             // decide.
             add_zoo({1.5, 0, 0}, "zoo:sheep");
             return wolf_at({0, 0, -3})->object;
         }},
        {"the owner's own wolf and a sheep",
         [&](TestWorld&, mob_entity&) {
             wolf_at({0, 0, 3}, "ann");
             add_zoo({1.5, 0, 0}, "zoo:sheep");
             return ObjectRef();
         }},
        {"two wild hostile mobs spare each other",
         [&](TestWorld&, mob_entity& guard) {
             // Undoes the ownership the loop gave the guard, so that both mobs count as wild.
             guard.dynamic_data->spawning->spawner.reset();
             guard.dynamic_data->spawning->player_spawned = false;
             wolf_at({0, 0, 3});
             return ObjectRef();
         }},
        {"with factions a wild wolf is no enemy",
         [&](TestWorld&, mob_entity& guard) {
             guard.dynamic_data->spawning->spawner.reset();
             wolf_at({0, 0, 3});
             return ObjectRef();
         },
         true},
        {"with factions a wolf of an enemy faction is chosen, though of the same owner",
         [&](TestWorld&, mob_entity& guard) {
             // The shared owner would normally spare the wolf; the bad reputation between the
             // factions has to outweigh that.
             mob_entity* wolf = wolf_at({0, 0, 3}, "ann");
             faction_package::create_faction("wolfs");
             faction_package::create_faction("guards");
             faction_package::join_faction("wolfs", *wolf);
             faction_package::join_faction("guards", guard);
             faction_package::write_base_reputation("guards", "wolfs", -5);
             return wolf->object;
         },
         true},
        {"a player behind a wall",
         [](TestWorld& w, mob_entity&) {
             // Bob is nearer than carl, but the wall at z = 2 stands between him and the guard, so
             // the farther player in open sight is expected.
             w.fill({-2, 0, 2}, {2, 3, 2}, "base:stone");
             w.player("bob", Vec3{0, 0, 3});
             return w.player("carl", Vec3{0, 0, -6});
         }},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        WorldSpec spec = zoo_spec({zoo_guard(), zoo_wolf(), zoo_sheep(), zoo_naked_sheep()});
        // A world for each scene keeps mobs, players and factions of one from being found in the
        // next.
        TestWorld w(s.factions ? with_factions(spec) : spec);
        meadow(w, 12);
        mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
        own(*guard, "ann");
        ObjectRef expected = s.build(w, *guard);
        // Asked without a step in between, so everyone still stands where the scene put them.
        EXPECT_EQ(fighting::get_target(*guard), expected);
    }

    mob_prototype unarmed = zoo_guard();
    unarmed.combat->melee->range = 0;
    TestWorld w(zoo_spec({unarmed}));
    meadow(w);
    mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
    w.player("bob", Vec3{0, 0, 1});
    EXPECT_FALSE(fighting::get_target(*guard).valid()) << "a melee range of 0 finds nothing";
}
