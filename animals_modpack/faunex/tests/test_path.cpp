/*
 * Drives the path generator p_mov_gen through restoring, setting, walking and ending a path. Its
 * state is split over two records of a mob: p_movement keeps the shared point list, its owner and
 * name and an index counted from 1, while movement keeps the target and the reach that the follow
 * step works with. Setting a path or a target fills both; a generator step then compares the mob
 * with the current point and moves index and target on. Some tests make one such step by hand
 * through path_at, others run the server loop with w.step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "faunex/mgen_pathbased.hpp"
#include "faunex/utils/settings.hpp"
#include "follow_fixture.hpp"

using namespace faunex_test;

namespace {

// A guard on patrol: the path generator in every state, a cycling patrol section.
mob_prototype patroller(std::string name = "patroller") {
    mob_prototype p = guard_mob(std::move(name));
    // With the same generator in each state, a change of state during a walk does not take the mob
    // off its path.
    for (state_definition& s : p.states) s.movgen = "mgen_path";
    p.patrol = patrol_section{.state = "walking", .cycle_path = true};
    return p;
}

// Follows two pointers unchecked, so the mob must be alive and run the path generator; the last
// part of the restore test checks them itself before it calls this.
p_movement_record& path(mob_entity& m) { return *m.dynamic_data->p_movement; }
movement_record& follow(mob_entity& m) { return *m.dynamic_data->movement; }

// Runs the generator once at the chosen time in place of whole server steps, so that what a test
// reads afterwards is the work of that one call.
void path_at(TestWorld& w, mob_entity& m, double t) {
    step_at(w, t, [&] { p_mov_gen::callback(m, t); });
}

// A shared list lets a test compare pointers and tell a kept list from an equal copy.
p_mov_gen::point_list points(std::vector<Vec3> p) { return std::make_shared<std::vector<Vec3>>(std::move(p)); }

}  // namespace

TEST(PathGenerator, ARestoredPathAndItsIndex) {
    TestWorld w(mob_spec({patroller()}));
    field(w);
    auto round = points({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2}});
    std::vector<std::string> asked;
    // Captures the locals by reference, so it may serve only while this test runs; it is taken out
    // further down. It also notes what was asked for.
    p_mov_gen::set_path_lookup([&](std::string_view owner, std::string_view name) -> p_mov_gen::point_list {
        asked.push_back(std::string(owner) + "/" + std::string(name));
        return owner == "ann" && name == "round" ? round : nullptr;
    });
    // A mob saved on the path with the index given, brought back from its save string.
    auto restored = [&](std::optional<int> index, std::string name = "round") {
        mob_entity* m = add_mob({-6, 0.5, -6}, "testmobs:patroller");
        path(*m).pathowner = "ann";
        path(*m).pathname = name;
        path(*m).next_path_index = index;
        std::string saved = m->get_staticdata();
        // The first mob has to be gone before its save string makes a second one, hence the step
        // between removal and adding.
        m->object.remove();
        w.step();
        return add_mob({-6, 0.5, 6}, "testmobs:patroller", saved);
    };
    struct Case {
        std::optional<int> saved;
        int expected;
    };
    // The path has five points. An index of 2 or 4 is kept, while the last one, 5, starts the
    // round again at 1, as do 0, -3 and no index at all.
    for (const Case& c : {Case{5, 1}, Case{0, 1}, Case{std::nullopt, 1}, Case{2, 2}, Case{4, 4}, Case{-3, 1}}) {
        mob_entity* m = restored(c.saved);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(path(*m).path, round) << "the store's own list";
        EXPECT_EQ(path(*m).next_path_index, c.expected) << c.saved.value_or(-99);
        EXPECT_EQ(follow(*m).max_distance, 0.2) << "the definition's reach after an initialisation";
        m->object.remove();
        w.step();
    }
    EXPECT_EQ(asked.back(), "ann/round");

    // A path the store does not know: owner and name stay, in the record and the save string.
    mob_entity* gone = restored(3, "deleted");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(path(*gone).path, nullptr);
    EXPECT_EQ(path(*gone).pathname, "deleted");
    // The saved 3 is not kept, since there is no list it could count into.
    EXPECT_EQ(path(*gone).next_path_index, 1);
    permanent_data again = faunex_deserialize_permanent_entity_data(gone->get_staticdata());
    EXPECT_EQ(again.pathowner, "ann");
    EXPECT_EQ(again.pathname, "deleted");
    gone->object.remove();
    w.step();
    // Without any store, nothing is found either.
    p_mov_gen::set_path_lookup(nullptr);
    mob_entity* none = restored(2);
    // path() would dereference a null record, so the chain is checked first.
    ASSERT_TRUE(none && none->dynamic_data && none->dynamic_data->p_movement);
    EXPECT_EQ(path(*none).path, nullptr);
    EXPECT_EQ(path(*none).pathowner, "ann");
}

TEST(PathGenerator, ReachIsPlanar) {
    TestWorld w(mob_spec({patroller()}));
    field(w);
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(p_mov_gen::set_path(*m, points({{5, 0, 5}, {0.1, 6, 0}, {3, 0, 0}})));
    // The index is still 1 while the target is already the second point; the index is moved to 2
    // by hand below so that the step works on that point.
    EXPECT_EQ(path(*m).next_path_index, 1);
    EXPECT_EQ(std::get<Vec3>(follow(*m).target), (Vec3{0.1, 6, 0})) << "heads for the second point at once";
    EXPECT_EQ(follow(*m).max_distance, 0.5);
    path(*m).next_path_index = 2;
    // Only x and z count: the mob is 5.5 lower than the point, yet the distance is the 0.1 between
    // their x values.
    EXPECT_NEAR(p_mov_gen::distance_to_next_point(*m, *m->object.get_pos()), 0.1, 1e-12);
    path_at(w, *m, faunex_get_current_time() + 0.25);
    EXPECT_EQ(path(*m).next_path_index, 3) << "reached from six nodes below";
    EXPECT_EQ(std::get<Vec3>(follow(*m).target), (Vec3{3, 0, 0}));
}

// Four points of a square, walked through the server loop: waypoint after waypoint and
// round again, or the end handler at the last one.
TEST(PathGenerator, ACyclingPathAndOneThatEnds) {
    TestWorld w(mob_spec({patroller()}));
    field(w, 16);
    auto square = points({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}});
    for (bool cycle : {true, false}) {
        SCOPED_TRACE(cycle);
        mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(p_mov_gen::set_path(*m, square));
        int ends = 0;
        if (!cycle) {
            p_mov_gen::set_cycle_path(*m, false);
            p_mov_gen::set_end_of_path_handler(*m, [&](mob_entity&) { ++ends; });
        }
        std::vector<int> visited{*path(*m).next_path_index};
        // The cycling run stops at seven entries. The other one does not get past four and so uses
        // all 900 steps, 90 seconds, which leaves time for repeated calls of the handler.
        for (int i = 0; i < 900 && visited.size() < 7; ++i) {
            w.step(0.1);
            ASSERT_TRUE(m->object.valid());
            int index = *path(*m).next_path_index;
            if (index != visited.back()) visited.push_back(index);
        }
        if (cycle) {
            EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 1, 2, 3})) << "round and round";
        } else {
            EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4}));
            EXPECT_GT(ends, 1) << "called on every tick at the last point";
            Vec3 p = *m->object.get_pos();
            EXPECT_LT(std::hypot(p.x - 0, p.z - 4), 0.5);
        }
        // The handler refers to ends, which belongs to this pass of the loop, so the mob must not
        // outlive it.
        m->object.remove();
        w.step();
    }
}

TEST(PathGenerator, WithPathfindingOffATargetIsAOnePointPath) {
    TestWorld w(mob_spec({patroller()}));
    field(w, 16);
    ObjectRef ann = w.player("ann", Vec3{3, -0.5, 0});
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(faunex_world_setting_true("faunex_disable_pathfinding")) << "the default";
    ASSERT_TRUE(p_mov_gen::set_target(*m, ann));
    EXPECT_TRUE(w.capture().has_log("FAUNEX: no pathfinding support/ no path found directly setting targetpos as path"));
    ASSERT_NE(path(*m).path, nullptr);
    EXPECT_EQ(*path(*m).path, (std::vector<Vec3>{{3, 0, 0}})) << "a player's position raised by half a node";
    EXPECT_EQ(std::get<Vec3>(follow(*m).target), (Vec3{3, 0, 0}));
    // The same position again keeps the path.
    auto same = path(*m).path;
    // Without this the line logged by the first call would be found again below.
    w.capture().clear();
    EXPECT_TRUE(p_mov_gen::set_target(*m, Vec3{3, 0, 0}));
    EXPECT_EQ(path(*m).path, same);
    EXPECT_FALSE(w.capture().has_log("FAUNEX: no pathfinding support/ no path found directly setting targetpos as path"));

    int ends = 0;
    double reached_at = -1;
    p_mov_gen::set_cycle_path(*m, false);
    p_mov_gen::set_end_of_path_handler(*m, [&](mob_entity& e) {
        // The handler may run on further ticks, so only the first call records the distance.
        if (!ends++) reached_at = std::hypot(e.object.get_pos()->x - 3, e.object.get_pos()->z);
    });
    for (int i = 0; i < 200 && !ends; ++i) w.step(0.1);
    EXPECT_GT(ends, 0);
    EXPECT_LT(reached_at, 0.5);

    // A target that has gone: false, and the old path stays.
    w.server().leave_player("ann");
    EXPECT_FALSE(p_mov_gen::set_target(*m, ann));
    EXPECT_EQ(path(*m).path, same);
    EXPECT_THROW(p_mov_gen::set_target(*m, std::monostate{}), AssertionFailure);
}

TEST(PathGenerator, WithPathfindingOnTheEngineFindsTheWay) {
    TestWorld w(mob_spec({patroller()}));
    field(w, 16);
    // The setting is a negative one: false turns pathfinding on. It is changed before the target
    // is set, because the way is looked for in that call.
    faunex_set_world_setting("faunex_disable_pathfinding", false);
    w.fill({2, 0, -2}, {2, 1, 1}, "base:stone");  // a wall to walk around
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(p_mov_gen::set_target(*m, Vec3{4, 0, 0}));
    ASSERT_NE(path(*m).path, nullptr);
    const auto& p = *path(*m).path;
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p.front(), (Vec3{0, 0, 0}));
    EXPECT_EQ(p.back(), (Vec3{4, 0, 0}));
    // The way begins at the mob's own position, so the first point worth heading for is the
    // second.
    EXPECT_EQ(std::get<Vec3>(follow(*m).target), p[1]);
    for (const Vec3& q : p) EXPECT_NE(get_node(q).name, "base:stone");
    EXPECT_FALSE(w.capture().has_log("FAUNEX: no pathfinding support/ no path found directly setting targetpos as path"));
}

TEST(PathGenerator, SetPathEdges) {
    TestWorld w(mob_spec({patroller()}));
    field(w);
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
    ASSERT_NE(m, nullptr);
    // One point: that point is the target.
    EXPECT_TRUE(p_mov_gen::set_path(*m, std::vector<Vec3>{{3, 0, 3}}));
    EXPECT_EQ(path(*m).next_path_index, 1);
    EXPECT_EQ(std::get<Vec3>(follow(*m).target), (Vec3{3, 0, 3}));
    EXPECT_EQ(follow(*m).max_distance, 0.5);
    // Nothing, or nothing in it, clears the path.
    for (p_mov_gen::point_list cleared : {p_mov_gen::point_list{}, points({})}) {
        EXPECT_FALSE(p_mov_gen::set_path(*m, cleared));
        EXPECT_EQ(path(*m).path, nullptr);
        EXPECT_FALSE(path(*m).next_path_index.has_value());
        EXPECT_FALSE(follow(*m).max_distance.has_value());
        EXPECT_TRUE(std::holds_alternative<std::monostate>(follow(*m).target));
        // An unusual value, so that a write by the step would show.
        m->object.set_acceleration({0.2, -9.81, 0});
        path_at(w, *m, faunex_get_current_time() + 0.25);
        EXPECT_EQ(m->object.get_acceleration(), (Vec3{0.2, -9.81, 0})) << "no path: the step does nothing";
    }
}

// The end handler changes the state: the rest of the step is no longer the path's.
TEST(PathGenerator, TheStepEndsAfterAHandlerThatChangedTheGeneratorOrThePath) {
    mob_prototype p = patroller();
    state_definition chase = p.states[0];
    chase.name = "chase";
    chase.movgen = "follow_mov_gen";
    // With a chance of 0 the state is meant to be entered through the handler alone.
    chase.chance = 0.0;
    p.states.push_back(chase);
    TestWorld w(mob_spec({p}));
    field(w);
    for (bool switch_generator : {true, false}) {
        SCOPED_TRACE(switch_generator);
        mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
        ASSERT_NE(m, nullptr);
        // The single point lies straight below the mob, so it counts as reached and the very first
        // step calls the handler.
        p_mov_gen::set_path(*m, std::vector<Vec3>{{0, 0, 0}});
        p_mov_gen::set_cycle_path(*m, false);
        p_mov_gen::set_end_of_path_handler(*m, [&](mob_entity& e) {
            if (switch_generator) {
                mob_state::change_state(e, mob_state::get_state_by_name(e, "chase"));
            } else {
                p_mov_gen::set_path(e, p_mov_gen::point_list{});
            }
            // What the follow step would head for, if it ran on.
            e.dynamic_data->movement->target = Vec3{8, 0, 0};
        });
        m->object.set_acceleration({0, -9.81, 0.1});
        path_at(w, *m, faunex_get_current_time() + 0.25);
        EXPECT_EQ(m->object.get_acceleration(), (Vec3{0, -9.81, 0.1}));
        m->object.remove();
        w.step();
    }
}

TEST(PathGenerator, APatrolWithoutAReachUsesOne) {
    mob_prototype p = patroller();
    p.movement.max_distance.reset();
    TestWorld w(mob_spec({p}));
    field(w);
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:patroller");
    ASSERT_NE(m, nullptr);
    // 0.9 tells the fallback of 1 from the 0.5 that set_path would have set: with 0.5 the point
    // would not be reached and the index would stay at 1.
    auto square = points({{0.9, 0, 0}, {4, 0, 0}});
    path(*m).path = square;  // as a patrol sets it, without a reach
    path(*m).next_path_index = 1;
    EXPECT_FALSE(follow(*m).max_distance.has_value());
    path_at(w, *m, faunex_get_current_time() + 0.25);
    EXPECT_EQ(path(*m).next_path_index, 2) << "0.9 lies within 1";
}
