/*
 * Drives the follow and flee movement generators, partly by single callbacks at chosen times and
 * partly through the server loop. A mob's movement record carries the state between steps: its
 * target, whether it has moved, when it was last next to its target, where it last stood well and
 * how many bad steps it has had. The tests set a target, put the mob in a position with a given
 * velocity and acceleration, run a step, and read the motion and the record back. Times are taken
 * relative to the world clock or to the record, because delays and bad-step counts build up from
 * one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faunex/utils/settings.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"
#include "follow_fixture.hpp"

using namespace faunex_test;

namespace {

double planar(const Vec3& v) { return std::hypot(v.x, v.z); }

movement_record& rec(mob_entity& m) { return *m.dynamic_data->movement; }

// The same t goes to the step and to the callback, so a test can hit a delay exactly and compare
// recorded times without a tolerance.
void follow_at(TestWorld& w, mob_entity& m, double t) {
    step_at(w, t, [&] { mgen_follow::callback(m, t); });
}

}  // namespace

TEST(FollowGenerator, SituationsAndSpeedUpFactors) {
    TestWorld w(mob_spec({}));
    field(w);
    // The wall crosses the line from the origin to targets at x = 6, while targets at z = 2 remain
    // in sight.
    w.fill({3, 0, -1}, {3, 3, 1}, "base:stone");
    struct Case {
        Vec3 own, target;
        const char* expected;
    };
    // "below" and "above" tell where the mob is, seen from its target. A height difference of 0.09
    // still counts as the same height and 0.1 no longer does. A NaN height fails every ordering
    // comparison and so ends up as "unknown".
    for (const Case& c : {Case{{0, 0, 0}, {0, 0.09, 2}, "same_height_los"},
                          Case{{0, 0, 0}, {0, 0.1, 2}, "below_los"},
                          Case{{0, 0.1, 0}, {0, 0, 2}, "above_los"},
                          Case{{0, 0, 0}, {6, 0, 0}, "same_height_no_los"},
                          Case{{0, 0, 0}, {6, 2, 0}, "below_no_los"},
                          Case{{6, 2, 0}, {0, 0, 0}, "above_no_los"},
                          Case{{0, NAN, 0}, {0, 0, 0}, "unknown"}})
        EXPECT_EQ(mgen_follow::identify_movement_state(c.own, c.target), c.expected) << c.own.y << " " << c.target.y;

    // A single number is used for x and z while y gets 2; a vector is taken as given. With nothing
    // defined the factors are 10, 2, 10, which the flee test further down relies on for its 0.5 *
    // 10.
    EXPECT_EQ(mgen_follow::speedup_factors(speedup{20.0}), (Vec3{20, 2, 20}));
    EXPECT_EQ(mgen_follow::speedup_factors(speedup{Vec3{20, 1.5, 20}}), (Vec3{20, 1.5, 20}));
    EXPECT_EQ(mgen_follow::speedup_factors(std::nullopt), (Vec3{10, 2, 10}));
}

TEST(FollowGenerator, TheRecordFollowsTheDefinition) {
    mob_prototype plain = follower_mob("plain");
    // With the three optional fields cleared, this type shows what the record holds when the
    // definition is silent: no guarding, no distance and no teleport.
    plain.movement.teleportdelay.reset();
    plain.movement.max_distance.reset();
    plain.movement.guardspawnpoint.reset();
    TestWorld w(mob_spec({follower_mob(), guard_mob(), plain}));
    field(w);
    struct Case {
        const char* name;
        bool guard;
        std::optional<double> max_distance;
        bool teleport;
    };
    for (const Case& c : {Case{"testmobs:follower", false, 2.0, true}, Case{"testmobs:guard", true, 0.2, true},
                          Case{"testmobs:plain", false, std::nullopt, false}}) {
        mob_entity* m = add_mob({0, c.guard ? 0.5 : 0, 0}, c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->dynamic_data->current_movement_gen, getMovementGen("follow_mov_gen")) << c.name;
        movement_record& r = rec(*m);
        EXPECT_EQ(r.guardspawnpoint, c.guard) << c.name;
        EXPECT_EQ(r.max_distance, c.max_distance) << c.name;
        EXPECT_EQ(r.teleportsupport, c.teleport) << c.name;
        // The teleport clock starts at spawning, and only for types that can teleport. An empty
        // value therefore also means that there is no delay to run out.
        EXPECT_EQ(r.last_next_to_target.has_value(), c.teleport) << c.name;
        EXPECT_EQ(r.invalid_env_count, 0) << c.name;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r.target)) << c.name;
        // The step after the removal lets it take effect, so the next type spawns on a free spot.
        m->object.remove();
        w.step();
    }
}

// The owner walks away over the field; the follower comes after it through the server loop
// and stands within its distance once the owner stops.
TEST(FollowGenerator, AFollowerCatchesUpAndStopsWithinItsDistance) {
    TestWorld w(mob_spec({follower_mob()}));
    field(w, 24);
    ObjectRef owner = w.player("owner", Vec3{0, -0.5, 0});
    mob_entity* m = add_mob({-4, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(mgen_follow::set_target(*m, owner));
    ObjectRef o = m->object;
    for (int i = 0; i < 100; ++i) {  // the owner walks at 1 node per second for 10 s
        owner.set_pos({0.1 * i, -0.5, 0});
        w.step(0.1);
        ASSERT_TRUE(o.valid()) << i;
        // The check above must come first: the position is an optional and is dereferenced here.
        Vec3 p = *o.get_pos();
        ASSERT_GT(p.y, -0.05) << "stays on the field at " << i;
        ASSERT_LT(p.y, 1.5) << i;
        ASSERT_LT(m->getbasepos().distance(*owner.get_pos()), 6) << "it keeps up at " << i;
    }
    w.run(20, 0.1);
    Vec3 p = *o.get_pos();
    Vec3 base = m->getbasepos();
    // The distance of 2 comes from the definition, with 0.5 of slack for stopping. It is measured
    // from the mob's base, because the owner's position is at y -0.5 whereas the mob's object
    // position is near 0.
    EXPECT_LE(base.distance(*owner.get_pos()), 2.0 + 0.5) << p.x;
    EXPECT_GT(p.x, 5) << "it came along";
    // The flag stays set while the mob stands still. It records that the mob has moved, not that
    // it is moving now, and it is what allows the stop within reach.
    EXPECT_TRUE(rec(*m).was_moving_last_step);
    EXPECT_EQ(planar(o.get_velocity()), 0) << "it stands next to its owner";
}

TEST(FollowGenerator, NoStopBeforeTheFirstMove) {
    TestWorld w(mob_spec({follower_mob()}));
    field(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    double t0 = faunex_get_current_time();
    // One node away is within the follower's distance of 2, so it has no reason to move. As the
    // flag for an earlier move is still unset, velocity and teleport clock are both left as they
    // were.
    mgen_follow::set_target(*m, Vec3{1, 0, 0});
    m->object.set_velocity({0.2, 0, 0.1});
    follow_at(w, *m, t0 + 1);
    EXPECT_EQ(m->object.get_velocity(), (Vec3{0.2, 0, 0.1})) << "spawned next to its target, it is left alone";
    EXPECT_EQ(rec(*m).last_next_to_target, t0);
    // Once it has moved, every step within reach stops it and restarts the teleport clock.
    rec(*m).was_moving_last_step = true;
    // The stop clears the whole velocity but leaves gravity on, so a mob halted in the air would
    // still come down.
    follow_at(w, *m, t0 + 2);
    EXPECT_EQ(m->object.get_velocity(), (Vec3{0, 0, 0}));
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{0, -9.81, 0}));
    EXPECT_EQ(rec(*m).last_next_to_target, t0 + 2);
}

TEST(FollowGenerator, TeleportStrictlyAfterTheDelayAndFiveUpWhenBlocked) {
    TestWorld w(mob_spec({follower_mob(), guard_mob()}));
    field(w, 16);
    // The targets stand inside pillars: nowhere to go but above them.
    w.fill({10, 0, 0}, {10, 6, 0}, "base:stone");
    w.fill({-10, 0, 0}, {-10, 6, 0}, "base:stone");
    // The delays of 20 and 60 must match the two mob definitions. The lift is added to the landing
    // height: the follower ends 5 above its target, the guard 5.51.
    struct Case {
        const char* name;
        Vec3 start, target;
        double delay, lift;  // lift: the tall-mob offset
    };
    for (const Case& c : {Case{"testmobs:follower", {0, 0, 4}, {10, 0, 0}, 20, 0},
                          Case{"testmobs:guard", {0, 0.5, -4}, {-10, 0, 0}, 60, 0.51}}) {
        SCOPED_TRACE(c.name);
        mob_entity* m = add_mob(c.start, c.name);
        ASSERT_NE(m, nullptr);
        Vec3 spawnpoint = m->dynamic_data->spawning->spawnpoint;
        double t0 = *rec(*m).last_next_to_target;
        mgen_follow::set_target(*m, c.target);
        // Put back before each call so that movement from earlier calls does not count. The start
        // is about 10.8 from the target, hence a distance above 9 afterwards means that no
        // teleport took place.
        m->object.set_pos(c.start);
        follow_at(w, *m, t0 + c.delay);
        EXPECT_GT(m->object.get_pos()->distance(c.target), 9) << "no teleport at exactly the delay";
        w.capture().clear();
        m->object.set_pos(c.start);
        follow_at(w, *m, t0 + c.delay + 0.01);
        Vec3 expected = c.target + Vec3{0, 5 + c.lift, 0};
        EXPECT_NEAR(m->object.get_pos()->distance(expected), 0, 1e-9) << platform::printpos(*m->object.get_pos());
        EXPECT_EQ(m->object.get_velocity(), (Vec3{}));
        EXPECT_EQ(m->object.get_acceleration(), (Vec3{}));
        // Heights 0 to 4 above the target are tried and refused, each with a message. The mob is
        // then put at 5 without another one, although the pillar reaches up to 6.
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(w.capture().has_console("FAUNEX: teleport target within block trying above: " + std::to_string(k)));
        EXPECT_FALSE(w.capture().has_console("FAUNEX: teleport target within block trying above: 5"));
        // A teleport restarts the clock, so the full delay has to pass before the next one.
        EXPECT_EQ(rec(*m).last_next_to_target, t0 + c.delay + 0.01);
        EXPECT_EQ(std::get<Vec3>(rec(*m).target), c.target) << "the stored target stays";
        EXPECT_EQ(m->dynamic_data->spawning->spawnpoint, spawnpoint);
    }
}

TEST(FollowGenerator, ATeleportLandsOnTheFirstFreeHeight) {
    TestWorld w(mob_spec({follower_mob()}));
    field(w);
    // Stone at y 0 and 1 blocks the first two heights, which makes 2 the first free one. The call
    // comes 30 after the clock's start, past the follower's delay of 20.
    w.fill({6, 0, 0}, {6, 1, 0}, "base:stone");
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    double t0 = *rec(*m).last_next_to_target;
    mgen_follow::set_target(*m, Vec3{6, 0, 0});
    follow_at(w, *m, t0 + 30);
    EXPECT_EQ(m->object.get_pos(), (Vec3{6, 2, 0}));
}

// A mob kept in a bad place: ten bad steps move nothing, the eleventh and every later one
// put it back where it last stood well, at its object position.
TEST(FollowGenerator, TheEleventhBadStepMovesTheMobBack) {
    mob_prototype small = follower_mob("small");
    // The bottom of this box lies 0.15 below the object position, so a start at y -0.35 has it
    // standing at -0.5. With position and base so close but unequal, putting the mob back at its
    // base height would show up as a wrong y.
    small.states[0].graphics_3d->collisionbox = {-0.25, -0.15, -0.25, 0.2, 0.25, 0.25};
    TestWorld w(mob_spec({follower_mob(), small}));
    field(w);
    w.fill({-2, -2, 5}, {2, -1, 9}, "base:water_source");
    for (auto [name, start] : {std::pair{"testmobs:follower", Vec3{-4, 0, 0}}, std::pair{"testmobs:small", Vec3{4, -0.35, 0}}}) {
        SCOPED_TRACE(name);
        mob_entity* m = add_mob(start, name);
        ASSERT_NE(m, nullptr);
        double t = faunex_get_current_time();
        // One good step has to come first: it stores the place to which the mob is later returned.
        follow_at(w, *m, t += 0.25);
        ASSERT_EQ(rec(*m).last_pos_in_env, start);
        const Vec3 pond{0, -1, 7};
        for (int i = 1; i <= 10; ++i) {
            // Setting the position on every pass keeps the step a bad one, whatever the previous
            // call did to the mob.
            m->object.set_pos(pond);
            follow_at(w, *m, t += 0.25);
            ASSERT_EQ(m->object.get_pos(), pond) << "bad step " << i;
            ASSERT_EQ(rec(*m).invalid_env_count, i);
        }
        // Being moved back does not clear the count, so the twelfth and thirteenth bad steps act
        // at once instead of waiting for ten more.
        for (int i = 11; i <= 13; ++i) {
            m->object.set_pos(pond);
            follow_at(w, *m, t += 0.25);
            ASSERT_EQ(m->object.get_pos(), start) << "bad step " << i;
        }
        // The mob is still at its start from the last return, so this step finds it in a good
        // place.
        follow_at(w, *m, t += 0.25);
        EXPECT_EQ(rec(*m).invalid_env_count, 0) << "a good step clears the count";
    }
}

TEST(FollowGenerator, WithNowhereToGoTheMobIsRemoved) {
    TestWorld w(mob_spec({follower_mob()}));
    // Without ground no step is ever good, and no place to return to gets stored. The eleventh bad
    // step then has removal as its only way out.
    w.area({-6, -6, -6}, {6, 6, 6});  // air only
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    // A copy of the reference outlives the mob. The loop asks it before each call, since m must
    // not be used once the object is gone.
    ObjectRef o = m->object;
    double t = faunex_get_current_time();
    for (int i = 1; i <= 11 && o.valid(); ++i) {
        follow_at(w, *m, t += 0.25);
        EXPECT_EQ(o.valid() && !o.removal_pending(), i < 11) << i;
    }
    EXPECT_FALSE(o.valid());
    EXPECT_EQ(w.capture().count_log("due to: mgen_follow poscheck"), 1u);
}

TEST(FollowGenerator, AGuardWhoseTargetLeftWalksHome) {
    TestWorld w(mob_spec({guard_mob(), follower_mob()}));
    field(w, 20);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    ObjectRef visitor = w.player("visitor", Vec3{8, -0.5, 0});
    mob_entity* guard = add_mob({0, 0.5, 0}, "testmobs:guard");
    mob_entity* wolf = add_mob({0, 0, 6}, "testmobs:follower");
    ASSERT_TRUE(guard && wolf);
    Vec3 home = guard->dynamic_data->spawning->spawnpoint;
    mgen_follow::set_target(*guard, visitor);
    mgen_follow::set_target(*wolf, visitor);
    w.run(6, 0.1);
    EXPECT_GT(guard->object.get_pos()->x, 3) << "it went after the visitor";
    // The stored reference now points to a player who is gone. A guard falls back on its spawn
    // point, while the follower has nothing to go to and keeps its motion untouched.
    w.server().leave_player("visitor");
    wolf->object.set_velocity({0.3, 0, 0});
    wolf->object.set_acceleration({0.5, -9.81, 0});
    double t = faunex_get_current_time();
    follow_at(w, *wolf, t);
    EXPECT_EQ(wolf->object.get_velocity(), (Vec3{0.3, 0, 0})) << "no motion change";
    EXPECT_EQ(wolf->object.get_acceleration(), (Vec3{0.5, -9.81, 0}));
    EXPECT_TRUE(w.capture().has_log("FAUNEX: follower don't have targetpos SP: " +
                                    platform::dump(platform::pos_value(wolf->dynamic_data->spawning->spawnpoint)) +
                                    " TGT: <object gone>"));
    // The follower's situation is the same as before; only the setting differs. Clearing the
    // capture keeps the earlier warning from being found again.
    faunex_set_world_setting("faunex_log_bug_warnings", false);
    w.capture().clear();
    follow_at(w, *wolf, t + 0.25);
    EXPECT_FALSE(w.capture().has_log("FAUNEX: follower don't have targetpos SP: " +
                                     platform::dump(platform::pos_value(wolf->dynamic_data->spawning->spawnpoint)) +
                                     " TGT: <object gone>"))
        << "the warning is gated";

    // The spawn point is the rounded centre of the body, a node above the base of a guard:
    // home is where it stands over it.
    auto off_home = [&] {
        // Only x and z are compared, since the heights of base and spawn point differ for a guard
        // even when it is exactly at home.
        Vec3 b = guard->getbasepos();
        return std::hypot(b.x - home.x, b.z - home.z);
    };
    w.run(20, 0.1);
    // The guard has had time to walk back, and these steps check that it stays there: it may
    // wander by at most 1, not merely pass by.
    for (int i = 0; i < 100; ++i) {
        w.step(0.1);
        ASSERT_TRUE(guard->object.valid());
        ASSERT_LE(off_home(), 1.0) << i << " " << platform::printpos(guard->getbasepos());
    }
    EXPECT_TRUE(std::holds_alternative<ObjectRef>(rec(*guard).target)) << "the target stays stored";
}

// A bare record, as a fight puts in place: every field at its default.
TEST(FollowGenerator, ABareRecordRunsOnDefaults) {
    TestWorld w(mob_spec({follower_mob()}));
    field(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    // Replaces the record made at spawning, so nothing from the follower's definition applies: the
    // distance is 1 rather than 2, and the teleport clock is empty.
    auto bare = std::make_shared<movement_record>();
    bare->target = Vec3{1.5, 0, 0};
    m->dynamic_data->movement = bare;
    double t = faunex_get_current_time();
    // A jump of 100 is far beyond the follower's delay of 20, yet without teleport support in the
    // record the mob merely speeds up toward its target.
    follow_at(w, *m, t + 100);
    EXPECT_TRUE(bare->was_moving_last_step) << "1.5 lies beyond the default distance of 1";
    EXPECT_GT(m->object.get_acceleration().x, 0);
    EXPECT_LT(m->object.get_pos()->distance({0, 0, 0}), 0.5) << "no teleport";
    bare->target = Vec3{0.9, 0, 0};
    // The step before set the moving flag, so coming within reach now stops the mob. The time is
    // recorded even though this record had none.
    follow_at(w, *m, t + 100.25);
    EXPECT_EQ(m->object.get_velocity(), (Vec3{}));
    EXPECT_EQ(bare->last_next_to_target, t + 100.25);
    // Without any target and without guarding, nothing happens.
    bare->target = std::monostate{};
    m->object.set_acceleration({0.1, -9.81, 0});
    follow_at(w, *m, t + 100.5);
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.1, -9.81, 0}));
}

TEST(FollowGenerator, SpeedCapAndAJumpUpAStep) {
    TestWorld w(mob_spec({follower_mob()}));
    field(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    double t = faunex_get_current_time();
    // The planar speed is 5, from 3 and 4. It is cut to 0.375, a quarter of 1.5, along the same
    // heading, so x / z remains 0.75. Falling speed is not part of the cap, and y keeps its -1.
    m->object.set_velocity({3, -1, 4});  // 5 > 1.5
    // The target is within reach and the mob has not moved yet, so neither a stop nor a chase
    // blurs the effect of the cap.
    mgen_follow::set_target(*m, Vec3{0, 0, 0.5});
    follow_at(w, *m, t += 0.25);
    Vec3 v = m->object.get_velocity();
    EXPECT_NEAR(planar(v), 0.375, 1e-9);
    EXPECT_NEAR(v.x / v.z, 0.75, 1e-9);
    EXPECT_EQ(v.y, -1);

    // A one-node step ahead, the target on top of it: the mob is lifted 1.1 in one step.
    w.fill({2, 0, -3}, {4, 0, 3}, "base:dirt_with_grass");
    // The mob heads straight at the raised ground one node away. The lift of 1.1 clears a step of
    // one node by 0.1 and is applied to the position, not through the velocity.
    m->object.set_pos({1, 0, 0});
    m->object.set_velocity({1, 0, 0});
    mgen_follow::set_target(*m, Vec3{4, 1, 0});
    follow_at(w, *m, t += 0.25);
    EXPECT_NEAR(m->object.get_pos()->y, 1.1, 1e-12);
}

TEST(FollowGenerator, AFlyerReturnsToItsHeightBand) {
    mob_prototype bird = follower_mob("bird");
    bird.generic.envid = "flight_1";  // 2 to 10 above the ground
    bird.movement.canfly = true;
    TestWorld w(mob_spec({bird}));
    field(w);
    struct Case {
        double y, accel_y, expected;
    };
    // Below the band a mob that is not accelerating upwards gets 0.9; one that already does, with
    // 0.3, keeps its value. Above the band the same holds with the signs turned: 0.2 becomes -0.9,
    // and -0.3 stays.
    for (const Case& c : {Case{0, -0.2, 0.9}, Case{0, 0, 0.9}, Case{0, 0.3, 0.3}, Case{14, 0.2, -0.9},
                          Case{14, -0.3, -0.3}}) {
        mob_entity* m = add_mob({0, c.y, 0}, "testmobs:bird");
        ASSERT_NE(m, nullptr) << c.y;
        mgen_follow::set_target(*m, Vec3{8, c.y, 0});
        m->object.set_acceleration({0.1, c.accel_y, 0});
        follow_at(w, *m, faunex_get_current_time() + 0.25);
        // The x part of 0.1 is unchanged although the target lies 8 away, so the step that
        // corrects the height does not steer toward the target as well.
        EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.1, c.expected, 0})) << c.y << " " << c.accel_y;
        m->object.remove();
        w.step();
    }
}

TEST(FleeGenerator, SpeedCapAtTenTimesMaxSpeed) {
    TestWorld w(mob_spec({fleeing_mob()}));
    field(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:runner");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rec(*m).target));
    double t = faunex_get_current_time();
    // With a max_speed of 0.5 the limit is 5: 4.5 passes untouched, and 5.5 is cut to 0.125, a
    // quarter of max_speed. The cap works without a target, which this mob does not have yet.
    m->object.set_velocity({4.5, 0, 0});  // 9 x max_speed
    step_at(w, t += 0.25, [&] { mgen_flee::callback(*m, t); });
    EXPECT_EQ(m->object.get_velocity(), (Vec3{4.5, 0, 0}));
    m->object.set_velocity({0, 0, 5.5});  // 11 x
    step_at(w, t += 0.25, [&] { mgen_flee::callback(*m, t); });
    EXPECT_NEAR(m->object.get_velocity().z, 0.125, 1e-12);
    EXPECT_NEAR(m->object.get_velocity().x, 0, 1e-12);
}

TEST(FleeGenerator, TheFirstHeadingPointsAwayAndHemmedInItStays) {
    TestWorld w(mob_spec({fleeing_mob()}));
    field(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:runner");
    ASSERT_NE(m, nullptr);
    double t = faunex_get_current_time();
    mgen_flee::set_target(*m, Vec3{-1, 0, 0});
    step_at(w, t += 0.25, [&] { mgen_flee::callback(*m, t); });
    Vec3 a = m->object.get_acceleration();
    EXPECT_GT(a.x, 0) << "away along +x";
    EXPECT_NEAR(a.z, 0, 1e-9);
    EXPECT_NEAR(a.x, 0.5 * 10, 1e-9) << "max_speed times the default factor";

    // Already faster away than toward: no new acceleration.
    m->object.set_velocity({0.4, 0, 0});
    // The mob already moves at 0.4 along +x, away from the target at x -1, so the odd acceleration
    // of 0.05 has to survive the step.
    m->object.set_acceleration({0.05, -9.81, 0});
    step_at(w, t += 0.25, [&] { mgen_flee::callback(*m, t); });
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.05, -9.81, 0}));

    // Walls around on every heading away, and too high to jump: nothing changes.
    w.fill({1, 0, -2}, {2, 1, 2}, "base:stone");
    // The three walls are two nodes high and leave only the side toward the target open. The small
    // velocity toward the target makes sure that the mob is looking for a new heading and not just
    // content with its present one.
    w.fill({-2, 0, 1}, {2, 1, 2}, "base:stone");
    w.fill({-2, 0, -2}, {2, 1, -1}, "base:stone");
    m->object.set_velocity({-0.1, 0, 0});
    m->object.set_acceleration({-0.2, -9.81, 0});
    step_at(w, t += 0.25, [&] { mgen_flee::callback(*m, t); });
    EXPECT_EQ(m->object.get_velocity(), (Vec3{-0.1, 0, 0}));
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{-0.2, -9.81, 0}));
}

// A chick flees +z; the way straight on and a little to the sides is walled off.
TEST(FleeGenerator, TheHeadingsAreTriedInTheirOrder) {
    mob_prototype chick = fleeing_mob("chick");
    // The bottom of the box is 0.125 below the position, so the start at y -0.375 puts the chick
    // at -0.5. Its narrow body lets one walled node decide between neighbouring headings.
    chick.states[0].graphics_3d->collisionbox = {-0.1, -0.125, -0.1, 0.1, 0.15, 0.1};
    TestWorld w(mob_spec({chick}));
    field(w);
    const Vec3 start{0, -0.375, 0};
    struct Case {
        std::vector<V3i> walls;
        double expected_x_sign;  // +pi/4 turns toward -x, -pi/4 toward +x
    };
    // A wall straight ahead rules out 0 and both eighth turns, and +pi/4 is the next to succeed,
    // toward -x. With the node at x -1 walled as well that one fails too, and -pi/4 leads toward
    // +x.
    for (const Case& c : {Case{{{0, 0, 1}}, -1}, Case{{{0, 0, 1}, {-1, 0, 1}}, 1}}) {
        // Clears the walls of the previous case before the new ones are set.
        w.fill({-3, 0, -3}, {3, 2, 3}, "air");
        for (V3i p : c.walls) w.fill(p, p + V3i{0, 1, 0}, "base:stone");
        mob_entity* m = add_mob(start, "testmobs:chick");
        ASSERT_NE(m, nullptr);
        mgen_flee::set_target(*m, Vec3{0, -0.375, -2});
        for (double r : {0.0, std::numbers::pi / 8, -std::numbers::pi / 8})
            EXPECT_FALSE(mgen_flee::calc_accel(*m, {0, -0.375, -2}, start, r, {}).has_value()) << r;
        step_at(w, faunex_get_current_time() + 0.25, [&] { mgen_flee::callback(*m, 0); });
        Vec3 a = m->object.get_acceleration();
        // Equal amounts along x and z mean a turn of 45 degrees from +z; the sign tells to which
        // side.
        EXPECT_NEAR(a.z, a.x * c.expected_x_sign, 1e-9) << "a quarter turn off +z";
        EXPECT_GT(a.z, 0);
        m->object.remove();
        w.step();
    }
}

TEST(FleeGenerator, AJumpGivesFiveUpwardsWithThePlanarVelocity) {
    TestWorld w(mob_spec({fleeing_mob()}));
    field(w);
    // A one-node step on every heading away from the target.
    w.fill({1, 0, -3}, {3, 0, 3}, "base:dirt_with_grass");
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:runner");
    ASSERT_NE(m, nullptr);
    mgen_flee::set_target(*m, Vec3{-1, 0, 0});
    // The values are odd on purpose of the check: x and z must come through unchanged, while the
    // falling speed of -0.5 is replaced by 5 and not added to it, which would give 4.5.
    m->object.set_velocity({-0.1, -0.5, 0.1});
    step_at(w, faunex_get_current_time() + 0.25, [&] { mgen_flee::callback(*m, 0); });
    EXPECT_EQ(m->object.get_velocity(), (Vec3{-0.1, 5, 0.1}));
}

TEST(FleeGenerator, AGoneTargetOrNoTarget) {
    TestWorld w(mob_spec({fleeing_mob()}));
    field(w);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    ObjectRef p = w.player("p", Vec3{-2, -0.5, 0});
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:runner");
    ASSERT_NE(m, nullptr);
    mgen_flee::set_target(*m, p);
    w.server().leave_player("p");
    m->object.set_acceleration({0.01, -9.81, 0});
    // A target that has gone leaves the acceleration alone and is reported in the log, provided
    // the bug warnings are switched on as above.
    step_at(w, faunex_get_current_time() + 0.25, [&] { mgen_flee::callback(*m, 0); });
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.01, -9.81, 0}));
    EXPECT_TRUE(w.capture().has_log("FAUNEX: flee runner don't have targetpos  TGT: <object gone>"));
    // Clearing the target through the setter is refused by an assertion, although a fresh record
    // starts out with no target.
    EXPECT_THROW(mgen_flee::set_target(*m, std::monostate{}), AssertionFailure);
}

// A sheep runs from a player who comes closer over the field: the gap grows, sample by sample.
TEST(FleeGenerator, ARunnerKeepsAwayFromWhatItFears) {
    TestWorld w(mob_spec({fleeing_mob()}));
    field(w, 48);
    ObjectRef p = w.player("p", Vec3{-3, -0.5, 0});
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:runner");
    ASSERT_NE(m, nullptr);
    mgen_flee::set_target(*m, p);
    double first = m->object.get_pos()->distance(*p.get_pos());
    double gap = first;
    // The player covers 8 nodes in these 80 steps, from x -3 to 5, and would run over the starting
    // place of a mob that stood still.
    for (int i = 1; i <= 80; ++i) {
        p.set_pos({-3 + 0.1 * i, -0.5, 0});  // 1 node per second
        w.step(0.1);
        ASSERT_TRUE(m->object.valid()) << i;
        ASSERT_GT(m->object.get_pos()->y, -0.05) << i;
        double now = m->object.get_pos()->distance(*p.get_pos());
        // Each sample is compared with the one before it. A loss of up to 0.15 per step is
        // allowed, a little more than the 0.1 the player walks; the final check then demands that
        // the gap has grown by more than 5 overall.
        ASSERT_GT(now, gap - 0.15) << "it never lets the player close in at " << i;
        gap = now;
    }
    EXPECT_GT(gap, first + 5);
}
