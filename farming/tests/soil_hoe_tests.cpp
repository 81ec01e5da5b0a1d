// Soil between dirt, dry and wet; tilling with hoes and their wear.

#include "farming_fixture.hpp"

namespace farming_test {
namespace {

// Runs the world until the node at p is `want` or the time is up; the node then.
std::string run_until(Farm& f, V3i p, const std::string& want, double max_s) {
    // The node is checked before each step of 15 seconds, so a node that already matches costs no
    // time. With 1500 seconds there are at most 100 steps. The node found is returned, so a failed
    // comparison shows what was there instead.
    for (double t = 0; t < max_s && Farm::at(p) != want; t += 15) f.world.run(15, 15);
    return Farm::at(p);
}

// The chance to miss 100 times in a row is 0.75 to the power of 100, about 3 in 10 trillion.
constexpr double LONG_S = 1500;  // 100 tries at 1 in 4: a miss is out of reach

// One soil node goes through all its states in order: dry, wet, dry again and dirt. The grown
// wheat stays above it throughout, so a plant on top neither blocks the water nor saves the soil
// from drying out.
TEST(Soil, TurnsWetWithinThreeNodesOfWaterThenDriesAndTurnsToDirt) {
    Farm f;
    const V3i soil{0, 0, 0}, crop = soil + UP;
    Farm::put(soil, farming::SOIL);
    Farm::put(crop, "farming:wheat_8");
    Farm::put({3, -3, 3}, base::WATER_SOURCE);  // a corner of the 7x7x7 cube
    EXPECT_EQ(run_until(f, soil, farming::SOIL_WET, LONG_S), farming::SOIL_WET);
    // Another full 1500 seconds with water in reach, to show that wet soil is stable and not just
    // passing through.
    f.world.run(LONG_S, 15);
    EXPECT_EQ(Farm::at(soil), farming::SOIL_WET);

    Farm::put({3, -3, 3}, "air");
    // Four nodes away on the x axis is just outside the cube, which reaches from -3 to 3 on each
    // axis. This water must not count, so the soil dries.
    Farm::put({4, 0, 0}, base::WATER_SOURCE);
    EXPECT_EQ(run_until(f, soil, farming::SOIL, LONG_S), farming::SOIL);
    EXPECT_EQ(run_until(f, soil, base::DIRT, LONG_S), base::DIRT);
}

TEST(Soil, ASolidCoverTurnsItToDirtWhatLiesAboveDecides) {
    struct Case {
        const char* cover;
        const char* becomes;
    };
    const Case cases[] = {
        {base::STONE, base::DIRT},
        {farming::STRAW, base::DIRT},
        {farming::JACKOLANTERN, base::DIRT},
        {farming::PUMPKIN, farming::SOIL_WET},  // walkable, but a plant
        {farming::MELON, farming::SOIL_WET},
        {"farming:coffee_cup", farming::SOIL_WET},  // not walkable
        {"farming:cocoa_2", farming::SOIL_WET},     // walkable, a plant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover);
        Farm f;
        Farm::put({0, 0, 0}, farming::SOIL);
        Farm::put(UP, c.cover);
        // Water lies next to the soil in every case, so only the cover can make the outcome
        // differ. The soil starts dry, so ending up wet also proves that it was updated and not
        // merely left alone.
        Farm::put({1, 0, 0}, base::WATER_SOURCE);
        EXPECT_EQ(run_until(f, {0, 0, 0}, c.becomes, LONG_S), c.becomes);
    }
}

TEST(Soil, KeepsItsStateWhileItsCubeReachesAnUnloadedArea) {
    Farm f;
    // The cube around x = 47 reaches to x = 50, beyond the loaded nodes. There is no water in the
    // loaded part, so fully loaded soil would dry out within this time; here the missing nodes
    // might hold water, and the soil must stay wet.
    const V3i edge{47, 0, 0};  // the last node of the loaded chunk
    f.world.area({40, -8, -8}, {47, 8, 8});
    Farm::put(edge, farming::SOIL_WET);
    // Checks the precondition: if the neighbour were loaded, the test would no longer exercise the
    // edge.
    EXPECT_FALSE(platform::is_loaded(edge + V3i{1, 0, 0}));
    f.world.run(LONG_S, 15);
    EXPECT_EQ(Farm::at(edge), farming::SOIL_WET);
}

class Hoe : public ::testing::Test {
protected:
    Farm f;
    const V3i dirt{0, 0, 0};

