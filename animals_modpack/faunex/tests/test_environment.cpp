#include <gtest/gtest.h>

#include "../environments/env_internal.hpp"
#include "faunex/pos_quality.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"
#include "platform/text.hpp"

using namespace faunex_test;

namespace {

const std::string GRASS = "base:dirt_with_grass";
const std::string DIRT = "base:dirt";
const std::string STONE = "base:stone";
const std::string WATER = "base:water_source";

// A land environment: air, grass good, dirt possible.
environment_record land() {
    return {.media = {"air"}, .surfaces = environment_surfaces{.good = {GRASS}, .possible = std::vector{DIRT}}};
}

position_subject walker(const environment_record& env) {
    return {.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4}, .environment = &env, .canfly = false};
}

// An empty patch around the origin, loaded and active.
void patch(TestWorld& w) { w.area({-6, -6, -6}, {6, 6, 6}); }

struct limit_row {
    const char* name;
    const quality_limits* limits;
};
const limit_row ALL_LIMITS[] = {
    {"LT_GOOD_POS", &LT_GOOD_POS},
    {"LT_GOOD_FLY_POS", &LT_GOOD_FLY_POS},
    {"LT_SAFE_POS", &LT_SAFE_POS},
    {"LT_SAFE_EDGE_POS", &LT_SAFE_EDGE_POS},
    {"LT_SAFE_POSSIBLE_EDGE_POS", &LT_SAFE_POSSIBLE_EDGE_POS},
    {"LT_EDGE_POS", &LT_EDGE_POS},
    {"LT_EDGE_POS_GOOD_CENTER", &LT_EDGE_POS_GOOD_CENTER},
    {"LT_EDGE_POS_POSSIBLE_CENTER", &LT_EDGE_POS_POSSIBLE_CENTER},
};

std::string passed(const position_quality& q) {
    std::string out;
    for (const limit_row& r : ALL_LIMITS)
        if (environment::evaluate_state(q, *r.limits)) out += std::string(out.empty() ? "" : " ") + r.name;
    return out;
}

}  // namespace

// Each case builds a few nodes around the origin and rates one position.
TEST(PositionRating, RatesTheSmallFixturesAsTheTableSays) {
    struct fill {
        V3i from, to;
        std::string node;
    };
    struct rating_case {
        const char* what;
        std::vector<fill> nodes;
        Vec3 pos;
        bool flyer;
        const char* shortstring;
        const char* tables;
    };
    const fill meadow{{-2, -1, -2}, {2, -1, 2}, GRASS};
    const fill cliff{{-2, -1, -2}, {0, -1, 2}, GRASS};  // the ground ends at x 0.5
    const rating_case cases[] = {
        {"full contact on grass", {meadow}, {0, 0, 0}, false, "true:100;100,100;100,100,100;100",
         "LT_GOOD_POS LT_GOOD_FLY_POS LT_SAFE_POS LT_SAFE_EDGE_POS LT_SAFE_POSSIBLE_EDGE_POS LT_EDGE_POS "
         "LT_EDGE_POS_GOOD_CENTER LT_EDGE_POS_POSSIBLE_CENTER"},
        {"one corner in water", {meadow, {{1, 0, 1}, {1, 0, 1}, WATER}}, {0.5, 0, 0.5}, false,
         "true:20;100,100;100,100,100;100", ""},
        {"cliff edge, centre on the ground", {cliff}, {0.3, 0, 0}, false, "true:100;60,100;100,100,100;100",
         "LT_GOOD_FLY_POS LT_SAFE_POS LT_SAFE_EDGE_POS LT_SAFE_POSSIBLE_EDGE_POS LT_EDGE_POS LT_EDGE_POS_GOOD_CENTER "
         "LT_EDGE_POS_POSSIBLE_CENTER"},
        {"cliff edge, centre over the drop", {cliff}, {0.7, 0, 0}, false, "true:100;60,30;100,0,100;100",
         "LT_GOOD_FLY_POS LT_SAFE_POS LT_EDGE_POS"},
        {"full contact on a possible surface", {{{-2, -1, -2}, {2, -1, 2}, DIRT}}, {0, 0, 0}, false,
         "true:100;100,100;60,60,60;100",
         "LT_GOOD_FLY_POS LT_SAFE_POS LT_SAFE_POSSIBLE_EDGE_POS LT_EDGE_POS_POSSIBLE_CENTER"},
        {"right above water", {{{-2, -1, -2}, {2, -1, 2}, WATER}}, {0, 0, 0}, false,
         "true:100;100,100;10,10,10;100", "LT_GOOD_FLY_POS"},
        {"stone below, not listed", {{{-2, -1, -2}, {2, -1, 2}, STONE}}, {0, 0, 0}, false,
         "true:100;100,100;30,30,30;100", "LT_GOOD_FLY_POS"},
        {"no ground at all", {}, {0, 0, 0}, false, "true:100;30,30;100,0,0;100", "LT_GOOD_FLY_POS"},
        {"flyer inside its media", {meadow}, {0, 0, 0}, true, "true:100;0,0;100,0,0;100", "LT_GOOD_FLY_POS"},
    };
    for (const rating_case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w(mob_spec({}));
        patch(w);
        for (const fill& f : c.nodes) w.fill(f.from, f.to, f.node);
        environment_record env = land();
        if (c.flyer) {
            env.min_height_above_ground = 0;
            env.max_height_above_ground = 5;
        }
        position_subject who = walker(env);
        if (c.flyer) who.canfly = true;
        position_quality q = environment::pos_quality(c.pos, who);
        EXPECT_EQ(q.shortstring(), c.shortstring);
        EXPECT_EQ(passed(q), c.tables);
    }
}

