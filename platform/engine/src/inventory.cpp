/*
 * Builds, splits, merges and wears item stacks, and keeps them in named lists of slots. Inventory
 * finds a list by name and hands the work to InventoryList, which walks its slots and leaves
 * counts and limits to ItemStack. Adding returns what did not fit, so the caller must keep that
 * remainder or the items are lost. Without a server, aliases stay unresolved and the stack limit
 * is 99.
 */
#include <algorithm>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

// ---- ItemStack ------------------------------------------------------------------------

ItemStack::ItemStack(std::string_view itemstring) {
    auto parts = split(trim(itemstring), ' ', false);
    if (parts.empty()) return;
    name_ = parts[0];
    if (!name_.empty() && name_[0] == ':') name_.erase(0, 1);
    if (has_server()) name_ = resolve_alias(name_);
    if (names_nothing()) {
        name_.clear();
        return;
    }
    count_ = 1;
    if (parts.size() > 1) {
        auto c = parse_integer(parts[1]);
        // A zero, negative, unreadable or too large count becomes 1 instead of being clamped, so
        // 70000 yields one item and 0 does not make the stack empty.
        count_ = c && *c > 0 && *c <= 65535 ? int(*c) : 1;
    }
    if (parts.size() > 2) {
        auto w = parse_integer(parts[2]);
        wear_ = w && *w >= 0 && *w <= WEAR_MAX ? int(*w) : 0;
    }
}

ItemStack::ItemStack(std::string name, int count, int wear) : name_(std::move(name)), count_(count), wear_(wear) {
    if (!name_.empty() && name_[0] == ':') name_.erase(0, 1);
    if (has_server()) name_ = resolve_alias(name_);
    // Unlike in the parsed form, a count of zero or less empties the stack here.
    if (count_ <= 0 || names_nothing()) clear();
}

void ItemStack::set_count(int c) {
    if (c <= 0) clear();
    else count_ = c;
}

int ItemStack::stack_max() const {
    if (!has_server()) return 99;
    const ItemDef* d = registered_item(name_);
    if (!d) return 99;
    // Tools do not stack, whatever limit their definition gives; other items get a limit of at
    // least 1.
    return d->type == ItemType::tool ? 1 : std::max(1, d->stack_max);
}

// Returns whether an item remains: false for an empty stack or when the last item breaks, true for
// items that do not wear.
bool ItemStack::add_wear(int amount) {
    if (empty()) return false;
    if (amount <= 0) return true;
    // Only tools wear.
    const ItemDef* d = has_server() ? registered_item(name_) : nullptr;
    if (!d || d->type != ItemType::tool) return true;
    // Widened to 64 bits so that a large amount cannot overflow int. Wear of exactly WEAR_MAX
    // still holds.
    if (int64_t(wear_) + amount > WEAR_MAX) {
        // The stack loses one item; a single tool breaks.
        if (count_ > 1) {
            --count_;
            wear_ = 0;
            return true;
        }
        clear();
        return false;
    }
    wear_ += amount;
    return true;
}

ItemStack ItemStack::take(int n) {
    if (empty() || n <= 0) return {};
    int t = std::min(n, count_);
    // Copied before the count drops, because clearing an emptied stack must not cost the result
    // its name and wear.
    ItemStack out = *this;
    out.count_ = t;
    count_ -= t;
    if (count_ <= 0) clear();
    return out;
}

bool ItemStack::can_merge(const ItemStack& o) const {
    return empty() || o.empty() || (name_ == o.name_ && wear_ == o.wear_);
}

ItemStack ItemStack::add(const ItemStack& other) {
    if (other.empty()) return {};
    if (empty()) {
        *this = other;
        int max = stack_max();
        if (count_ > max) {
            ItemStack left = other;
            left.count_ = count_ - max;
            count_ = max;
            return left;
        }
        return {};
    }
    if (!can_merge(other)) return other;
    // set_count() does not cap at the limit, so the held count may exceed it and room must not go
    // negative. With a limit of 99, 90 held and 20 offered, 9 go in and 11 come back.
    int room = std::max(0, stack_max() - count_);
    int put = std::min(room, other.count_);
    count_ += put;
    ItemStack left = other;
    left.count_ -= put;
    if (left.count_ <= 0) left.clear();
    return left;
}

