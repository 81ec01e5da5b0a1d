// Water lilies, seaweed and sunflowers: placement on water, the generators, drops, the rules
// handed to the plant-placement library and the older names.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "dye/dye.hpp"
#include "farming/farming.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "plantlib/plantlib.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::PointedThing;
using platform::V3i;
using platform::Vec3;

// Runs the package inside simulated worlds, from single placements up to whole generated
// landscapes. The Flowers fixture gives an empty world with one player, and its tests script the
// random source so that each draw picks a known variant or facing. One test compares the recorded
// rules with literal tables, so a changed constant shows up there. The FlowersWorld tests build
// their own worlds, because they need a stored directory, another map generator, an extra package
// or a long run of time.
constexpr V3i UP{0, 1, 0};

// Lists flowers_plus together with the packages whose nodes and items the tests touch. Without
// arguments the map generator is the empty one, so a test sees just what it puts into the world.
platform::testing::WorldSpec spec(std::map<std::string, std::string> conf = {}, std::string mapgen = "empty") {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(),  &bucket::package(),  &dye::package(),     &vessels::package(),
                  &wool::package(),  &farming::package(), &plantlib::package(), &flowers_plus::package()};
    s.conf = std::move(conf);
    s.mapgen = std::move(mapgen);
    return s;
}

// The world is built from the given settings before anything else, then a region around the origin
// is prepared and stepped once, and only then does the player join. Derived fixtures change the
// settings through the constructor argument, since they take effect while the packages load.
class Flowers : public ::testing::Test {
protected:
    explicit Flowers(std::map<std::string, std::string> conf = {}) : world(spec(std::move(conf))) {
        world.area({-20, -4, -20}, {20, 12, 20});
        world.step(0.01);
        player = world.player("anna", Vec3{0, 6, -4});
    }
    static void put(V3i p, const std::string& name) { platform::swap_node(p, Node{name, 0, 0}); }
    static Node at(V3i p) { return platform::get_node(p); }
    // A handler that returns no stack would be hard to tell from one that returns an empty stack,
    // so that case becomes a made-up item called "nothing". Tests check for that name to see that
    // a placement was refused.
    ItemStack place(const ItemStack& s, const PointedThing& pt) {
        return platform::item_place(s, player, pt).value_or(ItemStack("nothing 77"));
    }
    int count(const std::string& item) { return platform::testing::count_items(player, item); }

    // Declared before player because members are destroyed in reverse order, so the world outlives
    // the reference into it.
    platform::testing::TestWorld world;
    platform::ObjectRef player;
};

// The draw that makes integer(lo, hi) give v.
double draw_for(int v, int lo, int hi) { return (v - lo + 0.5) / double(hi - lo + 1); }