// The position tests read nodes through a memo that keeps the block of the last read: across
// block borders on both sides of zero, in unloaded blocks and beyond the world's edge they read
// what the map holds.
TEST(PositionRating, NodeReadsGiveWhatTheMapHolds) {
    TestWorld w(mob_spec({}));
    w.area({-20, -20, -20}, {19, 19, 19});
    const char* names[] = {"base:stone", "base:dirt", "air", "base:water_source", "base:dirt_with_grass"};
    for (int x = -20; x < 20; ++x)
        for (int y = -20; y < 20; y += 2)
            for (int z = -20; z < 20; ++z) w.fill({x, y, z}, {x, y, z}, names[size_t(x * 7 + y * 3 + z + 1000) % 5]);
    std::vector<V3i> points;
    for (int x = -40; x < 40; x += 3)
        for (int y = -24; y < 24; ++y)
            for (int z = -40; z < 40; z += 5) points.push_back({x, y, z});
    for (int32_t edge : {WORLD_LIMIT - 1, WORLD_LIMIT, -WORLD_LIMIT})
        points.push_back({edge, 0, 0}), points.push_back({0, edge, 0}), points.push_back({0, 0, edge});
    environment::detail::node_reads reads;
    size_t differing = 0;
    for (size_t pass = 0; pass < 2; ++pass)  // the second from the memo
        for (size_t i = 0; i < points.size(); ++i) {
            V3i p = points[(i * 7919) % points.size()];  // hopping between blocks
            if (reads.at(p) != get_node_raw(p).content && ++differing <= 5)
                ADD_FAILURE() << p.x << "," << p.y << "," << p.z;
        }
    EXPECT_EQ(differing, 0u);
}

namespace {

// Ground of grass, dirt, stone and water with a drop, a wall, a step and a layer of plants.
void rating_patch(TestWorld& w) {
    patch(w);
    w.fill({-4, -1, -4}, {4, -1, 4}, GRASS);
    w.fill({-4, -1, -4}, {-2, -1, 0}, DIRT);
    w.fill({1, -1, -4}, {2, -1, -2}, STONE);
    w.fill({-1, -1, 2}, {0, -1, 3}, WATER);
    w.fill({2, -3, 1}, {3, -1, 2}, "air");  // a drop three deep
    w.fill({3, -3, 3}, {3, -3, 3}, GRASS);
    w.fill({-3, 0, 2}, {-3, 0, 4}, STONE);  // a wall
    w.fill({0, 0, -3}, {1, 0, -3}, GRASS);  // a step
    w.fill({-1, 0, -1}, {-1, 0, 0}, "base:grass_1");
    // A layer of plants a body may stand in, with stone and water in it, open to air at x 1.5.
    w.fill({-4, 1, -4}, {1, 1, 4}, "base:grass_1");
    w.fill({1, 1, -2}, {1, 1, 0}, STONE);
    w.fill({0, 1, 2}, {1, 1, 3}, WATER);
}

}  // namespace