    void SetUp() override { Farm::put(dirt, base::DIRT); }
    // Returns the hoe after use and leaves the argument as it was, so a test that wants wear to
    // add up must keep the result.
    ItemStack till(const ItemStack& hoe, const PointedThing& pt) { return f.use(hoe, pt); }
    ItemStack till_top(const ItemStack& hoe, V3i p) { return till(hoe, PointedThing::node(p, p + UP)); }
};

TEST_F(Hoe, TillsDirtUnderAirIntoDrySoilFromAnyFace) {
    ItemStack hoe("farming:hoe_wood");
    // Points at the side of the dirt. What counts is the air above the node, not the face that was
    // hit.
    ItemStack after = till(hoe, PointedThing::node(dirt, dirt + V3i{1, 0, 0}));
    EXPECT_EQ(Farm::at(dirt), farming::SOIL);
    // One tilling of a 30-use hoe costs 65535 / 29, which is 2259 in whole numbers.
    EXPECT_EQ(after.wear(), 65535 / 29);
    ASSERT_FALSE(f.world.capture().sounds.empty());
    EXPECT_EQ(f.world.capture().sounds.back().name, base::SOUND_DIG_CRUMBLY);

    Farm::put({2, 0, 0}, base::DIRT_WITH_GRASS);
    till_top(hoe, {2, 0, 0});
    EXPECT_EQ(Farm::at({2, 0, 0}), farming::SOIL);
}

TEST_F(Hoe, RefusesSilentlyAndTakesNoWear) {
    struct Case {
        const char* what;
        const char* ground;
        const char* above;
    };
    const Case cases[] = {
        {"grass above", base::DIRT, base::GRASS[0]},
        {"a crop above", base::DIRT, "farming:wheat_8"},
        {"dry soil", farming::SOIL, "air"},
        {"wet soil", farming::SOIL_WET, "air"},
        {"stone", base::STONE, "air"},
        {"sand", base::SAND, "air"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Farm::put(dirt, c.ground);
        Farm::put(dirt + UP, c.above);
        ItemStack hoe("farming:hoe_stone");
        const platform::ItemDef* d = platform::registered_item(hoe.name());
        // The handler is called directly: an empty result means the stack was not replaced, so the
        // hoe took no wear.
        EXPECT_FALSE(d->on_use(hoe, f.player, PointedThing::node(dirt, dirt + UP)));
        EXPECT_EQ(Farm::at(dirt), c.ground);
    }
    const platform::ItemDef* d = platform::registered_item("farming:hoe_stone");
    EXPECT_FALSE(d->on_use(ItemStack("farming:hoe_stone"), f.player, PointedThing{}));
    EXPECT_FALSE(d->on_use(ItemStack("farming:hoe_stone"), f.player, PointedThing::object(f.player)));
}

// A hoe of n uses wears by 65535 / (n - 1) per tilling, so the last use is the one that breaks it.
// The fraction must be carried along: for 350 uses, a wear cut to 187 would reach only 65450 after
// 350 tillings and the hoe would last 351.
TEST_F(Hoe, EveryHoeLastsItsUses) {
    struct Case {
        const char* hoe;
        int tillings;  // until it breaks, the breaking one included
    };
    // Also the veyra and diamond hoes, whose wear per tilling (187.8 and 131.3) is no whole number.
    const Case cases[] = {{"farming:hoe_wood", 30},    {"farming:hoe_stone", 90},  {"farming:hoe_steel", 200},
                          {"farming:hoe_bronze", 220}, {"farming:hoe_veyra", 350}, {"farming:hoe_diamond", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hoe);
        ItemStack hoe(c.hoe);
        int tilled = 0;
        // The limit of 1000 lies well above the longest-lasting hoe and ends the loop if a hoe
        // never breaks.
        while (!hoe.empty() && tilled < 1000) {
            // Tilling turns the node to soil, which a hoe refuses, so fresh dirt is laid before
            // every use.
            Farm::put(dirt, base::DIRT);
            hoe = till_top(hoe, dirt);
            ASSERT_EQ(Farm::at(dirt), farming::SOIL);
            ++tilled;
        }
        EXPECT_EQ(tilled, c.tillings);
    }
}

TEST_F(Hoe, RegistrationFillsDefaultsAndNamesItsRecipe) {
    farming::HoeDef plain;
    // The definition is passed by reference and its missing fields are filled in place, which is
    // why the test reads them back from the same object.
    farming::register_hoe("farming:hoe_plain", plain);
    EXPECT_EQ(plain.description, "Hoe");
    EXPECT_EQ(plain.inventory_image, "unknown_item.png");
    EXPECT_EQ(plain.max_uses, 30);
    ASSERT_TRUE(plain.recipe);
    EXPECT_EQ((*plain.recipe)[0][0], "air");
    ASSERT_TRUE(platform::registered_item("farming:hoe_plain"));
    EXPECT_EQ(platform::registered_item("farming:hoe_plain")->type, platform::ItemType::tool);
    // "air" cells are empty: two sticks in a column make the plain hoe.
    EXPECT_EQ(craft({{"", base::STICK}, {"", base::STICK}}).item.name(), "farming:hoe_plain");

    // A hoe with one use breaks at its first tilling, which still tills.
    farming::register_hoe(":other:hoe_once", farming::HoeDef{"Once", "other_once.png", std::nullopt, 1});
    EXPECT_TRUE(platform::registered_item("other:hoe_once"));
    EXPECT_TRUE(till_top(ItemStack("other:hoe_once"), dirt).empty());
    EXPECT_EQ(Farm::at(dirt), farming::SOIL);

    for (const char* material :
         {base::WOOD, base::COBBLE, base::STEEL_INGOT, base::BRONZE_INGOT, base::VEYRA_CRYSTAL, base::DIAMOND}) {
        auto r = craft({{material, material}, {"", base::STICK}, {"", base::STICK}});
        // A result of 0 from rfind with start 0 means that the name begins with the prefix.
        EXPECT_EQ(r.item.name().rfind("farming:hoe_", 0), 0u) << material;
    }
}

TEST_F(Hoe, InAProtectedAreaReportsTheViolationWhateverIsPointedAt) {
    std::vector<std::pair<V3i, std::string>> violations;
    // Only nodes with x of 0 or more are protected, and both targets lie there.
    platform::register_protection([](V3i p, std::string_view who) { return p.x >= 0 && who != "owner"; });
    platform::register_on_protection_violation(
        [&](V3i p, std::string_view who) { violations.emplace_back(p, std::string(who)); });
    // Stone could not be tilled anyway, yet its violation is expected too, so the protection is
    // checked before the ground is.
    Farm::put({1, 0, 0}, base::STONE);
    EXPECT_FALSE(platform::registered_item("farming:hoe_wood")
                     ->on_use(ItemStack("farming:hoe_wood"), f.player, PointedThing::node(dirt, dirt + UP)));
    EXPECT_EQ(till_top(ItemStack("farming:hoe_wood"), {1, 0, 0}).wear(), 0);
    EXPECT_EQ(Farm::at(dirt), base::DIRT);
    // One entry per use, in order, each with the pointed node itself and not the node above it.
    EXPECT_EQ(violations, (std::vector<std::pair<V3i, std::string>>{{dirt, "farmer"}, {{1, 0, 0}, "farmer"}}));
}

}  // namespace
}  // namespace farming_test
