// Riding: mounting and dismounting by saddle punches, steering by keys and look, and the
// release of riders who leave, are gone or sit elsewhere.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faunex/ride.hpp"
#include "faunex/utils/geometry.hpp"
#include "mob_fixture.hpp"

using namespace faunex_test;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double LOOK = 1.0;  // the rider's look yaw in these tests
// Seconds per world step. The longest ride below takes 100 of them, which makes 9 s.
constexpr double STEP = 0.09;

mob_prototype rideable(std::string name = "horse") {
    mob_prototype p = test_mob(std::move(name));
    p.generic.base_health = 50;  // punches that riding passes on hurt it
    // An untouched ride_section keeps its default numbers, and the tests below count on them: 3
    // for walking, 0.5 for sneaking, 30 for a jump and an attach offset of 0.5 in y.
    p.ride = ride_section{};
    return p;
}

// Adds up stack sizes over the "main" list, so an item split over several slots still counts in
// full. A player without the item gives 0.
int count_item(ObjectRef p, const std::string& item) {
    int n = 0;
    for (auto& s : p.inventory()->list("main")->slots())
        if (s.name() == item) n += s.count();
    return n;
}

// The damage makes hit points a probe: they drop when a punch reaches the ordinary hit and stay
// equal when riding consumes it.
ToolCapabilities fist() {
    ToolCapabilities caps;
    caps.damage_groups = {{"fleshy", 2}};
    return caps;
}

// Brings an angle into the range that get_yaw reports, 0 up to 2 PI. fmod keeps the sign of its
// input, hence the second step: the "right alone" case gives 1 - PI / 2 = -0.571, which becomes
// 5.712.
double wrapped(double yaw) {
    yaw = std::fmod(yaw, 2 * PI);
    return yaw < 0 ? yaw + 2 * PI : yaw;
}

// Sets up a meadow with a rideable mob at the origin and Ann near it, saddle in hand and not yet
// mounted. The tests drive both through punches, player controls and world steps.
class Riding : public ::testing::Test {
protected:
    // A derived fixture can pass its own prototypes, but one of them must be named "horse",
    // because the body spawns "testmobs:horse".
    explicit Riding(std::vector<mob_prototype> mobs = {rideable()}) : w(mob_spec(std::move(mobs))) {
        meadow(w);
        ann = w.player("ann", Vec3{3, 0, 3});
        ann.inventory()->set_stack("main", 0, ItemStack(std::string(faunex_ride::SADDLE), 1));
        // Wield indexes count from 1 while set_stack counts slots from 0, so index 1 is the slot
        // that was just given the saddle.
        ann.set_wield_index(1);
        ann.set_look_horizontal(LOOK);
        mob = add_mob({0, 0, 0}, "testmobs:horse");
        w.step(STEP);
    }

    void punch(ObjectRef who) { mob->object.punch(who, 1.0, fist()); }
    // Needs Ann unattached with the saddle in her hand. Mounting uses the saddle up, so a test
    // that mounts again without a dismounting punch has to refill slot 0 first. A failed assertion
    // here leaves this helper but not the calling test, which runs on.
    void mount() {
        punch(ann);
        ASSERT_TRUE(mob->dynamic_data->ride->is_attached);
    }

    // Declared before the handles into it, so the world is destroyed after them.
    TestWorld w;
    ObjectRef ann;
    mob_entity* mob = nullptr;
};

TEST_F(Riding, ASaddlePunchMountsAndTheRidersPunchDismountsWithoutCostingHitPoints) {
    double hp = mob->object.get_hp();
    w.capture().console.clear();
    punch(ann);
    EXPECT_TRUE(w.capture().has_console("FAUNEX: ride on punch callback"));
    EXPECT_TRUE(mob->dynamic_data->ride->is_attached);
    EXPECT_EQ(mob->dynamic_data->ride->player, ann);
    EXPECT_EQ(ann.get_attach_parent(), mob->object);
    EXPECT_EQ(ann.get_attach()->position, (Vec3{0, 0.5, 0})) << "the default offset, in tenths of a node";
    EXPECT_EQ(count_item(ann, faunex_ride::SADDLE), 0) << "mounting takes the saddle";
    EXPECT_EQ(mob->object.get_acceleration(), (Vec3{0, -9.81, 0}));
    EXPECT_EQ(mob->object.get_hp(), hp);

    // The same call as before, now with no saddle left in the inventory: the dismount depends on
    // who punches, not on what the hand holds.
    punch(ann);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
    EXPECT_FALSE(ann.get_attach_parent().valid());
    EXPECT_EQ(count_item(ann, faunex_ride::SADDLE), 1) << "dismounting gives it back";
    EXPECT_EQ(mob->object.get_hp(), hp);
}