std::string ItemStack::to_string() const {
    if (empty()) return {};
    std::string s = name_;
    // A single worn item still writes its count, since the parser reads wear from the third field,
    // as in "name 1 300".
    if (count_ != 1 || wear_ != 0) s += " " + std::to_string(count_);
    if (wear_ != 0) s += " " + std::to_string(wear_);
    return s;
}

// ---- InventoryList --------------------------------------------------------------------

namespace {
const ItemStack& empty_stack() {
    static const ItemStack e;
    return e;
}
}  // namespace

// An index past the end reads as an empty stack, which is static so that the returned reference
// stays valid.
const ItemStack& InventoryList::get(size_t i) const { return i < slots_.size() ? slots_[i] : empty_stack(); }

void InventoryList::set(size_t i, ItemStack s) {
    if (i < slots_.size()) slots_[i] = std::move(s);
}

ItemStack InventoryList::add(ItemStack s) {
    if (s.empty()) return {};
    // First into stacks of the same item, then into empty slots.
    for (auto& slot : slots_)
        if (!slot.empty() && slot.can_merge(s)) {
            s = slot.add(s);
            if (s.empty()) return {};
        }
    for (auto& slot : slots_)
        if (slot.empty()) {
            // A stack above the limit spreads over several slots: 250 with a limit of 99 fills
            // three, as 99, 99 and 52.
            s = slot.add(s);
            if (s.empty()) return {};
        }
    return s;
}

bool InventoryList::room_for(const ItemStack& s) const {
    InventoryList copy = *this;
    // Trying the add on a copy counts room spread over several slots and leaves the real list
    // untouched.
    return copy.add(s).empty();
}

bool InventoryList::contains(const ItemStack& s) const {
    if (s.empty()) return true;
    int have = 0;
    for (auto& slot : slots_)
        if (slot.name() == s.name()) have += slot.count();
    return have >= s.count();
}

ItemStack InventoryList::remove(const ItemStack& s) {
    if (s.empty()) return {};
    int want = s.count();
    ItemStack removed;
    for (size_t i = slots_.size(); i-- > 0 && want > 0;) {
        ItemStack& slot = slots_[i];
        if (slot.name() != s.name()) continue;
        ItemStack got = slot.take(want);
        want -= got.count();
        // Pieces from several slots become one stack with the wear of the first piece taken, the
        // one nearest the end of the list.
        if (removed.empty()) removed = got;
        else removed.set_count(removed.count() + got.count());
    }
    return removed;
}

bool InventoryList::empty() const {
    return std::all_of(slots_.begin(), slots_.end(), [](const ItemStack& s) { return s.empty(); });
}

// ---- Inventory ------------------------------------------------------------------------

InventoryList* Inventory::list(std::string_view name) {
    auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : &it->second;
}

const InventoryList* Inventory::list(std::string_view name) const {
    auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : &it->second;
}

InventoryList& Inventory::set_size(std::string_view name, size_t size) {
    auto it = lists_.find(name);
    if (it == lists_.end()) it = lists_.emplace(std::string(name), InventoryList(size)).first;
    else it->second.resize(size);
    return it->second;
}

size_t Inventory::size(std::string_view name) const {
    auto* l = list(name);
    return l ? l->size() : 0;
}

ItemStack Inventory::get_stack(std::string_view name, size_t i) const {
    auto* l = list(name);
    return l ? l->get(i) : ItemStack();
}

void Inventory::set_stack(std::string_view name, size_t i, ItemStack s) {
    if (auto* l = list(name)) l->set(i, std::move(s));
}

ItemStack Inventory::add_item(std::string_view name, ItemStack s) {
    auto* l = list(name);
    // Without such a list the whole stack comes back.
    return l ? l->add(std::move(s)) : s;
}

bool Inventory::room_for_item(std::string_view name, const ItemStack& s) const {
    auto* l = list(name);
    return l && l->room_for(s);
}

bool Inventory::contains_item(std::string_view name, const ItemStack& s) const {
    auto* l = list(name);
    return l && l->contains(s);
}

ItemStack Inventory::remove_item(std::string_view name, const ItemStack& s) {
    auto* l = list(name);
    return l ? l->remove(s) : ItemStack();
}

bool Inventory::is_empty(std::string_view name) const {
    auto* l = list(name);
    return !l || l->empty();
}

}  // namespace platform
