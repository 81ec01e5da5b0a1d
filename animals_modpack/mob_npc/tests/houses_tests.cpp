// The house builder, its ground test, the house list, map-generation houses and "build_house".

#include <gtest/gtest.h>

#include <cmath>

#include "base/base.hpp"
#include "doors/doors.hpp"
#include "dye/dye.hpp"
#include "faunex/faunex.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_npc/houses.hpp"
#include "mob_npc/mob_npc.hpp"
#include "platform/chat.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "stairs/stairs.hpp"
#include "wool/wool.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

// The default is an empty map without a given directory. Tests that restart a world or use flat
// ground pass their own values. The package under test is listed last, after those it depends on.
WorldSpec npc_spec(std::string mapgen = "empty", std::filesystem::path dir = {}) {
    WorldSpec s;
    s.packages = {&base::package(),  &dye::package(),    &wool::package(),   &faunex::package(),
                  &doors::package(), &stairs::package(), &mob_npc::package()};
    s.mapgen = std::move(mapgen);
    s.world_dir = std::move(dir);
    return s;
}

// Chunk 0 spans -32..47 on every axis: a site there is loaded, one node past 47 is not.
class HouseTest : public ::testing::Test {
protected:
    // Gives the tests a flat floor with its grass at y 8 and dirt below, so a house origin at y 8
    // replaces the grass with its floor. The fill ends at x and z 45, short of the chunk's edge at
    // 47, which some refusals below rely on.
    HouseTest() : w(npc_spec()) {
        w.area({-32, -32, -32}, {47, 47, 47});
        w.fill({-30, 7, -30}, {45, 7, 45}, base::DIRT);
        w.fill({-30, 8, -30}, {45, 8, 45}, base::DIRT_WITH_GRASS);
    }

    static std::string at(V3i p) { return get_node(p).name; }
    static size_t count_in(V3i a, V3i b, const std::string& node) { return find_nodes_in_area(a, b, {node}).size(); }

    // Every node of a box, to see that a refused build changed nothing.
    static std::vector<Node> snapshot(V3i a, V3i b) {
        // Compares whole nodes, not just names, so a changed param2 would show up too.
        std::vector<Node> out;
        for (int z = a.z; z <= b.z; ++z)
            for (int y = a.y; y <= b.y; ++y)
                for (int x = a.x; x <= b.x; ++x) out.push_back(get_node(V3i{x, y, z}));
        return out;
    }

    // Objects already marked for removal are left out, so the counts cover those that remain.
    static std::vector<ObjectRef> entities_of(std::string_view type) {
        std::vector<ObjectRef> out;
        for (ObjectRef o : active_entities())
            if (o.entity_name() == type && !o.removal_pending()) out.push_back(o);
        return out;
    }

    TestWorld w;
};

TEST_F(HouseTest, WallsArePlanesLinesOrPointsOfOrderedCorners) {
    struct Case {
        const char* what;
        Vec3 first, second;
        bool built;
        size_t nodes;
    };
    // The counts follow from the boxes, ends included: the plane of x has 3 heights times 4 in z,
    // 12 nodes, and the plane of z has 3 times 2, 6 nodes.
    const Case cases[] = {
        {"corners differing in all three", {0, 10, 0}, {2, 12, 2}, false, 0},
        {"a second corner smaller in x", {2, 10, 0}, {0, 10, 0}, false, 0},
        {"a second corner smaller in z", {0, 10, 2}, {0, 12, 0}, false, 0},
        {"a plane of x", {0, 10, 0}, {0, 12, 3}, true, 12},
        {"a plane of z", {0, 10, 0}, {2, 11, 0}, true, 6},
        {"a line", {0, 10, 0}, {3, 10, 0}, true, 4},
        {"a point", {1, 11, 1}, {1, 11, 1}, true, 1},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so the count does not include bricks of an earlier one.
        w.fill({-2, 9, -2}, {5, 14, 5}, "air");
        EXPECT_EQ(building_spawner::buid_wall(base::BRICK, c.first, c.second, 0), c.built) << c.what;
        EXPECT_EQ(count_in({-2, 9, -2}, {5, 14, 5}, base::BRICK), c.nodes) << c.what;
    }
    // A single point agrees in all three coordinates and is walked three times, and still ends as
    // one torch with the given orientation.
    EXPECT_TRUE(building_spawner::buid_wall(base::TORCH, {4, 10, 4}, {4, 10, 4}, 5));
    EXPECT_EQ(get_node(V3i{4, 10, 4}).param2, 5) << "the orientation is the node's param2";
}