// Runs each case for both plant kinds, as they share the search for a place. A successful case
// must use up one item and set the node at the expected offset; a refused one must leave the nodes
// involved as they were.
TEST_F(Flowers, PlacementFindsItsPlaceOrChangesNothing) {
    const V3i u{0, 2, 0};
    struct Case {
        const char* what;
        const char* under;
        const char* over;     // the node above the pointed one
        V3i face;             // the pointed face
        const char* front;    // the node in front of that face
        std::optional<V3i> place;  // where the plant goes, relative to the pointed node
    };
    // For a face of UP the node above and the node in front are the same one, and the front column
    // decides what it holds. The last row shows that a water source in front of a solid node is
    // built over, although water above pointed water is refused.
    const Case cases[] = {
        {"water, air above, top face", base::WATER_SOURCE, "air", UP, "air", UP},
        {"water, air above, side face", base::WATER_SOURCE, "air", {1, 0, 0}, base::WATER_SOURCE, UP},
        {"water, water above", base::WATER_SOURCE, base::WATER_SOURCE, {1, 0, 0}, "air", std::nullopt},
        {"water, stone above", base::WATER_SOURCE, base::STONE, {1, 0, 0}, "air", std::nullopt},
        {"flowing water is built over", base::WATER_FLOWING, "air", UP, "air", V3i{0, 0, 0}},
        {"tall grass is replaced", "base:grass_3", "air", UP, "air", V3i{0, 0, 0}},
        {"stone, air in front", base::STONE, "air", {0, 0, -1}, "air", V3i{0, 0, -1}},
        {"stone, stone in front", base::STONE, "air", {0, 0, -1}, base::STONE, std::nullopt},
        {"dirt, water in front", base::DIRT, "air", UP, base::WATER_SOURCE, UP},
    };
    for (bool lily : {true, false}) {
        const char* first = lily ? flowers_plus::WATERLILIES[0] : flowers_plus::SEAWEEDS[0];
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(first) + ": " + c.what);
            // Clears what the previous case left, since a leftover plant or stone would change
            // which nodes can be built over.
            world.fill({-2, 0, -2}, {2, 5, 2}, "air");
            put(u, c.under);
            // Skipped for the top face, where the next line writes the same node.
            if (c.face != UP) put(u + UP, c.over);
            put(u + c.face, c.front);
            // Taken after the setup and before the placement. For the top face two of the three
            // positions coincide, and the map simply keeps one entry for them.
            std::map<V3i, std::string> before;
            for (V3i p : {u, u + UP, u + c.face}) before[p] = at(p).name;
            world.random().script({0.0, 0.0});  // the first variant, facing 0
            // Five items go in so that the stack left over, four, differs both from the input and
            // from an empty stack.
            ItemStack left = place(ItemStack(first, 5), PointedThing::node(u, u + c.face));
            if (c.place) {
                EXPECT_EQ(left, ItemStack(first, 4));
                EXPECT_EQ(at(u + *c.place).name, first);
            } else {
                EXPECT_EQ(left.name(), "nothing");  // the handler gave nothing back
                for (auto& [p, name] : before) EXPECT_EQ(at(p).name, name);
            }
            // Refused cases return before drawing, so their two scripted values are still queued
            // and would otherwise be served to the next case.
            world.random().clear_script();
        }
    }
}

// Checks both ways of choosing a node: two draws, variant first and facing second, or no draw at
// all while sneaking.
TEST_F(Flowers, TheDrawnVariantAndFacingOrTheSneakersLook) {
    const V3i w{0, 2, 0};
    put(w, base::WATER_SOURCE);
    // Lily 4 ("_675") with facing 2, seaweed 3 with facing 1.
    world.random().script({draw_for(4, 1, 8), draw_for(2, 0, 3)});
    // Variant 4 of 8 is scripted as (4 - 1 + 0.5) / 8 = 0.4375, the middle of its share, and
    // facing 2 of 0 to 3 as 2.5 / 4 = 0.625. Aiming at the middle keeps rounding from tipping a
    // draw into its neighbor.
    place(ItemStack(flowers_plus::WATERLILIES[0]), PointedThing::node(w, w + UP));
    EXPECT_EQ(at(w + UP), (Node{"flowers:waterlily_675", 0, 2}));
    put(w + UP, "air");
    world.random().script({draw_for(3, 1, 4), draw_for(1, 0, 3)});
    place(ItemStack(flowers_plus::SEAWEEDS[0]), PointedThing::node(w, w + UP));
    EXPECT_EQ(at(w + UP), (Node{"flowers:seaweed_3", 0, 1}));
    // An empty script shows that both placements took their two draws, so the results came from
    // the scripted values and not from unscripted ones.
    EXPECT_EQ(world.random().scripted_left(), 0u);

    // Sneaking: the first variant, turned as the player looks (along -x: facing 3); no draw.
    platform::PlayerControls sneak;
    sneak.sneak = true;
    player.set_player_control(sneak);
    player.set_look_horizontal(M_PI / 2);
    for (int i = 0; i < 2; ++i) {
        put(w + UP, "air");
        // This value is bait: if sneaking drew a variant, 0.999 would select the last one and the
        // count of scripted values left would fall to zero.
        world.random().script_value(0.999);
        place(ItemStack(i == 0 ? flowers_plus::WATERLILIES[0] : flowers_plus::SEAWEEDS[0]), PointedThing::node(w, w + UP));
        EXPECT_EQ(at(w + UP), (Node{i == 0 ? "flowers:waterlily" : "flowers:seaweed", 0, 3}));
        EXPECT_EQ(world.random().scripted_left(), 1u);
        // The bait is still queued after a correct run, so it is removed before the second plant
        // is tried.
        world.random().clear_script();
    }
}

