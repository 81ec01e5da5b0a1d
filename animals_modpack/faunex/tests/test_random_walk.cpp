#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faunex/movement_generic.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/text.hpp"
#include "walk_fixture.hpp"

using namespace faunex_test;

namespace {

const std::string GRASS = "base:dirt_with_grass";
const std::string WATER = "base:water_source";

double planar(const Vec3& v) { return std::hypot(v.x, v.z); }

// A grass meadow at y -1 around the origin.
void grass(TestWorld& w, int half = 8) {
    w.area({-half, -4, -half}, {half, 8, half});
    w.fill({-half, -2, -half}, {half, -2, half}, "base:dirt");
    w.fill({-half, -1, -half}, {half, -1, half}, GRASS);
}

}  // namespace

TEST(GenericMovement, Predictions) {
    using movement_generic::predict_next_block;
    const Vec3 start{10, 3, -4};
    EXPECT_EQ(predict_next_block(start, {}, {}), start);
    EXPECT_EQ(predict_next_block(start, {2, 0, 0}, {}), (Vec3{11, 3, -4}));  // at 0.5 s
    EXPECT_EQ(predict_next_block(start, {0.4, 7, 0}, {0, 5, 0}), (Vec3{10.8, 3, -4}));
    EXPECT_EQ(movement_generic::calc_new_pos(start, {1, 1, 2}, 2, {0, 9, 1}), (Vec3{12, 3, 2}));

    TestWorld w(mob_spec({walker_mob()}));
    grass(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    using movement_generic::predict_enter_next_block;
    EXPECT_EQ(predict_enter_next_block(*m, {0, 0, 0}, {}, {}), (Vec3{0, 0, 0}));
    // The box corner at x 0.39 enters the next node at 0.2 s.
    Vec3 p = predict_enter_next_block(*m, {0, 0, 0}, {1, 0, 0}, {});
    EXPECT_NEAR(p.x, 0.2, 1e-9);
    // Below zero and along z: corners at -3.39 and 4.66 cross a node edge at -3.5 and 4.5;
    // then each side of the box leads in turn (max z, max z against min x, min x against max z).
    struct Case {
        Vec3 pos, velocity, expected;
    };
    for (const Case& c : std::vector<Case>{{{-3, 0, -7.2}, {-1, 0, 0.5}, {-3.2, 0, -7.1}},
                                           {{0.6, 2, 5.05}, {0, 0, -1}, {0.6, 2, 4.85}},
                                           {{0, 0, 0}, {0, 0, 1}, {0, 0, 0.2}},
                                           {{1, 0, 2}, {-0.3, 0, 1}, {0.94, 0, 2.2}},
                                           {{1, 0, 2}, {-1, 0, 0.3}, {0.8, 0, 2.06}},
                                           {{-0.6, 0, -0.6}, {0, 0, 0}, {-0.6, 0, -0.6}}}) {
        Vec3 q = predict_enter_next_block(*m, c.pos, c.velocity, {});
        EXPECT_NEAR(q.x, c.expected.x, 1e-9) << c.pos.x;
        EXPECT_EQ(q.y, c.expected.y);
        EXPECT_NEAR(q.z, c.expected.z, 1e-9) << c.pos.z;
    }
}

TEST(GenericMovement, AccelerationTowardATarget) {
    TestWorld w(mob_spec({walker_mob(), fish_mob()}));
    grass(w);
    w.fill({-3, -4, 3}, {3, -2, 6}, WATER);
    mob_entity* walker = add_mob({0, 0, 0}, "testmobs:walker");
    mob_entity* fish = add_mob({0, -3, 4.5}, "testmobs:fish");
    ASSERT_TRUE(walker && fish);
    w.random().script({0.5});
    Vec3 a = movement_generic::get_accel_to({3, 0, 4}, *walker);
    EXPECT_EQ(a.y, -9.81);
    EXPECT_NEAR(planar(a), 0.4, 1e-9);
    EXPECT_NEAR(a.x / a.z, 3.0 / 4.0, 1e-9);
    w.random().script({1.0 - 1e-12});
    Vec3 up = movement_generic::get_accel_to({0, 5, 4.5}, *fish);
    EXPECT_GE(up.y, 0);
    EXPECT_NEAR(up.length(), 0.3, 1e-9);
}

TEST(MovementRegistry, FirstRegistrationStaysAndLookupsReportMisses) {
    TestWorld w(mob_spec({}));
    const movement_generator* walk = getMovementGen("probab_mov_gen");
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(w.capture().has_log("\tRegistering movement generator probab_mov_gen"));
    EXPECT_TRUE(w.capture().has_log("\tRegistering movement generator none"));
    movement_generator other{.name = "probab_mov_gen",
                             .callback = [](mob_entity&, double) {},
                             .init_dynamic_data = [](mob_entity&, double, const permanent_data*) {}};
    EXPECT_FALSE(registerMovementGen("probab_mov_gen", other));
    EXPECT_EQ(getMovementGen("probab_mov_gen"), walk);
    movement_generator no_init{.name = "x", .callback = [](mob_entity&, double) {}};
    EXPECT_FALSE(registerMovementGen("x", no_init));
    EXPECT_EQ(getMovementGen("nobody"), nullptr);
    EXPECT_TRUE(w.capture().has_log("FAUNEX: movement generator \"nobody\" not found!"));
    for (const char* name : {"none", "probab_mov_gen"}) {
        const movement_generator* g = getMovementGen(name);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->callback && g->init_dynamic_data && g->set_target) << name;
    }
}

