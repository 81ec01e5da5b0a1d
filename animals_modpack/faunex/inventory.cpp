// Traders' inventories, their permission rules and the trade form.

#include "faunex/mob_inventory.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "faunex/attention.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/geometry.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace mob_inventory {

namespace {

// Runs a trader mob's shop: one detached inventory per activation, the rules for who may move what
// in it, and the form that shows it. init_trader_inventory draws a display name and goods, then
// files a trader_record and a form under one identifier that ties them together. From there the
// inventory callbacks drive the trade: a move into "selection" fills the prices, a payment fills
// "takeaway", and taking that deducts the price. Records, forms and the activation counter live in
// the server's inventory_state, and release_trader_inventory takes an activation's entries out
// again.
constexpr size_t GOODS_SLOTS = 16;
const char* const LISTS[] = {"goods", "takeaway", "selection", "price_1", "price_2", "pay"};

struct inventory_state {
    std::vector<trader_record> trader_inventories;
    // Keyed by form_name(identifier), with the prefix, whereas records and inventories go by the
    // bare identifier.
    std::map<std::string, platform::Form, std::less<>> trade_forms;
    uint64_t activations = 0;  // gives every activation its own inventory name
};

inventory_state& state() { return platform::server().state<inventory_state>(); }

std::string form_name(const std::string& identifier) { return TRADE_FORM_PREFIX + identifier; }

// The pointer leads into the vector, so it goes stale once init_trader_inventory appends a record
// or release_trader_inventory erases one. Look it up again rather than keep it.
trader_record* find_record(const std::string& identifier) {
    for (trader_record& r : state().trader_inventories)
        if (r.identifier == identifier) return &r;
    return nullptr;
}

// The item strings of a good entry: the good, its first price, its alternative price.
const std::string* good_text(const platform::Value& entry, int i) { return entry[i].get_string(); }

// Accepts a plain list of two or three strings without named fields. The price lookup relies on
// this: it reads the second string without testing it and treats the third as optional.
bool is_good_entry(const platform::Value& entry) {
    const platform::Table* t = entry.get_table();
    if (!t || !t->fields.empty() || t->size() < 2 || t->size() > 3) return false;
    return std::all_of(t->array.begin(), t->array.end(), [](const platform::Value& v) { return v.is_string(); });
}

bool is_good_list(const platform::Value& goods) {
    const platform::Table* t = goods.get_table();
    return t && t->fields.empty() && std::all_of(t->array.begin(), t->array.end(), is_good_entry);
}

// A missing goodlist is valid. A chance of 0 is valid too, but its entry is never drawn, because
// it cannot lift the running sum to the number drawn.
bool is_goodlist(const platform::Value& goodlist) {
    if (goodlist.is_nil()) return true;
    const platform::Table* t = goodlist.get_table();
    if (!t || !t->fields.empty()) return false;
    return std::all_of(t->array.begin(), t->array.end(), [](const platform::Value& v) {
        auto chance = v["chance"].get_number();
        return chance && std::isfinite(*chance) && *chance >= 0 && is_good_list(v["goods"]);
    });
}

// The goods of this activation: the definition's, or a list drawn from its goodlist.
const platform::Value& drawn_goods(const trader_inventory_section& section) {
    const platform::Table* list = section.goodlist.get_table();
    if (!list || list->array.empty()) return section.goods;
    double sum = 0;
    for (const platform::Value& v : list->array) sum += v["chance"].as_number();
    // The draw is in whole numbers, so the sum is rounded down. The floor of 1 keeps the range
    // valid when the chances add up to less than 1.
    int64_t r = platform::server().random().integer(1, std::max<int64_t>(1, int64_t(std::floor(sum))));
    double running = 0;
    for (const platform::Value& v : list->array) {
        running += v["chance"].as_number();
        if (running >= double(r)) return v["goods"];
    }
    // Reached when the chances add up to less than 1: with a sum of 0.5, r is 1 and the running
    // sum stops short of it.
    return section.goods;
}

// A player may act on a trader's lists only with its form shown and standing near it.
bool may_trade(const std::string& identifier, platform::ObjectRef player) {
    mob_entity* trader = get_entity(identifier);
    if (!trader || !player.is_player()) return false;
    auto shown = platform::last_form(player.player_name());
    // The form name holds the identifier, so having another trader's form open does not count.
    if (!shown || shown->name != form_name(identifier)) return false;
    auto tp = trader->object.get_pos();
    auto pp = player.get_pos();
    return tp && pp && faunex_calc_distance(*tp, *pp) <= TRADE_DISTANCE;
}

// While a payment lies in "pay", only its payer may take from "pay" or "takeaway".
bool is_payer(const std::string& identifier, platform::ObjectRef player) {
    trader_record* r = find_record(identifier);
    platform::Inventory* inv = platform::get_detached_inventory(identifier);
    if (!r || !inv || inv->get_stack("pay", 0).empty() || !r->payer) return true;
    return *r->payer == player.player_name();
}

// Runs after every take. A payer left behind on an empty slot would shut out the next customer,
// since on_put records a name only when none is set.
void forget_payer_when_paid_out(const std::string& identifier, platform::Inventory& inv) {
    if (trader_record* r = find_record(identifier); r && inv.get_stack("pay", 0).empty()) r->payer.reset();
}

void after_move(const std::string& identifier, std::string_view from_list, int from_index, std::string_view to_list,
                int count) {
    platform::Inventory* inv = platform::get_detached_inventory(identifier);
    if (!inv || to_list != "selection") return;
    // This is read after the move, so it already holds the merged stack. With 5 of an item
    // selected and 5 more moved in, it counts 10 against a count of 5, and the surplus of 5 goes
    // back.
    platform::ItemStack selected = inv->get_stack("selection", 0);
    // The same item was selected already: the earlier good goes back where this one came from.
    if (selected.count() > count) {
        platform::ItemStack surplus = selected;
        surplus.set_count(selected.count() - count);
        selected.set_count(count);
        inv->set_stack("selection", 0, selected);
        // The source slot is normally empty by now, because allow_move lets only whole stacks go;
        // if something lies there, the surplus is added to its count.
        platform::ItemStack back = inv->get_stack(from_list, size_t(from_index));
        if (back.empty()) back = surplus;
        else back.set_count(back.count() + surplus.count());
        inv->set_stack(from_list, size_t(from_index), back);
    }
    mob_entity* trader = get_entity(identifier);
    if (!trader) return;
    // Prices are found by item name and count together, so the surplus has to be split off first:
    // a good sold as 5 would not be found under 10.
    fill_prices(*trader, *inv, selected.name(), selected.count());
    // Must follow fill_prices, because the payment already lying in "pay" is measured against the
    // new prices.
    update_takeaway(*inv);
}

// Settles a sale in a fixed order: hand over the rest, deduct the price, work out the takeaway
// anew, then forget the payer if nothing is left. With a price of 3 and a payment of 7, the first
// take leaves 4 and the good is offered again; the second leaves 1, the takeaway empties, and the
// payer stays on record until that 1 is taken out.
void after_take(const std::string& identifier, std::string_view list, const platform::ItemStack& taken,
                platform::ObjectRef player) {
    platform::Inventory* inv = platform::get_detached_inventory(identifier);
    if (!inv) return;
    if (list == "takeaway") {
        // A take that only part of the stack fitted: the rest goes along, so the price buys it whole.
        platform::ItemStack rest = inv->get_stack("takeaway", 0);
        if (!rest.empty() && rest.name() == taken.name()) {
            // Emptied before the rest is given to the player, so the same items do not exist in
            // both places.
            inv->set_stack("takeaway", 0, {});
            // add_item returns what did not fit in the player's inventory; that part is dropped
            // where the player stands.
            platform::ItemStack left = player.inventory() ? player.inventory()->add_item("main", rest) : rest;
            if (auto pos = player.get_pos(); pos && !left.empty()) platform::add_item(*pos, left);
        }
        check_pay(*inv, true);
    }
    update_takeaway(*inv);
    forget_payer_when_paid_out(identifier, *inv);
}

// The callbacks capture the identifier by value and look up inventory and record on every call.
// After a release they find neither and do nothing, where a captured pointer would dangle.
platform::DetachedInventoryCallbacks callbacks(const std::string& id) {
    platform::DetachedInventoryCallbacks cb;
    cb.allow_move = [id](std::string_view from_list, int from_index, std::string_view to_list, int, int count,
                         platform::ObjectRef player) {
        if (!may_trade(id, player) || to_list != "selection") return 0;
        // Of the six lists this leaves "goods" as the only source, so prices, payment and takeaway
        // cannot be dragged into the selection.
        if (from_list == "price_1" || from_list == "price_2" || from_list == "pay" || from_list == "takeaway" ||
            from_list == "selection")
            return 0;
        platform::Inventory* inv = platform::get_detached_inventory(id);
        if (!inv || inv->get_stack(from_list, size_t(from_index)).count() != count) return 0;  // whole stacks only
        return count;
    };
    cb.allow_put = [id](std::string_view list, int, const platform::ItemStack& stack, platform::ObjectRef player) {
        if (!may_trade(id, player) || list != "pay" || !is_payer(id, player)) return 0;
        // The answer is the number of items allowed, so a stack above the cap is accepted in part
        // rather than refused.
        return std::min(stack.count(), MAX_PAY_STACK);
    };
    cb.allow_take = [id](std::string_view list, int index, const platform::ItemStack& stack,
                         platform::ObjectRef player) {
        if (!may_trade(id, player) || !is_payer(id, player)) return 0;
        if (list == "pay") return std::min(stack.count(), MAX_PAY_STACK);
        if (list != "takeaway") return 0;
        platform::Inventory* inv = platform::get_detached_inventory(id);
        int whole = inv ? inv->get_stack(list, size_t(index)).count() : 0;
        // A request for part of the stack gets 0. A whole stack above MAX_PAY_STACK is granted
        // only up to the cap, and after_take hands over what remains.
        return stack.count() == whole ? std::min(whole, MAX_PAY_STACK) : 0;  // all of it or nothing
    };
    cb.on_move = [id](std::string_view from_list, int from_index, std::string_view to_list, int, int count,
                      platform::ObjectRef) { after_move(id, from_list, from_index, to_list, count); };
    cb.on_put = [id](std::string_view list, int, const platform::ItemStack&, platform::ObjectRef player) {
        platform::Inventory* inv = platform::get_detached_inventory(id);
        trader_record* r = find_record(id);
        if (!inv || list != "pay") return;
        // The first payer stays on record while the payment lies there; allow_put turns others
        // away, so later additions come from the same player.
        if (r && !r->payer) r->payer = player.player_name();
        update_takeaway(*inv);
    };
    cb.on_take = [id](std::string_view list, int, const platform::ItemStack& stack, platform::ObjectRef player) {
        after_take(id, list, stack, player);
    };
    return cb;
}

platform::Form build_form(const std::string& identifier, const std::string& display_name) {
    // The list names used with this location must match those in LISTS, because the form shows the
    // inventory's slots by name.
    const std::string at = "detached:" + identifier;
    namespace f = platform::form;
    platform::Form form{.w = 8, .h = 10};
    form.add(f::Label{0, 0, "Trader " + platform::form_escape(display_name) + " Inventory"})
        .add(f::Label{0, 0.5, "Selling:"})
        .add(f::List{at, "goods", 0, 1, 8, 2})
        .add(f::Label{0, 3.3, "Selection"})
        .add(f::List{at, "selection", 0, 3.8, 1, 1})
        .add(f::Label{1, 4, "-->"})
        .add(f::Label{2, 3.3, "Price"})
        .add(f::List{at, "price_1", 2, 3.8, 1, 1})
        .add(f::Label{3, 4, "or"})
        .add(f::List{at, "price_2", 3.5, 3.8, 1, 1})
        .add(f::Label{4.5, 4, "-->"})
        .add(f::Label{5, 3.3, "Pay"})
        .add(f::List{at, "pay", 5, 3.8, 1, 1})
        .add(f::Label{6, 4, "-->"})
        .add(f::Label{6.5, 3.3, "Takeaway"})
        .add(f::List{at, "takeaway", 6.5, 3.8, 1, 1})
        .add(f::List{"current_player", "main", 0, 6, 8, 4});
    return form;
}

// Drops an unfinished payment into the world before the inventory that holds it is removed. The
// record is left to the caller, which is iterating over the records.
void release(const std::string& identifier, const std::optional<platform::Vec3>& pos) {
    if (platform::Inventory* inv = platform::get_detached_inventory(identifier)) {
        platform::ItemStack paid = inv->get_stack("pay", 0);
        if (!paid.empty() && pos) platform::add_item(*pos, paid);
        platform::remove_detached_inventory(identifier);
    }
    state().trade_forms.erase(form_name(identifier));
}

}  // namespace