// Walkers with a box are rated column by column; every position of a varied patch, for boxes
// wider than a node, narrow and lopsided, rates as the point-by-point rating does.
TEST(PositionRating, TheWalkersColumnRatingAgreesWithThePointByPointRating) {
    TestWorld w(mob_spec({}));
    rating_patch(w);
    const environment_record envs[] = {land(), {.media = {"air", "base:grass_1"}}, {.media = {"base:grass_1"}}};
    const std::array<double, 6> boxes[] = {{-0.4, -0.5, -0.4, 0.4, 0.5, 0.4},
                                           {-0.9, -0.5, -0.9, 0.9, 1.0, 0.9},
                                           {-0.05, -0.2, -0.05, 0.05, 0.2, 0.05},
                                           {-0.2, -1.2, -0.6, 0.5, 0.4, 0.3}};
    namespace d = environment::detail;
    size_t differing = 0;
    for (const environment_record& env : envs)
        for (const auto& box : boxes) {
            position_subject who{.collisionbox = box, .environment = &env, .canfly = false};
            env_node_table::view table = d::node_table(&env);
            for (double y : {-0.5, 0.0, 0.25, 0.5, 1.0, -2.5})
                for (int i = 0; i <= 40; ++i)
                    for (int k = 0; k <= 40; ++k) {
                        Vec3 p{-3 + 0.15 * i, y, -3 + 0.15 * k};
                        d::node_reads reads;
                        std::string by_columns = d::rate(p, who, table, reads).shortstring();
                        std::string by_points = d::rate_by_points(p, who, table, reads).shortstring();
                        if (by_columns != by_points && ++differing <= 5)
                            ADD_FAILURE() << p.x << "," << p.y << "," << p.z << " box " << box[3] << ": "
                                          << by_columns << " vs " << by_points;
                    }
        }
    EXPECT_EQ(differing, 0u);
}

// The media test alone gives the full rating's media quality and warnings, for walkers and
// flyers with boxes wider than a node, narrow and lopsided, and at the edge of readable
// coordinates.
TEST(PositionRating, TheMediaTestAloneGivesTheRatingsMedia) {
    TestWorld w(mob_spec({}));
    rating_patch(w);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    const environment_record envs[] = {land(), {.media = {"air", "base:grass_1"}}, {.media = {"base:grass_1"}}};
    const std::array<double, 6> boxes[] = {{-0.4, -0.5, -0.4, 0.4, 0.5, 0.4},
                                           {-0.9, -0.5, -0.9, 0.9, 1.0, 0.9},
                                           {-0.05, -0.2, -0.05, 0.05, 0.2, 0.05},
                                           {-0.2, -1.2, -0.6, 0.5, 0.4, 0.3}};
    std::vector<Vec3> positions;
    for (double y : {-0.5, 0.0, 0.5, 1.0})
        for (int i = 0; i <= 30; ++i)
            for (int k = 0; k <= 30; ++k) positions.push_back({-3 + 0.2 * i, y, -3 + 0.2 * k});
    positions.push_back({1e9 - 0.3, 0, 0.2});
    positions.push_back({0.3, 0, -1e9 + 0.2});
    namespace d = environment::detail;
    size_t differing = 0, warned = 0;
    for (const environment_record& env : envs)
        for (const auto& box : boxes)
            for (bool fly : {false, true}) {
                position_subject who{.collisionbox = box, .environment = &env, .canfly = fly};
                env_node_table::view table = d::node_table(&env);
                for (const Vec3& p : positions) {
                    d::node_reads reads;
                    w.capture().clear();
                    const int full = d::rate(p, who, table, reads).media_quality;
                    const size_t full_lines = w.capture().log.size();
                    w.capture().clear();
                    const int alone = d::media_quality_of(p, who, table, reads);
                    warned += full_lines > 0;
                    if ((alone != full || w.capture().log.size() != full_lines) && ++differing <= 5)
                        ADD_FAILURE() << platform::printpos(p) << " box " << box[3] << " fly " << fly << ": " << alone
                                      << " vs " << full << ", " << w.capture().log.size() << " vs " << full_lines
                                      << " warnings";
                }
            }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(warned, 0u);
}

TEST(PositionRating, MediaScanStopsAtTheFirstCornerInAir) {
    // Corner 1 is (1,0,1), corner 2 (1,0,0) for a box of 0.4 around (0.5, 0, 0.5).
    for (auto [first, second, expected] :
         {std::tuple{"air", STONE, MQ_IN_AIR}, std::tuple{STONE.c_str(), std::string("air"), MQ_SOLID}}) {
        TestWorld w(mob_spec({}));
        patch(w);
        w.fill({-1, 0, -1}, {2, 0, 2}, "base:grass_1");
        w.fill({1, 0, 1}, {1, 0, 1}, first);
        w.fill({1, 0, 0}, {1, 0, 0}, second);
        environment_record env{.media = {"base:grass_1"}};
        EXPECT_EQ(environment::pos_quality({0.5, 0, 0.5}, walker(env)).media_quality, expected) << first;
    }
}

