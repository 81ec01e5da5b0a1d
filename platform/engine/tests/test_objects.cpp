/*
 * Tests the engine's game objects through their handles: entities and players are added to a small
 * world, then moved, punched, attached, counted and stored with their blocks, and the outcome is
 * compared with worked-out values. Each test builds its own TestWorld and prepares an area before
 * it adds objects there; w.step and w.run then let game time pass, while several effects are
 * checked before any step. Probe is the script most tests share: it writes its callbacks to a log
 * lent by the test and returns its activation data as its stored data. Handles are often kept past
 * the removal of their object, because the moment they go stale is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

struct Probe : EntityScript {
    // One pointer serves all probes, and it points at a vector local to a test. A test that sets
    // it must put it back to null before that vector goes out of scope, or probes of later tests
    // would write through a dangling pointer. While it is null the callbacks still record their
    // data in the object itself.
    static inline std::vector<std::string>* log = nullptr;
    std::string saved;
    bool remove_on_activate = false;
    // The data is kept and handed back by get_staticdata, so an entity stored with its block
    // returns with the same string. The time is cut to whole seconds, which keeps the log lines
    // exact: 100.0 is written as "activate kept 100".
    void on_activate(std::string_view data, double dtime_s) override {
        saved = std::string(data);
        if (log) log->push_back("activate " + saved + " " + std::to_string(int(dtime_s)));
        // Lets a test ask for removal from within the activation by passing "die" as data.
        if (saved == "die") object.remove();
    }
    void on_step(double) override {
        if (log) log->push_back("step");
    }
    void on_punch(const PunchInfo& info) override {
        // std::to_string prints a double with six decimals, so 2 damage is logged as "punch
        // 2.000000".
        if (log) log->push_back("punch " + std::to_string(info.damage));
        last_punch = info;
    }
    // A copy of what the handler received, so that it can be examined after the punch has
    // returned.
    PunchInfo last_punch;
    std::string get_staticdata() override { return saved; }
};

void register_probe(bool physical = false, double stepheight = 0) {
    EntityDef d;
    d.name = "t:probe";
    d.initial_properties.physical = physical;
    d.initial_properties.stepheight = stepheight;
    // One node high and 0.8 wide around the position. Nodes reach half a node to each side of
    // their centre, so on a floor at y = -1, whose top is at -0.5, the body rests with its
    // position at y = 0; against a wall it stops 0.4 before the wall's face.
    d.initial_properties.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    d.initial_properties.hp_max = 10;
    d.factory = [] { return std::make_unique<Probe>(); };
    register_entity(d);
}

}  // namespace

TEST(Objects, ActivationRunsInsideAddAndRemovalIsDeferredToTheEndOfTheCallback) {
    TestWorld w(test_spec());
    std::vector<std::string> log;
    Probe::log = &log;
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});

    ObjectRef a = add_entity({0, 0, 0}, "t:probe", "hello");
    // No step has run yet, so the line can only come from within add_entity. The time is 0 because
    // a new object has not been stored away.
    ASSERT_EQ(log, (std::vector<std::string>{"activate hello 0"}));
    EXPECT_TRUE(a.valid());
    EXPECT_EQ(a.entity_as<Probe>()->saved, "hello");

    // Inside a callback the removal waits for its end: the object keeps its position and is
    // still found by radius queries; afterwards the handle is stale.
    ObjectRef seen_after_remove;
    bool found_while_pending = false;
    // The removal must be made inside a callback to be held back; the timer supplies one, which
    // the next step runs. The lambda captures by reference, so the locals it writes have to
    // outlive that step.
    after(0, [&] {
        a.remove();
        EXPECT_TRUE(a.valid());
        EXPECT_EQ(a.get_pos(), (Vec3{0, 0, 0}));
        for (auto& o : get_objects_inside_radius({0, 0, 0}, 1))
            if (o == a) found_while_pending = true;
    });
    w.step();
    EXPECT_TRUE(found_while_pending);
    EXPECT_FALSE(a.valid());
    // Every call on a stale handle is a safe no-op.
    a.set_pos({1, 2, 3});
    a.set_hp(5);
    a.remove();
    // Each getter has its own neutral answer: an empty optional, zero or a null pointer. Zero
    // health alone therefore does not show that a handle is stale, since a living entity may have
    // it too; valid() tells them apart.
    EXPECT_EQ(a.get_pos(), std::nullopt);
    EXPECT_EQ(a.get_hp(), 0);
    EXPECT_EQ(a.entity(), nullptr);
    EXPECT_EQ(a.punch({}, 1, {}), 0);

    // An activation that asks for removal still hands back the object.
    ObjectRef d = add_entity({0, 0, 0}, "t:probe", "die");
    // The removal asked for in on_activate is still outstanding when add_entity returns, and the
    // next step carries it out.
    EXPECT_TRUE(d.valid());
    EXPECT_TRUE(d.removal_pending());
    w.step();
    EXPECT_FALSE(d.valid());
    Probe::log = nullptr;
}

TEST(Objects, RadiusQueriesAreInclusiveInCreationOrder) {
    TestWorld w(test_spec());
    register_probe();
    w.area({-16, -16, -16}, {16, 16, 16});
    ObjectRef far = add_entity({5, 0, 0}, "t:probe");
    ObjectRef near = add_entity({0, 0, 1}, "t:probe");
    // Just past the radius, to pair with the object at exactly 5, where 3 * 3 + 4 * 4 = 25.
    ObjectRef out = add_entity({5.0001, 0, 0}, "t:probe");
    ObjectRef edge = add_entity({0, -3, 4}, "t:probe");  // exactly 5 away
    auto found = get_objects_inside_radius({0, 0, 0}, 5);
    // The order is that of creation, not of distance: the object 1 away comes after the one 5
    // away.
    EXPECT_EQ(found, (std::vector<ObjectRef>{far, near, edge}));
    near.set_pos({12, 12, 12});
    EXPECT_EQ(get_objects_inside_radius({0, 0, 0}, 5), (std::vector<ObjectRef>{far, edge}));
    // A radius of 0 still finds an object exactly at the centre. The move is visible to queries at
    // once, without a step.
    EXPECT_EQ(get_objects_inside_radius({12, 12, 12}, 0), (std::vector<ObjectRef>{near}));
    (void)out;
}

// Removed objects leave the creation order even when new objects took their slots before
// it was next read, whatever order the removals came in.
TEST(Objects, CreationOrderDropsRemovedObjectsWhoseSlotsWereTakenAgain) {
    TestWorld w(test_spec());
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});
    std::vector<ObjectRef> o;
    for (int i = 0; i < 6; ++i) o.push_back(add_entity({0, 0, 0}, "t:probe"));
    EXPECT_EQ(active_entities(), o);
    // Both removals fall in one callback, the later object first, so two slots are free when it
    // ends. The order is deliberately not read before new objects fill them.
    run_callback("remove", [&] {
        o[3].remove();
        o[1].remove();
    });
    ObjectRef g = add_entity({0, 0, 0}, "t:probe");
    ObjectRef h = add_entity({0, 0, 0}, "t:probe");
    // Compared as sets, because which new object gets which of the two slots is left open.
    EXPECT_EQ(std::set<uint32_t>({g.slot(), h.slot()}), std::set<uint32_t>({o[1].slot(), o[3].slot()}));
    // The new objects come last although their slots are lower than those of o[4] and o[5]:
    // creation decides the order, not the slot.
    EXPECT_EQ(active_entities(), (std::vector<ObjectRef>{o[0], o[2], o[4], o[5], g, h}));
    w.step();
    // The second round removes an object that itself sits in a reused slot, together with the last
    // and the first of the original six. One new object follows, so two of the three slots stay
    // empty this time.
    run_callback("remove", [&] {
        g.remove();
        o[5].remove();
        o[0].remove();
    });
    ObjectRef i = add_entity({0, 0, 0}, "t:probe");
    EXPECT_EQ(active_entities(), (std::vector<ObjectRef>{o[2], o[4], h, i}));
    w.step();
    EXPECT_EQ(active_entities(), (std::vector<ObjectRef>{o[2], o[4], h, i}));
}

namespace {

// Filed under its type's name, but "t:plain" under none.
struct KeyedProbe : EntityScript {
    // An empty key files the object nowhere, so a count by "t:plain" or by the empty string has to
    // give 0 even with 400 such entities around.
    std::string search_key() const override { return name == "t:plain" ? std::string() : name; }
};

}  // namespace

// A keyed count sees exactly the objects the unkeyed one sees, narrowed to the key, by either
// of its walks (a key's few objects or the grid), as objects come, move across cells and go.
TEST(Objects, KeyedCountsSeeWhatTheGridSeesOfTheirKey) {
    TestWorld w(test_spec());
    for (const char* n : {"t:few", "t:many", "t:plain"})
        register_entity({.name = n, .factory = [] { return std::make_unique<KeyedProbe>(); }});
    w.area({-48, -16, -48}, {48, 16, 48});
    Random random(11);
    auto somewhere = [&] {
        // A draw of 0 gives x = -45, 0.5 gives 0 and 1 gives 45, and y runs from -10 to 10 in the
        // same way, so objects are placed inside the area with a margin.
        return Vec3{random.uniform() * 90 - 45, random.uniform() * 20 - 10, random.uniform() * 90 - 45};
    };
    std::vector<ObjectRef> objects;
    auto add = [&](const char* name, int n) {
        for (int i = 0; i < n; ++i) objects.push_back(add_entity(somewhere(), name));
    };
    // The sizes differ widely on purpose: a key with a handful of objects favours walking those, a
    // key with hundreds favours the grid.
    add("t:few", 6);
    add("t:many", 400);
    add("t:plain", 400);
    ObjectRef edge = add_entity({30, 3, 4}, "t:few");  // 5 from (30, 0, 0)
    const std::vector<Vec3> centres{{0, 0, 0}, {30, 0, 0}, {-40, 5, 17.5}, {8, 8, 8}};
    // 4.99999 and 5 lie on either side of the edge object's distance, and 1e9 reaches far beyond
    // the area. For the negative radius and NaN the test asks just that both counts agree.
    const std::vector<double> radii{0, 1.5, 4.99999, 5, 8, 20, 60, 1e9, -1, std::nan("")};
    // Compares the keyed count with the unkeyed one for 4 centres, 10 radii and 5 keys, 200
    // combinations a call, once with a predicate that accepts everything and once with one that
    // halves the choice. It reads the objects as they are, so it can be called after any change.
    auto check_all = [&](const char* when) {
        for (const Vec3& c : centres)
            for (double r : radii)
                for (const char* key : {"t:few", "t:many", "t:plain", "t:none", ""}) {
                    SCOPED_TRACE(std::string(when) + " " + key + " at " + printpos(c) + " r " + std::to_string(r));
                    // The reference: an unkeyed count whose predicate applies the key by hand. The
                    // test on *key makes the empty key match nothing, and "t:plain" is excluded
                    // because its objects are filed under no key.
                    size_t grid = count_objects_inside_radius(
                        c, r, [&](ObjectRef o) { return *key && o.entity_name() == key && o.entity_name() != "t:plain"; });
                    size_t any = count_objects_inside_radius(key, c, r, [](ObjectRef) { return true; });
                    EXPECT_EQ(any, grid);
                    // The predicate still decides: only the odd serials.
                    size_t odd = count_objects_inside_radius(key, c, r, [](ObjectRef o) { return o.serial() % 2 == 1; });
                    size_t grid_odd = count_objects_inside_radius(c, r, [&](ObjectRef o) {
                        return *key && o.entity_name() == key && o.entity_name() != "t:plain" && o.serial() % 2 == 1;
                    });
                    EXPECT_EQ(odd, grid_odd);
                }
    };
    check_all("placed");
    EXPECT_EQ(count_objects_inside_radius("t:few", {30, 0, 0}, 5, [&](ObjectRef o) { return o == edge; }), 1u);
    EXPECT_EQ(count_objects_inside_radius("t:few", {30, 0, 0}, 4.99999, [&](ObjectRef o) { return o == edge; }), 0u);

    // Indices 0, 3, 6 and so on jump to unrelated places, so a key's records must follow objects
    // into other cells.
    for (size_t i = 0; i < objects.size(); i += 3) objects[i].set_pos(somewhere());
    check_all("moved");
    for (size_t i = 1; i < objects.size(); i += 4) objects[i].remove();
    w.step();
    check_all("some removed");
    add("t:many", 100);  // into the freed slots
    add("t:few", 3);
    check_all("slots reused");

    // Moves that mostly stay within a cell, by the step's own motion: every step checked.
    for (ObjectRef o : objects)
        if (o.valid())
            o.set_velocity({random.uniform() * 6 - 3, random.uniform() * 2 - 1, random.uniform() * 6 - 3});
    for (int step = 0; step < 8; ++step) {
        w.step();
        // The temporary string lives until the call has returned, so the pointer passed stays
        // valid throughout.
        check_all(("moving, step " + std::to_string(step)).c_str());
    }
}

TEST(Objects, BodiesFallRestAndStepUpHalfANodeButNotAFullOne) {
    TestWorld w(test_spec());
    register_probe(true, 0.6);
    w.area({-8, -2, -8}, {8, 8, 8});
    w.fill({-8, -1, -8}, {8, -1, 8}, "t:stone");

    ObjectRef b = add_entity({0, 3, 0}, "t:probe");
    b.set_acceleration({0, -9.81, 0});
    w.run(3);
    ASSERT_TRUE(b.get_pos());
    EXPECT_NEAR(b.get_pos()->y, 0.0, 1e-6);  // bottom at -0.5 rests on the stone top
    EXPECT_TRUE(b.on_ground());

    // Held on the ground with a large downward velocity.
    b.set_velocity({0, -9.81, 0});
    // At 9.81 a second the body would sink about 0.88 of a node in this step if the floor did not
    // hold it.
    w.step(0.09);
    EXPECT_NEAR(b.get_pos()->y, 0.0, 1e-6);

    // A slab (half node) is climbed, a full node is not.
    set_node(V3i{2, 0, 0}, {"t:slab"});
    // The slab fills the lower half of its node, so its top is at y = 0, half a node above the
    // floor. That is within the step height of 0.6, and the body then stands with its position at
    // y = 0.5.
    b.set_velocity({2, 0, 0});
    w.run(1.0, 0.05);
    EXPECT_GT(b.get_pos()->x, 2.0);
    EXPECT_NEAR(b.get_pos()->y, 0.5, 1e-6);

    // Three nodes aside in z, so this body's path is clear of the slab and meets the full node
    // alone.
    ObjectRef c = add_entity({0, 0, 3}, "t:probe");
    c.set_acceleration({0, -9.81, 0});
    set_node(V3i{2, 0, 3}, {"t:stone"});
    c.set_velocity({2, 0, 0});
    w.run(1.0, 0.05);
    // The stone's near face is at x = 1.5 and the body reaches 0.4 ahead, so it stops at 1.1. A
    // full node rises 1 above the floor, more than the step height of 0.6.
    EXPECT_LT(c.get_pos()->x, 1.11);
    EXPECT_NEAR(c.get_pos()->y, 0.0, 1e-6);
}

// A body facing its movement turns toward the velocity it moved with in the step, though its
// script has set another since and its facing offset changed after the step; children attached
// beside it turn with it, a child straight above it only follows. Every step is checked.
TEST(Objects, AutomaticFacingFollowsTheVelocityOfTheStep) {
    struct Turner : EntityScript {
        int turns = 0;
        Vec3 moved_with;
        double yaw_seen = 0;
        void on_step(double) override {
            // Read before the new velocity is set: at this point the object still has the velocity
            // the step moved it with. The one set below takes effect in the next step.
            moved_with = object.get_velocity();
            ++turns;
            object.set_velocity({std::cos(turns * 0.7), 0, std::sin(turns * 1.3) - 0.2});
            if (turns % 2 == 0) yaw_seen = object.get_yaw();  // on odd turns nobody asks in the step
        }
    };
    TestWorld w(test_spec());
    register_probe();
    EntityDef d;
    d.name = "t:turner";
    d.initial_properties.automatic_face_movement_dir = 90.0;
    d.factory = [] { return std::make_unique<Turner>(); };
    register_entity(d);
    w.area({-16, -16, -16}, {15, 15, 15});
    ObjectRef body = add_entity({0.25, 0, -0.75}, "t:turner");
    ObjectRef beside = add_entity({0, 0, 0}, "t:probe");
    ObjectRef above = add_entity({0, 0, 0}, "t:probe");
    // Attachment offsets are in tenths of a node: {5, 10, -2} puts the child at (0.5, 1, -0.2)
    // from the parent before turning.
    beside.set_attach(body, "", {5, 10, -2});
    above.set_attach(body, "", {0, 10, 0});
    body.set_velocity({1, 0, 0});
    auto* turner = body.entity_as<Turner>();
    // The expected yaw in radians, brought into the range from 0 up to a full turn. With velocity
    // (1, 0, 0) and an offset of 90 degrees, atan2(-1, 0) is a quarter turn back and the offset
    // cancels it, giving 0. fmod keeps the sign of its argument, so a negative result needs one
    // turn added.
    auto facing = [](const Vec3& v, double offset_deg) {
        double yaw = std::atan2(-v.x, v.z) + offset_deg * 6.283185307179586 / 360.0;
        yaw = std::fmod(yaw, 6.283185307179586);
        return yaw < 0 ? yaw + 6.283185307179586 : yaw;
    };
    for (int i = 0; i < 24; ++i) {
        w.step(0.1);
        const double yaw = facing(turner->moved_with, 90);
        if (turner->turns % 2 == 0) {
            EXPECT_EQ(turner->yaw_seen, yaw) << i;
        }
        // Exact equality is intended, here and for the children's positions, so a change in the
        // order of the floating-point operations on either side can fail the test.
        EXPECT_EQ(body.get_yaw(), yaw) << i;
        const Vec3 at = *body.get_pos(), off{0.5, 1, -0.2};
        // Turns the offset about the vertical axis. At a quarter turn c is 0 and s is 1, and (0.5,
        // -0.2) in x and z becomes (0.2, 0.5).
        const double c = std::cos(yaw), s = std::sin(yaw);
        EXPECT_EQ(beside.get_pos(), (at + Vec3{off.x * c - off.z * s, off.y, off.x * s + off.z * c})) << i;
        EXPECT_EQ(above.get_pos(), (Vec3{at.x, at.y + 1, at.z})) << i;
    }
    // A step nobody reads the yaw in, then a new offset: it counts from the next step on.
    beside.set_detach();
    above.set_detach();
    w.step(0.1);
    // The step before was turn 25, an odd one, so the script did not ask for the yaw; the first
    // question comes after this change and must still be answered with 90 degrees. Turn 26 is even
    // and reads the yaw inside the step, by then with -37.5.
    body.set_properties([](ObjectProperties& p) { p.automatic_face_movement_dir = -37.5; });
    EXPECT_EQ(body.get_yaw(), facing(turner->moved_with, 90));
    w.step(0.1);
    EXPECT_EQ(turner->yaw_seen, facing(turner->moved_with, -37.5));
}

// Nodes dug and placed next to a body after it first stood there, by either road that sets
// nodes: the body falls through the hole and stops at the wall.
TEST(Objects, BodiesMeetNodesChangedWhereTheyStand) {
    // Lambdas without captures convert to plain function pointers, which lets both ways of setting
    // a node share one signature and the same checks.
    const std::vector<std::pair<std::string, bool (*)(V3i, const Node&)>> roads = {
        {"set_node", [](V3i p, const Node& n) { return set_node(p, n); }},
        {"swap_node", [](V3i p, const Node& n) { return swap_node(p, n); }},
    };
    for (const auto& [road, put] : roads) {
        SCOPED_TRACE(road);
        TestWorld w(test_spec());
        register_probe(true, 0.6);
        w.area({-8, -8, -8}, {8, 8, 8});
        w.fill({-8, -1, -8}, {8, -1, 8}, "t:stone");
        // A second floor to land on: its top is at -4.5, so the body comes to rest at y = -4.
        w.fill({-8, -5, -8}, {8, -5, 8}, "t:stone");
        ObjectRef b = add_entity({0, 0, 0}, "t:probe");
        b.set_acceleration({0, -9.81, 0});
        w.run(1, 0.09);
        ASSERT_NEAR(b.get_pos()->y, 0.0, 1e-6);
        ASSERT_TRUE(b.on_ground());

        // The hole is one node wide and the body 0.8, so standing at its middle it drops through
        // with 0.1 to spare on each side.
        ASSERT_TRUE(put(V3i{0, -1, 0}, {"air"}));
        double last_y = b.get_pos()->y;
        // Falling 4 nodes takes about 0.9 seconds, ten steps or so, and the 20 steps cover 1.8.
        // Checking each step catches a bounce or a dip into the lower floor that the final
        // position would hide.
        for (int i = 0; i < 20; ++i) {
            w.step(0.09);
            double y = b.get_pos()->y;
            EXPECT_LE(y, last_y) << "step " << i;
            EXPECT_GE(y, -4.0 - 1e-6) << "step " << i;
            last_y = y;
        }
        EXPECT_NEAR(last_y, -4.0, 1e-6);
        EXPECT_TRUE(b.on_ground());

        // A wall ahead, set while the body walks towards it.
        ASSERT_TRUE(put(V3i{3, -4, 0}, {"t:stone"}));
        ASSERT_TRUE(put(V3i{3, -3, 0}, {"t:stone"}));
        // The forward speed is set anew each step because the wall takes it away, while the
        // vertical speed is passed through to leave gravity alone. Unhindered the body would go
        // 5.4 nodes; the wall's face at 2.5 less 0.4 stops it at 2.1.
        for (int i = 0; i < 30; ++i) {
            b.set_velocity({2, b.get_velocity().y, 0});
            w.step(0.09);
            EXPECT_LE(b.get_pos()->x, 2.1 + 1e-6) << "step " << i;
            EXPECT_NEAR(b.get_pos()->y, -4.0, 1e-6) << "step " << i;
        }
        EXPECT_NEAR(b.get_pos()->x, 2.1, 1e-6);
    }
}

// Bodies sunk into a node by less than the collision tolerance: pushed back out, but never
// into the node on the other side when that lies nearer than the push (boxes 1 + 2e-7 long
// between two nodes 1 apart, sunk 4e-7 into one). Every step is checked.
TEST(Objects, BodiesSunkWithinTheToleranceAreNotPushedIntoTheOtherSide) {
    struct Case {
        const char* what;
        std::array<double, 6> box;
        Vec3 pos, vel;
        std::vector<V3i> stones;  // besides the floor at y = -1
        // Selects x, y or z as 0, 1 or 2. The box lists its three lower bounds before its three
        // upper ones, so the two ends along this axis are box[axis] and box[3 + axis].
        int axis;
        double low, high;  // the body's box along the axis stays inside (to rounding)
    };
    // Between floor and ceiling the body spans -0.5 - 4e-7 to 0.5 - 2e-7. Pushing it up by the
    // full 4e-7 would carry its top to 0.5 + 2e-7, inside the ceiling.
    const double sunk = 4e-7, long_side = 0.5 + 2e-7;
    // Where two nodes enclose the body, the lower limit allows it to stay as sunk as it began.
    // With the floor alone there is room above, so the body must be fully out after the first
    // step, and 1e9 stands for no upper limit.
    const std::vector<Case> cases = {
        {"floor and ceiling, falling", {-0.3, -0.5, -0.3, 0.3, long_side, 0.3}, {0, -sunk, 0}, {0, 0, 0},
         {{0, 1, 0}}, 1, -0.5 - sunk, 0.5},
        {"floor alone, falling", {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}, {0, -sunk, 0}, {0, 0, 0}, {}, 1, -0.5, 1e9},
        {"two walls, walking back into the one it is sunk in", {-0.5, -0.5, -0.3, long_side, 0.4, 0.3},
         {-sunk, 0, 0}, {-1, 0, 0}, {{-1, 0, 0}, {1, 0, 0}}, 0, -0.5 - sunk, 0.5},
        {"two walls, walking ahead", {-0.5, -0.5, -0.3, long_side, 0.4, 0.3}, {-sunk, 0, 0}, {1, 0, 0},
         {{-1, 0, 0}, {1, 0, 0}}, 0, -0.5 - sunk, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w(test_spec());
        EntityDef d;
        d.name = "t:wedged";
        d.initial_properties.physical = true;
        d.initial_properties.collisionbox = c.box;
        d.factory = [] { return std::make_unique<Probe>(); };
        register_entity(d);
        w.area({-8, -8, -8}, {8, 8, 8});
        w.fill({-8, -1, -8}, {8, -1, 8}, "t:stone");
        for (V3i p : c.stones) ASSERT_TRUE(set_node(p, {"t:stone"}));
        ObjectRef b = add_entity(c.pos, "t:wedged");
        b.set_acceleration({0, -9.81, 0});
        auto at = [](const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        for (int i = 0; i < 10; ++i) {
            b.set_velocity({c.vel.x, b.get_velocity().y, c.vel.z});
            w.step(0.09);
            const double p = at(*b.get_pos(), c.axis);
            // The margin of 1e-12 covers rounding alone. It must stay far below the 2e-7 and 4e-7
            // under test, or a body pushed into the other side would pass.
            EXPECT_GE(p + c.box[size_t(c.axis)], c.low - 1e-12) << "step " << i;
            EXPECT_LE(p + c.box[size_t(3 + c.axis)], c.high + 1e-12) << "step " << i;
            EXPECT_NEAR(b.get_pos()->y, c.pos.y, 1e-6) << "step " << i;
        }
    }
}

TEST(Objects, PunchSubtractsArmouredDamageFirstAndZeroHealthDoesNotRemove) {
    TestWorld w(test_spec());
    std::vector<std::string> log;
    Probe::log = &log;
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef e = add_entity({0, 0, 0}, "t:probe");
    // The rating is the percentage of damage let through: 4 fleshy at 50 becomes 2, which takes
    // health from 10 to 8.
    e.set_armor_groups({{"fleshy", 50}});
    ToolCapabilities caps;
    caps.full_punch_interval = 1;
    caps.damage_groups = {{"fleshy", 4}};
    // Drops the activation line, so the log holds just the punch.
    log.clear();
    double dmg = e.punch({}, 1.0, caps);
    EXPECT_DOUBLE_EQ(dmg, 2.0);
    EXPECT_DOUBLE_EQ(e.get_hp(), 8.0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "punch 2.000000");
    // Half the interval gives half the damage.
    e.punch({}, 0.5, caps);
    // 4 fleshy at half the interval and half the rating is 1, so 8 becomes 7.
    EXPECT_DOUBLE_EQ(e.get_hp(), 7.0);
    caps.damage_groups = {{"fleshy", 100}};
    e.punch({}, 1.0, caps);
    // 100 fleshy at a rating of 50 is 50 damage, far more than the 7 points left, and health stops
    // at zero instead of going below.
    EXPECT_EQ(e.get_hp(), 0);
    // Gives a removal held back until the step the chance to happen before the handle is checked.
    w.step();
    EXPECT_TRUE(e.valid());
    Probe::log = nullptr;
}

TEST(Objects, PunchReportsOnlyTheHitPointsTheHandlerDidNotGiveBack) {
    struct Forgiving : EntityScript {
        // The damage is already taken off when the handler runs: 10 less 4 leaves 6, and giving
        // back half of 4 makes 8. The punch then returns the net loss of 2, not the 4 it dealt.
        void on_punch(const PunchInfo& info) override { object.set_hp(object.get_hp() + info.damage / 2); }
    };
    TestWorld w(test_spec());
    EntityDef d;
    d.name = "t:forgiving";
    d.initial_properties.hp_max = 10;
    d.factory = [] { return std::make_unique<Forgiving>(); };
    register_entity(d);
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef e = add_entity({0, 0, 0}, "t:forgiving");
    ToolCapabilities caps;
    caps.damage_groups = {{"fleshy", 4}};
    EXPECT_DOUBLE_EQ(e.punch({}, 1.0, caps), 2.0);
    EXPECT_DOUBLE_EQ(e.get_hp(), 8.0);

    // Punched through its own handle, an entity that leaves at the punch takes the handle along.
    struct Leaving : EntityScript {
        void on_punch(const PunchInfo&) override { object.remove(); }
    };
    d.name = "t:leaving";
    d.factory = [] { return std::make_unique<Leaving>(); };
    register_entity(d);
    ObjectRef l = add_entity({1, 0, 0}, "t:leaving");
    // The handle used here is a member of the script that is removed during the call, so punch
    // must not rely on its own handle once the handler has run. The full 4 is still reported, and
    // the object is gone as soon as the call returns, without a step.
    EXPECT_DOUBLE_EQ(l.entity()->object.punch({}, 1.0, caps), 4.0);
    EXPECT_FALSE(l.valid());
}

TEST(Objects, APlayerAtZeroHitPointsComesBackAtTheSpawnPointWithFullHealthAndItsInventory) {
    WorldSpec spec = test_spec();
    // Has to be set before the world is built from this spec.
    spec.conf["static_spawnpoint"] = "3,2,1";
    TestWorld w(spec);
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef ann = w.player("ann", Vec3{5, 0, 5});
    ann.inventory()->add_item("main", ItemStack("t:stick 3"));
    ann.set_hp(4);
    EXPECT_EQ(ann.get_pos(), (Vec3{5, 0, 5}));
    ann.set_hp(-2);  // set directly, as a mob's blow does
    // No step lies between: the return to the spawn point happens within set_hp itself.
    EXPECT_EQ(ann.get_pos(), (Vec3{3, 2, 1}));
    EXPECT_DOUBLE_EQ(ann.get_hp(), 20);
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack("t:stick 3")));
    // Guards the calls to back() below, which are undefined on an empty list.
    ASSERT_FALSE(w.capture().chat.empty());
    EXPECT_EQ(w.capture().chat.back().to, "ann");
    EXPECT_EQ(w.capture().chat.back().text, "You died and came back at the spawn point.");

    // A deadly punch reports the damage it did, and the player is back.
    ann.set_pos({5, 0, 5});
    ToolCapabilities caps;
    caps.damage_groups = {{"fleshy", 50}};
    // The blow deals 50 but takes just the 20 points the player had. That number must be settled
    // before the player is restored, since comparing health before and after would show no loss.
    EXPECT_DOUBLE_EQ(ann.punch({}, 1.0, caps), 20);
    EXPECT_EQ(ann.get_pos(), (Vec3{3, 2, 1}));
    EXPECT_DOUBLE_EQ(ann.get_hp(), 20);
}

TEST(Objects, ConnectedPlayersComeInJoinOrderWhileTheyAreConnected) {
    TestWorld w(test_spec());
    w.area({-8, -8, -8}, {8, 8, 8});
    register_probe();
    // Reads the list afresh at each call and checks on the way that it holds players alone.
    auto names = [] {
        std::vector<std::string> out;
        for (ObjectRef p : connected_players()) {
            EXPECT_TRUE(p.is_player());
            out.push_back(p.player_name());
        }
        return out;
    };
    using list = std::vector<std::string>;
    EXPECT_EQ(names(), list{});
    // Names that sort otherwise than they join; an entity between them is no player.
    w.player("zed", Vec3{0, 0, 0});
    add_entity({1, 0, 0}, "t:probe");
    w.player("ann", Vec3{2, 0, 0});
    w.player("bob", Vec3{3, 0, 0});
    EXPECT_EQ(names(), (list{"zed", "ann", "bob"}));
    w.server().leave_player("ann");
    EXPECT_EQ(names(), (list{"zed", "bob"}));
    w.server().leave_player("zed");
    w.player("zed", Vec3{0, 0, 0});  // back: a new object, after bob's
    w.player("ann", Vec3{2, 0, 0});
    EXPECT_EQ(names(), (list{"bob", "zed", "ann"}));
    w.step();
    EXPECT_EQ(names(), (list{"bob", "zed", "ann"}));
}

TEST(Objects, APlayersPunchUsesTheWieldedToolOrTheHandAndTheTimeSinceItsLastPunch) {
    TestWorld w(test_spec());
    register_probe();
    ItemDef club;
    club.name = "t:club";
    club.type = ItemType::tool;
    club.tool_capabilities = ToolCapabilities{.full_punch_interval = 2, .damage_groups = {{"fleshy", 4}}};
    register_tool(club);
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef e = add_entity({0, 0, 0}, "t:probe");
    e.set_hp(100);
    ObjectRef p = w.player("ann", Vec3{2, 0, 0});
    auto* probe = e.entity_as<Probe>();

    // The bare hand (no hand item registered): 1 fleshy, the first punch at full strength.
    EXPECT_DOUBLE_EQ(player_punch(p, e), 1.0);
    // Puncher and direction reach the handler unchanged, and a missing direction arrives as an
    // empty optional, not as a zero vector.
    EXPECT_EQ(probe->last_punch.puncher, p);
    EXPECT_EQ(probe->last_punch.dir, std::nullopt) << "a punch given no direction stays without one";
    // The wielded tool; no game time has passed since the last punch.
    p.inventory()->add_item("main", ItemStack("t:club"));
    // The time is counted per player, not per tool, so taking up the club does not restore full
    // strength: 0 of its 2 seconds gives 0 damage.
    EXPECT_DOUBLE_EQ(player_punch(p, e, Vec3{-1, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(probe->last_punch.time_from_last_punch, 0.0);
    EXPECT_EQ(probe->last_punch.caps.full_punch_interval, 2);
    EXPECT_EQ(probe->last_punch.dir, (Vec3{-1, 0, 0}));
    w.run(1.0, 0.1);
    // One second of the club's two gives half of 4. The comparison is loose because the time is
    // added up from steps of 0.1, which binary fractions cannot hold exactly.
    EXPECT_NEAR(player_punch(p, e), 2.0, 1e-9) << "half the interval, half the damage";
    EXPECT_NEAR(probe->last_punch.time_from_last_punch, 1.0, 1e-9);
    // Each player counts its own punches.
    ObjectRef q = w.player("bob", Vec3{-2, 0, 0});
    // The second player has not punched before and strikes at full strength, although the first
    // one punched in the same moment.
    EXPECT_DOUBLE_EQ(player_punch(q, e), 1.0);
}

TEST(Objects, AttachedChildrenFollowTheParentAndFallOffWhenItGoes) {
    TestWorld w(test_spec());
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef parent = add_entity({0, 0, 0}, "t:probe");
    ObjectRef child = add_entity({3, 3, 3}, "t:probe");
    child.set_attach(parent, "", {0, 10, 0});
    parent.set_pos({1, 1, 1});
    w.step();
    // The parent at (1, 1, 1) plus 10 tenths upward. The child's own position of (3, 3, 3) no
    // longer counts.
    EXPECT_EQ(child.get_pos(), (Vec3{1, 2, 1}));
    EXPECT_EQ(parent.get_children(), (std::vector<ObjectRef>{child}));
    EXPECT_EQ(child.get_attach_parent(), parent);
    parent.remove();
    w.step();
    EXPECT_TRUE(child.valid());
    EXPECT_FALSE(child.get_attach());

    // Children created before their parent, two levels deep, follow in the same step.
    ObjectRef grandchild = add_entity({5, 5, 5}, "t:probe");
    // Updating objects in creation order would reach both children before the parent has moved and
    // leave them a step behind, which the exact comparisons in the loop would show.
    ObjectRef first = add_entity({3, 3, 3}, "t:probe");
    ObjectRef moving = add_entity({0, 0, 0}, "t:probe");
    first.set_attach(moving, "", {0, 10, 0});
    grandchild.set_attach(first, "", {10, 0, 0});
    moving.set_velocity({1, 0, 0});
    for (int i = 1; i <= 5; ++i) {
        w.step(0.1);
        Vec3 at = *moving.get_pos();
        EXPECT_NEAR(at.x, 0.1 * i, 1e-9);
        EXPECT_EQ(first.get_pos(), (at + Vec3{0, 1, 0})) << i;
        // The offsets add up through both levels: (0, 1, 0) from the parent and (1, 0, 0) from the
        // first child.
        EXPECT_EQ(grandchild.get_pos(), (at + Vec3{1, 1, 0})) << i;
    }
}

TEST(Objects, AParentsChildrenKeepTheirOrderAsTheyComeAndGo) {
    TestWorld w(test_spec());
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef parent = add_entity({0, 0, 0}, "t:probe");
    std::vector<ObjectRef> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(add_entity({1, 1, 1}, "t:probe"));
    // Each row: a child attached (+) or detached (-), then the parent's children.
    struct Change {
        int kid;
        bool attach;
        // The expected children as indices into kids, in the order the parent should list them.
        std::vector<int> after;
    };
    // The rows build on one another, so their order matters. Detaching is tried on the middle one
    // of three, the first of two and a sole child.
    const std::vector<Change> changes = {
        {0, true, {0}},        {0, false, {}},        {1, true, {1}},          {2, true, {1, 2}},
        {3, true, {1, 2, 3}},  {2, false, {1, 3}},    {1, false, {3}},         {3, false, {}},
        {2, true, {2}},        {0, true, {2, 0}},     {2, true, {0, 2}},  // attaching again moves it last
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        if (c.attach) kids[c.kid].set_attach(parent, "", {0, 10, 0});
        else kids[c.kid].set_detach();
        std::vector<ObjectRef> want;
        for (int k : c.after) want.push_back(kids[k]);
        EXPECT_EQ(parent.get_children(), want) << "change " << i;
        w.step();
    }
    kids[1].set_attach(parent, "head", {1, 2, 3}, {0, 90, 0});
    // Child 0 is still attached from the last rows, without a bone. Both results are therefore
    // present, and the empty bone name marks an attachment to the parent as a whole.
    auto bone = kids[1].get_attach(), none = kids[0].get_attach();
    ASSERT_TRUE(bone && none);
    EXPECT_EQ(bone->bone, "head");
    EXPECT_EQ(bone->position, (Vec3{1, 2, 3}));
    EXPECT_EQ(bone->rotation, (Vec3{0, 90, 0}));
    EXPECT_EQ(none->bone, "");
    EXPECT_EQ(none->parent_serial, bone->parent_serial);
    parent.remove();
    w.step();
    for (ObjectRef k : kids) EXPECT_FALSE(k.get_attach());
}

TEST(Objects, SpriteAnimationAndTextureModifierAreEachObjectsOwn) {
    TestWorld w(test_spec());
    register_probe();
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef a = add_entity({0, 0, 0}, "t:probe");
    ObjectRef b = add_entity({1, 0, 0}, "t:probe");
    for (ObjectRef o : {a, b}) {
        EXPECT_EQ(o.get_sprite(), (std::array<int, 2>{0, 0}));
        EXPECT_FALSE(o.get_animation());
        EXPECT_EQ(o.get_texture_mod(), "");
    }
    // Both objects get the same string before one of them changes it, so a value shared between
    // them would show up in the other.
    a.set_texture_mod("^bar_64.png");
    b.set_texture_mod("^bar_64.png");
    a.set_sprite({2, 1});
    b.set_animation({.start_frame = 3, .end_frame = 9, .speed = 20, .loop = false});
    b.set_texture_mod("^bar_32.png");
    EXPECT_EQ(a.get_texture_mod(), "^bar_64.png");
    EXPECT_EQ(b.get_texture_mod(), "^bar_32.png");
    EXPECT_EQ(a.get_sprite(), (std::array<int, 2>{2, 1}));
    EXPECT_FALSE(a.get_animation());
    EXPECT_EQ(b.get_sprite(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(b.get_animation(), (Animation{.start_frame = 3, .end_frame = 9, .speed = 20, .loop = false}));
    b.set_texture_mod("");
    EXPECT_EQ(b.get_texture_mod(), "");
    EXPECT_EQ(a.get_texture_mod(), "^bar_64.png");
    a.remove();
    w.step();
    // On a stale handle the getters answer with the same defaults a new object has, not with the
    // last values set.
    EXPECT_EQ(a.get_texture_mod(), "");
    EXPECT_EQ(a.get_sprite(), (std::array<int, 2>{0, 0}));
}

TEST(Objects, WhatADeactivationAddsInALeavingBlockIsStoredWithIt) {
    struct Dropper : EntityScript {
        void on_deactivate(bool removed) override {
            // Acts when the block is leaving, not when the entity is removed for good. The new
            // entity is added while the block is being put away and has to be stored along with
            // it.
            if (!removed)
                if (auto p = object.get_pos()) add_entity(*p, "t:probe", "dropped");
        }
    };
    TestWorld w(test_spec());
    register_probe();
    EntityDef d;
    d.name = "t:dropper";
    d.factory = [] { return std::make_unique<Dropper>(); };
    register_entity(d);
    w.area({0, 0, 0}, {15, 15, 15});
    add_entity({4, 4, 4}, "t:dropper");
    w.server().unload_area({0, 0, 0}, {15, 15, 15});
    EXPECT_TRUE(active_entities().empty()) << "nothing is left active in the unloaded block";
    w.area({0, 0, 0}, {15, 15, 15});
    std::vector<std::string> back;
    for (ObjectRef o : active_entities()) back.push_back(o.entity_name() + " " + o.entity()->get_staticdata());
    // The dropper has no stored data, hence the trailing space after its name. It comes back
    // before the entity it added.
    EXPECT_EQ(back, (std::vector<std::string>{"t:dropper ", "t:probe dropped"}));
}

// An entity that moves out of the active area is stored in the inactive block it reaches; one
// moving between active blocks, or resting, stays. Also when no block became inactive for long.
TEST(Objects, EntitiesMovingOutOfTheActiveAreaAreStoredWhereTheyArrive) {
    TestWorld w(test_spec());
    register_probe();
    w.area({0, 0, 0}, {31, 15, 15});
    // This block is loaded but not made active, so an entity can arrive there and be stored.
    w.server().emerge_area({32, 0, 0}, {47, 15, 15});
    w.run(3, 1.0);
    ObjectRef stays = add_entity({4, 4, 4}, "t:probe", "stays");
    ObjectRef crosses = add_entity({14, 4, 4}, "t:probe", "crosses");
    ObjectRef leaves = add_entity({30, 4, 4}, "t:probe", "leaves");
    w.run(2, 1.0);
    crosses.set_velocity({1, 0, 0});
    leaves.set_velocity({1, 0, 0});
    // Three seconds in steps of 0.5 at one node a second: one entity goes from 14 to 17, into the
    // next active block, and the other from 30 towards 33, past the active area's end at 31.
    w.run(3, 0.5);
    EXPECT_TRUE(stays.valid());
    EXPECT_TRUE(crosses.valid());
    EXPECT_GT(crosses.get_pos()->x, 16);
    EXPECT_FALSE(leaves.valid());
    // Making the block active brings back the entity stored there, which shows that it was kept
    // where it arrived and not lost.
    w.area({32, 0, 0}, {47, 15, 15});
    std::vector<std::string> back;
    for (ObjectRef o : active_entities()) back.push_back(o.entity()->get_staticdata());
    EXPECT_EQ(back, (std::vector<std::string>{"stays", "crosses", "leaves"}));
}

TEST(Objects, EntitiesOfBlocksLeavingTheActiveAreaAreStoredAndComeBack) {
    TestWorld w(test_spec());
    std::vector<std::string> log;
    Probe::log = &log;
    register_probe();
    w.area({0, 0, 0}, {15, 15, 15});
    add_entity({4, 4, 4}, "t:probe", "kept");
    w.server().unload_area({0, 0, 0}, {15, 15, 15});
    EXPECT_TRUE(active_entities().empty());
    // Clears the first activation, so that the front of the log is the one on return.
    log.clear();
    // These 100 seconds pass while the entity is stored, and its next activation is told of them.
    w.run(100, 1.0);
    w.area({0, 0, 0}, {15, 15, 15});
    ASSERT_EQ(active_entities().size(), 1u);
    EXPECT_EQ(log.front(), "activate kept 100");
    Probe::log = nullptr;
}