// Covers the early exits of placement: a protected target, a placer that is no player, and a
// pointed thing that is not a node.
TEST_F(Flowers, NothingIsPlacedOnProtectedGroundOrWithoutAPointedNode) {
    const V3i w{0, 2, 0};
    put(w, base::WATER_SOURCE);
    // Protects only the node above the water, not the water itself. The refusal therefore shows
    // that protection is asked about the place where the plant would go, not about the node
    // pointed at.
    platform::register_protection([](V3i p, std::string_view who) { return p == V3i{0, 3, 0} && who != "owner"; });
    EXPECT_EQ(place(ItemStack(flowers_plus::WATERLILIES[0], 3), PointedThing::node(w, w + UP)).name(), "nothing");
    EXPECT_EQ(at(w + UP).name, "air");
    const platform::ItemDef* d = platform::registered_item(flowers_plus::WATERLILIES[0]);
    // The handler is called directly from here on, because the fixture's place function passes the
    // real player each time and cannot stand for an absent one. ASSERT stops the test before a
    // missing handler could be called.
    ASSERT_TRUE(d && d->on_place);
    // A placer that is no player counts as nobody.
    EXPECT_FALSE(d->on_place(ItemStack(flowers_plus::WATERLILIES[0]), platform::ObjectRef(), PointedThing::node(w, w + UP)));
    EXPECT_FALSE(d->on_place(ItemStack(flowers_plus::WATERLILIES[0]), player, PointedThing{}));
    EXPECT_FALSE(d->on_place(ItemStack(flowers_plus::WATERLILIES[0]), player, PointedThing::object(player)));
    EXPECT_EQ(at(w + UP).name, "air");
}

// Same world as Flowers, but with creative mode switched on before the packages load.
class FlowersCreative : public Flowers {
protected:
    FlowersCreative() : Flowers({{"creative_mode", "true"}}) {}
};

TEST_F(FlowersCreative, InfiniteStacksStayWhole) {
    const V3i w{0, 2, 0};
    put(w, base::WATER_SOURCE);
    EXPECT_EQ(place(ItemStack(flowers_plus::SEAWEEDS[0], 2), PointedThing::node(w, w + UP)),
              ItemStack(flowers_plus::SEAWEEDS[0], 2));
    // The draws are not scripted here, so the variant is unknown and only its group is checked.
    // This also shows that the plant was really placed and the full stack is not the result of a
    // refusal.
    EXPECT_EQ(platform::item_group(at(w + UP).name, "flower"), 1);
}

// Follows the draws of grow_waterlily: one for each of the eight variants, and a facing draw
// directly after each hit. Two hits therefore take ten scripted values, and a run without hits
// takes eight.
TEST_F(Flowers, GrowWaterlilyGivesEachVariantItsOwnChance) {
    const V3i s{0, 2, 0};
    // Works out as (8 - 1 + 0.5) / 8 = 0.9375, which draws 8. For the eighth variant that would be
    // a hit, so both scripts end with a draw of 1 instead.
    const double MISS = draw_for(8, 1, 8);  // never the variant's number but for the last
    // Variant 3 hits (facing 1), then variant 6 overwrites it (facing 2); the rest miss.
    world.random().script({MISS, MISS, draw_for(3, 1, 8), draw_for(1, 0, 3), MISS, MISS, draw_for(6, 1, 8),
                           draw_for(2, 0, 3), MISS, draw_for(1, 1, 8)});
    flowers_plus::grow_waterlily(s);
    // Variant 6 comes later in the loop than variant 3, so its node and its facing are the ones
    // that remain.
    EXPECT_EQ(at(s + UP), (Node{"flowers:waterlily_s2", 0, 2}));
    EXPECT_EQ(world.random().scripted_left(), 0u);
    // No variant hits: nothing is set.
    put(s + UP, "air");
    world.random().script({MISS, MISS, MISS, MISS, MISS, MISS, MISS, draw_for(1, 1, 8)});
    flowers_plus::grow_waterlily(s);
    EXPECT_EQ(at(s + UP).name, "air");
    // All eight values are gone although nothing was set, so the loop ran through every variant.
    EXPECT_EQ(world.random().scripted_left(), 0u);
}