TEST(PositionRating, TheSpawnModelAtAWholePositionLooksAtOneNodeOnly) {
    TestWorld w(mob_spec({}));
    patch(w);
    w.fill({-2, -1, -2}, {2, -1, 2}, GRASS);
    w.fill({1, 0, -1}, {1, 0, 1}, STONE);  // a wall right next to the node
    environment_record env = land();
    position_subject spawn_model{.environment = &env, .canfly = false};
    EXPECT_EQ(environment::pos_quality({0, 0, 0}, spawn_model).shortstring(), "true:100;100,100;100,100,100;100");
    EXPECT_EQ(environment::pos_quality({0.5, 0, 0}, spawn_model).media_quality, MQ_SOLID);
}

TEST(PositionRating, OldStateShortcutAndOrdering) {
    position_quality good;  // start values
    good.geometry_quality = GQ_FULL;
    good.center_geometry_quality = GQ_FULL;
    good.surface_quality_max = SQ_OK;
    position_quality edge = good;
    edge.geometry_quality = GQ_PARTIAL;
    edge.surface_quality_min = SQ_WRONG;
    position_quality worse = edge;
    worse.surface_quality_max = SQ_WRONG;

    // Beating the old state passes although the geometry and surface minimums fail ...
    EXPECT_FALSE(environment::evaluate_state(edge, LT_GOOD_POS));
    quality_limits with_old = LT_GOOD_POS;
    with_old.old_state = worse;
    EXPECT_TRUE(environment::evaluate_state(edge, with_old));
    // ... but never past the media and centre minimums.
    position_quality edge_no_center = edge;
    edge_no_center.center_geometry_quality = GQ_NONE;
    quality_limits centred = with_old;
    centred.min_geom_center = GQ_FULL;
    EXPECT_FALSE(environment::evaluate_state(edge_no_center, centred));
    position_quality wet = edge;
    wet.media_quality = MQ_IN_WATER;
    position_quality wetter = worse;
    wetter.media_quality = MQ_SOLID;
    with_old.old_state = wetter;
    EXPECT_FALSE(environment::evaluate_state(wet, with_old));
    // An empty limit table passes every valid record, no invalid one.
    position_quality invalid;
    invalid.valid = false;
    EXPECT_TRUE(environment::evaluate_state(worse, quality_limits{}));
    EXPECT_FALSE(environment::evaluate_state(invalid, quality_limits{}));

    EXPECT_EQ(environment::compare_state(good, good), 0);
    EXPECT_EQ(environment::compare_state(edge, good), 1);
    EXPECT_EQ(environment::compare_state(good, edge), -1);
    position_quality mixed = good;
    mixed.media_quality = MQ_IN_AIR;
    mixed.surface_quality_min = SQ_OK;
    EXPECT_EQ(environment::compare_state(mixed, edge), 0);  // better in one field, worse in another
    EXPECT_EQ(environment::compare_state(invalid, worse), 1);
    EXPECT_EQ(environment::compare_state(worse, invalid), -1);
    // The centre fields take no part.
    position_quality centre_only = good;
    centre_only.center_geometry_quality = GQ_NONE;
    centre_only.surface_quality_center = SQ_WRONG;
    EXPECT_EQ(environment::compare_state(good, centre_only), 0);
}

TEST(PositionRating, TextRenderings) {
    position_quality q;
    q.geometry_quality = GQ_PARTIAL;
    q.center_geometry_quality = GQ_FULL;
    q.surface_quality_min = SQ_POSSIBLE;
    q.surface_quality_max = SQ_OK;
    q.surface_quality_center = SQ_OK;
    EXPECT_EQ(q.shortstring(), "true:100;60,100;60,100,100;100");
    q.media_quality = 42;
    EXPECT_EQ(q.tostring(),
              "\nState: true"
              "\n\tmedia_quality: (42) "
              "\n\tgeometry_quality: (60) partial contact"
              "\n\tcenter_geometry_quality: (100) contact"
              "\n\tsurface_quality_min: (60) possible"
              "\n\tsurface_quality_max: (100) ok"
              "\n\tsurface_quality_center: (100) ok"
              "\n\tlevel_quality: (100) ok\n");
}

