/*
 * Checks the arrow, plasma ball and fireball entities, and the area and node damage functions, by
 * their effect on health, nodes and dropped items. Projectiles are placed directly with an owner,
 * and the world is then stepped by hand, so ages and positions are known exactly. Random draws are
 * scripted where node destruction depends on them, one value per node in a fixed order. Tests keep
 * an ObjectRef to whatever may vanish, since the handle can still be asked whether its object is
 * valid.
 */
#include <gtest/gtest.h>

#include "fire/fire.hpp"
#include "projectiles/projectiles.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

WorldSpec weapon_spec(bool with_packages) {
    WorldSpec spec = zoo_spec({zoo_sheep(), zoo_naked_sheep()});
    if (with_packages) {
        // Inserted before the fourth package of the zoo's list, so that list must hold at least
        // three.
        spec.packages.insert(spec.packages.begin() + 3, {&fire::package(), &projectiles::package()});
        spec.conf["load_package_fire"] = "true";
    }
    return spec;
}

// A projectile hanging still where it was put, with the owner given.
template <class T>
T* hang(const Vec3& p, const char* name, ObjectRef owner = {}) {
    ObjectRef o = add_entity(p, name);
    T* e = o.entity_as<T>();
    if (e) e->owner = owner;
    return e;
}

}  // namespace

TEST(Arrow, PunchesEverythingButItsOwnerArrowsAndItemsAfterAFifthOfASecondAndVanishes) {
    TestWorld w(weapon_spec(false));
    meadow(w);
    mob_entity* owner = add_zoo({1, 0, 0}, "zoo:sheep");
    mob_entity* sheep = add_zoo({-1, 0, 0}, "zoo:sheep");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 1.5});
    ObjectRef item = add_item({0.5, 0, -0.5}, ItemStack(FUR));
    auto* arrow = hang<FAUNEX_ARROW_ENTITY>({0, 0.5, 0}, FAUNEX_ARROW_NAME, owner->object);
    ASSERT_NE(arrow, nullptr);
    ObjectRef shot = arrow->object;
    w.step(0.1);
    // The arrow's age has only reached 0.2 s, and it strikes once it is past that.
    w.step(0.1);  // 0.2 s: not yet
    EXPECT_EQ(sheep->object.get_hp(), 10);
    EXPECT_EQ(ann.get_hp(), 20);
    // Placed late on purpose: it is just 0.1 s old at the checks, too young to strike by itself,
    // so the losses of 3 come from the first arrow alone.
    auto* other = hang<FAUNEX_ARROW_ENTITY>({0, 0.5, -1}, FAUNEX_ARROW_NAME);
    ObjectRef second = other->object;
    w.step(0.1);
    EXPECT_EQ(owner->object.get_hp(), 10);
    EXPECT_EQ(sheep->object.get_hp(), 7);  // fleshy 3
    EXPECT_EQ(ann.get_hp(), 17);
    EXPECT_TRUE(item.valid());
    EXPECT_TRUE(second.valid());
    EXPECT_FALSE(shot.valid());
}

TEST(Arrow, EnteringANodeDropsTheArrowItemAtItsLastPositionOnlyWithTheProjectilePackage) {
    for (bool with_package : {true, false}) {
        SCOPED_TRACE(with_package);
        TestWorld w(weapon_spec(with_package));
        meadow(w);
        auto* arrow = hang<FAUNEX_ARROW_ENTITY>({0, 2, 0}, FAUNEX_ARROW_NAME);
        ObjectRef shot = arrow->object;
        shot.set_velocity({0, -6, 0});
        std::vector<Vec3> path;
        for (int i = 0; i < 10 && shot.valid(); ++i) {
            // Taken before each step, so the last entry is where the arrow was just before it
            // vanished. Afterwards its position can no longer be asked.
            path.push_back(*shot.get_pos());
            w.step(0.1);
        }
        EXPECT_FALSE(shot.valid());
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(get_node(path.back()).name, "air") << "the arrow went when it met the floor";
        auto drops = dropped_near(path.back(), 0.01);
        if (with_package) EXPECT_EQ(drops, (std::vector<std::string>{projectiles::ARROW}));
        else EXPECT_TRUE(drops.empty());
    }
}