// Does nothing for a mob without a trader section or without names. The order matters: old entries
// are released first, the lists get their sizes before goods are placed in them, and the record is
// added only once the inventory exists, so a failed creation leaves no record behind.
void init_trader_inventory(mob_entity& trader) {
    const auto& section = trader.data->trader_inventory;
    if (!section || section->random_names.empty()) return;
    release_trader_inventory(trader);  // an earlier activation of the same object
    inventory_state& s = state();
    const auto& names = section->random_names;
    // Both ends of the random range can be drawn, hence the minus one; the check for empty names
    // above keeps the range from running 0 to -1.
    std::string display = names[size_t(platform::server().random().integer(0, int64_t(names.size()) - 1))];
    // The counter goes up before use, so the first activation is number 1. As numbers are not
    // reused, a form left open from an earlier activation names an inventory that is gone, not the
    // new one.
    std::string identifier = "faunex_trader_" + std::to_string(++s.activations);
    platform::Inventory* inv = platform::create_detached_inventory(identifier, callbacks(identifier));
    if (!inv) return;
    for (const char* list : LISTS) inv->set_size(list, std::string_view(list) == "goods" ? GOODS_SLOTS : 1);
    s.trader_inventories.push_back({identifier, trader.object, display, std::nullopt});
    add_goods(trader, *inv);
    register_trade_form(form_name(identifier), build_form(identifier, display));
}

