// Windmills: the five kinds, their crafts both ways and falling off a removed wall.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "windmill/windmill.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;
using platform::Node;
using platform::PointedThing;
using platform::V3i;

// A fresh world for each test, with the windmill package and those that supply its crafting
// materials. The player is created from the world and so has to be declared after it.
class Windmills : public ::testing::Test {
protected:
    Windmills() : world({.packages = {&base::package(), &dye::package(), &wool::package(), &windmill::package()}}) {
        // Loads the nodes around the origin, where the placing test sets its wall.
        world.area({-8, -8, -8}, {8, 8, 8});
        player = world.player("anna", platform::Vec3{0, 0, -3});
    }
    platform::testing::TestWorld world;
    platform::ObjectRef player;
};

using platform::testing::craft;

// The values expected for one kind. material is what lies in the four corners of its recipe.
struct Kind {
    const char* name;
    const char* description;
    const char* inventory_image;
    double animation_s;
    double scale;
    const char* material;
};
// Written out by hand instead of taken from the package, so an accidental swap of arguments in its
// load() shows up. Sheets and selection boxes are not covered here.
const Kind KINDS[] = {
    {"windmill:windmill", "Windmill rotors", "windmill_4blade_inv.png", 1, 6, base::STEEL_INGOT},
    {"windmill:windmill_modern", "Windmill turbine", "windmill_3blade_inv.png", 1, 6, windmill::PLASTIC_SHEETING},
    {"windmill:windmill_sails", "Windmill sails", "windmill_wooden_inv.png", 1, 6, wool::WHITE},
    {"windmill:windmill_idle", "Windmill idle", "windmill_wooden_no_sails_inv.png", 2, 6, base::WOOD},
    {"windmill:windmill_farm", "Windmill found on farms", "windmill_farm_inv.png", 0.5, 3, base::STICK},
};

TEST_F(Windmills, EachKindTurnsBothWaysAndCraftsIntoTheOther) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        const std::string reverse = std::string(k.name) + "_reverse";
        const platform::NodeDef* cw = platform::registered_node(k.name);
        const platform::NodeDef* ccw = platform::registered_node(reverse);
        // Has to be an ASSERT, since both pointers are dereferenced right after it.
        ASSERT_TRUE(cw && ccw);
        EXPECT_EQ(cw->description, std::string(k.description) + " (clockwise)");
        EXPECT_EQ(ccw->description, std::string(k.description) + " (counter-clockwise)");
        // The clockwise icon is the mirrored one; the counter-clockwise node uses the file as it
        // is.
        EXPECT_EQ(cw->inventory_image, std::string(k.inventory_image) + "^[transformFX");
        EXPECT_EQ(ccw->inventory_image, k.inventory_image);
        for (const platform::NodeDef* d : {cw, ccw}) {
            ASSERT_TRUE(d->tile_animation.has_value());
            EXPECT_EQ(d->tile_animation->length_s, k.animation_s);
            EXPECT_EQ(d->visual_scale, k.scale);
            EXPECT_EQ(d->paramtype2, "wallmounted");
            EXPECT_EQ(d->light_source, 1);
            EXPECT_FALSE(d->walkable);
            EXPECT_EQ(platform::group_of(d->groups, "attached_node"), 1);
        }
        // A single item in the grid converts, and the result is exactly one of the other
        // direction.
        EXPECT_EQ(craft({{k.name}}).item, ItemStack(reverse));
        EXPECT_EQ(craft({{reverse}}).item, ItemStack(k.name));
        // The plastic sheeting recipe matches even though no package in this world registers that
        // item. For the farm kind the material is the stick itself, so five sticks in a cross
        // shape make it.
        EXPECT_EQ(craft({{k.material, "", k.material}, {"", base::STICK, ""}, {k.material, "", k.material}}).item,
                  ItemStack(k.name));
    }
    EXPECT_EQ(craft({{base::STEEL_INGOT, base::STICK, base::STEEL_INGOT}}).item, ItemStack(windmill::AXIS));
    // The upright post and the bar through it.
    EXPECT_EQ(platform::registered_node(windmill::AXIS)->node_box.size(), 2u);
}

TEST_F(Windmills, AWindmillFallsOffWhenItsWallGoes) {
    // The windmill goes into the node on the +x side of the wall, so it has to be attached towards
    // -x.
    const V3i wall{0, 0, 0}, mill = wall + V3i{1, 0, 0};
    platform::set_node(wall, Node{base::WOOD});
    // Two in the stack, so that one left over proves that a single windmill was used. If placing
    // returns nothing, the empty stack has count 0 and the next check fails without a crash.
    ItemStack left = platform::item_place(ItemStack("windmill:windmill_farm", 2), player, PointedThing::node(wall, mill))
                         .value_or(ItemStack());
    EXPECT_EQ(left.count(), 1);
    // Stops here when nothing was placed, because param2 of another node would say nothing about
    // the mounting.
    ASSERT_EQ(platform::get_node(mill).name, "windmill:windmill_farm");
    // Mounted on the -x side: the wall lies in the direction of param2.
    EXPECT_EQ(platform::wallmounted_to_dir(platform::get_node(mill).param2), (V3i{-1, 0, 0}));
    // The wall is dug by the player, not overwritten; the windmill itself is never touched and
    // must disappear as a consequence.
    ASSERT_TRUE(platform::dig_node(wall, player));
    EXPECT_EQ(platform::get_node(mill).name, "air");
    int dropped = 0;
    // Counts every item entity within one node, whatever it holds. The wall is exactly one node
    // away, so wood left lying there could raise the count as well.
    for (platform::ObjectRef o : platform::get_objects_inside_radius(mill.to_vec(), 1))
        if (o.entity_name() == "__builtin:item") ++dropped;
    EXPECT_EQ(dropped, 1);
}

}  // namespace
