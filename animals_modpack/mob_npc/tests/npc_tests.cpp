// The trader and the plain NPC: registration, the trader's goods and its shop.

#include <gtest/gtest.h>

#include <regex>

#include "base/base.hpp"
#include "doors/doors.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_inventory.hpp"
#include "mob_npc/mob_npc.hpp"
#include "platform/chat.hpp"
#include "platform/testing.hpp"
#include "stairs/stairs.hpp"
#include "wool/wool.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

// Builds a fresh value on each call, so a test that starts a TestWorld gets a registry and a log
// of its own. The doors and stairs packages are listed for the house side of mob_npc, beside the
// packages that faunex needs around it.
WorldSpec npc_spec() {
    WorldSpec s;
    s.packages = {&base::package(),  &dye::package(),    &wool::package(),   &faunex::package(),
                  &doors::package(), &stairs::package(), &mob_npc::package()};
    return s;
}

// The index of the first log line with the text, or the log's size.
size_t line_of(const Capture& c, std::string_view text) {
    for (size_t i = 0; i < c.log.size(); ++i)
        if (c.log[i].text == text) return i;
    // The size serves as the not-found value because no valid index can equal it; a caller has to
    // compare against it before it uses the result.
    return c.log.size();
}

TEST(NpcPackage, LoadsTheHousesFirstThenTheTraderAndTheNpc) {
    TestWorld w(npc_spec());
    const Capture& c = w.capture();
    // Whole lines are compared, so tabs and the run of blanks before the version count as part of
    // the expected text.
    std::vector<size_t> order{line_of(c, "MOD: mob_npc mod loading ..."),
                              line_of(c, "\tadding mob npc_trader"),
                              line_of(c, "FAUNEX:\tspawn_building spawner for mob mob_npc:npc_trader"),
                              line_of(c, "\tadding mob npc"),
                              line_of(c, "MOD: mob_npc mod                version 0.0.14 loaded")};
    // Sorting alone would not notice an absent line: if just the last text were not logged, its
    // index would be the log size and the list would still ascend. Presence is therefore checked
    // first.
    for (size_t i = 0; i < order.size(); ++i) ASSERT_LT(order[i], c.log.size()) << i;
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    for (const char* type : {mob_npc::TRADER, mob_npc::NPC}) {
        EXPECT_TRUE(faunex_is_known_mob(type)) << type;
        EXPECT_NE(registered_item(type), nullptr) << type;
    }
    const ChatCommand* cmd = registered_chatcommand("build_house");
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->params, "<pos> <blueprintnumber> <mobname|optional>");
    EXPECT_EQ(cmd->description, "spawn a house at a specific position");
    EXPECT_EQ(cmd->privs, (Privs{"faunexw_admin"}));
}

// Needs no TestWorld, since the prototype is plain data that can be built without loading a
// package.
TEST(NpcPackage, EveryGoodIsItsItemACountAndOneOrTwoPrices) {
    mob_prototype trader = mob_npc::npc_trader_prototype();
    ASSERT_TRUE(trader.trader_inventory.has_value());
    const Table* goods = trader.trader_inventory->goods.get_table();
    ASSERT_NE(goods, nullptr);
    ASSERT_EQ(goods->size(), 16u);
    // The match covers the whole string: a prefix, a colon, a name and a count without a leading
    // zero. "base:torch 33" passes, while "base:torch" and "base:torch 0" fail.
    const std::regex item_string(R"([a-z_]+:[a-z_]+ [1-9][0-9]*)");
    for (size_t i = 0; i < goods->size(); ++i) {
        const Table* row = goods->array[i].get_table();
        ASSERT_NE(row, nullptr);
        // The index counts from 0 and the messages count rows from 1. A row holds the good and
        // then its prices, so size 2 means one price and size 3 means two.
        size_t expected = (i == 0 || i == 13 || i == 14) ? 2 : 3;  // rows 1, 14 and 15: no second price
        EXPECT_EQ(row->size(), expected) << "row " << i + 1;
        for (const Value& v : row->array) EXPECT_TRUE(std::regex_match(v.as_string(), item_string)) << v.as_string();
    }
    // Whole rows are compared, which pins the order inside a row as well: the good first, the
    // price after it.
    EXPECT_EQ(goods->array[13], Value(Table::list({"mob_archer:archer 1", "base:veyra_crystal 10"})));
    EXPECT_EQ(goods->array[14], Value(Table::list({"mob_guard:guard 1", "base:veyra_crystal 10"})));
    EXPECT_EQ(goods->array[5], Value(Table::list({"base:iron_lump 1", "base:dirt 99", "base:cobble 50"})));
    EXPECT_EQ(trader.trader_inventory->random_names,
              (std::vector<std::string>{"Hans", "Franz", "Xaver", "Fritz", "Thomas", "Martin"}));
    for (const mob_prototype& p : {trader, mob_npc::npc_prototype()}) {
        EXPECT_TRUE(p.generic.kill_result.empty() && !p.generic.kill_result_fn) << p.name << " drops nothing";
        EXPECT_EQ(p.generic.envid, "on_ground_1");
    }
    EXPECT_EQ(trader.spawning.primary_algorithms[0].algorithm, "building_spawner");
    EXPECT_EQ(trader.spawning.primary_algorithms[0].density, 750);
}