// The third step does two things at once: the arrow passes the age of 0.2 s, so it may strike, and
// it enters the node, which ends it. The sheep must still lose its 3 points.
TEST(Arrow, AnyNodeButAirEndsTheFlightAndAHitInTheSameStepCountsToo) {
    for (const char* node : {base::WATER_SOURCE, base::JUNGLEGRASS, base::ROSE}) {
        SCOPED_TRACE(node);
        TestWorld w(weapon_spec(true));
        meadow(w);
        w.fill({0, 0, 0}, {0, 0, 0}, node);
        mob_entity* sheep = add_zoo({1.5, 0, 0}, "zoo:sheep");
        ObjectRef shot = hang<FAUNEX_ARROW_ENTITY>({0, 2, 0}, FAUNEX_ARROW_NAME)->object;
        shot.set_velocity({0, -6, 0});
        // 1.4 and 0.8 in the air, then 0.2 inside the node, 0.3 s after the launch.
        std::vector<Vec3> path;
        for (int i = 0; i < 3; ++i) {
            path.push_back(*shot.get_pos());
            w.step(0.1);
        }
        EXPECT_FALSE(shot.valid());
        EXPECT_EQ(sheep->object.get_hp(), 7) << "punched in the step it entered the node";
        // The last recorded position is y 0.8, in the air above the node, so the item does not end
        // up inside it.
        EXPECT_EQ(dropped_near(path.back(), 0.01), (std::vector<std::string>{projectiles::ARROW}));
    }
}

TEST(PlasmaBall, HurtsEverythingButItsOwnerOnEveryStepAndEndsAfterItsLifetime) {
    TestWorld w(weapon_spec(false));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 3, 1.8});
    ObjectRef bob = w.player("bob", Vec3{1.5, 3, 0});
    auto* ball = hang<FAUNEX_PLASMABALL_ENTITY>({0, 3, 0}, FAUNEX_PLASMABALL_NAME, ann);
    ObjectRef b = ball->object;
    for (int i = 0; i < 3; ++i) w.step(0.1);
    // Three steps at 2 points each: 20 - 6 = 14.
    EXPECT_EQ(bob.get_hp(), 14);
    EXPECT_EQ(ann.get_hp(), 20);
    // Moved out of reach, so his health stays at 14 while the ball lives out its time.
    bob.set_pos({6, 3, 0});
    // The ball is 29.3 s old after this run and 31.3 s after the next, so its lifetime must end
    // between the two.
    w.run(29, 1);
    EXPECT_TRUE(b.valid());
    w.run(2, 1);
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(bob.get_hp(), 14);
}

TEST(PlasmaBall, AHitDamagesAndDigsItsCubeButNeverStoneOrCobble) {
    TestWorld w(weapon_spec(false));
    meadow(w);
    w.fill({-1, 0, -1}, {1, 1, 1}, "base:dirt");
    // The order of the fills matters: cobble replaces the dirt at x -1, then the centre is cleared
    // for the ball.
    w.fill({-1, 0, -1}, {-1, 1, 1}, "base:cobble");
    w.fill({0, 0, 0}, {0, 0, 0}, "air");
    ObjectRef bob = w.player("bob", Vec3{0.5, 0, 0});
    hang<FAUNEX_PLASMABALL_ENTITY>({0, 0, 0}, FAUNEX_PLASMABALL_NAME);
    // One draw per node of the cube, x outermost: every other draw removes.
    for (int i = 0; i < 27; ++i) w.random().script_value(i % 2 ? 0.7 : 0.3);
    w.step(0.1);
    // The 2 is the ball's damage per step, as in the test above; the hit itself adds the other 8.
    EXPECT_EQ(bob.get_hp(), 20 - 2 - 4 - 4);
    // Counts in the same order as the draws and also advances for stone, cobble and air. The dirt
    // at (0, 0, -1) has index 9 + 3 + 0 = 12, which is even, so it turns to air; at (0, 1, -1) the
    // index is 15 and the dirt stays.
    int i = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz, ++i) {
                V3i p{dx, dy, dz};
                std::string before = dy == -1 ? "base:stone" : dx == -1 ? "base:cobble" : p == V3i{0, 0, 0} ? "air" : "base:dirt";
                bool removable = before == "base:dirt";
                std::string expected = removable && i % 2 == 0 ? "air" : before;
                EXPECT_EQ(get_node(p).name, expected) << dx << "," << dy << "," << dz;
            }
}