TEST_F(HouseTest, AColumnPassesWithAirAndGroundAmongItsLoadedNodes) {
    struct Case {
        const char* what;
        std::vector<const char*> nodes;  // y - 1 to y + 2, from below
        bool passes;
    };
    // The lists run from the bottom up. The desert stone case has its ground above the air and
    // shows that the order does not matter; the water case has ground but no air.
    const Case cases[] = {
        {"grass under air", {base::DIRT, base::DIRT_WITH_GRASS, "air", "air"}, true},
        {"all stone", {base::STONE, base::STONE, base::STONE, base::STONE}, false},
        {"all air", {"air", "air", "air", "air"}, false},
        {"desert sand under air", {base::DESERT_SAND, "air", "air", "air"}, true},
        {"desert stone at the top", {"air", "air", "air", base::DESERT_STONE}, true},
        {"sand is no ground", {base::SAND, base::SAND, "air", "air"}, false},
        {"water is neither", {base::WATER_SOURCE, base::WATER_SOURCE, base::DIRT, base::DIRT}, false},
    };
    int x = -20;
    for (const Case& c : cases) {
        // The nodes go to y 9 to 12, exactly the four that column_passes reads for y 10.
        for (int i = 0; i < 4; ++i) set_node(V3i{x, 9 + i, 0}, Node{c.nodes[size_t(i)], 0, 0});
        EXPECT_EQ(building_spawner::column_passes(x, 10, 0), c.passes) << c.what;
        // Every case gets its own column, so no case sees the nodes of another.
        x += 2;
    }
    // At the top of the loaded chunk the nodes 48 and 49 are not loaded and are skipped.
    set_node(V3i{0, 46, 0}, Node{base::STONE, 0, 0});
    // For y 47 the column would span 46 to 49. The two loaded nodes are the stone at 46 and the
    // air at 47, which is enough to pass.
    EXPECT_TRUE(building_spawner::column_passes(0, 47, 0)) << "stone and air loaded";
    set_node(V3i{0, 46, 0}, Node{"air", 0, 0});
    EXPECT_FALSE(building_spawner::column_passes(0, 47, 0)) << "only air loaded";
    // Far outside the loaded chunk all four nodes are skipped, so neither air nor ground is found.
    EXPECT_FALSE(building_spawner::column_passes(200, 8, 200)) << "nothing loaded";

    EXPECT_FALSE(building_spawner::checkfloor({0, 8, 0}, {3, 9, 3})) << "corners at two heights";
    EXPECT_FALSE(building_spawner::checkfloor({3, 8, 0}, {0, 8, 3})) << "a smaller second corner";
    // Each of these 16 columns has dirt at 7, grass at 8 and air at 9 and 10.
    EXPECT_TRUE(building_spawner::checkfloor({0, 8, 0}, {3, 8, 3}));
}