TEST_F(Flowers, GrowSeaweedDrawsAVariantAndAFacingFromOneToThree) {
    const V3i s{0, 2, 0};
    struct Case { int n; int facing; const char* node; };
    // The cases include both ends of the variant range and each of the three facings. Variant 2
    // with facing 3, for example, is scripted as 1.5 / 4 = 0.375 and 2.5 / 3, about 0.83.
    for (const Case& c : {Case{1, 1, "flowers:seaweed"}, Case{2, 3, "flowers:seaweed_2"}, Case{4, 2, "flowers:seaweed_4"}}) {
        world.random().script({draw_for(c.n, 1, 4), draw_for(c.facing, 1, 3)});
        flowers_plus::grow_seaweed(s);
        EXPECT_EQ(at(s + UP), (Node{c.node, 0, uint8_t(c.facing)}));
    }
    // Zero selects the lowest value of each range, so the facing comes out as its lower bound, 1.
    // Placement by a player differs, as its facing range starts at 0.
    world.random().script({0.0, 0.0});
    flowers_plus::grow_seaweed(s);
    EXPECT_EQ(at(s + UP).param2, 1);  // never facing 0
}

// Digs each variant once and counts what the player holds, then looks at the sunflower's random
// drop without digging.
TEST_F(Flowers, DropsOfEveryVariantAndTheSunflowersOneItem) {
    const V3i p{0, 2, 0};
    for (const char* lily : flowers_plus::WATERLILIES) {
        platform::set_node(p, Node{lily});
        ASSERT_TRUE(platform::dig_node(p, player)) << lily;
    }
    for (const char* weed : flowers_plus::SEAWEEDS) {
        platform::set_node(p, Node{weed});
        ASSERT_TRUE(platform::dig_node(p, player)) << weed;
    }
    // Eight lily variants and four seaweed variants went in, so these totals hold only if each
    // variant drops the first one of its kind.
    EXPECT_EQ(count("flowers:waterlily"), 8);
    EXPECT_EQ(count("flowers:seaweed"), 4);

    // A one-in-eight draw gives the seed alone, any other the sunflower alone.
    for (auto [u, item] : {std::pair{draw_for(1, 1, 8), farming::SEED_WHEAT}, std::pair{draw_for(2, 1, 8), "flowers:sunflower"}}) {
        platform::set_node(p, Node{flowers_plus::SUNFLOWER});
        // The draw for 1 is 0.5 / 8 = 0.0625 and the draw for 2 is 1.5 / 8 = 0.1875, the two sides
        // of the border between seed and sunflower.
        world.random().script_value(u);
        EXPECT_EQ(platform::get_node_drops(at(p)), std::vector<std::string>{item});
    }
    // Left unscripted, so many different draws are tried; whichever way they fall, there must be
    // one drop, never none and never both.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(platform::get_node_drops(Node{flowers_plus::SUNFLOWER}).size(), 1u);
}

TEST_F(Flowers, NodesAsDefined) {
    for (size_t i = 0; i < flowers_plus::WATERLILIES.size(); ++i) {
        const platform::NodeDef* d = platform::registered_node(flowers_plus::WATERLILIES[i]);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->description, "Waterlily");
        EXPECT_EQ(d->inventory_image, "flowers_waterlily.png");
        EXPECT_TRUE(d->liquids_pointable && d->buildable_to && !d->walkable);
        // Only the first lily shows up in the creative inventory. The others are reached through
        // placement or generation, so a player sees a single item.
        EXPECT_EQ(platform::group_of(d->groups, "not_in_creative_inventory"), i == 0 ? 0 : 1);
        EXPECT_EQ(platform::group_of(d->groups, "flower"), 1);
    }
    // The node name leaves out the decimal point that the texture name has: 225 stands for 22.5
    // and 675 for 67.5.
    EXPECT_EQ(platform::registered_node("flowers:waterlily_225")->tiles.front(), "flowers_waterlily_22.5.png");
    EXPECT_EQ(platform::registered_node("flowers:waterlily_675")->tiles.front(), "flowers_waterlily_67.5.png");
    EXPECT_EQ(platform::registered_node("flowers:seaweed_4")->inventory_image, "flowers_seaweed_2.png");
    EXPECT_EQ(platform::registered_node("flowers:seaweed")->description, "Seaweed");
    const platform::NodeDef* sun = platform::registered_node(flowers_plus::SUNFLOWER);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->description, "Sunflower");
    EXPECT_EQ(sun->mesh, "flowers_sunflower.obj");
    EXPECT_EQ(platform::group_of(sun->groups, "flora"), 1);
    EXPECT_TRUE(world.capture().has_console("[Flowers] Loaded."));
}