TEST(Fireball, AHitHurtsTwiceWithinOneNodeOnceWithinTwoAndBurnsOnlyWithFireOutsideProtection) {
    for (bool with_fire : {true, false}) {
        SCOPED_TRACE(with_fire);
        TestWorld w(weapon_spec(with_fire));
        meadow(w);
        // Protects the column x 2 against everyone, the owner included.
        register_protection([](V3i p, std::string_view) { return p.x == 2; });
        ObjectRef owner = w.player("owner", Vec3{0, 0, 0.5});
        ObjectRef near = w.player("near", Vec3{0.8, 0, 0});
        ObjectRef mid = w.player("mid", Vec3{-1.5, 0, 0});
        ObjectRef ball = hang<FAUNEX_FIREBALL_ENTITY>({0, 0, 0}, FAUNEX_FIREBALL_NAME, owner)->object;
        w.step(0.1);
        EXPECT_FALSE(ball.valid());
        EXPECT_EQ(owner.get_hp(), 20);
        // Within one node both hits count, 20 - 12 = 8; at 1.5 nodes only the wider one does, 20 -
        // 8 = 12.
        EXPECT_EQ(near.get_hp(), 8);
        EXPECT_EQ(mid.get_hp(), 12);
        int flames = 0;
        // Searches one node further than the fire should reach, so a flame too far out would be
        // found.
        for (V3i p : find_nodes_in_area({-3, 0, -3}, {3, 0, 3}, {fire::BASIC_FLAME})) {
            EXPECT_NE(p.x, 2) << "a protected node burns";
            EXPECT_LE(std::abs(p.x), 2);
            ++flames;
        }
        // Five by five nodes around the hit make 25, less the 5 protected ones at x 2.
        EXPECT_EQ(flames, with_fire ? 20 : 0);
        EXPECT_EQ(w.capture().count_log("FAUNEX: A fireball without fire mod?\?!? You're kidding!!"), with_fire ? 0u : 1u);
    }
}

TEST(AreaDamage, AMobBroughtToZeroIsRemovedAsKilledWithoutItsKillResult) {
    TestWorld w(weapon_spec(false));
    meadow(w);
    // Turns on the log line about removed entities that is counted below.
    faunex_set_world_setting("faunex_log_removed_entities", true);
    mob_entity* sheep = add_zoo({0, 0, 0}, "zoo:sheep");
    mob_entity* far = add_zoo({4, 0, 0}, "zoo:sheep");
    ObjectRef s = sheep->object;
    run_callback("blast", [] { faunex_do_area_damage({0, 0, 0}, {}, std::map<std::string, double>{{"fleshy", 4}, {"fire", 12}}, 2); });
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(far->object.get_hp(), 10);
    EXPECT_EQ(w.capture().count_log("due to: killed"), 1u);
    EXPECT_TRUE(dropped_near({0, 0, 0}, 3).empty());
    // A number is taken as it is; a negative one heals nobody.
    run_callback("blast", [] { faunex_do_area_damage({4, 0, 0}, {}, -5.0, 1); });
    EXPECT_EQ(far->object.get_hp(), 10);
    run_callback("blast", [] { faunex_do_area_damage({4, 0, 0}, {}, 2.5, 1); });
    // The plain number comes off unrounded: 10 - 2.5.
    EXPECT_EQ(far->object.get_hp(), 7.5);
}

TEST(NodeDamage, SparesImmuneAndProtectedNodesAndDrawsOncePerNode) {
    TestWorld w(weapon_spec(false));
    meadow(w);
    w.fill({-1, 0, -1}, {1, 2, 1}, "base:dirt");
    w.fill({0, 2, -1}, {0, 2, 1}, "base:cobble");
    register_protection([](V3i p, std::string_view who) { return p.z == 1 && who != "ann"; });
    // One value for each node of the 3x3x3 block. All are below the chance of 0.75, so only
    // immunity or protection can save a node.
    for (int i = 0; i < 27; ++i) w.random().script_value(0.1);
    run_callback("nodes", [] { faunex_do_node_damage({0, 1, 0}, {"base:cobble"}, 1, 0.75); });
    // Nothing is left over, so the spared nodes used up a draw as well.
    EXPECT_EQ(w.random().scripted_left(), 0u);
    for (V3i p : find_nodes_in_area({-1, 0, -1}, {1, 2, 1}, {"base:dirt"})) EXPECT_EQ(p.z, 1);
    EXPECT_EQ(find_nodes_in_area({-1, 0, -1}, {1, 2, 1}, {"base:cobble"}).size(), 3u);
    // The owner of a protected area may destroy there; a chance of 0 destroys nothing.
    run_callback("nodes", [] { faunex_do_node_damage({0, 1, 0}, {}, 1, 0); });
    // The protected layer z 1 has 9 nodes, one of them cobble, which leaves 8 dirt.
    EXPECT_EQ(find_nodes_in_area({-1, 0, -1}, {1, 2, 1}, {"base:dirt"}).size(), 8u);
    for (int i = 0; i < 27; ++i) w.random().script_value(0.1);
    // Ann passes the protection and no node is immune this time, so the cobble goes too.
    run_callback("nodes", [] { faunex_do_node_damage({0, 1, 0}, {}, 1, 0.75, "ann"); });
    EXPECT_TRUE(find_nodes_in_area({-1, 0, -1}, {1, 2, 1}, {"base:dirt", "base:cobble"}).empty());
}
