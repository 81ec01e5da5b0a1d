// Patrols: a mob sent along a stored path from its right-click entry, walking it in cycles,
// stopped again, and patrolling on after a restart.

#include <gtest/gtest.h>

#include <cmath>

#include "follow_fixture.hpp"
#include "path_fixture.hpp"

using namespace faunex_test;

namespace {

constexpr double STEP = 0.09;

// The guard's numbers: follows its spawn point in "default", patrols in a state the state
// machine never draws.
mob_prototype patrol_guard(std::string name = "guard") {
    mob_prototype p = guard_mob(std::move(name));
    state_definition patrol = p.states[0];
    patrol.name = "patrol";
    patrol.movgen = "mgen_path";
    patrol.state_mode = "user_def";
    patrol.chance = 0.0;
    patrol.graphics_3d.reset();
    p.states.push_back(patrol);
    p.patrol = patrol_section{.state = "patrol", .cycle_path = true};
    return p;
}

const std::vector<Vec3> SQUARE{{3, 0, 0}, {3, 0, 3}, {0, 0, 3}, {0, 0, 0}};

class Patrol : public ::testing::Test {
protected:
    Patrol() : w(spec()) { setup(); }
    WorldSpec spec() {
        WorldSpec s = mob_spec({patrol_guard(), test_mob()});
        s.world_dir = dir.path();
        return s;
    }
    void setup() {
        field(w);
        ann = w.player("ann", Vec3{-5, 0, -5});
        bob = w.player("bob", Vec3{-5, 0, 5});
        admin = w.player("admin", Vec3{5, 0, -5});
    }
    void restart() {
        pending_mobs() = {patrol_guard(), test_mob()};
        w.restart();
        setup();
    }
    mob_entity* guard(std::optional<std::string> owner = std::nullopt) {
        mob_entity* m = add_mob({-2, 0.5, -2}, "testmobs:guard");
        if (m && owner) m->dynamic_data->spawning->spawner = owner;
        return m;
    }
    mob_entity* the_guard() {
        for (ObjectRef o : active_entities())
            if (mob_entity* m = faunex_mob(o); m && m->data->name == "guard") return m;
        return nullptr;
    }
    // The player right-clicks the mob and, when the assign form comes, picks the path.
    void send(mob_entity& m, ObjectRef player, const std::string& path) {
        std::string name = player.player_name();
        path_entry(m, player);
        auto f = shown(name, faunex_path::ASSIGN_FORM);
        ASSERT_TRUE(f) << name;
        for (const std::string& b : names_of<form::Button>(f->form, "faunexpath:"))
            if (b.substr(b.find(':', 11) + 1) == form_escape(path)) return press_shown(name, b);
        FAIL() << "no button for " << path;
    }
    std::string state(mob_entity& m) { return m.dynamic_data->state->current->name; }
    bool locked(mob_entity& m) { return m.dynamic_data->state->locked; }
    void square(const std::string& owner = "ann", const std::string& name = "square") {
        for (const Vec3& p : SQUARE) faunex_path::add_point(owner, name, p);
    }