TEST(NpcPackage, APlacedTraderOpensAShopOfItsOwnAtEveryActivation) {
    TestWorld w(npc_spec());
    w.area({-16, -2, -16}, {16, 8, 16});
    w.fill({-16, -1, -16}, {16, -1, 16}, base::DIRT_WITH_GRASS);
    ObjectRef ann = w.player("ann", Vec3{3, 0, 0});
    // The pointed node is the grass floor at y -1, and the cell above it, at y 0, is where the
    // trader has to appear.
    auto placed = item_place(ItemStack(mob_npc::TRADER), ann, PointedThing::node({0, -1, 0}, {0, 0, 0}));
    ASSERT_TRUE(placed.has_value());
    mob_entity* trader = nullptr;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == mob_npc::TRADER) trader = faunex_mob(o);
    ASSERT_NE(trader, nullptr);
    const mob_inventory::trader_record* shop = mob_inventory::record_of(*trader);
    ASSERT_NE(shop, nullptr);
    // Copied into a string of its own because it is compared again after the unload, when the
    // trader and its record from this activation are gone.
    std::string first = shop->identifier;
    Inventory* inv = get_detached_inventory(first);
    ASSERT_NE(inv, nullptr);
    // Slot 13 matches array index 13 of the goods table, both counted from 0. A count of 1 is left
    // out when a stack is written as text, so "mob_archer:archer 1" reads back without its number.
    EXPECT_EQ(inv->get_stack("goods", 13).to_string(), "mob_archer:archer");
    EXPECT_EQ(inv->get_stack("goods", 9).to_string(), "base:torch 33");
    trader->object.right_click(ann);
    // The right click may lead to a menu first or straight to the shop. Only in the first case
    // does the test press the button labelled Trade; in the second the last form is already the
    // one wanted.
    if (auto menu = last_form("ann"); menu && menu->name == "faunex_rightclick:main")  // with the debug entry
        for (auto& e : menu->form.elements)
            if (auto* b = std::get_if<form::Button>(&e); b && b->label == "Trade")
                submit_form("ann", menu->name, press(menu->form, b->name));
    auto form = last_form("ann");
    ASSERT_TRUE(form.has_value());
    // The form name carries the identifier, which ties the opened form to this trader and not just
    // to some trader.
    EXPECT_EQ(form->name, "trade_form_" + first);
    EXPECT_NE(form->form.render().find("\"Trader " + shop->display_name + " Inventory\""), std::string::npos);

    // Unloading and bringing back the same area deactivates the trader and activates it again. The
    // old pointer is cleared and the entity looked up anew, because it belonged to the earlier
    // activation.
    w.server().unload_area({-16, -2, -16}, {16, 8, 16});
    w.area({-16, -2, -16}, {16, 8, 16});
    trader = nullptr;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == mob_npc::TRADER) trader = faunex_mob(o);
    ASSERT_NE(trader, nullptr);
    ASSERT_NE(mob_inventory::record_of(*trader), nullptr);
    // A new identifier together with the vanished old inventory shows that the shop is rebuilt and
    // that the former one does not linger.
    EXPECT_NE(mob_inventory::record_of(*trader)->identifier, first);
    EXPECT_EQ(get_detached_inventory(first), nullptr);
    // Unlike the shop, the mark that a player placed this trader has to survive the reload.
    EXPECT_TRUE(trader->dynamic_data->spawning->player_spawned);
}

}  // namespace