TEST(Environments, CheckSurfaceWithoutSurfacesUsesTheNodeDefinition) {
    TestWorld w(mob_spec({}));
    patch(w);
    w.fill({0, -1, 0}, {0, -1, 0}, STONE);
    w.fill({1, -1, 0}, {1, -1, 0}, WATER);
    w.fill({2, -1, 0}, {2, -1, 0}, "nowhere:thing");
    using R = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(environment::checksurface({0, 0, 0}, std::nullopt), (R{"ok", STONE}));
    EXPECT_EQ(environment::checksurface({1, 0, 0}, std::nullopt), (R{"wrong_surface", WATER}));
    EXPECT_EQ(environment::checksurface({2, 0, 0}, std::nullopt), (R{"wrong_surface", "nowhere:thing"}));
    environment_surfaces both{.good = {STONE}, .possible = std::vector{STONE, WATER}};
    EXPECT_EQ(environment::checksurface({0, 0, 0}, both), (R{"ok", STONE}));
    EXPECT_EQ(environment::checksurface({1, 0, 0}, both), (R{"possible_surface", WATER}));
    EXPECT_EQ(environment::checksurface({0, std::nan(""), 0}, both), (R{"wrong_surface", std::nullopt}));
    EXPECT_FALSE(environment::is_media_element("air", nullptr));
}

TEST(Environments, PosIsOkForWalkers) {
    TestWorld w(mob_spec({}));
    patch(w);
    w.fill({-3, -1, -3}, {3, -1, 3}, GRASS);
    environment_record env = land();
    position_subject who = walker(env);
    // Centre in water, corners in stone: the centre is looked at first.
    w.fill({-1, 0, -1}, {1, 0, 1}, STONE);
    w.fill({0, 0, 0}, {0, 0, 0}, WATER);
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "in_water");
    // Centre in stone, corners in the air around it: no collision; the ground and surface decide.
    w.fill({-1, 0, -1}, {1, 0, 1}, "air");
    w.fill({0, 0, 0}, {0, 0, 0}, STONE);
    position_subject wide = who;
    wide.collisionbox = {-0.6, -0.5, -0.6, 0.6, 0.5, 0.6};
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, wide), "ok");
    // A corner in a one-node step of grass, with room on top of it.
    w.fill({-1, 0, -1}, {1, 0, 1}, "air");
    w.fill({1, 0, -1}, {1, 0, 1}, GRASS);
    EXPECT_EQ(environment::pos_is_ok({0.6, 0, 0}, who), "collision_jumpable");
    EXPECT_EQ(environment::pos_is_ok({0.6, 0, 0}, who, true), "collision");
    EXPECT_EQ(environment::pos_is_ok({0.3, 0, 0}, who), "collision");  // one node up would be a drop
    // More than one node above the ground.
    EXPECT_EQ(environment::pos_is_ok({-2, 3, -2}, who), "drop");
    EXPECT_EQ(environment::pos_is_ok({-2, std::nan(""), -2}, who), "invalid");
}

TEST(Environments, PosIsOkKeepsFlyersInTheirBand) {
    TestWorld w(mob_spec({}));
    w.area({-3, -25, -3}, {3, 12, 3});
    w.fill({-3, -1, -3}, {3, -1, 3}, GRASS);
    w.fill({-3, -25, -3}, {3, -2, 3}, WATER);
    environment_record air_band{.media = {"air"}, .min_height_above_ground = 2, .max_height_above_ground = 10};
    position_subject bird = walker(air_band);
    bird.canfly = true;
    // Above the grass at y -1 the band 2..10 above the surface is y 1 to 9.
    EXPECT_EQ(environment::pos_is_ok({0, 3, 0}, bird), "wrong_surface");  // air below is not walkable
    EXPECT_EQ(environment::get_absolute_min_max_pos(air_band, {0, 3, 0}), (std::pair<double, double>{1, 9}));
    // Exactly at the limits is inside.
    EXPECT_EQ(environment::pos_is_ok({0, 1, 0}, bird), "wrong_surface");
    EXPECT_EQ(environment::pos_is_ok({0, 9, 0}, bird), "wrong_surface");
    EXPECT_EQ(environment::pos_is_ok({0, 10, 0}, bird), "above_limit");
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, bird), "below_limit");

    environment_record sea{.media = {WATER}, .min_height_above_ground = -20, .max_height_above_ground = -5};
    position_subject fish = walker(sea);
    fish.canfly = true;
    EXPECT_EQ(environment::pos_is_ok({0, -3, 0}, fish), "above_limit");
    EXPECT_EQ(environment::pos_is_ok({0, -21, 0}, fish), "below_limit");
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, fish), "in_air");
}