TEST(MovementPatterns, TheBuiltInPatternsRegisterAtStartUp) {
    TestWorld w(mob_spec({}));
    auto& patterns = faunex_rtd().movement_patterns;
    for (const char* name :
         {"dont_move", "run_and_jump_low", "stop_and_go", "swim_pattern1", "swim_pattern2", "flight_pattern1"}) {
        EXPECT_TRUE(patterns.count(name)) << name;
        EXPECT_TRUE(w.capture().has_console(std::string("\tregistering pattern ") + name)) << name;
    }
    movement_pattern again{.name = "stop_and_go", .random_jump_chance = 1};
    w.capture().clear();
    EXPECT_FALSE(faunex_probab_movgen_register_pattern(again));
    EXPECT_TRUE(w.capture().has_console("\tregistering pattern stop_and_go"));
    EXPECT_EQ(patterns.at("stop_and_go")->random_jump_chance, 0);
    EXPECT_TRUE(faunex_probab_movgen_register_pattern({.name = "mine"}));
}

TEST(RandomWalk, AMobAtRestGetsADirectionFromItsFirstSlownessTest) {
    TestWorld w(mob_spec({walker_mob()}));
    grass(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(movement_gen::set_target(*m, m->object));
    double t0 = faunex_get_current_time();
    walk_at(w, *m, t0 + 1.0);
    walk_at(w, *m, t0 + 2.0);  // not more than 2 s yet
    EXPECT_EQ(planar(m->object.get_acceleration()), 0);
    walk_at(w, *m, t0 + 2.25);
    double a = planar(m->object.get_acceleration());
    EXPECT_GE(a, 0.3);
    EXPECT_LE(a, 0.5);
    EXPECT_EQ(m->object.get_acceleration().y, -9.81);
}

TEST(RandomWalk, ARunawayMobLosesATenthOfItsSpeedPerStep) {
    mob_prototype unset = walker_mob("unset");
    unset.movement.canfly.reset();
    TestWorld w(mob_spec({walker_mob(), unset}));
    grass(w);
    for (auto [name, x, expected_y] :
         {std::tuple{"testmobs:walker", 0.0, -9.81}, std::tuple{"testmobs:unset", 3.0, -1.0}}) {
        mob_entity* m = add_mob({x, 0, 0}, name);
        ASSERT_NE(m, nullptr);
        m->object.set_velocity({0.45, 0, 0.6});  // 1.5 x max_speed
        m->object.set_acceleration({0.3, -1, 0.3});
        walk_at(w, *m, faunex_get_current_time() + 0.25);
        Vec3 v = m->object.get_velocity();
        EXPECT_NEAR(planar(v), 0.675, 1e-9) << name;
        EXPECT_NEAR(v.x / v.z, 0.75, 1e-9) << name;
        Vec3 a = m->object.get_acceleration();
        EXPECT_EQ(a.x, 0) << name;
        EXPECT_EQ(a.z, 0) << name;
        // canfly false: the default vertical acceleration; unset: the current one stays.
        EXPECT_EQ(a.y, expected_y) << name;
    }
}

TEST(RandomWalk, AWrongSurfaceSlowlyHurts) {
    mob_prototype m = walker_mob();
    m.generic.wrong_surface_damage_time = 10;
    TestWorld w(mob_spec({m}));
    grass(w);
    w.fill({-8, -1, -8}, {8, -1, 8}, "base:wood");  // not a meadow surface
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* mob = add_mob({0, 0, 0}, "testmobs:walker");
    ASSERT_NE(mob, nullptr);
    walk_at(w, *mob, 100);  // the count starts here
    walk_at(w, *mob, 110);
    EXPECT_EQ(mob->object.get_hp(), 5);
    walk_at(w, *mob, 110.5);
    EXPECT_NEAR(mob->object.get_hp(), 4.8, 1e-12);
    walk_at(w, *mob, 120);
    EXPECT_NEAR(mob->object.get_hp(), 4.8, 1e-12);
    walk_at(w, *mob, 121);
    EXPECT_NEAR(mob->object.get_hp(), 4.6, 1e-12);
    mob->object.set_hp(0.2);
    ObjectRef o = mob->object;
    walk_at(w, *mob, 131.5);
    EXPECT_FALSE(o.valid());
    EXPECT_EQ(w.capture().count_log("due to: mgen probab surfacecheck"), 1u);
}

TEST(RandomWalk, WaterRescue) {
    TestWorld w(mob_spec({walker_mob()}));
    grass(w);
    w.fill({0, -2, 0}, {0, -1, 0}, WATER);
    faunex_set_world_setting("faunex_log_removed_entities", true);
    double t = faunex_get_current_time();

    // Back to the last good position, raised by half the body.
    mob_entity* a = add_mob({4, 0, 4}, "testmobs:walker");
    ASSERT_NE(a, nullptr);
    walk_at(w, *a, t += 0.25);
    EXPECT_EQ(walk_record(*a).last_pos_in_env, (Vec3{4, 0, 4}));
    a->object.set_pos({0, -1, 0});
    a->object.set_velocity({0.5, -1, 0.5});
    walk_at(w, *a, t += 0.25);
    EXPECT_EQ(a->object.get_pos(), (Vec3{4, 0.5, 4}));
    EXPECT_EQ(walk_record(*a).last_pos_in_env, (Vec3{4, 0.5, 4}));
    EXPECT_EQ(a->object.get_velocity(), (Vec3{0, -1, 0}));

    // Without a stored position: a ring spot around the node above, a body's height up.
    mob_entity* b = add_mob({-4, 0, -4}, "testmobs:walker");
    ASSERT_NE(b, nullptr);
    b->object.set_pos({0, -1, 0});
    walk_at(w, *b, t += 0.25);
    Vec3 p = *b->object.get_pos();
    EXPECT_EQ(p.y, 1);
    EXPECT_EQ(std::max(std::abs(p.x), std::abs(p.z)), 1);

    // With water all around and nothing stored, the mob is lost.
    w.fill({-8, -1, -8}, {8, -1, 8}, WATER);
    mob_entity* c = add_mob({-6, 0, 6}, "testmobs:walker");
    ASSERT_NE(c, nullptr);
    c->object.set_pos({0, -1, 0});
    ObjectRef lost = c->object;
    walk_at(w, *c, t += 0.25);
    EXPECT_FALSE(lost.valid());
    EXPECT_EQ(w.capture().count_log("due to: mgen probab watercheck"), 1u);
}

TEST(RandomWalk, SolidBlockRescue) {
    TestWorld w(mob_spec({walker_mob()}));
    grass(w);
    double t = faunex_get_current_time();
    mob_entity* m = add_mob({3, 0, 3}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    walk_at(w, *m, t += 0.25);
    // Stuck in stone: back to the last good position, without any height added.
    w.fill({-1, 0, -1}, {1, 0, 1}, "base:stone");
    m->object.set_pos({0, 0, 0});
    walk_at(w, *m, t += 0.25);
    EXPECT_EQ(m->object.get_pos(), (Vec3{3, 0, 3}));
    EXPECT_TRUE(w.capture().has_log("FAUNEX: Your mob walker is within solid block moving to(3,0,3) state: ok"));
    // A corner in water while the centre is in air: the mob is left where it is.
    w.fill({-1, 0, -1}, {1, 0, 1}, "air");
    w.fill({1, 0, -1}, {1, 0, 1}, WATER);
    m->object.set_pos({0.3, 0, 0});
    walk_at(w, *m, t += 0.25);
    EXPECT_EQ(m->object.get_pos(), (Vec3{0.3, 0, 0}));
    EXPECT_FALSE(m->removed);
}

// Wide walkers whose corners rate "ok" while their base node is a trunk or the ground, as
// spawning can place them on generated land: the rescue frees them.
TEST(RandomWalk, AWideWalkerInsideATrunkOrTheGroundGetsOut) {
    for (const game_walker& g : game_walkers()) {
        if (g.box[3] - g.box[0] < 1.3) continue;
        for (bool sunk : {false, true}) {
            SCOPED_TRACE(std::string(g.name) + (sunk ? " sunk into the ground" : " inside a trunk"));
            TestWorld w(mob_spec({game_walker_mob(g)}));
            faunex_set_world_setting("faunex_log_removed_entities", true);
            grass(w, 20);
            w.fill({0, 0, 0}, {0, 4, 0}, "base:tree");
            const double lift = -g.box[1];
            mob_entity* m = add_mob(Vec3{-4, lift - 0.5, -4}, std::string("testmobs:") + g.name);
            ASSERT_NE(m, nullptr);
            // Put there before its first tick.
            Vec3 feet = sunk ? Vec3{-4, -1.5, 3} : Vec3{0, -0.5, 0};
            m->object.set_pos(feet + Vec3{0, lift, 0});
            ASSERT_TRUE(get_node_def(node_pos(m->getbasepos())).walkable);
            ObjectRef o = m->object;
            // Freed at its first tick, and out of solid nodes from then on.
            w.run(0.5, 0.1);
            for (int k = 0; k < 100; ++k) {
                w.step(0.1);
                ASSERT_TRUE(o.valid()) << w.capture().log.back().text;
                ASSERT_FALSE(get_node_def(node_pos(m->getbasepos())).walkable) << printpos(m->getbasepos()) << " " << k;
                ASSERT_FALSE(get_node_def(node_pos(*o.get_pos())).walkable) << printpos(*o.get_pos()) << " " << k;
            }
            EXPECT_NEAR(m->getbasepos().y, 0, 0.6) << "back on the meadow: " << printpos(m->getbasepos());
        }
    }
}

TEST(HeightControl, AFlyersLevelChangeEndsAfterItsTime) {
    TestWorld w(mob_spec({fish_mob()}));
    w.area({-6, -12, -6}, {6, 2, 6});
    w.fill({-6, -12, -6}, {6, -12, 6}, "base:sand");
    w.fill({-6, -11, -6}, {6, -1, 6}, WATER);
    mob_entity* fish = add_mob({0, -5, 0}, "testmobs:fish");
    ASSERT_NE(fish, nullptr);
    double t0 = faunex_get_current_time() + 10;
    auto& rec = walk_record(*fish);
    rec.changing_levels = true;
    rec.ts_random_jump = t0;
    EXPECT_NEAR(height_level_control::calc_level_change_time(*fish, 0), std::sqrt(10.0), 1e-12);
    fish->object.set_velocity({0, 0.3, 0});
    fish->object.set_acceleration({0, 0.2, 0});
    walk_at(w, *fish, t0 + 3.1);
    EXPECT_TRUE(rec.changing_levels);
    EXPECT_EQ(fish->object.get_acceleration().y, 0.2);  // a new heading keeps the running level change
    fish->object.set_acceleration({0.05, 0.2, -0.05});
    walk_at(w, *fish, t0 + 3.2);
    EXPECT_FALSE(rec.changing_levels);
    EXPECT_EQ(fish->object.get_velocity().y, 0);
    EXPECT_EQ(fish->object.get_acceleration(), (Vec3{0.05, 0, -0.05}));
}

TEST(HeightControl, GroundJumpsWaitForTheirDelayAndTheGround) {
    TestWorld w(mob_spec({walker_mob("jumper", "jumpy")}));
    EXPECT_TRUE(faunex_probab_movgen_register_pattern(
        {.name = "jumpy", .random_jump_chance = 1, .random_jump_initial_speed = 5, .random_jump_delay = 4}));
    grass(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:jumper");
    ASSERT_NE(m, nullptr);
    double t0 = faunex_get_current_time() + 10;
    walk_record(*m).ts_random_jump = t0;
    m->object.set_velocity({0.2, 0, 0});
    walk_at(w, *m, t0 + 5.0);  // 4 + 10 / 9.81 is about 5.02
    EXPECT_EQ(m->object.get_velocity().y, 0);
    walk_at(w, *m, t0 + 5.05);
    EXPECT_EQ(m->object.get_velocity().y, 5);
    EXPECT_EQ(walk_record(*m).ts_random_jump, t0 + 5.05);
    // Falling from a height, however long ago the last jump was.
    m->object.set_pos({0, 5, 0});
    m->object.set_velocity({0, -1, 0});
    walk_at(w, *m, t0 + 50);
    EXPECT_EQ(m->object.get_velocity().y, -1);
}

TEST(DirectionControl, RandomAccelerationTurnsByTheGaussianDraw) {
    TestWorld w(mob_spec({}));
    // side: left; magnitude: halfway; the normal draw at its mean.
    w.random().script({0.2, 0.5, 1.0, 0.0});
    planar_vector a = direction_control::get_random_acceleration(0.2, 0.6, 1.0, 0);
    planar_vector expected = faunex_calc_vector_components(1.0 - std::numbers::pi / 6, 0.4);
    EXPECT_NEAR(a.x, expected.x, 1e-12);
    EXPECT_NEAR(a.z, expected.z, 1e-12);
    w.random().script({0.7, 0.0, 1.0, 0.0});
    a = direction_control::get_random_acceleration(0.2, 0.6, 1.0, 0.1);
    expected = faunex_calc_vector_components(1.0 + 0.1 + std::numbers::pi / 6, 0.2);
    EXPECT_NEAR(a.x, expected.x, 1e-12);
    EXPECT_NEAR(a.z, expected.z, 1e-12);
}

TEST(DirectionControl, WithoutAChanceAndNothingForcingTheAccelerationStays) {
    TestWorld w(mob_spec({walker_mob("steady", "dont_move")}));
    grass(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:steady");
    ASSERT_NE(m, nullptr);
    m->object.set_velocity({0.5, 0, 0});
    m->object.set_acceleration({0.1, -9.81, 0});
    double t = faunex_get_current_time();
    for (int i = 1; i <= 12; ++i) walk_at(w, *m, t + 0.25 * i);
    EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.1, -9.81, 0}));
}

TEST(DirectionControl, AtACliffEdgeTheMobTurnsBackOrStops) {
    TestWorld w(mob_spec({walker_mob()}));
    w.area({-8, -4, -8}, {8, 6, 8});
    w.fill({-8, -1, -8}, {0, -1, 8}, GRASS);
    mob_entity* m = add_mob({0.3, 0, 0}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    m->object.set_velocity({0.45, 0, 0});
    walk_at(w, *m, faunex_get_current_time() + 0.25);
    EXPECT_LT(m->object.get_acceleration().x, 0);  // toward a ring spot back on the meadow

    // On a pillar there is no spot to turn to: a safe look-ahead stops the mob.
    w.fill({-8, -1, -8}, {8, -1, 8}, "air");
    w.fill({-5, -1, 5}, {-5, -1, 5}, GRASS);
    mob_entity* p = add_mob({-5, 0, 5}, "testmobs:walker");
    ASSERT_NE(p, nullptr);
    p->object.set_velocity({0.35, 0, 0});  // the look-ahead, 0.7 on, still has ground under two corners
    p->object.set_acceleration({0, -9.81, 0});
    walk_at(w, *p, faunex_get_current_time() + 0.5);
    EXPECT_EQ(p->object.get_velocity(), (Vec3{0, 0, 0}));
    EXPECT_EQ(p->object.get_acceleration(), (Vec3{0, -9.81, 0}));
}

TEST(DirectionControl, ALockedInMobJumpsOntoTheLevelAbove) {
    TestWorld w(mob_spec({walker_mob()}));
    grass(w);
    w.fill({-1, 0, -1}, {1, 0, 1}, "base:stone");
    w.fill({0, 0, 0}, {0, 0, 0}, "air");
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    m->object.set_velocity({0.4, 0, 0});
    walk_at(w, *m, faunex_get_current_time() + 0.25);
    EXPECT_EQ(m->object.get_velocity(), (Vec3{0, 5.5, 0}));
    EXPECT_GT(planar(m->object.get_acceleration()), 0);
}

// A herd of each of the game's walkers, by its own box and numbers, for ten minutes on a
// meadow with trunks, a plateau, a pond and a fence: at no step is a body inside a solid node
// or beyond the fence, and a body found in water is out again at its next tick. The steering
// makes no promise at the plateau's edge or the pond's (a walker that cannot turn in time
// drops), so none is claimed there.
TEST(RandomWalk, TheGamesWalkersStayOutOfTrunksRocksWaterAndTheFence) {
    for (const game_walker& g : game_walkers()) {
        SCOPED_TRACE(g.name);
        TestWorld w(mob_spec({game_walker_mob(g)}));
        const int H = 20;
        w.area({-H, -4, -H}, {H, 8, H});
        w.fill({-H, -3, -H}, {H, -2, H}, "base:dirt");
        w.fill({-H, -1, -H}, {H, -1, H}, GRASS);
        // The plateau east of x 6: its top at y 2, three nodes above the meadow.
        w.fill({6, -1, -H}, {H, 1, H}, "base:stone");
        w.fill({6, 2, -H}, {H, 2, H}, GRASS);
        // A pond two nodes deep.
        w.fill({-13, -2, -6}, {-6, -1, 6}, WATER);
        // Trunks, one node wide, on the meadow and the plateau.
        for (V3i t : {V3i{-2, 0, -14}, V3i{-2, 0, 13}, V3i{1, 0, 0}, V3i{-16, 0, 0}, V3i{12, 3, 9}})
            w.fill(t, t + V3i{0, 3, 0}, "base:tree");
        // A fence around it all.
        for (int y = -1; y <= 5; ++y) {
            w.fill({-H, y, -H}, {H, y, -H}, "base:cobble");
            w.fill({-H, y, H}, {H, y, H}, "base:cobble");
            w.fill({-H, y, -H}, {-H, y, H}, "base:cobble");
            w.fill({H, y, -H}, {H, y, H}, "base:cobble");
        }
        const std::string name = std::string("testmobs:") + g.name;
        const double lift = -g.box[1];  // centre above the feet
        std::vector<ObjectRef> herd;
        std::vector<Vec3> start;
        for (int i = 0; i < 12; ++i) {
            // Four on the plateau, eight below it, away from the pond and the trunks.
            const double low_z[] = {-16, -10, 10, 16};
            Vec3 feet = i < 4 ? Vec3{8.0 + 4 * (i % 2), 2.5, -6.0 + 12 * (i / 2)}
                              : Vec3{-12.0 + 8 * ((i - 4) % 2), -0.5, low_z[(i - 4) / 2]};
            Vec3 p = feet + Vec3{0, lift, 0};
            mob_entity* m = add_mob(p, name);
            ASSERT_NE(m, nullptr) << i;
            herd.push_back(m->object);
            start.push_back(p);
        }
        constexpr int NEXT_TICK_STEPS = 3;  // a tick comes every third step of 0.1 s
        std::vector<int> wet(herd.size(), 0);
        for (int step = 0; step < 6000; ++step) {
            w.step(0.1);
            for (size_t i = 0; i < herd.size(); ++i) {
                ASSERT_TRUE(herd[i].valid()) << i << " at step " << step;
                Vec3 c = *herd[i].get_pos();
                Vec3 b = herd[i].entity_as<mob_entity>()->getbasepos();
                bool in_water = false;
                for (const Vec3& p : {c, b}) {
                    const NodeDef& node = get_node_def(node_pos(p));
                    ASSERT_FALSE(node.walkable) << i << " inside " << node.name << " at " << printpos(p) << " step "
                                                << step;
                    in_water |= node.name == WATER;
                }
                wet[i] = in_water ? wet[i] + 1 : 0;
                ASSERT_LE(wet[i], NEXT_TICK_STEPS) << i << " stays in water at " << printpos(b) << " step " << step;
                ASSERT_TRUE(std::abs(c.x) < H && std::abs(c.z) < H) << i << " beyond the fence at " << printpos(c);
            }
        }
        int moved_far = 0;
        for (size_t i = 0; i < herd.size(); ++i) moved_far += start[i].distance(*herd[i].get_pos()) > 3;
        EXPECT_GE(moved_far, 6);
    }
}