TEST_F(Riding, PunchesThatDoNotMount) {
    // A saddle in the inventory but not in the hand.
    ann.set_wield_index(2);
    punch(ann);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
    // With the saddle back in hand, the last case below can fail to mount only because Ann already
    // sits elsewhere.
    ann.set_wield_index(1);

    // Not a player.
    ObjectRef thing = add_entity({2, 0, 0}, "testmobs:critter");
    punch(thing);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);

    // A player already sitting on something else stays there.
    mob_entity* other = add_mob({-3, 0, 0}, "testmobs:horse");
    // Attached directly, without a mount, so the attach parent is the one sign that she is taken.
    ann.set_attach(other->object);
    punch(ann);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
    EXPECT_EQ(ann.get_attach_parent(), other->object);
    EXPECT_EQ(count_item(ann, faunex_ride::SADDLE), 1);
}

TEST_F(Riding, ASecondPlayersPunchIsPassedOnAndTheRiderStays) {
    mount();
    ObjectRef bob = w.player("bob", Vec3{-2, 0, 0});
    double hp = mob->object.get_hp();
    punch(bob);
    EXPECT_TRUE(mob->dynamic_data->ride->is_attached);
    EXPECT_EQ(ann.get_attach_parent(), mob->object);
    EXPECT_LT(mob->object.get_hp(), hp) << "the punch went on to the ordinary hit";
}