// Goes through all records instead of stopping at the first match, so every entry of this object
// is removed. erase returns the next element, which is why the iterator advances only on a
// mismatch.
void release_trader_inventory(mob_entity& trader) {
    auto& records = state().trader_inventories;
    auto pos = trader.object.get_pos();
    for (auto it = records.begin(); it != records.end();) {
        if (!(it->ent_ref == trader.object)) {
            ++it;
            continue;
        }
        release(it->identifier, pos);
        it = records.erase(it);
    }
}

bool config_check(mob_entity& mob) { return mob.data->trader_inventory.has_value(); }

void trader_callback(mob_entity& trader, platform::ObjectRef player) {
    const trader_record* r = record_of(trader);
    // Without a record or a stored form the mob is not an active trader, and the click ends here
    // without turning it.
    const platform::Form* form = r ? trade_form(form_name(r->identifier)) : nullptr;
    if (!form || !player.is_player()) return;
    auto tp = trader.object.get_pos();
    auto pp = player.get_pos();
    if (tp && pp)
        if (auto dir = faunex_get_direction(*tp, *pp)) {
            double yaw = faunex_calc_yaw(dir->x, dir->z);
            // Mobs in a mode other than "3d" are turned a further quarter turn to face the player.
            if (trader.mode != "3d") yaw += M_PI / 2;
            trader.object.set_yaw(yaw);
        }
    attention::increase_attention_level(trader, player, 10);
    platform::show_form(player.player_name(), form_name(r->identifier), *form);
}

