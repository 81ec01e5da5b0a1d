/*
 * Checks a mob's fights from start to end: picking a target, blows and shots with their timing and
 * damage, and the return to what the mob did before. Most tests step the world in quarters of a
 * second through run_ticks and then look at the combat, state and movement records of the mob.
 * Random draws are scripted beforehand, so that attacks, damage and giving up are fixed; some
 * tests also count the values left over. Because the script is used up in order, an added or
 * dropped draw in the fighting code shifts the ones after it.
 */
#include <gtest/gtest.h>

#include <set>

#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

const state_definition* state_of(mob_entity& m) { return m.dynamic_data->state->current; }

// The combat record is tested first, so a mob without one counts as not fighting.
bool fighting_with(mob_entity& m, ObjectRef target) {
    return m.dynamic_data->combat && m.dynamic_data->combat->target == target;
}

// The serials of arrows seen so far, with the game time each was first seen.
struct shot_watch {
    std::map<uint64_t, double> first_seen;
    // Must be called after each step: emplace keeps the time of the first sighting and ignores
    // later ones, and an arrow gone before the next look is not counted.
    void look(double now) {
        for (ObjectRef o : active_entities())
            if (o.entity_name() == FAUNEX_ARROW_NAME) first_seen.emplace(o.serial(), now);
    }
    size_t count() const { return first_seen.size(); }
    // The shortest time between two shots.
    double least_gap() const {
        // The start values make the first shot's gap at least 1e9, so with fewer than two shots
        // the result stays 1e9 and a check for a minimum passes. The walk goes by serial, which
        // matches the order of time only as long as later arrows get higher serials.
        double least = 1e9, last = -1e9;
        for (auto& [serial, t] : first_seen) {
            least = std::min(least, t - last);
            last = t;
        }
        return least;
    }
};

// Here n counts world steps of 0.25 s, so four of them are one second. The watch looks after each
// step and thus knows shot times to a quarter of a second.
void run_ticks(TestWorld& w, int n, shot_watch* shots = nullptr) {
    for (int i = 0; i < n; ++i) {
        w.step(0.25);
        if (shots) shots->look(w.server().clock().game_time());
    }
}

}  // namespace

TEST(Combat, TheArcherShootsBeyondFiveNodesButNotAtThreeAndGivesUpBeyondSeventeen) {
    TestWorld w(zoo_spec({zoo_archer()}));
    meadow(w, 20);
    mob_entity* archer = add_zoo({0, 0, 0}, "zoo:archer");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 3});
    for (int i = 0; i < 200; ++i) w.random().script_value(0.5);  // attacks always, never gives up
    shot_watch shots;
    run_ticks(w, 6, &shots);
    ASSERT_TRUE(fighting_with(*archer, ann)) << "the archer picks the player by itself";
    EXPECT_EQ(state_of(*archer)->name, "combat");
    EXPECT_TRUE(archer->dynamic_data->state->locked);
    // Three more seconds, enough for several attacks if 3 nodes were within reach of either
    // weapon.
    run_ticks(w, 12, &shots);
    EXPECT_EQ(shots.count(), 0u);
    EXPECT_EQ(ann.get_hp(), 20) << "neither struck (beyond 2) nor shot (not beyond 5)";

    ann.set_pos({0, 0, 6});
    run_ticks(w, 16, &shots);
    EXPECT_EQ(state_of(*archer)->name, "combat_distance");
    // 16 steps are 4 s; at one shot a second that makes about four, with one to spare on either
    // side for where the first falls.
    EXPECT_GE(shots.count(), 3u);
    EXPECT_LE(shots.count(), 5u);
    EXPECT_GE(shots.least_gap(), 1.0 - 1e-9) << "at most one shot per second";

    ann.set_pos({0, 0, 17.5});
    // One step must be enough to end the fight, go back to the default state and release the lock.
    run_ticks(w, 1);
    EXPECT_FALSE(archer->dynamic_data->combat->target.valid());
    EXPECT_EQ(state_of(*archer)->name, "default");
    EXPECT_FALSE(archer->dynamic_data->state->locked);
}

TEST(Combat, TheGuardStrikesAtExactlyTwoNodesFromItsCombatStateAndClosesInOtherwise) {
    TestWorld w(zoo_spec({zoo_guard()}));
    meadow(w, 12);
    mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 2});
    for (int i = 0; i < 50; ++i) w.random().script_value(0.5);  // every blow takes floor(0.5 * 3) + 1
    run_ticks(w, 5);
    ASSERT_TRUE(fighting_with(*guard, ann));
    EXPECT_EQ(state_of(*guard)->name, "combat");
    // Measured only now, since blows may already have fallen while the guard was picking its
    // target.
    double hp = ann.get_hp();
    run_ticks(w, 8);
    EXPECT_EQ(state_of(*guard)->name, "combat");
    EXPECT_EQ(hp - ann.get_hp(), 4) << "two blows in two seconds, 2 each";
    // Closer than the 2 nodes at which it already strikes, the guard changes to its melee state;
    // at exactly 2 it stayed in the plain combat state.
    ann.set_pos({0, 0, 1.5});
    run_ticks(w, 1);
    EXPECT_EQ(state_of(*guard)->name, "combat_melee");
}