TEST(Environments, DefaultGravityByMedium) {
    TestWorld w(mob_spec({}));
    patch(w);
    w.fill({0, 0, 0}, {0, 0, 0}, WATER);
    w.fill({1, 0, 0}, {1, 0, 0}, "base:lava_source");
    w.fill({2, 0, 0}, {2, 0, 0}, "base:lava_flowing");
    const environment_record water{.media = {WATER}}, air{.media = {"air"}};
    struct gravity_case {
        std::optional<Vec3> pos;
        const environment_record* env;
        bool fly;
        std::optional<double> expected;
    };
    const gravity_case cases[] = {
        {std::nullopt, &air, false, std::nullopt},
        {Vec3{0, std::nan(""), 0}, &air, false, std::nullopt},
        {Vec3{0, 0, 0}, &water, true, 0.0},
        {Vec3{0, 0, 0}, &water, false, -2.5},
        {Vec3{0, 0, 0}, nullptr, true, -2.5},
        {Vec3{0, 1, 0}, &water, true, -9.81},  // a fish in the air
        {Vec3{0, 1, 0}, &air, true, 0.0},
        {Vec3{1, 0, 0}, &air, false, 0.1},
        {Vec3{2, 0, 0}, &air, false, -9.81},
    };
    // By the media list and by the environment alike.
    for (const gravity_case& c : cases) {
        const auto& media = c.env ? c.env->media : environment::no_media_list();
        EXPECT_EQ(environment::get_default_gravity(c.pos, media, c.fly), c.expected);
        EXPECT_EQ(environment::get_default_gravity(c.pos, c.env, c.fly), c.expected);
    }
}

// The position tests class nodes by tables built from the lists and the node definitions, and
// memoise node reads: a change of any of them shows in the next test.
TEST(Environments, TestsFollowChangedNodesListsAndDefinitions) {
    TestWorld w(mob_spec({}));
    patch(w);
    w.fill({-3, -1, -3}, {3, -1, 3}, GRASS);
    environment_record env = land();
    position_subject who = walker(env);
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "ok");
    w.fill({-1, -1, -1}, {1, -1, 1}, DIRT);
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "possible_surface");
    EXPECT_EQ(environment::pos_quality({0, 0, 0}, who).surface_quality_min, SQ_POSSIBLE);
    env.surfaces->possible.reset();
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "wrong_surface");
    env.surfaces->good.push_back(DIRT);
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "ok");
    w.fill({0, 0, 0}, {0, 0, 0}, "base:grass_1");
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "collision");
    EXPECT_EQ(environment::pos_quality({0, 0, 0}, who).media_quality, MQ_SOLID);
    env.media.push_back("base:grass_1");
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, who), "ok");
    EXPECT_EQ(environment::pos_quality({0, 0, 0}, who).media_quality, MQ_IN_MEDIA);
    // Without surface lists any walkable node is good: a definition that stops being walkable
    // is a wrong surface from then on.
    environment_record bare{.media = {"air", "base:grass_1"}};
    position_subject plain = walker(bare);
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, plain), "ok");
    ASSERT_TRUE(platform::override_node(DIRT, [](NodeDef& d) { d.walkable = false; }));
    EXPECT_EQ(environment::pos_is_ok({0, 0, 0}, plain), "wrong_surface");
    EXPECT_FALSE(environment::body_fits({-0.4, -0.5, -0.4, 0.4, 0.5, 0.4}, {2, -1, 2}));
    EXPECT_TRUE(environment::body_fits({-0.4, -0.5, -0.4, 0.4, 0.5, 0.4}, {0, -1, 0}));
}