TEST_F(Riding, KeysSteerRelativeToTheLookYaw) {
    mount();
    struct Case {
        const char* keys;
        PlayerControls controls;
        double heading;  // added to the look yaw
        double speed;
    };
    // Left adds to the yaw and right subtracts. Combined with down the side flips: down+left is PI
    // - PI / 4, so with the look at 1 the mob heads to about 3.356. Left and right together cancel
    // out, and sneak changes the speed but not the heading.
    const Case cases[] = {
        {"up", {.up = true}, 0, 3},
        {"up+left", {.up = true, .left = true}, PI / 4, 3},
        {"down+left", {.down = true, .left = true}, PI - PI / 4, 3},
        {"down+right", {.down = true, .right = true}, PI + PI / 4, 3},
        {"left+right with up", {.up = true, .left = true, .right = true}, 0, 3},
        {"left alone", {.left = true}, PI / 2, 3},
        {"right alone", {.right = true}, -PI / 2, 3},
        {"down", {.down = true}, PI, 3},
        {"sneak+up", {.up = true, .sneak = true}, 0, 0.5},
        {"no key", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ann.set_player_control(c.controls);
        w.step(STEP);
        planar_vector want = faunex_calc_vector_components(LOOK + c.heading, c.speed);
        Vec3 v = mob->object.get_velocity();
        EXPECT_NEAR(v.x, want.x, 1e-9);
        EXPECT_NEAR(v.z, want.z, 1e-9);
        // The fall speed is the same after each case instead of growing from step to step, so
        // riding writes it anew.
        EXPECT_DOUBLE_EQ(v.y, -9.81);
        EXPECT_NEAR(mob->object.get_yaw(), wrapped(LOOK + c.heading), 1e-9) << "also turns with no key";
    }
}

TEST_F(Riding, JumpOnlyOnTheGroundAndItCountsAsMoving) {
    mount();
    ASSERT_TRUE(mob->is_on_ground());
    ann.set_player_control({.jump = true});
    w.step(STEP);
    planar_vector forward = faunex_calc_vector_components(LOOK, 3);
    EXPECT_DOUBLE_EQ(mob->object.get_velocity().y, 30);
    EXPECT_NEAR(mob->object.get_velocity().x, forward.x, 1e-9);
    EXPECT_NEAR(mob->object.get_velocity().z, forward.z, 1e-9);

    // In the air the jump key neither jumps nor moves.
    w.step(STEP);
    ASSERT_FALSE(mob->is_on_ground());
    // The key is still held from the step before. Gravity alone would take about 0.88 off the 30
    // in one step of 0.09 s; the drop straight to -9.81 shows that the riding step overwrites the
    // vertical speed.
    EXPECT_DOUBLE_EQ(mob->object.get_velocity().y, -9.81);
    EXPECT_DOUBLE_EQ(mob->object.get_velocity().x, 0);
    EXPECT_DOUBLE_EQ(mob->object.get_velocity().z, 0);
}

TEST_F(Riding, WhileRiddenNoTickRunsButTheLifebarStaysAndEverythingResumesAfterTheDismount) {
    mount();
    ASSERT_TRUE(mob->lifebar.valid());
    // This copy of the handle lets the end of the test tell a bar that survived from one that was
    // replaced.
    ObjectRef bar = mob->lifebar;
    double gathered = mob->current_dtime;
    double dwell = mob->dynamic_data->state->time_to_next_change;
    for (int i = 0; i < 100; ++i) {  // 9 s, longer than a bar lives without keep-alive
        w.step(STEP);
        ASSERT_EQ(mob->current_dtime, gathered);
        ASSERT_EQ(mob->dynamic_data->state->time_to_next_change, dwell);
    }
    EXPECT_TRUE(bar.valid());
    EXPECT_EQ(mob->lifebar, bar);
    punch(ann);
    w.run(1, STEP);
    EXPECT_LT(mob->dynamic_data->state->time_to_next_change, dwell) << "the state machine ticks again";
}

TEST_F(Riding, RidersWhoLeaveAreGoneOrSitElsewhereAreReleased) {
    // Leaving: the leave handler finds the mob around the player.
    mount();
    w.capture().console.clear();
    w.server().leave_player("ann");
    auto& console = w.capture().console;
    ASSERT_FALSE(console.empty());
    // rfind with position 0 tests for a prefix, which leaves the number of objects found open.
    EXPECT_EQ(console[0].rfind("FAUNEX: found ", 0), 0u);
    EXPECT_NE(console[0].find(" objects around player"), std::string::npos);
    EXPECT_TRUE(w.capture().has_console("FAUNEX: found player to be attached"));
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);

    // Detached by something else: released at the next step, whose tick then goes on.
    ann = w.player("ann", Vec3{3, 0, 3});
    ann.inventory()->set_stack("main", 0, ItemStack(std::string(faunex_ride::SADDLE), 1));
    ann.set_wield_index(1);
    mount();
    ann.set_detach();
    double gathered = mob->current_dtime;
    w.step(STEP);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
    EXPECT_NE(mob->current_dtime, gathered);

    // Sitting on another object now: released, and left where it sits.
    ann.inventory()->set_stack("main", 0, ItemStack(std::string(faunex_ride::SADDLE), 1));
    mount();
    mob_entity* other = add_mob({-3, 0, 0}, "testmobs:horse");
    // The attach parent changes without a detach in between, so the mob's own record still names
    // Ann as its rider until the next step.
    ann.set_attach(other->object);
    w.step(STEP);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
    EXPECT_EQ(ann.get_attach_parent(), other->object);

    // Gone where the leave handler does not find the mob: the riding step lets go.
    ann.set_detach();
    ann.inventory()->set_stack("main", 0, ItemStack(std::string(faunex_ride::SADDLE), 1));
    mount();
    // About 141 nodes from the mob, beyond the leave handler's search around the player.
    ann.set_pos({100, 0, 100});
    w.capture().console.clear();
    w.server().leave_player("ann");
    EXPECT_FALSE(w.capture().has_console("FAUNEX: found player to be attached"));
    EXPECT_TRUE(mob->dynamic_data->ride->is_attached);
    w.step(STEP);
    EXPECT_FALSE(mob->dynamic_data->ride->is_attached);
}

