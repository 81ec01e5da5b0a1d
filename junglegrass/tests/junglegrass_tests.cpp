// Older jungle-grass names: stored nodes load as air, items of these names are nothing.

#include <gtest/gtest.h>

#include "base/base.hpp"
#include "junglegrass/junglegrass.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::ItemStack;
using platform::V3i;

// The world before: a package that still had these nodes.
const platform::Package& older_junglegrass() {
    static const platform::Package p{"older_junglegrass", {"base"}, {}, [] {
        for (const char* name : junglegrass::OLDER_NAMES) {
            platform::NodeDef d;
            // The leading colon lets a package register a name outside its own prefix; here
            // older_junglegrass registers names that start with "junglegrass:".
            d.name = std::string(":") + name;
            d.drawtype = "plantlike";
            d.walkable = false;
            platform::register_node(d);
        }
    }};
    return p;
}

TEST(Junglegrass, OlderNamesAreAirAndNothing) {
    platform::testing::TestWorld w({.packages = {&base::package(), &junglegrass::package()}});
    for (const char* name : junglegrass::OLDER_NAMES) {
        EXPECT_EQ(platform::resolve_alias(name), "air") << name;
        // Both ways to build a stack are checked, from an item string with a count and from a name
        // and a number, as each has to resolve the alias.
        EXPECT_TRUE(ItemStack(std::string(name) + " 3").empty()) << name;
        EXPECT_TRUE(ItemStack(name, 3).empty()) << name;
    }
    // Nothing takes no room.
    w.area({-2, -2, -2}, {2, 2, 2});
    platform::ObjectRef p = w.player("anna", platform::Vec3{0, 0, 0});
    // add_item returns what did not fit. An empty rest together with an empty list shows that the
    // stack vanished instead of being stored or handed back.
    EXPECT_TRUE(p.inventory()->add_item("main", ItemStack("junglegrass:short 3")).empty());
    EXPECT_TRUE(p.inventory()->is_empty("main"));
    EXPECT_FALSE(platform::add_item({0, 0, 0}, ItemStack("junglegrass:medium")).valid());
    EXPECT_TRUE(ItemStack("air 5").empty());
    EXPECT_TRUE(ItemStack("ignore").empty());
}

TEST(Junglegrass, StoredNodesAndItemsLoadAsNothing) {
    // Declared ahead of both worlds, so the directory outlives them. The first world sits in its
    // own block and is gone before the second opens the same directory.
    platform::testing::TempDir dir;
    const V3i p{1, 1, 1};
    {
        platform::testing::TestWorld w({.packages = {&base::package(), &older_junglegrass()}, .world_dir = dir.path()});
        w.area({-4, -4, -4}, {4, 4, 4});
        // Asserted, as is the dropped stack below, because the later checks for absence would
        // prove nothing if the first world had never held them.
        ASSERT_TRUE(platform::set_node(p, platform::Node{"junglegrass:short"}));
        platform::ObjectRef anna = w.player("anna", platform::Vec3{0, 0, 0});
        anna.inventory()->set_stack("main", 0, ItemStack("junglegrass:medium 7"));
        anna.inventory()->set_stack("main", 1, ItemStack(base::STICK, 2));
        ASSERT_TRUE(platform::add_item({2, 0, 2}, ItemStack("junglegrass:shortest 4")).valid());
    }
    platform::testing::TestWorld w({.packages = {&base::package(), &junglegrass::package()}, .world_dir = dir.path()});
    w.area({-4, -4, -4}, {4, 4, 4});
    w.step();
    EXPECT_EQ(platform::get_node(p).name, "air");
    platform::ObjectRef anna = w.player("anna", platform::Vec3{0, 0, 0});
    EXPECT_TRUE(anna.inventory()->get_stack("main", 0).empty());
    // The sticks are the control: they show that the stored inventory was really loaded, so the
    // empty slot before them comes from the alias.
    EXPECT_EQ(anna.inventory()->get_stack("main", 1), ItemStack(base::STICK, 2));
    // The dropped stack of the older name is gone too.
    for (platform::ObjectRef o : platform::get_objects_inside_radius({2, 0, 2}, 3))
        EXPECT_NE(o.entity_name(), "__builtin:item");
}

}  // namespace