TEST(Environments, SameLevelSearchDrawsAmongAllRings) {
    mob_prototype m = test_mob();
    TestWorld w(mob_spec({m}));
    patch(w);
    w.fill({-4, -1, -4}, {4, -1, 4}, STONE);
    mob_entity* mob = add_mob({0, 0, 0});
    ASSERT_NE(mob, nullptr);
    int visited = 0;
    std::vector<Vec3> seen;
    auto counting = [&](const position_quality&) {
        ++visited;
        return true;
    };
    w.random().script({0.999});  // the last of the 24 candidates: a ring-2 position
    auto spot = environment::get_pos_same_level({0.2, 0.1, -0.3}, 2, *mob, counting);
    EXPECT_EQ(visited, 24);
    EXPECT_EQ(spot, (Vec3{-2, 0, -1}));
    w.random().script({0.0});
    EXPECT_EQ(environment::get_pos_same_level({0, 0, 0}, 2, *mob, counting), (Vec3{-1, 0, -1}));
    EXPECT_EQ(environment::get_pos_same_level({0, 0, 0}, 2, *mob, [](const position_quality&) { return false; }),
              std::nullopt);
    // Only the positions that pass the check are candidates.
    w.fill({-4, 0, -4}, {4, 0, 4}, STONE);
    w.fill({1, 0, 0}, {1, 0, 0}, "air");
    w.random().script({0.5});
    EXPECT_EQ(environment::get_suitable_pos_same_level({0, 0, 0}, 1, *mob), (Vec3{1, 0, 0}));
}

// A step that tries several checks on the same rings rates each spot once: every pick gives
// the spot, the random draw and the warnings of a search of its own, for walkers and a flyer,
// every spot rule and rings 1 and 2, over a varied patch and at the edge of readable
// coordinates (ring spots there are invalid and warn at every search).
TEST(Environments, RingsRatedOnceGiveWhatSearchesOfTheirOwnGive) {
    mob_prototype wide = test_mob("wide");
    wide.states[0].graphics_3d->collisionbox = {-0.9, -0.5, -0.9, 0.9, 1.0, 0.9};
    mob_prototype flyer = test_mob("flyer");
    flyer.movement.canfly = true;
    TestWorld w(mob_spec({test_mob(), wide, flyer}));
    rating_patch(w);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    std::vector<mob_entity*> mobs;
    for (const char* name : {"testmobs:critter", "testmobs:wide", "testmobs:flyer"}) {
        mobs.push_back(add_mob({0, 3, 0}, name));
        ASSERT_NE(mobs.back(), nullptr) << name;
    }
    const environment_record envs[] = {land(), {.media = {"air", "base:grass_1"}}};
    using environment::spot_rule;
    // One pick: rings, limits (nullptr: suitable, then accept_possible for `possible`).
    struct pick_row {
        int rings;
        const quality_limits* limits;
        bool possible;
    };
    std::vector<pick_row> picks;
    for (const limit_row& r : ALL_LIMITS) picks.push_back({1, r.limits, false});
    picks.push_back({2, &LT_SAFE_EDGE_POS, false});
    picks.push_back({1, &LT_EDGE_POS, false});
    picks.push_back({1, nullptr, false});
    picks.push_back({1, nullptr, true});
    picks.push_back({2, nullptr, true});
    auto script = [&w, &picks] {
        w.random().clear_script();
        for (size_t i = 0; i < picks.size(); ++i) w.random().script_value(0.07 + 0.61 * double(i % 3) / 2);
    };
    auto results = [&](mob_entity& m, const Vec3& pos, spot_rule rule, bool shared) {
        script();
        w.capture().clear();
        std::string out;
        std::optional<environment::same_level_spots> spots;
        if (shared) spots.emplace(pos, m, rule);
        for (const pick_row& r : picks) {
            std::optional<Vec3> spot;
            if (shared)
                spot = r.limits ? spots->pick(r.rings, *r.limits) : spots->pick_suitable(r.rings, r.possible);
            else if (r.limits)
                spot = environment::get_pos_same_level(
                    pos, r.rings, m,
                    [&r](const position_quality& q) { return environment::evaluate_state(q, *r.limits); }, rule);
            else
                spot = environment::get_suitable_pos_same_level(pos, r.rings, m, r.possible, rule);
            out += spot ? platform::printpos(*spot) : std::string("none");
            out += " ";
        }
        out += "draws left " + std::to_string(w.random().scripted_left());
        for (const auto& line : w.capture().log) out += "\n" + line.text;
        return out;
    };
    std::vector<Vec3> positions;
    for (double y : {-0.5, 0.0, 0.5, 1.0})
        for (int i = 0; i <= 12; ++i)
            for (int k = 0; k <= 12; ++k) positions.push_back({-3.2 + 0.5 * i, y, -3.1 + 0.5 * k});
    positions.push_back({1e9 - 0.6, 0, 0.2});
    positions.push_back({0.3, 0, -1e9 + 1.4});
    size_t differing = 0, found = 0, warned = 0;
    for (const environment_record& env : envs)
        for (mob_entity* m : mobs) {
            m->environment = &env;
            for (spot_rule rule : {spot_rule::any, spot_rule::free_node, spot_rule::free_body})
                for (const Vec3& p : positions) {
                    std::string once = results(*m, p, rule, true);
                    std::string own = results(*m, p, rule, false);
                    found += once.find('(') != std::string::npos;
                    warned += once.find("invalid node") != std::string::npos;
                    if (once != own && ++differing <= 5)
                        ADD_FAILURE() << m->data->name << " at " << platform::printpos(p) << " rule " << int(rule)
                                      << ":\n" << once << "\nvs\n" << own;
                }
        }
    EXPECT_EQ(differing, 0u);
    // The table has spots to find and spots that warn.
    EXPECT_GT(found, 0u);
    EXPECT_GT(warned, 0u);
}

