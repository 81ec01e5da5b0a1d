/*
 * Pins down the small helpers that the rest of the mob code leans on, from parsing and yaw
 * geometry to scans of the node grid and counts of nearby mobs. Helpers that work on plain values
 * run without a world; those that read nodes, light, the log or objects need a TestWorld, mostly
 * through the GenericTest fixture. A test there first shapes the terrain or adds entities, then
 * queries the helper at chosen coordinates, so the expected numbers follow from the nodes placed
 * just before. Mob counts are checked again after each change to a mob, as they must follow it
 * without a separate update call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faunex/utils/generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/text.hpp"
#include "mob_fixture.hpp"

using namespace faunex_test;

namespace {

// A framework world with a 17 x 17 stone floor at y = -1 and air above.
struct GenericTest : ::testing::Test {
    // The member is built before the constructor body runs, so meadow has a live world to fill.
    // Googletest makes a new fixture for each test, so nodes placed by one test do not reach the
    // next.
    TestWorld world{mob_spec()};
    GenericTest() { meadow(world); }

    // Both corners are the same, so the fill covers a single node.
    void set(V3i p, const std::string& node) { world.fill(p, p, node); }
};

// Builds a loose table and not a Vec3, so that a component can be a string, a boolean or missing,
// as in data that comes from outside.
Value pos_of(Value x, Value y, Value z) { return Value(Table{{"x", x}, {"y", y}, {"z", z}}); }

}  // namespace

TEST(GenericHelpers, ListsNumbersAndPositions) {
    std::vector<std::string> list{"a", "b", "c"};
    EXPECT_TRUE(faunex_contains(list, "c"));
    EXPECT_FALSE(faunex_contains(list, "d"));
    // No list at all counts as a list without the element.
    EXPECT_FALSE(faunex_contains(nullptr, "a"));
    EXPECT_EQ(MIN(3, 2), 2);
    EXPECT_EQ(MAX(3, 2), 3);

    // Halves go up and not away from zero: 2.5 gives 3, but -2.5 gives -2, where std::round would
    // give -3.
    EXPECT_EQ(faunex_round_pos(Vec3{2.5, -2.5, 0.49}), (Vec3{3, -2, 0}));
    EXPECT_FALSE(faunex_round_pos(std::optional<Vec3>()));
    // Negative zero compares equal to zero, while the next line shows that there is no tolerance:
    // even 1e-300 is not zero.
    EXPECT_TRUE(faunex_pos_is_zero(Vec3{0, -0.0, 0}));
    EXPECT_FALSE(faunex_pos_is_zero(Vec3{0, 1e-300, 0}));
    EXPECT_TRUE(faunex_pos_is_same(Vec3{1, 2, 3}, Vec3{1, 2, 3}));
    EXPECT_FALSE(faunex_pos_is_same(Vec3{1, 2, 3}, Vec3{1, 2, 3.0001}));
    // Two missing positions are not the same position, so a caller cannot take "same" for granted
    // when both are empty.
    EXPECT_FALSE(faunex_pos_is_same(std::nullopt, std::nullopt));

    // Numeric strings pass as components, also with spaces around them or an exponent. The whole
    // string must be a number, and nan, booleans and missing components are refused.
    EXPECT_TRUE(faunex_is_pos(pos_of("3", 4, 5)));
    EXPECT_TRUE(faunex_is_pos(pos_of(" -3.5 ", "1e2", 0)));
    EXPECT_FALSE(faunex_is_pos(pos_of("3a", 4, 5)));
    EXPECT_FALSE(faunex_is_pos(pos_of("nan", 4, 5)));
    EXPECT_FALSE(faunex_is_pos(pos_of(1, 2, Value())));
    EXPECT_FALSE(faunex_is_pos(pos_of(1, true, 3)));
    EXPECT_FALSE(faunex_is_pos(Value(3)));
    EXPECT_FALSE(faunex_is_pos(Value()));
}

TEST(GenericHelpers, GeometryFollowsTheYawConvention) {
    using std::numbers::pi;
    struct Case {
        double dx, dz, yaw;
    };
    // Yaw 0 looks along +z and grows towards -x, so x = -sin(yaw) and z = cos(yaw). For yaw = pi /
    // 2 that is (-1, 0), the second case.
    for (const Case& c : std::vector<Case>{{0, 1, 0}, {-1, 0, pi / 2}, {0, -1, pi}, {1, 0, 3 * pi / 2}}) {
        double yaw = faunex_calc_yaw(c.dx, c.dz);
        EXPECT_NEAR(yaw, c.yaw, 1e-12) << c.dx << "," << c.dz;
        // The way back: the yaw just found, with length 2, must give twice the input direction.
        planar_vector v = faunex_calc_vector_components(yaw, 2);
        EXPECT_NEAR(v.x, 2 * c.dx, 1e-12);
        EXPECT_NEAR(v.z, 2 * c.dz, 1e-12);
    }
    // This direction lies a hair on the negative side of 0. Adding a full turn to such a tiny
    // angle rounds to exactly 2 * pi, which would fall outside the range [0, 2 * pi).
    EXPECT_GE(faunex_calc_yaw(1e-18, 1), 0);
    EXPECT_LT(faunex_calc_yaw(1e-18, 1), 2 * pi);

    EXPECT_FALSE(faunex_get_direction(Vec3{1, 2, 3}, Vec3{1, 2, 3}));
    // The offset (0, 3, 4) has length 5, so the unit vector is (0, 3/5, 4/5). Equal points, as
    // above, have no direction and give nothing instead of a division by zero.
    auto d = faunex_get_direction(Vec3{0, 0, 0}, Vec3{0, 3, 4});
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->y, 0.6, 1e-12);
    EXPECT_NEAR(d->z, 0.8, 1e-12);

    // Heading and elevation together with the length 5 must rebuild the offset (3, 4, 0).
    direction_angles a = faunex_calc_direction(Vec3{0, 0, 0}, Vec3{3, 4, 0});
    Vec3 v3 = faunex_calc_vector_components_3d(a.heading, a.elevation, 5);
    EXPECT_NEAR(v3.x, 3, 1e-12);
    EXPECT_NEAR(v3.y, 4, 1e-12);
    EXPECT_NEAR(v3.z, 0, 1e-12);
    EXPECT_EQ(faunex_calc_scalar_speed(3, 4), 5);

    // Reaches 2 nodes up after 1 s under -10: 2 = v0 - 5.
    EXPECT_DOUBLE_EQ(faunex_balistic_start_speed(2, 1, -10), 7);
    // An endless flight time gives speed 0, not an infinity that would spread into a velocity.
    EXPECT_EQ(faunex_balistic_start_speed(2, INFINITY, -10), 0);
}

TEST(GenericHelpers, TextListEventsNeedATypeAndAWholeIndex) {
    struct Case {
        std::optional<std::string_view> text;
        std::string typ;
        std::optional<int> index;
    };
    // Spaces around both halves are tolerated, but the index has to be plain digits that fit an
    // int. "1e1" is refused although its value is whole, and 99999999999 is too large for 32 bits.
    // A bad text gives "INV" and no index, so a caller has to look at the type before using the
    // index.
    for (const Case& c : std::vector<Case>{{"DCL:3", "DCL", 3},
                                           {" DCL : 3 ", "DCL", 3},
                                           {"CHG:1", "CHG", 1},
                                           {"DCL:3.5", "INV", std::nullopt},
                                           {"DCL:1e1", "INV", std::nullopt},
                                           {"DCL:", "INV", std::nullopt},
                                           {"DCL:3:4", "INV", std::nullopt},
                                           {"DCL", "INV", std::nullopt},
                                           {"DCL:99999999999", "INV", std::nullopt},
                                           {std::nullopt, "INV", std::nullopt}}) {
        textlist_event e = explode_textlist_event(c.text);
        EXPECT_EQ(e.typ, c.typ) << c.text.value_or("<nothing>");
        EXPECT_EQ(e.index, c.index) << c.text.value_or("<nothing>");
    }
}

TEST_F(GenericTest, WalkabilityKeepsItsInvertedMeaning) {
    // True goes to air and false to stone, so read the result as room to pass and not as ground to
    // stand on.
    EXPECT_TRUE(faunex_is_walkable(Node{"air"}));
    EXPECT_TRUE(faunex_is_walkable(Node{base::GRASS[0]}));
    EXPECT_FALSE(faunex_is_walkable(Node{base::STONE}));
    // An unknown or missing node also gives false, so false alone does not prove that something
    // solid is there.
    EXPECT_FALSE(faunex_is_walkable(Node{"nowhere:nothing"}));
    EXPECT_FALSE(faunex_is_walkable(std::nullopt));
}

TEST_F(GenericTest, LightScansOnlySeeAirNodes) {
    world.fill({0, 0, 0}, {2, 2, 2}, base::STONE);
    // The 3 x 3 x 3 scan around the centre meets stone only, so both scans return their starting
    // values: 15 for the minimum and 0 for the maximum. A minimum of 15 can therefore mean that no
    // air was found, not that the place is bright.
    EXPECT_EQ(faunex_min_light_around(Vec3{1, 1, 1}, 1, 0.5), 15);
    EXPECT_EQ(faunex_max_light_around(Vec3{1, 1, 1}, 1, 0.5), 0);
    // A dark pocket inside the stone.
    world.fill({-4, 0, -4}, {-2, 3, -2}, base::STONE);
    set({-3, 1, -3}, "air");
    // The pocket is the one air node within reach, so its light of 0 is both the minimum and the
    // maximum.
    EXPECT_EQ(faunex_min_light_around(Vec3{-3, 1, -3}, 1, 0.5), 0);
    EXPECT_EQ(faunex_max_light_around(Vec3{-3, 1, -3}, 1, 0.5), 0);
    // Open air under the sky: bright at noon, darker at midnight.
    EXPECT_EQ(faunex_max_light_around(Vec3{6, 4, 6}, 1, 0.5), 15);
    EXPECT_LT(faunex_max_light_around(Vec3{6, 4, 6}, 1, 0.0), 15);
    // A position that is not a number raises an error instead of being rounded to some node.
    EXPECT_THROW(faunex_max_light_around(Vec3{NAN, 0, 0}, 1, 0.5), AssertionFailure);
}

TEST_F(GenericTest, ColumnScans) {
    // Three water nodes under air at x = 5; water capped by stone at x = 6.
    world.fill({5, 0, 0}, {5, 2, 0}, base::WATER_SOURCE);
    world.fill({6, 0, 0}, {6, 1, 0}, base::WATER_FLOWING);
    set({6, 2, 0}, base::STONE);
    // Water fills y = 0 to 2, so the first air is at y = 3, three nodes up. Starting in air gives
    // 0, and -1 means that something other than water or air came first, either at the start or on
    // the way up.
    EXPECT_EQ(faunex_air_distance(Vec3{5, 0, 0}), 3);
    EXPECT_EQ(faunex_air_distance(Vec3{5, 3, 0}), 0);
    EXPECT_EQ(faunex_air_distance(Vec3{5, -1, 0}), -1);
    EXPECT_EQ(faunex_air_distance(Vec3{6, 0, 0}), -1);
    EXPECT_TRUE(faunex_above_water(Vec3{5, 6, 0}));
    EXPECT_FALSE(faunex_above_water(Vec3{4, 6, 0}));

    // The height 3.4 rounds to y = 3, and the nodes at 3, 2, 1 and 0 are air above the floor at y
    // = -1, which makes 4.
    EXPECT_EQ(faunex_ground_distance(Vec3{4, 3.4, 0}, {"air"}), 4);
    // The last argument caps the search, so a result equal to it may mean that the ground was not
    // reached.
    EXPECT_EQ(faunex_ground_distance(Vec3{4, 3.4, 0}, {"air"}, 2), 2);
    EXPECT_EQ(faunex_ground_distance(Vec3{4, -1, 0}, {"air"}), 0);
    EXPECT_EQ(faunex_surface_distance(Vec3{4, 3, 0}), 4);

    // Grass at g = 2 on stone: the grass node itself, and the air node resting on it.
    world.fill({3, 0, 3}, {3, 1, 3}, base::DIRT);
    set({3, 2, 3}, base::DIRT_WITH_GRASS);
    // The two functions answer differently for the same column: this one names the grass node at y
    // = 2, the next one the air node above it at y = 3.
    EXPECT_EQ(faunex_get_sunlight_surface(3, 3, -1, 8), 2);
    EXPECT_EQ(faunex_get_surface(3, 3, -1, 8), 3);
    EXPECT_EQ(faunex_get_surface(3, 3, -1, 2), std::nullopt);  // ground at max_y
    // The range starts above the grass, so there is no ground in it. The next line swaps the
    // limits, and an empty range gives nothing too.
    EXPECT_EQ(faunex_get_sunlight_surface(3, 3, 3, 8), std::nullopt);
    EXPECT_EQ(faunex_get_sunlight_surface(3, 3, 8, -1), std::nullopt);
    // Ignore under air is no ground.
    set({4, 4, 4}, "ignore");
    // Plain air here would give the same empty answer, since the floor lies below the searched
    // range. Checking the name first makes sure that the ignore node is what gets tested.
    ASSERT_EQ(get_node(V3i{4, 4, 4}).name, "ignore");
    EXPECT_EQ(faunex_get_surface(4, 4, 4, 6), std::nullopt);
}

TEST_F(GenericTest, RoomAboveReachesUpToTheHeight) {
    set({0, 3, 0}, base::STONE);
    // A negative height asks for no room, so the stone right above does not matter. A height of 0
    // already fails on it.
    EXPECT_TRUE(faunex_air_above(Vec3{0, 2, 0}, -1));
    EXPECT_FALSE(faunex_air_above(Vec3{0, 2, 0}, 0));
    // From y = 0 a height of 2 stays below the stone at y = 3, and a height of 3 reaches it.
    EXPECT_TRUE(faunex_air_above(Vec3{0, 0, 0}, 2));
    EXPECT_FALSE(faunex_air_above(Vec3{0, 0, 0}, 3));
}

TEST_F(GenericTest, LineOfSightTestsWholeNodeDistances) {
    EXPECT_TRUE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{0, 1, 0}));
    EXPECT_TRUE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{3, 1, 0}));
    set({2, 1, 0}, base::GLASS);
    EXPECT_TRUE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{3, 1, 0}));
    set({2, 1, 0}, base::STONE);
    EXPECT_FALSE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{3, 1, 0}));
    // The end node is tested only at a whole distance; the start node never.
    set({0, 1, 3}, base::STONE);
    EXPECT_FALSE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{0, 1, 3}));
    // The end at 2.6 rounds to the stone node at z = 3, but the points tested lie 1 and 2 nodes
    // from the start, and both are air.
    EXPECT_TRUE(faunex_line_of_sight(Vec3{0, 1, 0}, Vec3{0, 1, 2.6}));
    EXPECT_TRUE(faunex_line_of_sight(Vec3{0, 1, 3}, Vec3{0, 1, 0}));
}

TEST_F(GenericTest, MobAndSpawnerCounts) {
    mob_entity* mob = add_mob({1, 0, 1});
    ASSERT_NE(mob, nullptr);
    EXPECT_EQ(faunex_mob_around("testmobs:critter", "", Vec3{1, 0, 1}, 0.5, true), 1);
    // A mob counts when its name matches either of the two names given.
    EXPECT_EQ(faunex_mob_around("testmobs:other", "testmobs:critter", Vec3{1, 0, 1}, 0.5, true), 1);
    EXPECT_EQ(faunex_mob_around("testmobs:other", "", Vec3{1, 0, 1}, 0.5, true), 0);
    // The mob is 2 nodes away, just outside the radius of 1.9.
    EXPECT_EQ(faunex_mob_around("testmobs:critter", "", Vec3{3, 0, 1}, 1.9, true), 0);
    // The flag alone takes the mob out of the count, although its object has not been removed.
    mob->removed = true;
    EXPECT_EQ(faunex_mob_around("testmobs:critter", "", Vec3{1, 0, 1}, 0.5, true), 0);

    register_entity({.name = "testmobs:critter_spawner", .factory = [] {
                         auto s = std::make_unique<faunex_spawner_entity>();
                         s->spawner_mob_name = "testmobs:critter";
                         return s;
                     }});
    ASSERT_TRUE(add_entity({4, 0, 4}, "testmobs:critter_spawner"));
    // The spawner is exactly 1 node away, so the radius includes its edge; from z = 6 it is 2
    // nodes away and no longer counts.
    EXPECT_EQ(faunex_spawner_around("testmobs:critter", Vec3{4, 0, 5}, 1), 1);
    EXPECT_EQ(faunex_spawner_around("testmobs:other", Vec3{4, 0, 5}, 1), 0);
    EXPECT_EQ(faunex_spawner_around("testmobs:critter", Vec3{4, 0, 6}, 1), 0);
}

// The counts follow a mob through its life: moved across the grid's cells, player-spawned,
// replaced by another type, unloaded and back, removed; and a spawner given another name.
TEST(MobCounts, FollowAMobThroughItsLife) {
    TestWorld world{mob_spec({test_mob(), test_mob("other")})};
    meadow(world);
    // The last argument, true, includes player-spawned mobs; the call that passes false below
    // therefore goes to the function directly.
    auto around = [](std::string_view name, Vec3 p, double r, std::string_view secondary = "") {
        return faunex_mob_around(name, secondary, p, r, true);
    };
    const Vec3 middle{0, 0, 0};
    mob_entity* m = add_mob({1, 0, 1});
    ASSERT_NE(add_mob({-5, 0, -5}, "testmobs:other"), nullptr);
    ASSERT_NE(m, nullptr);
    // The offset from (1, 1) to (4, 5) is 3 and 4, so the distance is 5 and lies on the edge,
    // which counts. A slightly smaller radius misses it.
    EXPECT_EQ(around("testmobs:critter", {4, 0, 5}, 5), 1);  // exactly 5 away
    EXPECT_EQ(around("testmobs:critter", {4, 0, 5}, 4.99999), 0);
    EXPECT_EQ(around("testmobs:critter", middle, 100, "testmobs:other"), 2);
    // Passing the same name twice must not count the mob twice.
    EXPECT_EQ(around("testmobs:other", middle, 100, "testmobs:other"), 1);

    // The position is set with no world step after it, so the count has to use the new place at
    // once.
    m->object.set_pos({7, 0, -7});
    EXPECT_EQ(around("testmobs:critter", {1, 0, 1}, 5), 0);
    EXPECT_EQ(around("testmobs:critter", {7, 0, -7}, 0), 1);
    m->dynamic_data->spawning->player_spawned = true;
    EXPECT_EQ(faunex_mob_around("testmobs:critter", "", {7, 0, -7}, 1, false), 0);
    EXPECT_EQ(around("testmobs:critter", {7, 0, -7}, 1), 1);

    mob_entity* fresh = nullptr;
    // The old mob is replaced here, so m is not used again. After the step one "other" stands at
    // (-5, -5) and the new one at (7, -7), which makes 2.
    as_callback([&] { fresh = spawning::replace_entity(*m, "testmobs:other"); });
    ASSERT_NE(fresh, nullptr);
    world.step();
    EXPECT_EQ(around("testmobs:critter", middle, 100), 0);
    EXPECT_EQ(around("testmobs:other", middle, 100), 2);

    // The area takes in both mobs, and an unloaded mob does not count even though it will return.
    world.server().unload_area({-16, -16, -16}, {15, 15, 15});
    EXPECT_EQ(around("testmobs:other", middle, 100), 0);
    world.run(1, 0.5);
    meadow(world);
    ASSERT_EQ(active_bodies().size(), 2u);
    EXPECT_EQ(around("testmobs:other", middle, 100), 2);
    EXPECT_EQ(around("testmobs:other", {7, 0, -7}, 0.5), 1);

    // Pointers from before the unloading no longer stand for these mobs, so the mob is looked up
    // again from an active body.
    mob_entity* back = faunex_mob(active_bodies()[0]);
    ASSERT_NE(back, nullptr);
    as_callback([&] {
        spawning::remove(*back, "test");
        EXPECT_EQ(around("testmobs:other", middle, 100), 1);  // its removal has begun
    });
    EXPECT_EQ(around("testmobs:other", middle, 100), 1);

    register_entity({.name = "testmobs:critter_spawner", .factory = [] {
                         auto s = std::make_unique<faunex_spawner_entity>();
                         s->spawner_mob_name = "testmobs:critter";
                         return s;
                     }});
    ObjectRef spawner = add_entity({4, 0, 4}, "testmobs:critter_spawner");
    ASSERT_TRUE(spawner.valid());
    EXPECT_EQ(faunex_spawner_around("testmobs:critter", {4, 0, 5}, 1), 1);
    // The field is written directly, with no call to tell anyone, and the count must still go by
    // the new name.
    spawner.entity_as<faunex_spawner_entity>()->spawner_mob_name = "testmobs:other";
    EXPECT_EQ(faunex_spawner_around("testmobs:critter", {4, 0, 5}, 1), 0);
    EXPECT_EQ(faunex_spawner_around("testmobs:other", {4, 0, 5}, 1), 1);
}

TEST_F(GenericTest, LoadedPositionTest) {
    world.capture().clear();
    EXPECT_TRUE(entity_at_loaded_pos(Vec3{0, 0, 0}, "critter"));
    EXPECT_FALSE(entity_at_loaded_pos(std::nullopt, "critter"));
    EXPECT_TRUE(world.capture().has_log("FAUNEX: spawned at invalid pos!"));
    EXPECT_FALSE(entity_at_loaded_pos(Vec3{5000, 0, 0}, "critter"));
    EXPECT_EQ(world.capture().count_log("FAUNEX: critter spawned at unloaded pos! : "), 1u);
    // An empty name leaves two spaces in the message, which keeps this count apart from the one
    // above. The coordinate 1e12 does not fit a 32-bit integer and still has to end as an unloaded
    // position.
    EXPECT_FALSE(entity_at_loaded_pos(Vec3{1e12, 0, 0}, ""));
    EXPECT_EQ(world.capture().count_log("FAUNEX:  spawned at unloaded pos! : "), 1u);
}