TEST(Combat, ABlowTakesOneToMaxdamagePlusOne) {
    struct Case {
        double draw;
        int lost_by_wolf;  // maxdamage 5
    };
    // A blow takes floor(draw * (maxdamage + 1)) + 1. With maxdamage 5: 0.0 gives 1, 0.17 * 6 =
    // 1.02 gives 2, 0.5 * 6 = 3 gives 4, and 0.9999 * 6 = 5.9994 gives 6, one more than maxdamage.
    for (Case c : {Case{0.0, 1}, Case{0.17, 2}, Case{0.5, 4}, Case{0.9999, 6}}) {
        SCOPED_TRACE(c.draw);
        TestWorld w(zoo_spec({zoo_wolf()}));
        meadow(w);
        mob_entity* wolf = add_zoo({0, 0, 0}, "zoo:wolf");
        ObjectRef ann = w.player("ann", Vec3{0, 0, 1.5});
        run_ticks(w, 1);
        ASSERT_TRUE(fighting_with(*wolf, ann)) << "heard within 5 nodes: attacked at once";
        // Scripted only once the fight is on, so the single value goes to the blow and not to an
        // earlier draw; the check at the end shows that it was used.
        w.random().script_value(c.draw);
        run_ticks(w, 4);
        EXPECT_EQ(20 - ann.get_hp(), c.lost_by_wolf);
        EXPECT_EQ(w.random().scripted_left(), 0u);
    }
}

TEST(Combat, BlowsHurtMobsThroughTheirPunchAndMeleeAndShotsShareOneCoolDown) {
    mob_prototype sheep = zoo_sheep();
    TestWorld w(zoo_spec({zoo_archer(), sheep, zoo_naked_sheep()}));
    meadow(w, 12);
    mob_entity* archer = add_zoo({0, 0, 0}, "zoo:archer");
    mob_entity* target = add_zoo({0, 0, 1.5}, "zoo:sheep");
    for (int i = 0; i < 100; ++i) w.random().script_value(0.5);
    // The sheep is set as the target directly, so the test does not depend on whom the archer
    // would pick by itself.
    as_callback([&] { fighting::set_target(*archer, target->object); });
    shot_watch shots;
    run_ticks(w, 5, &shots);  // a blow once the first interval has passed
    EXPECT_LT(target->object.get_hp(), 10) << "a blow carries fleshy damage";
    double after_blow = target->object.get_hp();
    // Out of melee reach but within shooting range: no shot before the interval of the blow ends.
    double blow_time = archer->dynamic_data->combat->ts_last_attack;
    // At 7 nodes the archer can shoot but not strike. The cool-down begun by the blow is still
    // running, so a shot that ignored it would be seen too early.
    target->object.set_pos({0, 0, 7});
    run_ticks(w, 8, &shots);
    ASSERT_GT(shots.count(), 0u);
    // The watch has run since the fight began, so an arrow shot before the blow would fail this
    // check too.
    EXPECT_GE(shots.first_seen.begin()->second, blow_time + 1 - 1e-9);
    EXPECT_LE(target->object.get_hp(), after_blow);
}

TEST(Combat, AShotEndsTheFightWhenTheDrawExceedsTheAngryness) {
    std::vector<double> back_in_default;
    mob_prototype archer = zoo_archer();
    // Index 2 has to be the default state of the archer's definition. The list records the time of
    // each entry into it, the first one at 0 when the mob is added.
    archer.states[2].HANDLER_enter_state = [&](mob_entity&) { back_in_default.push_back(faunex_get_current_time()); };
    TestWorld w(zoo_spec({archer}));
    meadow(w, 12);
    add_zoo({0, 0, 0}, "zoo:archer");
    w.player("ann", Vec3{0, 0, 8});
    // 1.25 s: the look around finds her (1 draw), the combat state's dwell time (3);
    // 1.5 s: a shot (3 jitters) and its give-up draw; 2.5 s: a shot whose give-up draw is 0.995.
    for (int i = 0; i < 11; ++i) w.random().script_value(0.6);
    // The twelfth value, meant for the give-up draw of the second shot: 1 + 3 + (3 + 1) + (3 + 1)
    // = 12.
    w.random().script_value(0.995);
    run_ticks(w, 9);
    // After 2.25 s the look, the dwell time and the first shot have used 8 of the 12 values; the
    // second shot takes the last 4.
    EXPECT_EQ(w.random().scripted_left(), 4u);
    EXPECT_EQ(back_in_default, (std::vector<double>{0}));
    run_ticks(w, 1);
    EXPECT_EQ(w.random().scripted_left(), 0u);
    EXPECT_EQ(back_in_default, (std::vector<double>{0, 2.5}));
}