// The rules as the plant-placement library recorded them, against the package's tables.
TEST_F(Flowers, TheRecordedRulesAreThePackagesTables) {
    using plantlib::facedir_range;
    using plantlib::plant_generation_rule;
    const std::string W = base::WATER_SOURCE, G = base::DIRT_WITH_GRASS, S = base::SAND;
    struct Gen {
        plant_generation_rule rule;
        std::string node;  // "" for a generator
    };
    // Written with literal numbers instead of the package's constants, so that changing a constant
    // fails here. The order is that of registration, because the comparison goes by index.
    const Gen gen[] = {
        {{.surface = {W}, .max_count = 320, .rarity = 33, .min_elevation = 1, .max_elevation = 40, .near_nodes = {G},
          .near_nodes_size = 4, .near_nodes_vertical = 1, .near_nodes_count = 1, .noise_limit = -0.9, .temp_min = 0.22,
          .temp_max = -0.22}, ""},
        {{.surface = {W}, .max_count = 320, .rarity = 33, .min_elevation = 1, .max_elevation = 40, .near_nodes = {G},
          .near_nodes_size = 4, .near_nodes_vertical = 1, .near_nodes_count = 1, .noise_limit = -0.9}, ""},
        {{.surface = {W}, .max_count = 320, .rarity = 33, .min_elevation = 1, .max_elevation = 40, .near_nodes = {S},
          .near_nodes_size = 1, .near_nodes_vertical = 0, .near_nodes_count = 3, .noise_limit = -0.9, .temp_min = -0.22,
          .temp_max = -0.64}, ""},
        {{.surface = {S}, .max_count = 640, .rarity = 16.5, .min_elevation = 1, .max_elevation = 40, .near_nodes = {W},
          .near_nodes_size = 1, .near_nodes_vertical = 0, .near_nodes_count = 3, .noise_limit = -0.9, .temp_min = -0.22,
          .temp_max = -0.64}, ""},
        {{.surface = {G}, .max_count = 10, .rarity = 25, .min_elevation = 0, .noise_limit = -0.9, .temp_max = 0.53,
          .avoid_nodes = {"flowers:sunflower"}, .random_facedir = facedir_range{0, 3}}, "flowers:sunflower"},
    };
    auto recorded = plantlib::generation_rules();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(recorded.size(), std::size(gen));
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE("generation rule " + std::to_string(i + 1));
        const plant_generation_rule &a = recorded[i].rule, &e = gen[i].rule;
        EXPECT_EQ(recorded[i].node, gen[i].node);
        EXPECT_EQ(a.surface, e.surface);
        EXPECT_EQ(a.max_count, e.max_count);
        // Exact comparison works for the halved rarity because 16.5 has an exact binary form.
        EXPECT_EQ(a.rarity, e.rarity);
        EXPECT_EQ(a.min_elevation, e.min_elevation);
        EXPECT_EQ(a.max_elevation, e.max_elevation);
        EXPECT_EQ(a.near_nodes, e.near_nodes);
        EXPECT_EQ(a.near_nodes_size, e.near_nodes_size);
        EXPECT_EQ(a.near_nodes_vertical, e.near_nodes_vertical);
        EXPECT_EQ(a.near_nodes_count, e.near_nodes_count);
        EXPECT_EQ(a.noise_limit, e.noise_limit);
        EXPECT_EQ(a.temp_min, e.temp_min);
        EXPECT_EQ(a.temp_max, e.temp_max);
        EXPECT_EQ(a.avoid_nodes, e.avoid_nodes);
        EXPECT_EQ(a.random_facedir.has_value(), e.random_facedir.has_value());
        // The bounds are read only when both sides have a range; the check before has already
        // reported a range present on one side only.
        if (a.random_facedir && e.random_facedir) {
            EXPECT_EQ(a.random_facedir->min, e.random_facedir->min);
            EXPECT_EQ(a.random_facedir->max, e.random_facedir->max);
        }
    }

    using plantlib::plant_spawn_rule;
    std::vector<std::string> lilies(flowers_plus::WATERLILIES.begin(), flowers_plus::WATERLILIES.end());
    const std::vector<std::string> avoid{"group:flower", "group:flora"};
    // The second entry leaves out ncount while the package passes 1, so the comparison passes only
    // if 1 is also the field's default. The same holds for other fields a rule leaves unset: both
    // sides then carry the library's defaults.
    const plant_spawn_rule spawn[] = {
        {.spawn_plants = lilies, .spawn_surfaces = {W}, .avoid_nodes = avoid, .avoid_radius = 2.5, .spawn_delay = 500,
         .spawn_chance = 800, .seed_diff = 329, .light_min = 9, .depth_max = 2, .random_facedir = facedir_range{0, 3}},
        {.spawn_plants = {"flowers:seaweed"}, .spawn_surfaces = {W}, .avoid_nodes = avoid, .spawn_delay = 2000,
         .spawn_chance = 400, .seed_diff = 329, .light_min = 4, .light_max = 10, .neighbors = {G}, .facedir = 1},
        {.spawn_plants = {"flowers:seaweed"}, .spawn_surfaces = {G}, .avoid_nodes = avoid, .spawn_delay = 2000,
         .spawn_chance = 400, .seed_diff = 329, .light_min = 4, .light_max = 10, .neighbors = {W}, .ncount = 1,
         .facedir = 1},
        {.spawn_plants = {"flowers:seaweed"}, .spawn_surfaces = {base::STONE}, .avoid_nodes = avoid,
         .spawn_delay = 2000, .spawn_chance = 400, .seed_diff = 329, .light_min = 4, .light_max = 10,
         .neighbors = {W}, .ncount = 6, .facedir = 1},
        {.spawn_plants = {"flowers:sunflower"}, .spawn_surfaces = {G}, .avoid_nodes = {"group:flower", "flowers:sunflower"},
         .avoid_radius = 5, .spawn_delay = 2000, .spawn_chance = 400, .seed_diff = 329, .light_min = 11,
         .light_max = 14, .random_facedir = facedir_range{0, 3}, .min_elevation = 0, .noise_limit = -0.9,
         .temp_max = 0.53},
    };
    const auto& rules = plantlib::spawn_rules();
    ASSERT_EQ(rules.size(), std::size(spawn));
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE("spawn rule " + std::to_string(i + 1));
        const plant_spawn_rule &a = rules[i], &e = spawn[i];
        EXPECT_EQ(a.spawn_plants, e.spawn_plants);
        EXPECT_EQ(a.spawn_surfaces, e.spawn_surfaces);
        EXPECT_EQ(a.avoid_nodes, e.avoid_nodes);
        EXPECT_EQ(a.avoid_radius, e.avoid_radius);
        EXPECT_EQ(a.spawn_delay, e.spawn_delay);
        EXPECT_EQ(a.spawn_chance, e.spawn_chance);
        EXPECT_EQ(a.seed_diff, e.seed_diff);
        EXPECT_EQ(a.light_min, e.light_min);
        EXPECT_EQ(a.light_max, e.light_max);
        EXPECT_EQ(a.depth_max, e.depth_max);
        EXPECT_EQ(a.neighbors, e.neighbors);
        EXPECT_EQ(a.ncount, e.ncount);
        EXPECT_EQ(a.facedir, e.facedir);
        EXPECT_EQ(a.random_facedir.has_value(), e.random_facedir.has_value());
        EXPECT_EQ(a.min_elevation, e.min_elevation);
        EXPECT_EQ(a.noise_limit, e.noise_limit);
        EXPECT_EQ(a.temp_max, e.temp_max);
    }
}