TEST_F(HouseTest, TheGroundTestCoversOneNodeMoreThanTheWallsOnEverySide) {
    struct Case {
        const blueprint* print;
        V3i bad_column;  // relative to the origin
        bool built;
    };
    const blueprint& house = blueprint_normalhouse();
    const blueprint& hut = blueprint_hut();
    // The house has sizes 8 and 10, so the test spans -1 to 9 in x and -1 to 11 in z; the hut with
    // 5 and 4 spans -1 to 6 and -1 to 5. A bad column in a corner of that area refuses the build,
    // and one step outside it does not matter.
    const Case cases[] = {
        {&house, {-1, 0, -1}, false}, {&house, {9, 0, 11}, false}, {&house, {10, 0, 11}, true},
        {&house, {9, 0, 12}, true},   {&hut, {-1, 0, -1}, false},  {&hut, {6, 0, 5}, false},
        {&hut, {7, 0, 5}, true},      {&hut, {6, 0, 6}, true},
    };
    const Vec3 origin{0, 8, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.print == &house ? "house" : "hut") << " bad column "
                                          << printpos(c.bad_column.to_vec()));
        // Restores flat ground under air, because the previous case may have left a house or a
        // stone column.
        w.fill({-3, 9, -3}, {14, 18, 14}, "air");
        w.fill({-3, 8, -3}, {14, 8, 14}, base::DIRT_WITH_GRASS);
        V3i bad = node_pos(origin) + c.bad_column;
        w.fill(bad + V3i{0, 1, 0}, bad + V3i{0, 2, 0}, base::STONE);  // no air in that column
        // With the line above, this fills y 7 to 10 with stone, all four nodes the ground test
        // reads at y 8. Ground is present but air is not, so the column fails.
        w.fill(bad - V3i{0, 1, 0}, bad, base::STONE);
        std::vector<Node> before = snapshot({-3, 7, -3}, {14, 18, 14});
        EXPECT_EQ(building_spawner::builder(origin, *c.print, std::nullopt), c.built);
        if (!c.built) {
            EXPECT_EQ(snapshot({-3, 7, -3}, {14, 18, 14}), before) << "a refused site is left as it was";
        }
        // The entities of a built house are removed, and the short step lets the removal take
        // effect before the next case.
        for (ObjectRef o : active_entities()) o.remove();
        w.step(0.01);
    }
}

TEST_F(HouseTest, TheHutAndTheHouseStandAsDrawn) {
    // Node positions below are the origin plus the blueprint offset: the lower door half at offset
    // (1, 1, 0) is found at (11, 9, -3).
    ASSERT_TRUE(building_spawner::builder({10, 8, -3}, blueprint_hut(), std::nullopt));
    EXPECT_EQ(at({11, 9, -3}), doors::DOOR_WOOD_BOTTOM);
    EXPECT_EQ(at({11, 10, -3}), doors::DOOR_WOOD_TOP);
    EXPECT_EQ(at({12, 10, -2}), base::TORCH);
    EXPECT_EQ(get_node(V3i{12, 10, -2}).param2, 5);
    EXPECT_EQ(at({10, 8, -4}), base::COBBLE) << "the strip in front of the door";
    EXPECT_EQ(at({13, 10, -3}), base::GLASS);
    EXPECT_EQ(at({10, 11, 0}), base::WOOD) << "the roof's middle row";
    // One row in front of the wooden row, at offset (0, 3, 2), the trunk of the left wall is not
    // replaced.
    EXPECT_EQ(at({10, 11, -1}), base::TREE) << "the left wall";
    EXPECT_EQ(at({10, 12, -4}), stairs::SLAB_WOOD);
    // The far upper corner of the cleared box, offset (6, 5, 6).
    EXPECT_EQ(at({16, 13, 3}), "air") << "the site is cleared";
    std::vector<ObjectRef> traders = entities_of(mob_npc::TRADER);
    ASSERT_EQ(traders.size(), 1u);
    EXPECT_NEAR(traders[0].get_pos()->x, 14, 1e-9);
    // The blueprint's fractional z is kept: -3 plus 1.5 is -1.5.
    EXPECT_NEAR(traders[0].get_pos()->z, -1.5, 1e-9);
    EXPECT_NEAR(traders[0].get_yaw(), M_PI, 1e-9) << "-pi, kept in [0, 2 pi)";

    // Later entries overwrite earlier ones: windows, door and fireplace replace bricks; the
    // lava lies in the floor under the open fireplace.
    ASSERT_TRUE(building_spawner::builder({20, 8, 20}, blueprint_normalhouse(), std::string(mob_npc::NPC)));
    EXPECT_EQ(at({24, 9, 20}), base::GLASS);
    EXPECT_EQ(at({22, 9, 20}), doors::DOOR_WOOD_BOTTOM);
    // Offset (0, 1, 7): the left wall's brick was replaced by the cobble behind the fireplace.
    EXPECT_EQ(at({20, 9, 27}), base::COBBLE);
    EXPECT_EQ(at({21, 8, 28}), base::LAVA_SOURCE);
    // Offset (1, 1, 8), the opening between the lava below and the chimney that begins one node
    // higher.
    EXPECT_EQ(at({21, 9, 28}), "air");
    EXPECT_EQ(at({23, 15, 23}), base::CLAY) << "the roof's top layer";
    EXPECT_EQ(at({23, 12, 23}), base::TORCH);
    EXPECT_EQ(entities_of(mob_npc::NPC).size(), 1u) << "the NPC stands where the trader would";
    // This is still the trader of the hut built first; the house with the NPC added no second one.
    EXPECT_EQ(entities_of(mob_npc::TRADER).size(), 1u);
    EXPECT_TRUE(building_spawner::spawnpositions().empty()) << "the builder records nothing by itself";
}