// With pay_now false this only asks whether the payment covers a price; with true it also deducts
// it. price_1 is tried first and at most one price is charged. For a payment of 5 coins against
// prices of 8 coins and 4 coins, the second applies and 1 coin stays in "pay".
bool check_pay(platform::Inventory& inv, bool pay_now) {
    platform::ItemStack pay = inv.get_stack("pay", 0);
    if (pay.empty()) return false;
    for (const char* list : {"price_1", "price_2"}) {
        platform::ItemStack price = inv.get_stack(list, 0);
        if (price.empty() || price.name() != pay.name() || price.count() <= 0 || price.count() > pay.count()) continue;
        if (pay_now) {
            pay.take(price.count());
            inv.set_stack("pay", 0, pay);
        }
        return true;
    }
    return false;
}

// "takeaway" is derived from "pay", the prices and "selection", so this has to run after a change
// to any of them. It shows a copy of the selection while a price is covered, and is emptied
// otherwise.
void update_takeaway(platform::Inventory& inv) {
    inv.set_stack("takeaway", 0, check_pay(inv, false) ? inv.get_stack("selection", 0) : platform::ItemStack());
}

// The name, a space and the count must equal the entry's first string exactly, so an item selected
// once is looked up with " 1" at the end. If two entries match, the later one wins.
void fill_prices(mob_entity& trader, platform::Inventory& inv, const std::string& item, int count) {
    const std::string text = item + " " + std::to_string(count);
    const platform::Value* found = nullptr;
    if (const platform::Table* goods = trader.data->trader_inventory->goods.get_table())
        for (const platform::Value& entry : goods->array)
            if (const std::string* good = good_text(entry, 1); good && *good == text) found = &entry;
    // Both stay empty when no entry matches, which clears prices left from an earlier selection;
    // check_pay skips empty prices, so nothing can be bought.
    platform::ItemStack first, second;
    if (found) {
        first = platform::ItemStack(*good_text(*found, 2));
        if (const std::string* alt = good_text(*found, 3)) second = platform::ItemStack(*alt);
    }
    inv.set_stack("price_1", 0, first);
    inv.set_stack("price_2", 0, second);
}