// Each older name must resolve to its current one, and so must an item stack written with the
// older name, with its count of 2 kept.
TEST_F(Flowers, EveryOlderNameResolves) {
    const std::pair<const char*, const char*> aliases[] = {
        {"flowers:flower_waterlily", "flowers:waterlily"},
        {"flowers:flower_waterlily_225", "flowers:waterlily_225"},
        {"flowers:flower_waterlily_45", "flowers:waterlily_45"},
        {"flowers:flower_waterlily_675", "flowers:waterlily_675"},
        {"flowers:flower_seaweed", "flowers:seaweed"},
        {"trunks:lilypad", "flowers:waterlily_s1"},
        {"shore:lilypad_1", "flowers:waterlily_s1"},
        {"shore:lilypad_2", "flowers:waterlily_s2"},
        {"shore:lilypad_3", "flowers:waterlily_s3"},
        {"shore:lilypad_4", "flowers:waterlily_s4"},
        {"shore:pondscum_1", "flowers:seaweed"},
        {"shore:seaweed_1", "flowers:seaweed"},
        {"shore:seaweed_2", "flowers:seaweed_2"},
        {"shore:seaweed_3", "flowers:seaweed_3"},
        {"shore:seaweed_4", "flowers:seaweed_4"},
        {"flowers:cotton_plant", "farming:cotton_8"},
        {"flowers:flower_cotton", "farming:cotton_8"},
        {"flowers:flower_cotton_pot", "base:potted_dandelion_white"},
        {"flowers:potted_cotton_plant", "base:potted_dandelion_white"},
        {"flowers:cotton", "farming:cotton"},  // through "farming:string"
        {"flowers:cotton_wad", "farming:cotton"},
        {"sunflower:sunflower", "flowers:sunflower"},
    };
    for (auto [from, to] : aliases) {
        // Resolving has to reach the final name even when an alias points to another alias, as
        // with the cotton entry that goes through farming:string.
        EXPECT_EQ(platform::resolve_alias(from), to) << from;
        EXPECT_EQ(ItemStack(std::string(from) + " 2"), ItemStack(to, 2)) << from;
    }
    EXPECT_EQ(platform::resolve_alias("farming:string"), "farming:cotton");
}

