// A player's road from dirt to bread, and what planting refuses.

#include "farming_fixture.hpp"

namespace farming_test {
namespace {

// The hoe and the seeds go through the whole loop as values: each use or placement returns the new
// stack, which feeds the next one. Wear therefore adds up over four tillings while the seed count
// falls from 4 to 0. The later steps depend on the earlier ones, so the preconditions are ASSERTs
// and stop the test at once.
TEST(Road, TillPlantGrowHarvestCraftAndCook) {
    Farm f;
    // A row of dirt beside a water channel.
    for (int x = 0; x < 4; ++x) {
        Farm::put({x, 0, 0}, base::DIRT);
        Farm::put({x, 0, 1}, base::WATER_SOURCE);
    }
    ItemStack hoe("farming:hoe_wood");
    ItemStack seeds(farming::SEED_WHEAT, 4);
    for (int x = 0; x < 4; ++x) {
        hoe = f.use(hoe, PointedThing::node({x, 0, 0}, {x, 1, 0}));
        ASSERT_EQ(Farm::at({x, 0, 0}), farming::SOIL);
        seeds = f.place_on_top(seeds, {x, 0, 0});
        ASSERT_EQ(Farm::at({x, 1, 0}), "farming:wheat_1");
    }
    // The product is divided last: 262140 / 29 gives 9039. Four separately truncated wears of 2259
    // would give only 9036, so this also checks that fractions of wear are not lost between uses.
    EXPECT_EQ(hoe.wear(), 4 * 65535 / 29);
    EXPECT_TRUE(seeds.empty());

    // Days pass; the soil turns wet and the wheat grows in daylight.
    platform::set_timeofday(0.3);
    // At most 240 rounds of 50 seconds in steps of 1 second, 12000 seconds in all. The loop ends
    // early once the plant at x = 3 reaches stage 8; the checks below then look at all four
    // plants.
    for (int hour = 0; hour < 240 && Farm::at({3, 1, 0}) != "farming:wheat_8"; ++hour) f.world.run(50, 1.0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Farm::at({x, 0, 0}), farming::SOIL_WET);
        EXPECT_EQ(Farm::at({x, 1, 0}), "farming:wheat_8");
        // Stage 8 is the last one, so a grown plant must have no timer left running.
        EXPECT_FALSE(platform::get_node_timer({x, 1, 0}).is_started());
    }

    for (int x = 0; x < 4; ++x) ASSERT_TRUE(platform::dig_node({x, 1, 0}, f.player));
    // These are lower bounds, one wheat and one seed for each of the four plants, so extra drops
    // do not fail the test.
    EXPECT_GE(f.count(farming::WHEAT), 4);
    EXPECT_GE(f.count(farming::SEED_WHEAT), 4);

