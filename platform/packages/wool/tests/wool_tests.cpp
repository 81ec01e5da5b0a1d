/*
 * Checks in a test world of wool, dye and base that the dye colours have their wool nodes and dye
 * items, and that crafting gives the expected dyes and wools.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;

// gtest builds a new fixture object for each test, so each one starts with a world of its own.
class WoolTest : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = {&wool::package(), &dye::package(), &base::package()};
        return s;
    }
    platform::testing::TestWorld world{spec()};
};

// Returns the crafted stack as text; an empty string means that nothing was crafted.
std::string craft(const std::vector<std::string>& items) {
    platform::CraftQuery q;
    for (const std::string& s : items) q.items.push_back(ItemStack(s));
    return platform::get_craft_result(q).item.to_string();
}

TEST_F(WoolTest, EveryDyeColourHasItsWool) {
    for (const dye::Color& c : dye::COLORS) {
        SCOPED_TRACE(c.name);
        const platform::NodeDef* w = platform::registered_node(wool::wool_name(c.name));
        // An assertion that ends the test, because the next line dereferences w.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(platform::group_of(w->groups, "wool"), 1);
        ASSERT_NE(platform::registered_item(dye::dye_name(c.name)), nullptr);
    }
    // The header spells these names out as literals, so they are checked apart from the colour
    // table.
    for (const char* name : {wool::WHITE, wool::GREY, wool::BROWN, wool::BLACK})
        EXPECT_NE(platform::registered_node(name), nullptr) << name;
}

TEST_F(WoolTest, FlowersGiveDyesAndDyesColourWhiteWool) {
    struct Case {
        std::vector<std::string> items;
        std::string result;
    };
    // Dye and wool come in either order, which a shapeless recipe must accept. The last case
    // expects nothing, since white wool has no dyeing recipe.
    const Case cases[] = {
        {{base::ROSE}, "dye:red 4"},
        {{base::COAL_LUMP}, "dye:black 4"},
        {{dye::YELLOW, dye::BLUE}, "dye:green 2"},
        {{dye::GREEN, wool::WHITE}, "wool:green"},
        {{wool::WHITE, dye::BROWN}, "wool:brown"},
        {{dye::WHITE, wool::WHITE}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(craft(c.items), c.result);
    }
}

}  // namespace
