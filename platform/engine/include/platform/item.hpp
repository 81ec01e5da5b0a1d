#pragma once
// Item stacks, tool capabilities and inventories.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Groups = std::map<std::string, int, std::less<>>;

// Reads a group rating (0 when absent).
inline int group_of(const Groups& g, std::string_view name) {
    auto it = g.find(name);
    return it == g.end() ? 0 : it->second;
}

struct GroupCap {
    std::map<int, double> times;  // level -> dig time
    int uses = 0;                 // 0: no wear
    int maxlevel = 0;
};

// Damage per group; values may have fractions.
using DamageGroups = std::map<std::string, double, std::less<>>;

struct ToolCapabilities {
    double full_punch_interval = 1.0;
    int max_drop_level = 0;
    std::map<std::string, GroupCap, std::less<>> groupcaps;
    DamageGroups damage_groups;
};

constexpr int WEAR_MAX = 65535;

class ItemStack {
public:
    ItemStack() = default;
    // "name", "name count" or "name count wear"; aliases resolve through the current server.
    ItemStack(std::string_view itemstring);
    ItemStack(std::string name, int count, int wear = 0);

    bool empty() const { return name_.empty() || count_ <= 0; }
    const std::string& name() const { return name_; }
    int count() const { return count_; }
    int wear() const { return wear_; }
    void set_count(int c);
    void set_wear(int w) { wear_ = w; }
    void clear() { name_.clear(); count_ = 0; wear_ = 0; }

    // The stack maximum of the item's definition (99 for an unknown item, 1 for tools).
    int stack_max() const;
    // Adds wear to a tool (other items never wear); the stack breaks (becomes empty) when
    // the wear would pass WEAR_MAX. Returns false when it broke.
    bool add_wear(int amount);
    // Takes up to n items off the stack and returns them.
    ItemStack take(int n);
    // Merges as much of other as fits; returns the leftover.
    ItemStack add(const ItemStack& other);
    bool can_merge(const ItemStack& other) const;

    // "name count wear" with the trailing parts left out when they are default.
    std::string to_string() const;
    bool operator==(const ItemStack&) const = default;

private:
    // "air" and "ignore" (also reached through aliases) are no item: such a stack is empty.
    bool names_nothing() const { return name_ == "air" || name_ == "ignore"; }

    std::string name_;
    int count_ = 0;
    int wear_ = 0;
};

class InventoryList {
public:
    InventoryList() = default;
    explicit InventoryList(size_t size, int width = 0) : slots_(size), width_(width) {}
    size_t size() const { return slots_.size(); }
    void resize(size_t n) { slots_.resize(n); }
    int width() const { return width_; }
    void set_width(int w) { width_ = w; }
    const ItemStack& get(size_t i) const;
    void set(size_t i, ItemStack s);
    const std::vector<ItemStack>& slots() const { return slots_; }

    // Adds a stack spread over the slots (first merging into equal items, then empty
    // slots) and returns the leftover.
    ItemStack add(ItemStack s);
    bool room_for(const ItemStack& s) const;
    // True when the list holds at least the stack's count of its item.
    bool contains(const ItemStack& s) const;
    // Removes up to the stack's count of its item, from the last slot backwards; returns what was removed.
    ItemStack remove(const ItemStack& s);
    bool empty() const;

private:
    std::vector<ItemStack> slots_;
    int width_ = 0;
};

class Inventory {
public:
    InventoryList* list(std::string_view name);
    const InventoryList* list(std::string_view name) const;
    InventoryList& set_size(std::string_view name, size_t size);
    size_t size(std::string_view name) const;
    ItemStack get_stack(std::string_view list, size_t i) const;
    void set_stack(std::string_view list, size_t i, ItemStack s);
    ItemStack add_item(std::string_view list, ItemStack s);
    bool room_for_item(std::string_view list, const ItemStack& s) const;
    bool contains_item(std::string_view list, const ItemStack& s) const;
    ItemStack remove_item(std::string_view list, const ItemStack& s);
    bool is_empty(std::string_view list) const;
    const std::map<std::string, InventoryList, std::less<>>& lists() const { return lists_; }
    void clear() { lists_.clear(); }

private:
    std::map<std::string, InventoryList, std::less<>> lists_;
};

}  // namespace platform
