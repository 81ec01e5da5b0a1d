#pragma once
// Traders: each live trader owns a detached inventory of six lists ("goods", "selection",
// "price_1", "price_2", "pay", "takeaway") and a trade form showing them beside the
// player's own "main" list. A player moves a good into the selection, pays and takes the
// bought good; the stock never runs out.

#include <optional>
#include <string>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/form.hpp"
#include "platform/item.hpp"
#include "platform/object.hpp"

namespace mob_inventory {

inline constexpr const char* TRADE_FORM_PREFIX = "trade_form_";
// A player acts on a trader's inventory only from this near, with its form shown.
inline constexpr double TRADE_DISTANCE = 10;
inline constexpr int MAX_PAY_STACK = 99;

// One trader activation.
struct trader_record {
    std::string identifier;  // the inventory name
    platform::ObjectRef ent_ref;
    std::string display_name;
    std::optional<std::string> payer;  // who put the payment lying in "pay"
};

// The trader definition's activation handler: a name, an inventory filled with goods, a form.
void init_trader_inventory(mob_entity& trader);
// Drops what lies in "pay" and releases the trader's inventory, record and form text.
void release_trader_inventory(mob_entity& trader);
// True when the definition has a trader_inventory section.
bool config_check(mob_entity& mob);
// The right-click hook "tradercallback" ("Trade"): turns to the player and shows the form.
void trader_callback(mob_entity& trader, platform::ObjectRef player);

// True when the pay slot covers a price; with pay_now it also takes the price.
bool check_pay(platform::Inventory& inv, bool pay_now);
void update_takeaway(platform::Inventory& inv);
void fill_prices(mob_entity& trader, platform::Inventory& inv, const std::string& item, int count);
void add_goods(mob_entity& trader, platform::Inventory& inv);
// The trader of an inventory name (the first record with it), or nullptr.
mob_entity* get_entity(const std::string& inventory_name);
// False when the name is taken (the first form stays).
bool register_trade_form(const std::string& name, platform::Form form);

// The live records, in activation order; the record of a trader, or nullptr.
const std::vector<trader_record>& trader_inventories();
const trader_record* record_of(const mob_entity& trader);
// The stored form of a form name, or nullptr.
const platform::Form* trade_form(const std::string& name);

// Refuses, with an ERROR line, a trader section without names or goods, or with goods that
// are not lists of two or three item strings.
bool check_definition(const mob_prototype& definition);

}  // namespace mob_inventory