TEST(Combat, TheEndOfAFightRestoresStateRecordsAndLockAndOutOfReachTheTargetIsSetEveryOneAndAHalfSeconds) {
    TestWorld w(zoo_spec({zoo_guard()}));
    meadow(w, 12);
    mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
    // On patrol: a user state, locked, with its path record.
    as_callback([&] {
        mob_state::change_state(*guard, mob_state::get_state_by_name(*guard, "patrol"));
        mob_state::lock(*guard, true);
    });
    auto path = std::make_shared<std::vector<Vec3>>(std::vector<Vec3>{{3, 0, 3}, {-3, 0, 3}});
    // A patrol record with an index that the fight must neither move on nor reset.
    guard->dynamic_data->p_movement = std::make_shared<p_movement_record>();
    guard->dynamic_data->p_movement->path = path;
    guard->dynamic_data->p_movement->next_path_index = 2;
    // Holding both records keeps them alive during the fight, so a new record cannot get the same
    // address and the pointer comparisons below are reliable.
    std::shared_ptr<movement_record> walk = guard->dynamic_data->movement;
    std::shared_ptr<p_movement_record> patrol = guard->dynamic_data->p_movement;

    ObjectRef ann = w.player("ann", Vec3{0, 0, 8});  // within 10, out of reach
    for (int i = 0; i < 20; ++i) w.random().script_value(0.5);
    run_ticks(w, 5);
    ASSERT_TRUE(fighting_with(*guard, ann));
    EXPECT_NE(guard->dynamic_data->p_movement, patrol);
    EXPECT_FALSE(guard->dynamic_data->movement->guardspawnpoint);
    // Counted from here, so that targets given before or at the start of the fight do not matter.
    int given = tracked().given_to("guard");
    run_ticks(w, 7);  // 1.5 s gathered: not yet more than 1.5
    EXPECT_EQ(tracked().given_to("guard"), given);
    run_ticks(w, 1);
    EXPECT_EQ(tracked().given_to("guard"), given + 1);
    // The time starts again with each set target: six steps gather 1.5 s, which is not more than
    // 1.5, and the seventh brings it to 1.75.
    run_ticks(w, 6);
    EXPECT_EQ(tracked().given_to("guard"), given + 1);
    run_ticks(w, 1);
    EXPECT_EQ(tracked().given_to("guard"), given + 2);

    w.server().leave_player("ann");
    run_ticks(w, 1);
    EXPECT_FALSE(guard->dynamic_data->combat->target.valid());
    EXPECT_EQ(state_of(*guard)->name, "patrol");
    EXPECT_TRUE(guard->dynamic_data->state->locked) << "a patroller stays locked";
    // The very same records come back, not copies, with the patrol still at its second point.
    EXPECT_EQ(guard->dynamic_data->movement, walk);
    EXPECT_EQ(guard->dynamic_data->p_movement, patrol);
    EXPECT_EQ(patrol->next_path_index, 2);
}

TEST(Combat, AFightStartedInAStateOfTheSameGeneratorGoesOnWithAFreshRecord) {
    TestWorld w(zoo_spec({zoo_wolf()}));
    meadow(w);
    mob_entity* wolf = add_zoo({0, 0, 0}, "zoo:wolf");
    std::shared_ptr<movement_record> before = wolf->dynamic_data->movement;
    // A mark to recognise the old record by: the fight must aim at ann through a record of its own
    // and leave this one as it was.
    before->target = Vec3{1, 2, 3};
    ObjectRef ann = w.player("ann", Vec3{0, 0, 3});
    run_ticks(w, 1);
    ASSERT_TRUE(fighting_with(*wolf, ann));
    EXPECT_NE(wolf->dynamic_data->movement, before);
    EXPECT_TRUE(std::holds_alternative<ObjectRef>(wolf->dynamic_data->movement->target));
    ann.set_pos({0, 0, 11});  // beyond the aggression radius of 10
    run_ticks(w, 1);
    EXPECT_FALSE(wolf->dynamic_data->combat->target.valid());
    EXPECT_EQ(wolf->dynamic_data->movement, before);
    // std::get throws if the record now held an object instead, so this also fails when the fight
    // wrote its target into it.
    EXPECT_EQ(std::get<Vec3>(before->target), (Vec3{1, 2, 3}));
}

