#pragma once
// A small farm for the farming tests: the packages farming names, a patch of ground, a
// player and helpers that act as a player does.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "dye/dye.hpp"
#include "farming/farming.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"

namespace farming_test {

using platform::ItemStack;
using platform::Node;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

constexpr double MIDNIGHT = 0.0;
constexpr double NOON = 0.5;
constexpr V3i UP{0, 1, 0};

inline platform::testing::WorldSpec farm_spec(std::map<std::string, std::string> conf = {},
                                              std::vector<const platform::Package*> extra = {},
                                              std::string mapgen = "empty") {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(),    &bucket::package(), &dye::package(),
                  &vessels::package(), &wool::package(),   &farming::package()};
    s.packages.insert(s.packages.end(), extra.begin(), extra.end());
    s.conf = std::move(conf);
    s.conf.emplace("active_block_range", "1");  // the player's surroundings: small and quick
    s.mapgen = std::move(mapgen);
    return s;
}

// An empty world with farming loaded and its deferred scan done, the area around the origin
// active, and a player.
class Farm {
public:
    explicit Farm(platform::testing::WorldSpec spec = farm_spec()) : world(std::move(spec)) {
        world.area({-20, -8, -20}, {20, 12, 20});
        world.step(0.01);  // the deferred scan
        player = world.player("farmer", platform::Vec3{0, 5, -3});
    }

    platform::Random& random() { return world.random(); }

    // Scripts the draws of a starting growth timer: a length of 160 s and no head start.
    void script_plain_timer() { random().script({1.0, 0.0, 0.0}); }

    // Places a node without handlers.
    static void put(V3i p, const std::string& name) { platform::swap_node(p, Node{name, 0, 0}); }
    static std::string at(V3i p) { return platform::get_node(p).name; }

    // Uses the wielded stack on a node as a player's left click does; the stack as it ends up.
    ItemStack use(const ItemStack& stack, const PointedThing& pt) {
        const platform::ItemDef* d = platform::registered_item(stack.name());
        EXPECT_TRUE(d && d->on_use) << stack.name();
        if (!d || !d->on_use) return stack;
        return d->on_use(stack, player, pt).value_or(stack);
    }
    // Places the stack as a player's right click on a node does.
    ItemStack place(const ItemStack& stack, const PointedThing& pt) {
        return platform::item_place(stack, player, pt).value_or(stack);
    }
    ItemStack place_on_top(const ItemStack& stack, V3i under) {
        return place(stack, PointedThing::node(under, under + UP));
    }

    // Runs one expiry of the growth timer of the crop at p.
    static bool expire(V3i p, double elapsed) {
        const platform::NodeDef& d = platform::get_node_def(p);
        EXPECT_TRUE(bool(d.on_timer)) << d.name;
        return d.on_timer ? d.on_timer(p, elapsed) : false;
    }

    int count(const std::string& item) { return platform::testing::count_items(player, item); }

    platform::testing::TestWorld world;
    ObjectRef player;
};

// Crafting as the craft grid does: rows of item strings ("" for an empty cell).
using platform::testing::craft;
inline platform::CraftResult cook(const std::string& item,
                                  platform::CraftQuery::Method m = platform::CraftQuery::Method::cooking) {
    platform::CraftQuery q;
    q.method = m;
    q.width = 1;
    q.items = {ItemStack(item)};
    return platform::get_craft_result(q);
}

}  // namespace farming_test