TEST(Environments, FixBasePosSeatsTallMobsOnTheGround) {
    mob_prototype tall = test_mob("tall");
    tall.states[0].graphics_3d->collisionbox = {-0.4, -1, -0.4, 0.4, 1, 0.4};
    TestWorld w(mob_spec({test_mob(), tall}));
    w.area({-4, 0, -4}, {4, 14, 4});
    w.fill({-4, 9, -4}, {4, 9, 4}, DIRT);
    // Centre 10, bottom check at 9.1 finds dirt, d is 1: the activation puts the mob at 10.5.
    mob_entity* m = add_mob({0, 10, 0}, "testmobs:tall");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object.get_pos(), (Vec3{0, 10.5, 0}));
    EXPECT_EQ(m->dynamic_data->spawning->spawnpoint, (Vec3{0, 10.5, 0}));
    m->object.set_pos({0, 10, 0});
    EXPECT_EQ(environment::fix_base_pos(*m, 1), (Vec3{0, 10, 0}));
    EXPECT_EQ(m->object.get_pos(), (Vec3{0, 10.5, 0}));
    // A box reaching 0.5 below the centre is left alone.
    mob_entity* small = add_mob({2, 10.2, 2});
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(environment::fix_base_pos(*small, 0.5), (Vec3{2, 10.2, 2}));
    EXPECT_EQ(small->object.get_pos(), (Vec3{2, 10.2, 2}));
}

TEST(Environments, TheFrameworkRegistersItsEnvironmentsOnce) {
    TestWorld w(mob_spec({}));
    for (const char* id : {"flight_1", "meadow", "on_ground_1", "on_ground_2", "open_waters", "shallow_waters",
                           "deep_water", "simple_air"})
        EXPECT_NE(environment::get(id), nullptr) << id;
    EXPECT_EQ(faunex_env_placable_items().size(), 4u);
    EXPECT_EQ(faunex_env_plants().size(), 9u);
    EXPECT_EQ(faunex_env_flowers().size(), 6u);
    const environment_record* g2 = environment::get("on_ground_2");
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->media.size(), 20u);
    EXPECT_EQ(g2->media.front(), "air");
    EXPECT_EQ(g2->surfaces->good.size(), 14u);
    EXPECT_FALSE(faunex_register_environment("on_ground_2", environment_record{.media = {"x"}}));
    EXPECT_EQ(environment::get("on_ground_2")->media.size(), 20u);
    // Land environments take air and plants; water ones their water, with water below good
    // and the spawn depths inside their bands.
    for (const char* id : {"meadow", "on_ground_1"}) {
        const environment_record& e = *environment::get(id);
        EXPECT_TRUE(environment::is_media_element("air", &e.media)) << id;
        EXPECT_TRUE(environment::is_media_element("base:grass_3", &e.media)) << id;
        EXPECT_TRUE(faunex_contains(e.surfaces->good, GRASS)) << id;
    }
    for (auto [id, lo, hi] : {std::tuple{"open_waters", -10, 0}, std::tuple{"shallow_waters", -10, 0},
                              std::tuple{"deep_water", -50, -20}}) {
        const environment_record& e = *environment::get(id);
        EXPECT_TRUE(environment::is_media_element(WATER, &e.media)) << id;
        EXPECT_TRUE(environment::is_media_element("base:water_flowing", &e.media)) << id;
        EXPECT_TRUE(faunex_contains(e.surfaces->good, WATER)) << id;
        EXPECT_LE(*e.min_height_above_ground, lo) << id;
        EXPECT_GE(*e.max_height_above_ground, hi) << id;
    }
}