TEST_F(HouseTest, ASiteReachingUnloadedNodesIsRefusedAsAWhole) {
    // Ground at the top of the loaded chunk: the ground test passes, the roof would not fit.
    w.fill({-1, 45, -1}, {12, 45, 12}, base::DIRT_WITH_GRASS);
    std::vector<Node> before = snapshot({-1, 44, -1}, {12, 47, 12});
    // With grass at 45 the columns read 44 to 47, which are all loaded. So the refusal in the next
    // step comes from the walls: the hut's clearing goes up six layers, to y 51, past the last
    // loaded node at 47.
    EXPECT_TRUE(building_spawner::checkfloor({-1, 45, -1}, {7, 45, 6}));
    EXPECT_FALSE(building_spawner::builder({0, 45, 0}, blueprint_hut(), std::nullopt));
    EXPECT_EQ(snapshot({-1, 44, -1}, {12, 47, 12}), before);
    EXPECT_TRUE(entities_of(mob_npc::TRADER).empty());
    // So is one past the chunk's +x side.
    EXPECT_FALSE(building_spawner::builder({42, 8, 0}, blueprint_hut(), std::nullopt));
    EXPECT_EQ(at({44, 9, 0}), "air");
}

TEST_F(HouseTest, HousesKeepTheirDistance) {
    // Recorded without building anything, since the distance check looks at the list and not at
    // nodes.
    building_spawner::addspawnpoint({0, 8, 0});
    EXPECT_TRUE(building_spawner::checkdistance({750, 8, 0}, 750)) << "exactly the distance is allowed";
    EXPECT_FALSE(building_spawner::checkdistance({749.9, 8, 0}, 750));
    EXPECT_FALSE(building_spawner::checkdistance({0, 8, 0}, 750));
    // The entry is written to the world setting at once, without waiting for a shutdown.
    EXPECT_EQ(faunex_get_world_setting(building_spawner::SPAWNPOS_SETTING).as_string(), "{{x=0,y=8,z=0}}");
}