// Saves a node under an older name in one world and opens the same directory with the current
// packages. The older name must turn into the new one, and the facing must survive.
TEST(FlowersWorld, StoredOlderNamesLoadAsTheNewNodes) {
    platform::testing::TempDir dir;
    // An older world: its package still had the older lily name.
    static const platform::Package OLD{"oldflowers", {"base"}, {}, [] {
        platform::NodeDef d;
        d.name = ":flowers:flower_waterlily";
        platform::register_node(d);
    }};
    const V3i p{1, 1, 1};
    {
        // The inner scope destroys the first world before the second one opens the same directory.
        platform::testing::WorldSpec s{.packages = {&base::package(), &OLD}, .world_dir = dir.path()};
        platform::testing::TestWorld w(s);
        w.area({-4, -4, -4}, {4, 4, 4});
        // Facing 2 is used because it differs from the default 0, so losing it on the way would
        // show.
        ASSERT_TRUE(platform::set_node(p, Node{"flowers:flower_waterlily", 0, 2}));
    }
    platform::testing::WorldSpec s = spec();
    s.world_dir = dir.path();
    platform::testing::TestWorld w(s);
    w.area({-4, -4, -4}, {4, 4, 4});
    EXPECT_EQ(platform::get_node(p), (Node{"flowers:waterlily", 0, 2}));
}