TEST_F(Riding, AfterAnUnloadTheMobIsFreeAndThePlayerNoLongerAttached) {
    mount();
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    EXPECT_FALSE(ann.get_attach_parent().valid());
    meadow(w);
    // The mob is looked up afresh among the active entities, since the fixture's pointer belongs
    // to the entity from before the unload. Finding exactly one shows that it was neither lost nor
    // doubled, and guards the index below.
    std::vector<mob_entity*> mobs;
    for (ObjectRef o : active_entities())
        if (mob_entity* m = faunex_mob(o)) mobs.push_back(m);
    ASSERT_EQ(mobs.size(), 1u);
    EXPECT_FALSE(mobs[0]->dynamic_data->ride->is_attached);
}

// Counts entries into the first state of styled(). It outlives a single test, so it is set to zero
// right before counting.
int default_entries = 0;

mob_prototype styled() {
    mob_prototype p = rideable();
    p.ride->walk_anim = "walk";
    p.ride->stand_anim = "stand_still";
    p.ride->texturemod = "^[colorize:red";
    // "stand_still" and "stand" are separate entries, so the test can tell the riding animation
    // from the mob's ordinary one.
    p.animation = {{"walk", {1, 10}}, {"stand_still", {11, 20}}, {"stand", {21, 30}}};
    p.states[0].HANDLER_enter_state = [](mob_entity&) { ++default_entries; };
    return p;
}

class RidingLooks : public Riding {
protected:
    RidingLooks() : Riding({styled()}) {}
};

TEST_F(RidingLooks, AnimationsStandStateEveryStepAndTheTextureModifier) {
    mount();
    EXPECT_EQ(mob->object.get_texture_mod(), "^[colorize:red");
    ann.set_player_control({.up = true});
    w.step(STEP);
    EXPECT_EQ(mob->dynamic_data->animation, "walk");

    // Standing still: the stand animation, and the state change at every engine step; with
    // no state_stand that is "default".
    ann.set_player_control({});
    default_entries = 0;
    for (int i = 0; i < 5; ++i) w.step(STEP);
    // Five steps give five entries although the mob is already in that state: the enter handler
    // runs again on a change to the same state.
    EXPECT_EQ(default_entries, 5);
    EXPECT_EQ(mob->dynamic_data->animation, "stand_still");
    EXPECT_EQ(mob->dynamic_data->state->current->name, "default");

    punch(ann);
    EXPECT_EQ(mob->object.get_texture_mod(), "");
    // Set from outside while nobody rides. Mounting and dismounting do not bring it back
    // afterwards.
    mob->object.set_texture_mod("^[brighten");
    mount();
    punch(ann);
    EXPECT_EQ(mob->object.get_texture_mod(), "") << "a modifier riding did not set is cleared too";
}

TEST(RidingDefinition, RideNumbersThatCannotRideAreRefused) {
    struct Case {
        const char* what;
        // Spoils one number of an otherwise valid section, so a refusal can be traced to that
        // number.
        void (*spoil)(ride_section&);
    };
    const Case cases[] = {
        {"walkspeed", [](ride_section& r) { r.walkspeed = std::nan(""); }},
        {"sneakspeed", [](ride_section& r) { r.sneakspeed = -1; }},
        {"jumpspeed", [](ride_section& r) { r.jumpspeed = INFINITY; }},
        {"attacheoffset", [](ride_section& r) { r.attacheoffset.y = std::nan(""); }},
    };
    std::vector<mob_prototype> mobs;
    for (const Case& c : cases) {
        // The mob takes the name of the spoiled field, which lets the same string find both its
        // log line and its registration.
        mob_prototype p = rideable(c.what);
        c.spoil(*p.ride);
        mobs.push_back(p);
    }
    // Registered after the refused ones, it shows that a bad definition does not stop those that
    // follow.
    mobs.push_back(rideable("fine"));
    TestWorld w(mob_spec(mobs));
    for (const Case& c : cases) {
        EXPECT_EQ(w.capture().count_log(std::string("ride ") + c.what + " is not"), 1u) << c.what;
        EXPECT_FALSE(faunex_is_known_mob(std::string("testmobs:") + c.what));
    }
    EXPECT_TRUE(faunex_is_known_mob("testmobs:fine"));
}

}  // namespace