TEST(HouseList, IsReadBackAfterARestartAndAnUnreadableOneIsEmpty) {
    TempDir dir;
    {
        TestWorld w(npc_spec("empty", dir.path()));
        // Loading the package stored the empty list, as a new world had none.
        EXPECT_EQ(faunex_get_world_setting(building_spawner::SPAWNPOS_SETTING).as_string(), "{}");
        building_spawner::addspawnpoint({100, 8, -20});
        w.restart();
        ASSERT_EQ(building_spawner::spawnpositions().size(), 1u);
        EXPECT_EQ(building_spawner::spawnpositions()[0], (Vec3{100, 8, -20}));
        // 800 less 100 is 700, nearer than 750, so the entry read back counts in the distance
        // check.
        EXPECT_FALSE(building_spawner::checkdistance({800, 8, -20}, 750));
    }
    struct Case {
        const char* stored;
        size_t kept;
        const char* log;
    };
    // The first text does not parse and the second parses to a string instead of a table, so both
    // lose the whole list. In the third, the entry with a text as x, the bare 5 and the entry
    // without z are dropped and one position stays.
    const Case cases[] = {
        {"{{", 0, "the stored house positions do not decode"},
        {"\"text\"", 0, "the stored house positions do not decode"},
        {"{{x=1,y=2,z=3},{x=\"a\",y=1,z=1},5,{x=4,y=5}}", 1, "dropped 3 stored house positions"},
    };
    for (const Case& c : cases) {
        TempDir d;
        {
            TestWorld w(npc_spec("empty", d.path()));
            // Written in a first world that ends with the inner block. The second world on the
            // same directory then reads the text while its packages load.
            faunex_set_world_setting(building_spawner::SPAWNPOS_SETTING, c.stored);
        }
        TestWorld w(npc_spec("empty", d.path()));
        EXPECT_EQ(building_spawner::spawnpositions().size(), c.kept) << c.stored;
        EXPECT_EQ(w.capture().count_log(c.log), 1u) << c.stored;
    }
}

// One chunk of flat ground (grass at y 8): the cell's first try at offsets -20, -20 puts the
// origin at (-13, 8, -13), so the house fits the chunk.
TEST(HouseGeneration, BuildsAndRecordsOneHousePerPlaceAndNoneWithin750) {
    // The range has 79 whole numbers and -20 has index 19 counted from -39. The draw aims at the
    // middle of that index's share, so rounding cannot tip it into a neighbour.
    const double OFFSET_MINUS_20 = 19.5 / 79;  // integer(-39, 39)
    // Runs the same expectations with houses built directly and through the job queue.
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "delayed" : "direct");
        TempDir dir;
        TestWorld w(npc_spec("flat", dir.path()));
        faunex_set_world_setting("faunex_delayed_spawning", delayed);
        w.restart();  // the choice is read when the algorithm is set up
        // Offsets, the house draw, the blueprint (the hut), the trader's name.
        w.random().script({OFFSET_MINUS_20, OFFSET_MINUS_20, 0.2, 0.9, 0.0});
        w.area({-32, -32, -32}, {47, 47, 47});
        // Delayed spawning leaves jobs to be worked off in steps. The limit of 300 ends the loop
        // even if the queue never empties, and the checks below then fail instead of the test
        // hanging.
        for (int i = 0; i < 300 && faunex_job_queue::pending() > 0; ++i) w.step(0.1);
        w.random().clear_script();
        ASSERT_EQ(building_spawner::spawnpositions().size(), 1u);
        EXPECT_EQ(building_spawner::spawnpositions()[0], (Vec3{-13, 8, -13}));
        // The door has offset (1, 1, 0) from the origin at (-13, 8, -13).
        EXPECT_EQ(get_node(V3i{-12, 9, -13}).name, doors::DOOR_WOOD_BOTTOM);
        size_t traders = 0;
        for (ObjectRef o : active_entities()) traders += o.entity_name() == mob_npc::TRADER;
        EXPECT_EQ(traders, 1u);
        EXPECT_TRUE(w.capture().has_log("FAUNEX:\tspawn_building spawner for mob mob_npc:npc_trader"));

        // The next chunk lies within 750 of the house: its tries pass the draw but build nothing,
        // even with the trader gone.
        for (ObjectRef o : active_entities()) o.remove();
        w.step(0.01);
        // No fifth value for a trader's name this time, because no house and so no trader is
        // expected.
        w.random().script({OFFSET_MINUS_20, OFFSET_MINUS_20, 0.2, 0.9});
        w.area({48, -32, -32}, {127, 47, 47});
        for (int i = 0; i < 300 && faunex_job_queue::pending() > 0; ++i) w.step(0.1);
        w.random().clear_script();
        EXPECT_EQ(building_spawner::spawnpositions().size(), 1u);
        // The neighbouring chunk is 80 nodes further in x, so the refused origin would be at 67
        // and its door at 68. An origin 80 away from the recorded house is well within 750.
        EXPECT_EQ(get_node(V3i{68, 9, -13}).name, "air");
    }
}