// Lets the periodic lily rule work on a pool of 41 by 41 water nodes in a world whose generator is
// empty, so the plants found come from spawning.
TEST(FlowersWorld, APondGrowsLiliesOverTime) {
    platform::testing::TestWorld w(spec());
    w.area({-24, -4, -24}, {24, 8, 24});
    w.fill({-20, 0, -20}, {20, 0, 20}, base::DIRT);
    w.fill({-20, 1, -20}, {20, 1, 20}, base::WATER_SOURCE);
    int lilies = 0;
    // With a spawn_delay of 500, 2100 steps of 1.0 cover the lily rule's interval four times.
    // Setting the time of day before each step keeps it at noon, since the rule needs a light of
    // at least 9.
    for (int i = 0; i < 2100; ++i) {
        platform::set_timeofday(0.5);
        w.step(1.0);
    }
    // Water lies at height 1, so plants on it stand at height 2, the only layer searched.
    for (V3i p : platform::find_nodes_in_area({-20, 2, -20}, {20, 2, 20}, {"group:flower"})) {
        ++lilies;
        EXPECT_EQ(platform::get_node(p - UP).name, base::WATER_SOURCE);
    }
    EXPECT_GT(lilies, 0);
}

// Counts the plants of each kind in a box.
std::map<std::string, int> plants_in(V3i minp, V3i maxp) {
    std::map<std::string, int> found;
    // The sunflower is named besides the flower group so that the search does not depend on it
    // belonging to that group.
    for (V3i p : platform::find_nodes_in_area(minp, maxp, {"group:flower", flowers_plus::SUNFLOWER})) {
        const std::string name = platform::get_node(p).name;
        // Comparing the start of the name folds variants into their kind: flowers:seaweed_3 counts
        // as flowers:seaweed.
        for (const char* kind : {"flowers:waterlily", "flowers:seaweed", "flowers:sunflower"})
            if (platform::starts_with(name, kind)) ++found[kind];
    }
    return found;
}

TEST(FlowersWorld, ANewClassicWorldHasSeaweedAndSunflowers) {
    platform::testing::TestWorld w(spec({}, "classic"));
    // Generates the whole region at once; the search below covers the same box. Lilies are not
    // asserted for this landscape.
    w.server().emerge_area({-200, -32, -200}, {199, 47, 199});
    auto found = plants_in({-200, -32, -200}, {199, 47, 199});
    EXPECT_GT(found["flowers:seaweed"], 0);
    EXPECT_GT(found["flowers:sunflower"], 0);
}

// Ponds with grassy banks, made before the plants are placed in each new chunk.
const platform::Package& ponds() {
    static const platform::Package p{"aaa_ponds", {"base"}, {}, [] {
        platform::register_on_generated([](V3i minp, V3i maxp, uint64_t) {
            // Generation comes in boxes, and only one that contains height 4, the surface layer,
            // is changed.
            if (minp.y > 4 || maxp.y < 4) return;
            for (int z = minp.z; z <= maxp.z; ++z)
                for (int x = minp.x; x <= maxp.x; ++x) {
                    // Gives ponds of 10 by 10 repeating every 20 nodes. floor_mod keeps the
                    // pattern regular below zero: x = -5 becomes 15 and is bank, whereas the %
                    // operator would give -5 and count it as pond.
                    bool pond = platform::floor_mod(x, 20) < 10 && platform::floor_mod(z, 20) < 10;
                    platform::swap_node({x, 3, z}, Node{base::DIRT});
                    platform::swap_node({x, 4, z}, Node{pond ? base::WATER_SOURCE : base::DIRT_WITH_GRASS});
                }
        });
    }};
    return p;
}

TEST(FlowersWorld, LiliesAndSeaweedAppearOnPondsAmongGrass) {
    platform::testing::WorldSpec s = spec();
    s.packages.push_back(&ponds());
    platform::testing::TestWorld w(s);
    w.server().emerge_area({-32, -32, -32}, {127, 47, 127});
    // The pond surface is at height 4, so plants on it stand at 5. That height also lies within
    // the 1 to 40 elevation range of the lily and seaweed rules.
    auto found = plants_in({-32, 5, -32}, {127, 5, 127});
    EXPECT_GT(found["flowers:waterlily"], 0);
    EXPECT_GT(found["flowers:seaweed"], 0);
    for (V3i p : platform::find_nodes_in_area({-32, 5, -32}, {127, 5, 127}, {"group:flower"}))
        EXPECT_EQ(platform::get_node(p - UP).name, base::WATER_SOURCE);
}

}  // namespace