void add_goods(mob_entity& trader, platform::Inventory& inv) {
    const platform::Table* goods = drawn_goods(*trader.data->trader_inventory).get_table();
    if (!goods) return;
    // Goods beyond the sixteenth are not placed. Slots count from 0, while the strings inside an
    // entry count from 1.
    for (size_t i = 0; i < goods->array.size() && i < GOODS_SLOTS; ++i)
        if (const std::string* good = good_text(goods->array[i], 1)) inv.set_stack("goods", i, platform::ItemStack(*good));
}

// Null when the record is gone and also when its object no longer leads to a mob, so callers need
// only one test.
mob_entity* get_entity(const std::string& inventory_name) {
    trader_record* r = find_record(inventory_name);
    return r ? faunex_mob(r->ent_ref) : nullptr;
}

// emplace does not replace: a name already in use keeps its old form and the answer is false.
bool register_trade_form(const std::string& name, platform::Form form) {
    return state().trade_forms.emplace(name, std::move(form)).second;
}

const std::vector<trader_record>& trader_inventories() { return state().trader_inventories; }

const trader_record* record_of(const mob_entity& trader) {
    for (const trader_record& r : state().trader_inventories)
        if (r.ent_ref == trader.object) return &r;
    return nullptr;
}

// The pointer stays valid while other forms come and go, as map nodes do not move, but ends with
// the release of this trader.
const platform::Form* trade_form(const std::string& name) {
    auto it = state().trade_forms.find(name);
    return it == state().trade_forms.end() ? nullptr : &it->second;
}

// A definition without a trader section passes. The rest of the code builds on this check, for
// example when it reads chances and price strings without testing them again.
bool check_definition(const mob_prototype& definition) {
    const auto& section = definition.trader_inventory;
    if (!section) return true;
    if (!section->random_names.empty() && is_good_list(section->goods) && is_goodlist(section->goodlist)) return true;
    platform::log(LOGLEVEL_ERROR, "FAUNEX: " + definition.full_name() +
                                      ": a trader needs random names and goods of two or three item strings each,"
                                      " not registering mob");
    return false;
}

}  // namespace mob_inventory
