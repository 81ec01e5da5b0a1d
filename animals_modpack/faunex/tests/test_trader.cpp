/*
 * Plays a trader mob's customers and checks what the shop slots, the players' inventories and the
 * world hold afterwards. The fixture puts one trader between two players; its activation creates a
 * detached inventory under an identifier that the tests read from the trader's record. A purchase
 * has a fixed order: a right click opens the form, a whole good moves to selection and brings up
 * its prices, a payment goes into pay, and the good is taken from takeaway. Slots keep their
 * contents between these steps, so later checks in a test depend on the moves before them. The two
 * tests at the end work on the definition itself, with a weighted goodlist and with broken
 * variants.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "faunex/mob_inventory.hpp"
#include "faunex/utils/geometry.hpp"
#include "mob_fixture.hpp"
#include "platform/serialize.hpp"

using namespace faunex_test;

namespace {

// The prefix plus the name given to test_mob. The same string spawns the trader and later finds
// the returned one among the active entities.
const char* const TRADER = "testmobs:trader";

// The first string is what is sold, and each one after it is a full price by itself: "base:dirt
// 5", "base:stone 3", "base:cobble 10" sells 5 dirt for 3 stone or for 10 cobble.
Value good(std::initializer_list<Value> strings) { return Value(Table::list(strings)); }

// The order of the goods matters, because the tests pick them by slot index: 0 is dirt, 1 torches,
// 2 wood, 3 and 4 the two glass offers, 5 the brick.
mob_prototype trader_mob() {
    mob_prototype p = test_mob("trader");
    p.states.resize(1);
    trader_inventory_section shop;
    shop.random_names = {"Hans", "Franz"};
    shop.goods = Value(Table::list({
        good({"base:dirt 5", "base:stone 3", "base:cobble 10"}),
        good({"base:torch 33", "base:veyra_crystal 2"}),
        good({"base:wood 1", "base:dirt 99"}),
        good({"base:glass 2", "base:stone 4", "base:stone 2"}),
        good({"base:glass 3", "base:stone 1"}),
        good({"base:brick", "base:stone 1"}),  // no count: it can never be priced
    }));
    p.trader_inventory = shop;
    p.attention = attention_section{.hear_distance = 3, .hear_distance_value = 0.5, .attention_distance = 7.5,
                                    .attention_distance_value = 0.2, .watch_threshold = 2, .attention_max = 10};
    // Runs when the mob is activated, so the shop already exists once add_mob returns.
    p.generic.custom_on_activate_handler = mob_inventory::init_trader_inventory;
    return p;
}

class TraderTest : public ::testing::Test {
protected:
    TraderTest() : w(mob_spec({trader_mob()})) {
        meadow(w, 16);
        trader = add_mob({0, 0, 0}, TRADER);
        // ASSERT macros cannot be used in a constructor, so a failed spawn is only recorded here
        // and the body carries on with a null trader.
        EXPECT_NE(trader, nullptr);
        ann = w.player("ann", Vec3{2, 0, 0});
        bob = w.player("bob", Vec3{-2, 0, 0});
    }

    // Looked up anew on each call, so id(), form(), inv() and at() follow the trader to its
    // current shop. A test that needs the identifier of an earlier shop must copy it first.
    std::string id() const { return mob_inventory::record_of(*trader)->identifier; }
    std::string form() const { return mob_inventory::TRADE_FORM_PREFIX + id(); }
    // Needs a live shop: get_detached_inventory gives null for a released identifier, and the
    // result is dereferenced here unchecked.
    Inventory& inv() { return *get_detached_inventory(id()); }
    std::string slot(const std::string& list, size_t i = 0) { return inv().get_stack(list, i).to_string(); }

    void open_form(ObjectRef player) { rightclick_entry(*trader, player, "Trade"); }

    InventoryLocation at(const std::string& list, int i = 0) { return {"detached:" + id(), list, i}; }
    static InventoryLocation own(int i) { return {"current_player", "main", i}; }

    // Returns how many items the move reports, 0 when it is refused. A count of 0 asks for the
    // whole stack, as the case "a whole good" shows with its 5 dirt.
    int move(ObjectRef player, const InventoryLocation& from, const InventoryLocation& to, int count = 0) {
        int n = 0;
        as_callback([&] { n = inventory_move(player, from, to, count); });
        return n;
    }
    int select(ObjectRef player, int goods_slot) { return move(player, at("goods", goods_slot), at("selection")); }
    // Overwrites main slot 7 before moving from it, so whatever an earlier refused or partial
    // payment left there is lost. Tests therefore keep the items they count in other slots.
    int pay(ObjectRef player, const std::string& stack, int count = 0) {
        player.inventory()->set_stack("main", 7, ItemStack(stack));
        return move(player, own(7), at("pay"), count);
    }
    // Sums over the whole main list, so it also finds items that landed outside the slot a move
    // aimed at.
    int count(ObjectRef player, std::string_view item) {
        int n = 0;
        for (const ItemStack& s : player.inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    }

    // Declared first, so the world is built before anything is spawned in it and destroyed after
    // the handles below.
    TestWorld w;
    mob_entity* trader = nullptr;
    ObjectRef ann, bob;
};

TEST_F(TraderTest, ARightClickShowsTheShopOfThisActivation) {
    ASSERT_NE(trader, nullptr);
    const mob_inventory::trader_record* r = mob_inventory::record_of(*trader);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->display_name == "Hans" || r->display_name == "Franz");
    std::vector<std::string> goods;
    // All 16 slots of the 8x2 grid are read, which also proves that the ten behind the six goods
    // are empty. A count of one is not written out, hence "base:wood" for "base:wood 1".
    for (size_t i = 0; i < 16; ++i) goods.push_back(slot("goods", i));
    EXPECT_EQ(goods, (std::vector<std::string>{"base:dirt 5", "base:torch 33", "base:wood", "base:glass 2",
                                               "base:glass 3", "base:brick", "", "", "", "", "", "", "", "", "", ""}));
    for (const char* list : {"selection", "price_1", "price_2", "pay", "takeaway"}) EXPECT_EQ(inv().size(list), 1u);

    open_form(ann);
    auto shown = last_form("ann");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->name, form());
    std::string text = shown->form.render();
    EXPECT_NE(text.find("label 0,0 \"Trader " + r->display_name + " Inventory\""), std::string::npos) << text;
    EXPECT_NE(text.find("list detached:" + id() + " goods 8x2"), std::string::npos) << text;
    EXPECT_NE(text.find("list current_player main 8x4"), std::string::npos) << text;
    // It turned to face her, and she has its attention.
    EXPECT_NEAR(trader->object.get_yaw(), faunex_calc_yaw(1, 0), 1e-9);
    double attention = 0;
    for (auto& [o, value] : trader->dynamic_data->attention->watched_objects)
        if (o == ann) attention = value;
    // Equals attention_max in trader_mob: one click is enough to reach the ceiling.
    EXPECT_EQ(attention, 10);
}

TEST_F(TraderTest, MovesGoWholeIntoTheSelectionOnly) {
    open_form(ann);
    struct Case {
        const char* label;
        InventoryLocation from, to;
        int count;
        int moved;
    };
    // The rows run in order on one shop. The refusals before "a whole good" must leave slot 0
    // untouched, and the rows after it need the selection and prices which that move filled in.
    const Case cases[] = {
        {"part of a good", at("goods", 0), at("selection"), 2, 0},
        {"into pay", at("goods", 0), at("pay"), 0, 0},
        {"into takeaway", at("goods", 0), at("takeaway"), 0, 0},
        {"into a price", at("goods", 0), at("price_1"), 0, 0},
        {"onto another good", at("goods", 0), at("goods", 7), 0, 0},
        {"a whole good", at("goods", 0), at("selection"), 0, 5},
        {"the selection out", at("selection"), own(3), 0, 0},
        {"the selection back", at("selection"), at("goods", 0), 0, 0},
        {"a price out", at("price_1"), own(3), 0, 0},
        {"own items into the selection", own(0), at("selection"), 0, 0},
    };
    // Gives the last row a real stack to offer, so its 0 is a refusal and not an empty source.
    ann.inventory()->set_stack("main", 0, ItemStack("base:stone 9"));
    for (const Case& c : cases) EXPECT_EQ(move(ann, c.from, c.to, c.count), c.moved) << c.label;
    EXPECT_EQ(slot("selection"), "base:dirt 5");
    EXPECT_EQ(slot("price_1"), "base:stone 3");
    EXPECT_EQ(slot("price_2"), "base:cobble 10");
    EXPECT_EQ(slot("takeaway"), "");
    // A good written without its count gets no prices: it cannot be bought.
    EXPECT_EQ(select(ann, 5), 1);
    EXPECT_EQ(slot("price_1"), "");
    EXPECT_EQ(pay(ann, "base:stone 9"), 9);
    EXPECT_EQ(slot("takeaway"), "");
}

TEST_F(TraderTest, PaymentsBuyByEitherPriceAndTheTakeawayGoesWhole) {
    open_form(ann);
    ASSERT_EQ(select(ann, 0), 5);  // dirt 5 for stone 3 or cobble 10
    EXPECT_EQ(pay(ann, "base:cobble 9"), 9);
    EXPECT_EQ(slot("takeaway"), "") << "9 cobble cover no price";
    // Stacks onto the 9 cobble already in pay, which makes the 10 of the second price.
    EXPECT_EQ(pay(ann, "base:cobble 1"), 1);
    EXPECT_EQ(slot("takeaway"), "base:dirt 5");
    EXPECT_EQ(move(ann, at("takeaway"), own(2), 2), 0) << "all of it or nothing";
    EXPECT_EQ(move(ann, at("takeaway"), own(2)), 5);
    EXPECT_EQ(count(ann, base::DIRT), 5);
    EXPECT_EQ(slot("pay"), "");
    EXPECT_EQ(slot("takeaway"), "");
    EXPECT_EQ(slot("selection"), "base:dirt 5") << "the good stays selected";

    // Both prices of one item: the first when it is covered, else the second.
    ASSERT_EQ(select(ann, 3), 2);  // glass 2 for stone 4 or stone 2
    // 3 stone miss the first price of 4 but cover the second of 2, so taking the glass leaves 1.
    EXPECT_EQ(pay(ann, "base:stone 3"), 3);
    EXPECT_EQ(slot("takeaway"), "base:glass 2");
    EXPECT_EQ(move(ann, at("takeaway"), own(3)), 2);
    EXPECT_EQ(slot("pay"), "base:stone") << "the second price was charged";
    EXPECT_EQ(slot("takeaway"), "");
    // With the 1 left over, pay now holds 6 stone. That covers the first price, 4 are charged, and
    // the remaining 2 cover the second price, so the takeaway fills again.
    EXPECT_EQ(pay(ann, "base:stone 5"), 5);
    EXPECT_EQ(move(ann, at("takeaway"), own(3)), 2);
    EXPECT_EQ(slot("pay"), "base:stone 2") << "the first price was charged";
    EXPECT_EQ(slot("takeaway"), "base:glass 2") << "what is left still pays";
    // Taking the payment back empties the takeaway once it no longer covers a price.
    EXPECT_EQ(move(ann, at("pay"), own(9), 1), 1);
    EXPECT_EQ(slot("takeaway"), "");

    // A good priced at 99 of one kind.
    ann.inventory()->set_stack("main", 9, {});
    move(ann, at("pay"), own(9));
    ASSERT_EQ(select(ann, 2), 1);  // wood for 99 dirt
    EXPECT_EQ(pay(ann, "base:dirt 98"), 98);
    EXPECT_EQ(slot("takeaway"), "");
    EXPECT_EQ(pay(ann, "base:dirt 1"), 1);
    EXPECT_EQ(slot("takeaway"), "base:wood");
}

TEST_F(TraderTest, ATakeThatOnlyPartlyFitsStillBuysTheWholeGoodOnce) {
    open_form(ann);
    ASSERT_EQ(select(ann, 1), 33);  // torches for 2 crystals
    EXPECT_EQ(pay(ann, "base:veyra_crystal 5"), 5);
    // Slot 2 has room for only 9 more torches. The move reports those 9, yet all 33 must arrive in
    // the main list: 90 + 33 = 123.
    ann.inventory()->set_stack("main", 2, ItemStack("base:torch 90"));
    EXPECT_EQ(move(ann, at("takeaway"), own(2)), 9);
    EXPECT_EQ(count(ann, base::TORCH), 123);
    // 5 crystals less one price of 2. The 3 left cover the price again, which is why the takeaway
    // is full once more.
    EXPECT_EQ(slot("pay"), "base:veyra_crystal 3") << "charged once";
    EXPECT_EQ(slot("takeaway"), "base:torch 33");
}

// Both goods are glass, so a plain stack move could merge them into 5. The selection must instead
// hold exactly one good, with the prices that belong to it.
TEST_F(TraderTest, SelectingTheSameItemInAnotherCountReturnsTheFirst) {
    open_form(ann);
    ASSERT_EQ(select(ann, 4), 3);  // glass 3
    ASSERT_EQ(select(ann, 3), 2);  // glass 2: the glass 3 goes back where the glass 2 was
    EXPECT_EQ(slot("selection"), "base:glass 2");
    EXPECT_EQ(slot("goods", 3), "base:glass 3");
    EXPECT_EQ(slot("goods", 4), "");
    EXPECT_EQ(slot("price_1"), "base:stone 4");
}

TEST_F(TraderTest, OnlyThePayerSpendsAPaymentAndOnlyNearPlayersShownTheFormAct) {
    // Carl gets the form but stands too far away, while Dora stands near enough but never gets it.
    // Each of them thus fails exactly one of the two conditions.
    ObjectRef far = w.player("carl", Vec3{11, 0, 0});
    ObjectRef unshown = w.player("dora", Vec3{0, 0, 3});
    open_form(ann);
    open_form(bob);
    open_form(far);
    ASSERT_EQ(select(ann, 0), 5);
    ASSERT_EQ(pay(ann, "base:stone 3"), 3);
    ASSERT_EQ(slot("takeaway"), "base:dirt 5");
    // Bob sees the same slots but can take neither the good nor the payment, nor add to it.
    EXPECT_EQ(move(bob, at("takeaway"), own(1)), 0);
    EXPECT_EQ(move(bob, at("pay"), own(1)), 0);
    EXPECT_EQ(pay(bob, "base:stone 3"), 0);
    // Forged actions move nothing: a player 11 nodes away, or never shown the form.
    for (ObjectRef p : {far, unshown}) {
        // A real stack in hand makes the refused payment below meaningful.
        p.inventory()->set_stack("main", 0, ItemStack("base:stone 5"));
        EXPECT_EQ(move(p, at("takeaway"), own(1)), 0) << p.player_name();
        EXPECT_EQ(move(p, at("goods", 1), at("selection")), 0) << p.player_name();
        EXPECT_EQ(move(p, own(0), at("pay")), 0) << p.player_name();
    }
    // Another form shown since counts as closing this one.
    show_form("bob", "elsewhere", Form{});
    EXPECT_EQ(move(bob, at("goods", 1), at("selection")), 0);
    EXPECT_EQ(move(ann, at("takeaway"), own(1)), 5);
    EXPECT_EQ(slot("pay"), "");
    // Once the payment is spent, anyone near with the form may pay.
    open_form(bob);
    EXPECT_EQ(pay(bob, "base:stone 3"), 3);
    EXPECT_EQ(move(ann, at("pay"), own(1)), 0);
    EXPECT_EQ(move(bob, at("takeaway"), own(1)), 5);
}

// The unloading round goes first because the trader returns from it and can then be killed in the
// second round.
TEST_F(TraderTest, APaymentLeftInPayIsDroppedWhenTheTraderLeaves) {
    for (bool unload : {true, false}) {
        SCOPED_TRACE(unload ? "unloaded" : "killed");
        open_form(ann);
        std::string old_id = id();
        ASSERT_EQ(select(ann, 0), 5);
        // Below the price of 3, so nothing can be bought and the 2 stone stay in pay as an open
        // payment.
        ASSERT_EQ(pay(ann, "base:stone 2"), 2);
        if (unload) {
            w.server().unload_area({-16, -2, -16}, {16, 8, 16});
            EXPECT_EQ(get_detached_inventory(old_id), nullptr);
            EXPECT_EQ(mob_inventory::trade_form(mob_inventory::TRADE_FORM_PREFIX + old_id), nullptr);
            meadow(w, 16);
        } else {
            as_callback([&] { spawning::remove(*trader, "killed"); });
        }
        EXPECT_EQ(get_detached_inventory(old_id), nullptr);
        int dropped = 0;
        // The old mob is gone, so its pointer must not be used again. The loop finds the new one
        // and skips a trader whose removal is still pending.
        trader = nullptr;
        for (ObjectRef o : active_entities()) {
            if (o.entity_name() == TRADER && !o.removal_pending()) trader = faunex_mob(o);
            if (o.entity_name() == "__builtin:item")
                dropped += deserialize(o.entity()->get_staticdata()).value_or(Value())["itemstring"].as_string() ==
                           "base:stone 2";
        }
        // The item from the first round still lies there in the second, hence 2.
        EXPECT_EQ(dropped, unload ? 1 : 2) << "each payment lies where the trader stood";
        if (!unload) break;
        ASSERT_NE(trader, nullptr) << "it came back";
        EXPECT_NE(id(), old_id) << "a new activation has a shop of its own";
        EXPECT_EQ(slot("pay"), "");
        EXPECT_EQ(mob_inventory::trader_inventories().size(), 1u);
    }
    EXPECT_TRUE(mob_inventory::trader_inventories().empty());
}

TEST_F(TraderTest, AnotherActivationReleasesTheEarlierShop) {
    std::string first = id();
    // Calls the activation handler directly on a mob that already has a shop. The old inventory
    // has to go, or the list would grow with each activation.
    mob_inventory::init_trader_inventory(*trader);
    EXPECT_NE(id(), first);
    EXPECT_EQ(get_detached_inventory(first), nullptr);
    EXPECT_EQ(mob_inventory::trader_inventories().size(), 1u);
}

TEST(TraderDefinition, AGoodlistDrawsFromOneToTheSum) {
    mob_prototype p = trader_mob();
    // Entries are weighted by chance. The sum here is 2 and the least draw of 1 already exceeds
    // the first entry's 0, so that entry cannot come up. Torches in slot 0 also show that the
    // goodlist is used in place of goods, which would have put dirt there.
    p.trader_inventory->goodlist = Value(Table::list({
        Value(Table{{"chance", 0}, {"goods", Value(Table::list({good({"base:dirt 1", "base:stone 1"})}))}}),
        Value(Table{{"chance", 2}, {"goods", Value(Table::list({good({"base:torch 1", "base:stone 1"})}))}}),
    }));
    TestWorld w(mob_spec({p}));
    meadow(w);
    // Must be set before add_mob, because the activation makes both draws.
    w.random().script({0.0, 0.0});  // the name, then r: the least draw is 1, past the first entry's chance 0
    mob_entity* t = add_mob({0, 0, 0}, TRADER);
    ASSERT_NE(t, nullptr);
    Inventory* inv = get_detached_inventory(mob_inventory::record_of(*t)->identifier);
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->get_stack("goods", 0).to_string(), "base:torch");
}

TEST(TraderDefinition, NamesAndGoodsAreRequired) {
    // Each row spoils one thing in an otherwise valid trader, so the refusal can only come from
    // that change.
    expect_refused(trader_mob(),
                   {{"no names", [](mob_prototype& p) { p.trader_inventory->random_names.clear(); }},
                    {"no goods", [](mob_prototype& p) { p.trader_inventory->goods = Value(); }},
                    {"a good of one string",
                     [](mob_prototype& p) { p.trader_inventory->goods = Value(Table::list({good({"base:dirt 1"})})); }},
                    {"a price that is no text",
                     [](mob_prototype& p) { p.trader_inventory->goods = Value(Table::list({good({"base:dirt 1", 3})})); }},
                    {"a goodlist entry without goods",
                     [](mob_prototype& p) {
                         // The plain goods stay valid here; the entry with a chance but no goods
                         // is reason enough to refuse.
                         p.trader_inventory->goodlist = Value(Table::list({Value(Table{{"chance", 1}})}));
                     }}},
                   "a trader needs random names and goods");
}

}  // namespace