TEST_F(HouseTest, BuildHouseAnswersBadInputWithItsMessagesAndBuildsOnlyOnGoodGround) {
    // The cases follow the order of the handler's checks. At height 30 the hut finds no ground. At
    // x 40 its ground test reaches 46, one past the grass, which ends at 45, and at x 44 it
    // reaches 50, past the loaded chunk.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/build_house invalid parameter count: 0"},
        {"10,8,-3", "/build_house invalid parameter count: 1"},
        {"10,8,-3 2 mob_npc:npc extra", "/build_house invalid parameter count: 4"},
        {"10,8 2", "/build_house invalid position"},
        {"10,8,-3,4 2", "/build_house invalid position"},
        {"10,8,abc 2", "/build_house invalid position"},
        {"10,8,nan 2", "/build_house invalid position"},
        {"10,8,1e9 2", "/build_house invalid position"},
        {"10,8,-3 two", "/build_house invalid blueprintnumber"},
        {"10,8,-3 3", "/build_house no blueprint with number 3 known"},
        {"10,8,-3 1.5", "/build_house no blueprint with number 1.5 known"},
        {"10,8,-3 0", "/build_house no blueprint with number 0 known"},
        {"10,8,-3 2 faunex:lifebar", "/build_house unknown mob name faunex:lifebar"},
        {"10,30,-3 2", "/build_house failed to build house maybe ground wasn't suitable"},
        {"40,8,-3 2", "/build_house failed to build house maybe ground wasn't suitable"},
        {"44,8,-3 2", "/build_house failed to build house maybe ground wasn't suitable"},
    };
    for (auto [param, message] : cases)
        EXPECT_EQ(run_chat_line("admin", std::string("/build_house ") + param), message) << param;
    // This is where the lower door half of the hut from several of the refused lines would stand.
    EXPECT_EQ(get_node(V3i{11, 9, -3}).name, "air") << "nothing was built";

    // A player without the privilege is refused before anything happens.
    w.player("bob", Vec3{0, 9, 0});
    // The answer has to name the missing privilege; its remaining text is left open.
    EXPECT_NE(run_chat_line("bob", "/build_house 10,8,-3 2").find("faunexw_admin"), std::string::npos);
    EXPECT_EQ(get_node(V3i{11, 9, -3}).name, "air");

    // Repeated and trailing blanks are accepted because empty pieces are dropped when the line is
    // split. Success answers with an empty message.
    EXPECT_EQ(run_chat_line("admin", "/build_house  10,8,-3   2 "), "");
    EXPECT_EQ(get_node(V3i{11, 9, -3}).name, doors::DOOR_WOOD_BOTTOM);
    // A fractional position is allowed. The walls are walked from 10.5 and 20.4 in whole steps,
    // and the front wall ends up in row 20.
    EXPECT_EQ(run_chat_line("admin", "/build_house 10.5,8,20.4 1 mob_npc:npc"), "");
    EXPECT_EQ(get_node(V3i{11, 9, 20}).name, base::BRICK) << "the origin is used as given";
    // Two houses now stand, yet the list is empty, so they would not keep generated houses at a
    // distance.
    EXPECT_TRUE(building_spawner::spawnpositions().empty()) << "the command records no house";
}

}  // namespace