TEST(Combat, AnUnknownProjectileCountsAsAShotAndLeavesNothingBehind) {
    mob_prototype archer = zoo_archer();
    archer.combat->distance->attack = "zoo:sheep";  // a mob, not a projectile
    TestWorld w(zoo_spec({archer, zoo_sheep(), zoo_naked_sheep()}));
    meadow(w, 12);
    mob_entity* a = add_zoo({0, 0, 0}, "zoo:archer");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 8});
    for (int i = 0; i < 50; ++i) w.random().script_value(0.5);
    run_ticks(w, 12);
    // A shot that cannot be made is logged and the fight goes on.
    EXPECT_TRUE(fighting_with(*a, ann));
    EXPECT_GE(w.capture().count_log("FAUNEX: unable to find entity for distance attack"), 1u);
    // Zoo sheep are registered but none is placed, so one found here would come from the failed
    // shot.
    for (ObjectRef o : active_entities()) EXPECT_NE(o.entity_name(), "zoo:sheep");
}

TEST(Combat, AHitAfterTheTargetLeftSwitchesTheFightAndItsEndStillRestoresTheStateBeforeIt) {
    TestWorld w(zoo_spec({zoo_guard()}));
    meadow(w, 12);
    mob_entity* guard = add_zoo({0, 0, 0}, "zoo:guard");
    w.player("ann", Vec3{0, 0, 8});
    for (int i = 0; i < 40; ++i) w.random().script_value(0.5);
    run_ticks(w, 5);
    ASSERT_TRUE(guard->dynamic_data->combat->target.valid());
    ASSERT_EQ(state_of(*guard)->name, "combat");
    // She leaves; before the guard's next tick another player hits it and it fights back.
    w.server().leave_player("ann");
    // No step runs between ann's leaving and the punch, so the guard is still in its combat state,
    // with the backup of the first fight, when the second begins.
    ObjectRef bob = w.player("bob", Vec3{0, 0, 3});
    punch_by(bob, *guard);
    EXPECT_TRUE(fighting_with(*guard, bob));
    EXPECT_EQ(w.capture().count_log("a mob entering a fight is not in a combat state"), 0u);
    ASSERT_TRUE(guard->dynamic_data->combat->movement_backup);
    // The backup must still name the state from before the first fight. Had the switch saved the
    // current state, the guard would return to "combat" at the end.
    EXPECT_EQ(guard->dynamic_data->combat->movement_backup->state->name, "default");
    run_ticks(w, 2);
    EXPECT_TRUE(fighting_with(*guard, bob));
    w.server().leave_player("bob");
    run_ticks(w, 1);
    EXPECT_FALSE(guard->dynamic_data->combat->target.valid());
    EXPECT_EQ(state_of(*guard)->name, "default");
    EXPECT_FALSE(guard->dynamic_data->state->locked);
}

TEST(Combat, AMobUnloadedDuringAFightComesBackWithoutItsTargetInItsStateOrInDefault) {
    TestWorld w(zoo_spec({zoo_wolf(), zoo_guard()}));
    meadow(w, 12);
    add_zoo({-4, 0, 0}, "zoo:wolf");
    add_zoo({4, 0, 0}, "zoo:guard");
    // She is about 4.5 nodes from each mob (the root of 4 * 4 + 2 * 2), near enough for the wolf
    // to hear her and attack at once.
    ObjectRef ann = w.player("ann", Vec3{0, 0, 2});
    for (int i = 0; i < 40; ++i) w.random().script_value(0.5);
    run_ticks(w, 6);
    for (mob_entity* m : active_mobs()) ASSERT_TRUE(fighting_with(*m, ann)) << m->name;
    w.server().leave_player("ann");
    // The area covers both mobs, so they are stored and taken out of the world; meadow then makes
    // the place active again.
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    meadow(w, 12);
    w.random().clear_script();
    // Fetched again, since the mobs that come back are new entities and pointers from before the
    // unloading no longer hold.
    auto mobs = active_mobs();
    ASSERT_EQ(mobs.size(), 2u);
    for (mob_entity* m : mobs) {
        SCOPED_TRACE(m->name);
        EXPECT_FALSE(fighting::is_fighting(*m));
        EXPECT_FALSE(m->dynamic_data->combat->movement_backup);
        EXPECT_FALSE(m->dynamic_data->state->locked);
        // The wolf's combat state has no mode; the guard's is a combat state.
        EXPECT_EQ(state_of(*m)->name, m->name == "zoo:wolf" ? "combat" : "default");
    }
}
