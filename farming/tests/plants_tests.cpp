// Bean poles, cocoa pods, the jack-o'-lantern, grass drops, wild crops and old names.

#include <map>

#include "farming_fixture.hpp"
#include "platform/text.hpp"
#include "platform/mapgen.hpp"

namespace farming_test {
namespace {

// Pins how bean poles, cocoa pods, the lantern, grass drops, wild crops and old names behave,
// mostly by acting as a player on a small farm. Ground is laid with put, which runs no handlers,
// while the step under test goes through place, dig_node or a punch, and a refusal shows as a
// stack that comes back with its count unchanged. Crops grow by a direct call of expire with 160
// s; the pods that appear on trunks need the world itself stepped. Chance is fixed by draws
// scripted before the call that uses them. Registries are read through free functions of the open
// world, so worlds with different packages or generators are opened one after another.
class Beans : public ::testing::Test {
protected:
    Farm f;
    const V3i soil{0, 0, 0}, pole = soil + UP;
    // GoogleTest builds a new fixture for each test, so changes to soil or time in one test do not
    // reach the next. Wet soil and noon are the conditions under which an expiry advances the
    // plant; tests that need others overwrite them.
    void SetUp() override {
        Farm::put(soil, farming::SOIL_WET);
        platform::set_timeofday(NOON);
    }
};

TEST_F(Beans, APoleOnSoilTakesBeansThatGrowToTheFullPlant) {
    // The pole goes into the node in front of the pointed face, here the one over the soil, and
    // one of the two items is spent.
    EXPECT_EQ(f.place_on_top(ItemStack(farming::BEANPOLE, 2), soil).count(), 1);
    EXPECT_EQ(Farm::at(pole), farming::BEANPOLE);
    // Unlike the pole, the beans ignore the node above the pointed one: they turn the pointed pole
    // itself into beanpole_1.
    EXPECT_EQ(f.place(ItemStack(farming::BEANS, 3), PointedThing::node(pole, pole + UP)).count(), 2);
    EXPECT_EQ(Farm::at(pole), "farming:beanpole_1");
    EXPECT_TRUE(platform::get_node_timer(pole).is_started());
    // A pole that carries beans takes no more.
    EXPECT_EQ(f.place(ItemStack(farming::BEANS, 3), PointedThing::node(pole, pole + UP)).count(), 3);
    // One mean stage length of 160 s moves the plant on by exactly one stage without a draw, so no
    // script is needed. The result of expire says whether the timer runs on: true for stages 2 to
    // 4, false on reaching 5, which has no later stage.
    for (int n = 2; n <= 5; ++n) {
        EXPECT_EQ(Farm::expire(pole, 160), n < 5);
        EXPECT_EQ(Farm::at(pole), "farming:beanpole_" + std::to_string(n));
    }
    // Dug, the grown plant gives its pole back and at least 3 beans.
    EXPECT_TRUE(platform::dig_node(pole, f.player));
    EXPECT_EQ(f.count(farming::BEANPOLE), 1);
    // Only a lower bound is checked for the beans, while the pole must come back exactly once.
    EXPECT_GE(f.count(farming::BEANS), 3);
}

TEST_F(Beans, OnDrySoilTheyStayAtTheirFirstStage) {
    Farm::put(soil, farming::SOIL);
    Farm::put(pole, "farming:beanpole_1");
    // True together with an unchanged stage means that the plant is waiting: the timer keeps
    // running, so growth can resume once the soil is wet.
    EXPECT_TRUE(Farm::expire(pole, 160));
    EXPECT_EQ(Farm::at(pole), "farming:beanpole_1");
}

TEST_F(Beans, PolesAndBeansRefuseSilently) {
    struct Case {
        const char* what;
        const char* ground;
        // Added to the soil position it gives the target: UP is the node over the soil, {1, 0, 0}
        // the one beside it.
        V3i face;             // of the ground pointed at
        const char* target;   // the node in front of the face
        const char* blocker;  // the node over the target
    };
    const Case cases[] = {
        {"dirt", base::DIRT, UP, "air", "air"},
        {"stone", base::STONE, UP, "air", "air"},
        {"a node over the target", farming::SOIL, UP, "air", base::STONE},
        {"beside soil, into water", farming::SOIL, {1, 0, 0}, base::WATER_SOURCE, "air"},
        {"beside soil, into stone", farming::SOIL, {1, 0, 0}, base::STONE, "air"},
        {"beside soil, into a crop", farming::SOIL, {1, 0, 0}, "farming:wheat_3", "air"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Farm::put(soil, c.ground);
        Farm::put(soil + c.face, c.target);
        // The blocker sits over the target, not over the soil, so for a side face it lies
        // diagonally above the soil. A pole needs that node free as well as its own.
        Farm::put(soil + c.face + UP, c.blocker);
        // A count of 1 is the whole stack returned. The next check also matters, since a handler
        // could keep the item and still overwrite the target.
        EXPECT_EQ(f.place(ItemStack(farming::BEANPOLE), PointedThing::node(soil, soil + c.face)).count(), 1);
        EXPECT_EQ(Farm::at(soil + c.face), c.target);
        // Both nodes are cleared because the next case may use another face and would not
        // overwrite them; the ground itself is replaced at the start of each case.
        Farm::put(soil + c.face, "air");
        Farm::put(soil + c.face + UP, "air");
    }
    // Beside soil into air is fine: the face is not tested.
    Farm::put(soil, farming::SOIL);
    // The stack held a single pole, so empty means that it was spent.
    EXPECT_TRUE(f.place(ItemStack(farming::BEANPOLE), PointedThing::node(soil, soil + V3i{1, 0, 0})).empty());
    EXPECT_EQ(Farm::at(soil + V3i{1, 0, 0}), farming::BEANPOLE);
    // Beans only go on a bare pole.
    for (const char* node : {base::DIRT, "farming:beanpole_3", "farming:beanpole_5"}) {
        Farm::put(pole, node);
        EXPECT_EQ(f.place(ItemStack(farming::BEANS), PointedThing::node(pole, pole + UP)).count(), 1) << node;
        EXPECT_EQ(Farm::at(pole), node);
    }
    // No pointed node at all.
    const platform::ItemDef* d = platform::registered_item(farming::BEANPOLE);
    // The handler is called directly because Farm::place turns a missing result into the unchanged
    // stack, which would hide the difference. Here the result must hold no value at all.
    EXPECT_FALSE(d->on_place(ItemStack(farming::BEANPOLE), f.player, PointedThing{}));
    // The player reference is empty too, so the handler has to cope with a missing player and a
    // missing node in the same call.
    EXPECT_FALSE(platform::registered_item(farming::BEANS)->on_place(ItemStack(farming::BEANS), {}, PointedThing{}));
}

class Cocoa : public ::testing::Test {
protected:
    Farm f;
    // High enough that the node below the trunk is air, so beans can also be tried on its
    // underside.
    const V3i trunk{0, 3, 0};
    void SetUp() override {
        Farm::put(trunk, base::JUNGLETREE);
        platform::set_timeofday(NOON);
    }
    // Starts from two beans, so a count of 1 means that a pod was placed and 2 that the beans were
    // refused.
    ItemStack beans_on(V3i face) {
        return f.place(ItemStack(farming::COCOA_BEANS, 2), PointedThing::node(trunk, trunk + face));
    }
};

TEST_F(Cocoa, BeansGoOnAnyFaceOfAJungleTrunk) {
    for (V3i face : {UP, V3i{0, -1, 0}, V3i{1, 0, 0}, V3i{0, 0, -1}}) {
        EXPECT_EQ(beans_on(face).count(), 1);
        EXPECT_EQ(Farm::at(trunk + face), "farming:cocoa_1");
        EXPECT_TRUE(platform::get_node_timer(trunk + face).is_started());
    }
    // Into a node that cannot be built over, or against anything but a jungle trunk: nothing.
    Farm::put(trunk + V3i{-1, 0, 0}, base::STONE);
    EXPECT_EQ(beans_on({-1, 0, 0}).count(), 2);
    EXPECT_EQ(Farm::at(trunk + V3i{-1, 0, 0}), base::STONE);
    // The face used next is still air, so only the kind of trunk can be the reason for the
    // refusal.
    Farm::put(trunk, base::TREE);
    EXPECT_EQ(beans_on({0, 0, 1}).count(), 2);
    EXPECT_EQ(Farm::at(trunk + V3i{0, 0, 1}), "air");
}

TEST_F(Cocoa, APodGrowsWhileATrunkIsWithinOneNodeEvenDiagonally) {
    // The offset from the trunk is {1, 0, 1}: the two share no face, so a check of the direct
    // neighbours alone would find no trunk.
    const V3i pod{1, 3, 1};  // diagonal to the trunk
    Farm::put(pod, "farming:cocoa_1");
    EXPECT_TRUE(Farm::expire(pod, 160));
    EXPECT_EQ(Farm::at(pod), "farming:cocoa_2");
    // The trunk cut down: the pod stays and waits.
    EXPECT_TRUE(platform::dig_node(trunk, f.player));
    EXPECT_EQ(Farm::at(pod), "farming:cocoa_2");
    // The pod keeps its timer while the trunk is missing. That is why putting the trunk back is
    // enough for the next expiry to take it from cocoa_2 to cocoa_3, the last stage, where the
    // timer ends.
    EXPECT_TRUE(Farm::expire(pod, 160));
    EXPECT_EQ(Farm::at(pod), "farming:cocoa_2");
    Farm::put(trunk, base::JUNGLETREE);
    EXPECT_FALSE(Farm::expire(pod, 160));
    EXPECT_EQ(Farm::at(pod), "farming:cocoa_3");
}

TEST_F(Cocoa, TrunksBesideJungleLeavesGrowPodsOnLitSides) {
    // The leaves go on top, which leaves all four sides of the trunk free for pods.
    Farm::put(trunk + UP, base::JUNGLELEAVES);
    struct Case {
        double time_of_day;
        std::vector<double> draws;  // the action's chance, the side, the stage
        V3i side;
        const char* grows;
    };
    // The side draws 0.07 and 0.08 bracket the cut between a side and no side, and the stage draws
    // 0.0 and 0.5 give cocoa_1 and cocoa_2. A case lists only the draws it gets to: after a failed
    // chance there is no side to pick, and on a dark side there is no stage to pick.
    const Case cases[] = {
        {NOON, {0.0, 0.0, 0.5}, {1, 0, 0}, "farming:cocoa_2"},
        {NOON, {0.0, 0.07, 0.0}, {0, 0, -1}, "farming:cocoa_1"},
        {NOON, {0.0, 0.08}, {0, 0, 0}, nullptr},     // d = 5: no side
        {NOON, {0.5}, {0, 0, 0}, nullptr},           // not picked this time
        {MIDNIGHT, {0.0, 0.0}, {1, 0, 0}, nullptr},  // light 5
    };
    for (const Case& c : cases) {
        // Removes the pod of the case before, which would otherwise occupy its side and be taken
        // for a new one.
        for (V3i s : {V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}}) Farm::put(trunk + s, "air");
        // These 79 s and the single step of 1 s below make 80 s, so the action comes due within
        // that last step. The time of day and the script are set in between, so that neither the
        // running clock nor earlier draws can disturb them.
        f.world.run(79, 1.0);
        platform::set_timeofday(c.time_of_day);
        f.random().clear_script();
        for (double d : c.draws) f.random().script_value(d);
        f.world.step(1.0);
        for (V3i s : {V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}}) {
            // Where nothing should grow, grows is null and all four sides must still be air;
            // otherwise exactly the chosen side carries the pod.
            const bool grown = c.grows && s == c.side;
            EXPECT_EQ(Farm::at(trunk + s), grown ? c.grows : "air") << c.time_of_day;
        }
    }
}

TEST(JackOLantern, APunchLightsAndDarkensItKeepingItsFacingWithinProtection) {
    Farm f;
    const V3i lantern{0, 1, 0}, beside{1, 1, 0};
    platform::set_timeofday(MIDNIGHT);
    // With a facing of 0 the later check of param2 would pass even if the punch reset it, so the
    // player turns before placing.
    f.player.set_look_horizontal(1.5708);  // a quarter turn: a facing other than 0
    Farm::put({0, 0, 0}, base::STONE);
    EXPECT_EQ(f.place_on_top(ItemStack(farming::JACKOLANTERN), {0, 0, 0}).count(), 0);
    ASSERT_EQ(Farm::at(lantern), farming::JACKOLANTERN);
    // Kept as the reference for the facing after the lantern has been switched.
    const Node placed = platform::get_node(lantern);
    EXPECT_NE(placed.param2, 0);
    // Midnight light under open sky, so the rise to 13 below can only come from the lantern.
    EXPECT_EQ(platform::get_node_light(beside), 5);

    // Reads the node anew for each punch, because lighting and darkening exchange it for another
    // node with its own handler.
    auto punch = [&](ObjectRef who) {
        const Node n = platform::get_node(lantern);
        platform::get_node_def(lantern).on_punch(lantern, n, who, PointedThing::node(lantern, lantern + UP));
    };
    punch(f.player);
    EXPECT_EQ(Farm::at(lantern), farming::JACKOLANTERN_ON);
    EXPECT_EQ(platform::get_node(lantern).param2, placed.param2);
    EXPECT_EQ(platform::get_node_light(beside), 13);
    punch(f.player);
    EXPECT_EQ(Farm::at(lantern), farming::JACKOLANTERN);
    EXPECT_EQ(platform::get_node_light(beside), 5);

    // In another's protected area nothing happens; the owner still switches it.
    platform::register_protection([](V3i, std::string_view who) { return who != "owner"; });
    punch(f.player);
    EXPECT_EQ(Farm::at(lantern), farming::JACKOLANTERN);
    punch(f.world.player("owner", platform::Vec3{2, 2, 2}));
    EXPECT_EQ(Farm::at(lantern), farming::JACKOLANTERN_ON);
}

TEST(GrassDrops, GrassGivesOneWheatSeedOrItselfAndJungleGrassOneCottonSeed) {
    Farm f;
    struct Case {
        const char* node;
        double draw;
        const char* gives;
    };
    // The draws sit close to the cuts: grass gives a seed at 0.19 but not at 0.2, a chance of 1 in
    // 5, and jungle grass does at 0.1 but no longer at 0.125. Without a seed, taller kinds of
    // grass also drop GRASS[0], not themselves.
    const Case cases[] = {
        {base::GRASS[0], 0.0, farming::SEED_WHEAT},     {base::GRASS[0], 0.2, base::GRASS[0]},
        {base::GRASS[2], 0.19, farming::SEED_WHEAT},    {base::GRASS[4], 0.5, base::GRASS[0]},
        {base::GRASS[1], 0.0, farming::SEED_WHEAT},     {base::GRASS[3], 0.99, base::GRASS[0]},
        {base::JUNGLEGRASS, 0.1, farming::SEED_COTTON}, {base::JUNGLEGRASS, 0.125, base::JUNGLEGRASS},
    };
    for (const Case& c : cases) {
        f.random().clear_script();
        f.random().script({c.draw});
        // Comparing whole lists also rules out a second drop, such as the grass together with the
        // seed.
        EXPECT_EQ(platform::get_node_drops(Node{c.node}), std::vector<std::string>{c.gives}) << c.node << " " << c.draw;
    }
}

TEST(WildCrops, TheClassicGeneratorGetsThirteenDecorationsAndOthersNone) {
    {
        // The block closes the flat world before the classic one opens, so the decorations read
        // afterwards belong to the classic one.
        Farm flat(farm_spec({}, {}, "flat"));
        EXPECT_TRUE(platform::registered_decorations().empty());
    }
    platform::testing::TestWorld w(farm_spec({}, {}, "classic"));
    const auto& decos = platform::registered_decorations();
    std::vector<std::string> farming_decos;
    for (const auto& d : decos)
        if (!d.decoration.empty() && d.decoration[0].rfind("farming:", 0) == 0)
            farming_decos.push_back(d.decoration[0]);
    // The comparison includes the order of registration, so moving an entry fails here as well as
    // adding or dropping one. Corn appears twice, once for each of two stages.
    EXPECT_EQ(farming_decos,
              (std::vector<std::string>{"farming:potato_3", "farming:tomato_7", "farming:carrot_8",
                                        "farming:cucumber_4", "farming:corn_7", "farming:corn_8", "farming:coffee_5",
                                        "farming:melon_8", "farming:pumpkin_8", "farming:raspberry_4",
                                        "farming:rhubarb_3", "farming:blueberry_4", "farming:beanbush"}));
    for (const auto& d : decos) {
        // Other packages may register decorations too; the limits below hold only for the farming
        // ones.
        if (d.decoration.empty() || d.decoration[0].rfind("farming:", 0) != 0) continue;
        SCOPED_TRACE(d.decoration[0]);
        EXPECT_EQ(d.place_on, std::vector<std::string>{base::DIRT_WITH_GRASS});
        // Stops the test before the parameters are read through an absent value.
        ASSERT_TRUE(d.noise_params);
        EXPECT_EQ(d.noise_params->scale, 0.006);
        EXPECT_EQ(d.noise_params->seed, 329);
        // 1 and 45 are the outer limits over all thirteen; the band of each crop is checked on
        // generated ground in the next test.
        EXPECT_GE(d.y_min, 1);
        EXPECT_LE(d.y_max, 45);
    }
    const auto melon = std::find_if(decos.begin(), decos.end(), [](auto& d) { return d.name == farming::MELON; });
    ASSERT_NE(melon, decos.end());
    EXPECT_EQ(melon->spawn_by, std::vector<std::string>{"group:water"});
    // A single water node next to the spot is enough.
    EXPECT_EQ(melon->num_spawn_by, 1);
}

// A new classic world, chunk by chunk outward from the origin (the world's own generator with
// its seed and the registered decorations): each of the thirteen wild crops appears within a
// few hundred chunks, on grass within its band and beside what it needs.
TEST(WildCrops, EveryKindGrowsSomewhereInANewClassicWorld) {
    // The generator fills buffers of its own below, but the world must stay open: it supplies the
    // node ids, the map seed and the decorations.
    platform::testing::TestWorld w(farm_spec({}, {}, "classic"));
    struct Band {
        const char* node;
        int y_min, y_max;
        const char* next_to;
    };
    const Band bands[] = {
        {"farming:potato_3", 15, 40, nullptr},       {"farming:tomato_7", 5, 20, nullptr},
        {"farming:carrot_8", 1, 30, "group:water"},  {"farming:cucumber_4", 1, 20, "group:water"},
        {"farming:corn_7", 12, 22, nullptr},         {"farming:corn_8", 10, 20, nullptr},
        {"farming:coffee_5", 20, 45, nullptr},       {"farming:melon_8", 1, 20, "group:water"},
        {"farming:pumpkin_8", 1, 20, "group:water"}, {"farming:raspberry_4", 3, 10, nullptr},
        {"farming:rhubarb_3", 3, 15, "group:tree"},  {"farming:blueberry_4", 3, 10, nullptr},
        {farming::BEANBUSH, 18, 35, nullptr},
    };
    // Keyed by content id, so that each of the 512000 nodes of a chunk needs one lookup by number
    // and no comparison of names.
    std::map<platform::content_t, const Band*> crop_of;
    for (const Band& b : bands) crop_of[platform::content_id(b.node)] = &b;
    const platform::content_t grass = platform::content_id(base::DIRT_WITH_GRASS);
    // Expects the form "group:water": substr(6) drops the six characters of "group:" and leaves
    // the bare group name.
    auto in_group = [](platform::content_t c, const char* group) {
        return platform::group_of(platform::node_def(c).groups, std::string_view(group).substr(6)) > 0;
    };
    auto mapgen = platform::create_mapgen("classic", platform::map_seed());
    ASSERT_TRUE(mapgen);

    std::map<std::string, int> found;
    constexpr int MAX_RING = 8;  // 17 x 17 = 289 chunks of the surface row at most
    int chunks = 0;
    // An entry in found is made only when a crop is seen, so its size is the number of kinds found
    // so far. The test for all thirteen is made between rings; a ring once begun is finished.
    for (int ring = 0; ring <= MAX_RING && found.size() < std::size(bands); ++ring)
        for (int cz = -ring; cz <= ring; ++cz)
            for (int cx = -ring; cx <= ring; ++cx) {
                // Skips the inner chunks that earlier rings have generated: ring 1 visits 8 of its
                // 9 positions, ring 2 visits 16 of 25.
                if (std::max(std::abs(cx), std::abs(cz)) != ring) continue;
                // Chunks are 80 nodes wide and shifted by 32, so chunk 0 spans -32 to 47 on each
                // axis. In height that one row covers all the bands, whose top is 45.
                const V3i lo{cx * 80 - 32, -32, cz * 80 - 32}, hi = lo + V3i{79, 79, 79};
                platform::VoxelArea vm(lo, hi);
                mapgen->generate(vm, lo, hi);
                ++chunks;
                // The outermost nodes in x and z are left out because the search for neighbours
                // reads one node to each side, and y starts one above the bottom because the node
                // below is read. Nothing is read above, so y runs up to hi.y.
                for (int z = lo.z + 1; z < hi.z; ++z)
                    for (int y = lo.y + 1; y <= hi.y; ++y)
                        for (int x = lo.x + 1; x < hi.x; ++x) {
                            auto it = crop_of.find(vm.at({x, y, z}).content);
                            if (it == crop_of.end()) continue;
                            const Band& b = *it->second;
                            ++found[b.node];
                            EXPECT_GE(y, b.y_min) << b.node;
                            EXPECT_LE(y, b.y_max) << b.node;
                            EXPECT_EQ(vm.at({x, y - 1, z}).content, grass) << b.node;
                            if (!b.next_to) continue;
                            // Looks at the eight nodes around the crop at its own height; (dx ||
                            // dz) leaves out the crop itself.
                            bool beside = false;
                            for (int dz = -1; dz <= 1; ++dz)
                                for (int dx = -1; dx <= 1; ++dx)
                                    beside |= (dx || dz) && in_group(vm.at({x + dx, y, z + dz}).content, b.next_to);
                            EXPECT_TRUE(beside) << b.node << " at " << x << "," << y << "," << z;
                        }
            }
    // Looking up a kind that was never seen adds it with 0, which is harmless only here, after the
    // loop that relies on the size of found. The chunk count in the message shows how far the
    // search went.
    for (const Band& b : bands) EXPECT_GT(found[b.node], 0) << b.node << " in " << chunks << " chunks";
}

const platform::Package& fruit_package() {
    // Static, because the world spec holds only a pointer to the package. It registers nothing, so
    // the aliases can depend on nothing but its being in the package list.
    static const platform::Package p{farming::FRUIT_PACKAGE, {}, {}, [] {}};
    return p;
}

TEST(Aliases, OldNamesResolveToCurrentItemsAndTheFruitPackageWhereItIsInstalled) {
    struct Case {
        const char* old_name;
        const char* without_fruit;
        const char* with_fruit;
    };
    // Stage numbers are not simply carried over: carrot_2 becomes carrot_4, while orange_1 stays
    // at stage 1 as a tomato. Only the strawberry, banana and orange seed rows differ between the
    // two columns.
    const Case cases[] = {
        {"agrarian:carrot_2", "farming:carrot_4", "farming:carrot_4"},
        {"agrarian:tomato_1", "farming:tomato_2", "farming:tomato_2"},
        {"agrarian:orange_1", "farming:tomato_1", "farming:tomato_1"},
        {"agrarian:potato_seed", "farming:potato", "farming:potato"},
        {"agrarian:potato_item", "farming:potato", "farming:potato"},
        {"agrarian:cocoa_bean", farming::COCOA_BEANS, farming::COCOA_BEANS},
        {"agrarian:strawberry", "farming:raspberry_4", "fruitland:strawberry_plant_7"},
        {"agrarian:banana", base::APPLE, "fruitland:banana"},
        {"agrarian:orange_seed", base::SAPLING, "fruitland:orange_sapling"},
        {"farming:big_pumpkin_top", "air", "air"},
        {"farming:pumpkin_face_light", farming::JACKOLANTERN, farming::JACKOLANTERN},
        {"farming:scarecrow_bottom", base::FENCE_WOOD, base::FENCE_WOOD},
        {"farming:weed", base::GRASS[1], base::GRASS[1]},
        {"farming:desert_sand_soil_wet", farming::SOIL_WET, farming::SOIL_WET},
        {farming::STRING, farming::COTTON, farming::COTTON},
    };
    // The aliases are set up when a world loads, so each setting gets a farm of its own.
    for (bool fruit : {false, true}) {
        Farm f(farm_spec({}, fruit ? std::vector<const platform::Package*>{&fruit_package()}
                                   : std::vector<const platform::Package*>{}));
        for (const Case& c : cases)
            EXPECT_EQ(platform::resolve_alias(c.old_name), fruit ? c.with_fruit : c.without_fruit) << c.old_name;
    }
}

TEST(Aliases, AStoredNodeUnderAnOldNameLoadsAsItsCurrentNode) {
    // Declared before both worlds, so the directory outlives them and carries the stored nodes
    // from the first to the second.
    platform::testing::TempDir dir;
    const V3i p{0, 1, 0}, q{1, 1, 0};
    {
        platform::testing::WorldSpec s;
        // Without farming neither old name has an alias here, so the nodes are stored under the
        // old names themselves. The world closes at the end of the block, before the second one
        // opens the same directory.
        s.packages = {&base::package()};
        s.mapgen = "empty";
        s.world_dir = dir.path();
        platform::testing::TestWorld w(s);
        w.area({-4, -4, -4}, {4, 4, 4});
        platform::set_node(p, Node{"farming:big_pumpkin_top"});
        platform::set_node(q, Node{"agrarian:carrot"});
    }
    platform::testing::WorldSpec s = farm_spec();
    s.world_dir = dir.path();
    platform::testing::TestWorld w(s);
    // Brings in the stored area; only then can the old names be seen to have been replaced.
    w.area({-4, -4, -4}, {4, 4, 4});
    EXPECT_EQ(Farm::at(p), "air");
    EXPECT_EQ(Farm::at(q), "farming:carrot_8");
}

}  // namespace
}  // namespace farming_test