    const std::string W = farming::WHEAT;
    // Two wheat in the first row and two in the second, shifted by an empty cell, make four in
    // all. The craft helper works on a grid of names and not on the inventory, so the test itself
    // takes the four wheat out and puts the flour in.
    platform::CraftResult flour = craft({{W, W}, {"", W, W}});
    ASSERT_EQ(flour.item.name(), farming::FLOUR);
    EXPECT_EQ(f.player.inventory()->remove_item("main", ItemStack(W, 4)).count(), 4);
    f.player.inventory()->add_item("main", flour.item);
    platform::CraftResult bread = cook(farming::FLOUR);
    EXPECT_EQ(bread.item.name(), farming::BREAD);
    EXPECT_EQ(bread.time, 15);
}

class Planting : public ::testing::Test {
protected:
    Farm f;
    const V3i soil{0, 0, 0}, above = soil + UP;
    void SetUp() override { Farm::put(soil, farming::SOIL); }
    // Calls the item's own handler instead of the engine's placement, so a refusal shows as an
    // empty optional and a success as the remaining stack. The stack always starts at 3, which
    // makes one planted seed visible as 2.
    std::optional<ItemStack> plant(const PointedThing& pt, const char* item = farming::SEED_WHEAT) {
        return platform::registered_item(item)->on_place(ItemStack(item, 3), f.player, pt);
    }
};

TEST_F(Planting, RefusesSilentlyAndLeavesTheStack) {
    // The face is the offset from the ground node to the node the player points into; UP is the
    // normal way to plant, and the first two cases differ from it only in that offset.
    struct Case {
        const char* what;
        const char* ground;
        const char* above;
        V3i face;
    };
    const Case cases[] = {
        {"the side of soil", farming::SOIL, "air", {1, 0, 0}},
        {"the bottom of soil", farming::SOIL, "air", {0, -1, 0}},
        {"dirt", base::DIRT, "air", UP},
        {"dirt with grass", base::DIRT_WITH_GRASS, "air", UP},
        {"a crop above", farming::SOIL_WET, "farming:wheat_8", UP},
        {"a young crop above", farming::SOIL_WET, "farming:wheat_2", UP},
        {"a bare pole above", farming::SOIL_WET, farming::BEANPOLE, UP},
        {"young beans above", farming::SOIL_WET, "farming:beanpole_1", UP},
        {"stone above", farming::SOIL_WET, base::STONE, UP},
        {"an unknown node above", farming::SOIL_WET, "gone:node", UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Farm::put(soil, c.ground);
        Farm::put(soil + c.face, c.above);
        EXPECT_FALSE(plant(PointedThing::node(soil, soil + c.face)));
        EXPECT_EQ(Farm::at(soil + c.face), c.above);
        // Clears the node beside the soil, because the face changes between cases and a leftover
        // node could influence the next one.
        Farm::put(soil + c.face, "air");
    }
    // The last case left wet soil here, so dry soil is put back. From here on the ground is fit
    // for planting, and only the pointed thing or the crop name can cause the refusal.
    Farm::put(soil, farming::SOIL);
    EXPECT_FALSE(plant(PointedThing{}));
    EXPECT_FALSE(plant(PointedThing::object(f.player)));
    EXPECT_FALSE(farming::place_seed(ItemStack(farming::SEED_WHEAT), f.player, PointedThing::node(soil, above),
                                     "nothing:registered_1"));
    EXPECT_EQ(Farm::at(above), "air");
    // Through the engine's placement the stack stays as it was.
    EXPECT_EQ(f.place(ItemStack(farming::SEED_WHEAT, 3), PointedThing::node(soil, soil + V3i{1, 0, 0})).count(), 3);
    // Grass above dry soil can be planted over.
    Farm::put(above, base::GRASS[0]);
    // One seed of the three is used, and the grass gives way to the crop's first stage.
    EXPECT_EQ(plant(PointedThing::node(soil, above), "farming:carrot")->count(), 2);
    EXPECT_EQ(Farm::at(above), "farming:carrot_1");
}

TEST_F(Planting, ProtectionRefusesSilentlyEveryPlayerPlacement) {
    int violations = 0;
    // The callback answers true where the named player may not build, so everyone but "owner" is
    // refused everywhere, the empty name included.
    platform::register_protection([](V3i, std::string_view who) { return who != "owner"; });
    platform::register_on_protection_violation([&](V3i, std::string_view) { ++violations; });
    // Cocoa is placed against the side of a jungle tree and beans against a pole, so both need
    // their support in the world before the cases run. Otherwise they could be refused for lack of
    // it and not for the protection.
    Farm::put({3, 3, 0}, base::JUNGLETREE);
    Farm::put({5, 1, 0}, farming::BEANPOLE);
    Farm::put({5, 0, 0}, farming::SOIL);
    const struct {
        const char* item;
        PointedThing pt;
    } cases[] = {
        {farming::SEED_WHEAT, PointedThing::node(soil, above)},
        {"farming:potato", PointedThing::node(soil, above)},
        {farming::BEANPOLE, PointedThing::node(soil, above)},
        {farming::BEANS, PointedThing::node({5, 1, 0}, {5, 2, 0})},
        {farming::COCOA_BEANS, PointedThing::node({3, 3, 0}, {4, 3, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_FALSE(platform::registered_item(c.item)->on_place(ItemStack(c.item), f.player, c.pt));
        EXPECT_EQ(Farm::at(c.pt.above), "air");
        // Without a placer the name is empty: refused all the same.
        EXPECT_FALSE(platform::registered_item(c.item)->on_place(ItemStack(c.item), ObjectRef{}, c.pt));
    }
    // Beans change the pole itself and not the node above it, so the air check in the loop would
    // not notice them; the pole is checked here.
    EXPECT_EQ(Farm::at({5, 1, 0}), farming::BEANPOLE);
    // Planting refuses without reporting, unlike the hoes, which do report a violation.
    EXPECT_EQ(violations, 0);

    // The same placement succeeds for the owner, which shows that the protection caused the
    // refusals and not the spot.
    ObjectRef owner = f.world.player("owner", platform::Vec3{1, 2, 1});
    EXPECT_TRUE(platform::registered_item(farming::SEED_WHEAT)
                    ->on_place(ItemStack(farming::SEED_WHEAT), owner, PointedThing::node(soil, above)));
    EXPECT_EQ(Farm::at(above), "farming:wheat_1");
}

// Each placement is checked twice: the count must still be 3, and the node must really have
// changed, since a refused placement would leave the stack whole too.
TEST(CreativeMode, PlacementsLeaveTheStackWhole) {
    Farm f(farm_spec({{"creative_mode", "true"}}));
    Farm::put({0, 0, 0}, farming::SOIL);
    Farm::put({2, 0, 0}, farming::SOIL);
    Farm::put({4, 3, 0}, base::JUNGLETREE);
    EXPECT_EQ(f.place_on_top(ItemStack(farming::SEED_COTTON, 3), {0, 0, 0}).count(), 3);
    EXPECT_EQ(Farm::at({0, 1, 0}), "farming:cotton_1");
    EXPECT_EQ(f.place_on_top(ItemStack(farming::BEANPOLE, 3), {2, 0, 0}).count(), 3);
    // Needs the pole that the line before has placed at {2, 1, 0}; the beans turn that node into
    // the first bean stage.
    EXPECT_EQ(f.place(ItemStack(farming::BEANS, 3), PointedThing::node({2, 1, 0}, {2, 2, 0})).count(), 3);
    EXPECT_EQ(Farm::at({2, 1, 0}), "farming:beanpole_1");
    EXPECT_EQ(f.place(ItemStack(farming::COCOA_BEANS, 3), PointedThing::node({4, 3, 0}, {5, 3, 0})).count(), 3);
    EXPECT_EQ(Farm::at({5, 3, 0}), "farming:cocoa_1");
}

}  // namespace
}  // namespace farming_test