    TempDir dir;
    TestWorld w;
    ObjectRef ann, bob, admin;
};

// Walks for the seconds given and gives the waypoints reached, in order, checking each step.
std::vector<int> walk(TestWorld& w, mob_entity& m, double seconds) {
    std::vector<int> reached;
    std::optional<int> last = m.dynamic_data->p_movement->next_path_index;
    for (double t = 0; t < seconds; t += STEP) {
        w.step(STEP);
        auto& rec = *m.dynamic_data->p_movement;
        EXPECT_TRUE(rec.next_path_index);
        if (rec.next_path_index != last) {
            // The index only moves on to the next waypoint, and back to 1 after the last.
            int want = *last % int(rec.path->size()) + 1;
            EXPECT_EQ(*rec.next_path_index, want) << "at " << t << " s";
            reached.push_back(*last);
            last = rec.next_path_index;
        }
    }
    return reached;
}

TEST_F(Patrol, StartRemembersTheStateLocksAndCyclesThePathFromWaypointOne) {
    square();
    mob_entity* m = guard();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(faunex_path::buttontext(*m), "Select path");
    send(*m, ann, "square");
    EXPECT_EQ(m->dynamic_data->patrol_state_before, "default");
    EXPECT_EQ(state(*m), "patrol");
    EXPECT_TRUE(locked(*m));
    EXPECT_EQ(faunex_path::buttontext(*m), "Disable path");
    auto& rec = *m->dynamic_data->p_movement;
    EXPECT_EQ(rec.path, faunex_path::getpoints("ann", "square")) << "the store's own list";
    EXPECT_EQ(rec.pathowner, "ann");
    EXPECT_EQ(rec.pathname, "square");
    EXPECT_EQ(rec.next_path_index, 1);

    for (int i = 0; i < 3; ++i) w.step(STEP);  // one tick
    EXPECT_EQ(m->dynamic_data->movement->target, movement_target(SQUARE[0])) << "heads for waypoint 1";
    std::vector<int> reached = walk(w, *m, 40);
    ASSERT_GE(reached.size(), 6u) << "more than one round in 40 s";
    for (size_t i = 0; i < reached.size(); ++i) EXPECT_EQ(reached[i], int(i % 4) + 1);
    EXPECT_EQ(state(*m), "patrol") << "the state machine drew nothing else";

    // A point appended to the stored path reaches the walking mob at once.
    faunex_path::add_point("ann", "square", {-2, 0, 0});
    EXPECT_EQ(m->dynamic_data->p_movement->path->size(), 5u);
    reached = walk(w, *m, 40);
    EXPECT_NE(std::find(reached.begin(), reached.end(), 5), reached.end());

    // "Disable path": back to the remembered state, unlocked, drawing states again.
    path_entry(*m, ann);
    EXPECT_EQ(state(*m), "default");
    EXPECT_FALSE(locked(*m));
    EXPECT_FALSE(m->dynamic_data->patrol_state_before);
    EXPECT_EQ(faunex_path::buttontext(*m), "Select path");
    EXPECT_FALSE(shown("ann", faunex_path::ASSIGN_FORM)) << "stopping shows no form";
}

TEST_F(Patrol, AMobSavedWhilePatrollingPatrolsOnAfterARestartAndANewPathStartsAtWaypointOne) {
    square();
    for (const Vec3& p : std::vector<Vec3>{{-3, 0, -3}, {-3, 0, 3}}) faunex_path::add_point("ann", "line", p);
    faunex_path::save();
    mob_entity* m = guard("ann");
    send(*m, ann, "square");
    walk(w, *m, 5);
    restart();
    m = the_guard();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(state(*m), "patrol");
    EXPECT_TRUE(locked(*m));
    EXPECT_FALSE(m->dynamic_data->patrol_state_before) << "not saved";
    EXPECT_EQ(m->dynamic_data->p_movement->path, faunex_path::getpoints("ann", "square"));
    std::vector<int> reached = walk(w, *m, 30);
    EXPECT_GE(reached.size(), 4u) << "it walks on";

    // Sent on another path from its patrol state: "default" is remembered, and it heads for
    // the new path's first waypoint rather than the old target.
    EXPECT_EQ(faunex_path::buttontext(*m), "Select path");
    send(*m, ann, "line");
    EXPECT_EQ(m->dynamic_data->patrol_state_before, "default");
    for (int i = 0; i < 3; ++i) w.step(STEP);
    EXPECT_EQ(m->dynamic_data->movement->target, movement_target(Vec3{-3, 0, -3}));
    reached = walk(w, *m, 30);
    ASSERT_GE(reached.size(), 2u);
    EXPECT_EQ(reached[0], 1);
    path_entry(*m, ann);
    EXPECT_EQ(state(*m), "default");
    EXPECT_FALSE(locked(*m));
}

TEST_F(Patrol, OnlyTheOwnerOrAnAdminStartsOrStopsAnOwnedMobsPatrol) {
    square("ann");
    square("bob", "bobs");
    mob_entity* m = guard("ann");
    path_entry(*m, bob);
    EXPECT_FALSE(shown("bob", faunex_path::ASSIGN_FORM)) << "not the owner";
    send(*m, ann, "square");
    path_entry(*m, bob);
    EXPECT_EQ(state(*m), "patrol") << "bob cannot stop it";
    path_entry(*m, admin);
    EXPECT_EQ(state(*m), "default") << "an admin can";
    path_entry(*m, admin);  // an admin without paths gets an empty form
    auto empty = shown("admin", faunex_path::ASSIGN_FORM);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->form.elements.empty());
    EXPECT_EQ(empty->form.h, 0);

    // A mob without an owner: anybody, along their own paths only.
    mob_entity* free = add_mob({2, 0.5, 2}, "testmobs:guard");
    send(*free, bob, "bobs");
    EXPECT_EQ(free->dynamic_data->p_movement->pathowner, "bob");
    path_entry(*free, ann);
    EXPECT_EQ(state(*free), "default");
}

TEST_F(Patrol, ForgedAssignSubmissionsDoNothing) {
    square("ann");
    square("bob", "bobs");
    mob_entity* m = guard();
    path_entry(*m, ann);
    auto f = shown("ann", faunex_path::ASSIGN_FORM);
    ASSERT_TRUE(f);
    std::string b = names_of<form::Button>(f->form, "faunexpath:")[0];
    std::string handle = b.substr(11, b.find(':', 11) - 11);
    for (const auto& [who, field] : std::vector<std::pair<std::string, std::string>>{
             {"bob", b},                                           // another player's handle
             {"ann", "faunexpath:" + handle + ":bobs"},            // someone else's path
             {"ann", "faunexpath:" + handle + ":nope"},            // no such path
             {"ann", "faunexpath:99999:square"},                   // an unknown handle
             {"ann", "faunexpath:" + handle},                      // no name
         })
        submit_form(who, faunex_path::ASSIGN_FORM, {{field, "x"}});
    EXPECT_EQ(state(*m), "default");
    EXPECT_FALSE(m->dynamic_data->patrol_state_before);

    // The handle went with the forged name; a fresh form, then the mob gone before the choice.
    path_entry(*m, ann);
    f = shown("ann", faunex_path::ASSIGN_FORM);
    ASSERT_TRUE(f);
    run_callback("gone", [&] { spawning::remove(*m, "killed"); });
    press_shown("ann", names_of<form::Button>(f->form, "faunexpath:")[0]);
    EXPECT_EQ(the_guard(), nullptr);

    // Mobs without a patrol section have no path entry.
    mob_entity* critter = add_mob({4, 0.5, 4});
    EXPECT_FALSE(faunex_path::config_check(*critter));
    EXPECT_TRUE(critter->on_rightclick_hooks().empty() ||
                std::none_of(critter->on_rightclick_hooks().begin(), critter->on_rightclick_hooks().end(),
                             [](const rightclick_hook* h) { return h->name == "pathcallback"; }));
}

}  // namespace
