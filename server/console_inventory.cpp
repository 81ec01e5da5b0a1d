// Console commands on the player's inventory: wielding, giving, listing, crafting, cooking.

#include <algorithm>
#include <map>

#include "console_commands.hpp"
#include "platform/form.hpp"
#include "platform/registry.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server::console_detail {

namespace {

constexpr const char* MAIN = "main";
constexpr std::string_view DETACHED = "detached:";
// Upper bound of the count argument of both :give and :move.
constexpr int MAX_GIVE = 65535;
constexpr int MAX_CRAFTS = 1000;
constexpr size_t MAX_ITEM_NAME = 256;

// An item name a player may give: printable characters without blanks, not too long.
bool valid_item_name(std::string_view name) {
    if (name.empty() || name.size() > MAX_ITEM_NAME) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) { return ch > ' ' && ch < 0x7F; });
}

bool cell_matches(std::string_view cell, const std::string& item) {
    return !item.empty() && platform::craft_item_matches(cell, item);
}

// Flattens a recipe to one entry per item it consumes. Grid positions and blank cells are dropped,
// because crafting here draws on a plain list; repeats stay, so a recipe with three equal cells
// yields three entries.
std::vector<std::string> recipe_cells(const platform::CraftRecipe& r) {
    std::vector<std::string> cells;
    if (r.type == platform::CraftRecipe::Type::shaped) {
        for (auto& row : r.grid)
            for (auto& cell : row)
                if (!cell.empty()) cells.push_back(cell);
    } else {
        for (auto& cell : r.items)
            if (!cell.empty()) cells.push_back(cell);
    }
    // Named items first, so that a group cell does not take an item a named cell needs.
    std::stable_partition(cells.begin(), cells.end(), [](auto& c) { return !platform::starts_with(c, "group:"); });
    return cells;
}

// Takes one item for each cell from the list. On success the list is changed and taken
// holds the item names; otherwise the list is unchanged and missing names the first cell
// nothing matched.
bool take_ingredients(platform::InventoryList& list, const std::vector<std::string>& cells,
                      std::vector<std::string>& taken, std::string& missing) {
    // All taking happens on a copy, so a cell that fails halfway leaves the caller's list as it
    // was. After a failure taken may still hold the names matched so far.
    platform::InventoryList copy = list;
    taken.clear();
    for (auto& cell : cells) {
        bool found = false;
        for (size_t i = 0; i < copy.size() && !found; ++i) {
            platform::ItemStack s = copy.get(i);
            // Each cell scans from the first slot again, and the copy shrinks as items are taken:
            // a stack of 3 can serve three cells, but not a fourth.
            if (s.empty() || !cell_matches(cell, s.name())) continue;
            taken.push_back(s.name());
            s.take(1);
            copy.set(i, s);
            found = true;
        }
        if (!found) {
            missing = cell;
            return false;
        }
    }
    list = copy;
    return true;
}

// Adds to the main list; what does not fit is dropped at the player's feet.
void give(platform::ObjectRef p, const platform::ItemStack& s) {
    platform::ItemStack left = p.inventory()->add_item(MAIN, s);
    if (left.empty()) return;
    if (auto pos = p.get_pos()) platform::add_item(*pos, left);
}

// The first replacement whose pattern matches the consumed item wins; an empty string means the
// item leaves nothing behind.
std::string replacement_for(const platform::CraftRecipe& r, const std::string& item) {
    for (auto& [from, to] : r.replacements)
        if (cell_matches(from, item)) return to;
    return {};
}

// What the list lacks for a recipe: "needs 4 farming:wheat, has 1" for each ingredient it
// holds too few of, or the first cell nothing matched.
std::string shortfall(const platform::InventoryList& list, const std::vector<std::string>& cells,
                      const std::string& absent) {
    // Each kind of cell is counted on its own against the whole list, so one stack may count for
    // two kinds. With a single item that fits both a named cell and a group cell, each kind needs
    // 1 and has 1, nothing is reported as short, and the text falls back to the absent cell.
    std::map<std::string, int> needed;
    for (auto& cell : cells) ++needed[cell];
    std::string out;
    for (auto& [cell, n] : needed) {
        int has = 0;
        for (auto& stack : list.slots())
            if (!stack.empty() && cell_matches(cell, stack.name())) has += stack.count();
        if (has < n)
            out += (out.empty() ? "" : "; ") + std::string("needs ") + std::to_string(n) + " " + cell + ", has " +
                   std::to_string(has);
    }
    return out.empty() ? "missing " + absent : out;
}

// One craft by the first recipe whose ingredients the list holds. Returns the output, or
// nothing (with what the first recipe lacks).
std::optional<platform::ItemStack> craft_once(platform::ObjectRef p, const std::vector<platform::CraftRecipe>& recipes,
                                              std::string& missing) {
    // The caller must have checked that the player has an inventory.
    platform::InventoryList* list = p.inventory()->list(MAIN);
    if (!list) return std::nullopt;
    missing.clear();
    for (auto& r : recipes) {
        std::vector<std::string> taken;
        std::string absent;
        std::vector<std::string> cells = recipe_cells(r);
        if (!take_ingredients(*list, cells, taken, absent)) {
            // Later recipes may fail too, but only the first one's shortfall is kept for the
            // message.
            if (missing.empty()) missing = shortfall(*list, cells, absent);
            continue;
        }
        platform::ItemStack out(r.output);
        // The ingredients are already gone from the list at this point, so a slot they emptied can
        // hold the output.
        give(p, out);
        // Goes by the items really taken, not by the recipe's cells, since a group cell can be
        // filled by different items.
        for (auto& item : taken)
            if (std::string back = replacement_for(r, item); !back.empty()) give(p, platform::ItemStack(back));
        return out;
    }
    return std::nullopt;
}

}  // namespace

// A number is a slot counted from 1, anything else an item name with aliases resolved. Inside,
// slot counts from 0, and list->size() stands for "not found".
bool cmd_wield(Context& c, const Args& a) {
    if (a.size() != 1) return false;
    platform::ObjectRef p = c.player();
    platform::InventoryList* list = p.inventory() ? p.inventory()->list(MAIN) : nullptr;
    if (!list) return true;
    size_t slot = list->size();
    if (auto n = platform::parse_integer(a[0])) {
        if (*n < 1 || size_t(*n) > list->size()) return false;
        slot = size_t(*n - 1);
    } else {
        std::string name = platform::resolve_alias(a[0]);
        for (size_t i = 0; i < list->size() && slot == list->size(); ++i)
            if (list->get(i).name() == name && !list->get(i).empty()) slot = i;
        if (slot == list->size()) {
            // Nothing changes; the player is told what it still holds.
            c.out << "You have no " << name << " (:give it first).\n";
            // Falls back to the slot already wielded, turned from 1-based to 0-based; the max
            // keeps an index of 0 from wrapping around in size_t.
            slot = size_t(std::max(1, p.wield_index()) - 1);
        }
    }
    // Fails for an empty main list, where even the fallback slot 0 does not exist.
    if (slot < list->size()) p.set_wield_index(int(slot) + 1);
    platform::ItemStack s = p.get_wielded_item();
    c.out << "Wielding slot " << p.wield_index() << ": " << (s.empty() ? "nothing" : s.to_string()) << '\n';
    return true;
}

bool cmd_give(Context& c, const Args& a) {
    if (a.empty() || a.size() > 2) return false;
    int count = 1;
    if (a.size() == 2) {
        auto n = platform::parse_integer(a[1]);
        if (!n || *n < 1 || *n > MAX_GIVE) return false;
        count = int(*n);
    }
    // Checked before the text is built into a stack or echoed in a reply.
    if (!valid_item_name(a[0])) {
        c.out << "An item name is 1 to " << MAX_ITEM_NAME << " printable characters without blanks.\n";
        return true;
    }
    platform::ItemStack s(a[0]);
    if (s.empty()) return false;
    // Looks up the name the stack ended up with, which is also the one the replies show.
    if (!platform::registered_item(s.name())) {
        c.out << "No item is registered as " << s.name() << "; nothing given (:items lists the names).\n";
        return true;
    }
    s.set_count(count);
    platform::ObjectRef p = c.player();
    if (!p.inventory()) return true;
    platform::ItemStack left = p.inventory()->add_item(MAIN, s);
    // What was given is the request less the leftover: 100 asked with 30 left over prints "Gave
    // 70" and "30 did not fit". Unlike give(), this command does not drop the rest in the world.
    c.out << "Gave " << count - left.count() << " " << s.name();
    if (!left.empty()) c.out << "; " << left.count() << " did not fit";
    c.out << '\n';
    return true;
}

// Without an argument it lists the player's own inventory, with "detached:NAME" that detached one.
// An unknown name is answered here and returns true, so no usage text follows.
bool cmd_inv(Context& c, const Args& a) {
    if (a.size() > 1) return false;
    platform::ObjectRef p = c.player();
    const platform::Inventory* inv = p.inventory();
    bool own = a.empty();
    if (!own) {
        if (!platform::starts_with(a[0], DETACHED)) return false;
        inv = platform::get_detached_inventory(std::string_view(a[0]).substr(DETACHED.size()));
        if (!inv) {
            c.out << "There is no inventory " << a[0] << ".\n";
            return true;
        }
    }
    if (!inv) return true;
    bool any = false;
    for (auto& [name, list] : inv->lists())
        for (size_t i = 0; i < list.size(); ++i) {
            const platform::ItemStack& s = list.get(i);
            if (s.empty()) continue;
            // Only the player's own main list can hold the wielded slot; wield_index counts from 1
            // while i counts from 0.
            bool wielded = own && name == MAIN && int(i) + 1 == p.wield_index();
            c.out << name << " " << i + 1 << ": " << s.to_string() << (wielded ? " (wielded)" : "") << '\n';
            any = true;
        }
    if (!any) c.out << "The inventory is empty.\n";
    return true;
}

namespace {

// "[detached:NAME:]list:slot", the slot counted from 1; the player's own lists without a location.
std::optional<platform::InventoryLocation> slot_arg(const std::string& text) {
    // The last colon cuts off the slot, so "main:3" gives list "main" at index 2 of the current
    // player.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto slot = platform::parse_integer(std::string_view(text).substr(colon + 1));
    // The upper bound also keeps the later narrowing to int in range.
    if (!slot || *slot < 1 || *slot > 100000) return std::nullopt;
    std::string_view head = std::string_view(text).substr(0, colon);
    platform::InventoryLocation loc{"current_player", std::string(head), int(*slot - 1)};
    if (platform::starts_with(head, DETACHED)) {
        size_t list_colon = head.rfind(':');
        // For "detached:shop:main:1" the head is "detached:shop:main", which splits into location
        // "detached:shop" and list "main". In "detached:main:1" the last colon of the head is the
        // one of the prefix itself, so the inventory name is missing and the argument is refused.
        if (list_colon < DETACHED.size() + 1 || list_colon + 1 == head.size()) return std::nullopt;
        loc.location = std::string(head.substr(0, list_colon));
        loc.list = std::string(head.substr(list_colon + 1));
    }
    // A colon left in the list name means a location without the detached prefix, such as
    // "shop:main:1".
    if (loc.list.empty() || loc.list.find(':') != std::string::npos) return std::nullopt;
    return loc;
}

}  // namespace

bool cmd_move(Context& c, const Args& a) {
    if (a.size() < 2 || a.size() > 3) return false;
    auto from = slot_arg(a[0]);
    auto to = slot_arg(a[1]);
    if (!from || !to) return false;
    int count = 0;  // the whole stack
    if (a.size() == 3) {
        auto n = platform::parse_integer(a[2]);
        if (!n || *n < 1 || *n > MAX_GIVE) return false;
        count = int(*n);
    }
    // Must be created before the move, as finish() tells what changed since then.
    ActionReport report(c);
    int moved = platform::inventory_move(c.player(), *from, *to, count);
    if (moved > 0) c.out << "Moved " << moved << " from " << a[0] << " to " << a[1] << ".\n";
    else c.out << "Nothing was moved.\n";
    report.finish();
    return true;
}

// The count is the number of crafts, not of items. Every round tries the recipes afresh, so a
// later recipe can take over once the first runs out of ingredients.
bool cmd_craft(Context& c, const Args& a) {
    if (a.empty() || a.size() > 2) return false;
    int times = 1;
    if (a.size() == 2) {
        auto n = platform::parse_integer(a[1]);
        if (!n || *n < 1 || *n > MAX_CRAFTS) return false;
        times = int(*n);
    }
    std::string output = platform::resolve_alias(a[0]);
    std::vector<platform::CraftRecipe> recipes;
    // Keeps only the recipes that craft_once can make from a list of ingredients; other types are
    // skipped.
    for (auto& r : platform::get_craft_recipes(output))
        if (r.type == platform::CraftRecipe::Type::shaped || r.type == platform::CraftRecipe::Type::shapeless)
            recipes.push_back(std::move(r));
    if (recipes.empty()) {
        c.out << "No recipe makes " << output << ".\n";
        return true;
    }
    platform::ObjectRef p = c.player();
    if (!p.inventory()) return true;
    int made = 0, done = 0;
    std::string missing;
    // Stops at the first failure, and earlier crafts stand. Asked for 5 with ingredients for 2 at
    // 4 items each, it prints "Crafted 8", then "Cannot craft ... again" with the shortfall.
    for (; done < times; ++done) {
        auto out = craft_once(p, recipes, missing);
        if (!out) break;
        made += out->count();
    }
    if (done > 0) c.out << "Crafted " << made << " " << output << ".\n";
    if (done < times)
        c.out << "Cannot craft " << output << (done > 0 ? " again" : "") << ": " << missing << ".\n";
    return true;
}

// Adds up the stacks of one name across slots and lists; a player without an inventory gives an
// empty map.
std::map<std::string, int> item_counts(platform::ObjectRef p) {
    std::map<std::string, int> counts;
    if (platform::Inventory* inv = p.inventory())
        for (auto& [name, list] : inv->lists())
            for (auto& s : list.slots())
                if (!s.empty()) counts[s.name()] += s.count();
    return counts;
}

bool cmd_items(Context& c, const Args& a) {
    if (a.size() > 1) return false;
    const std::string text = a.empty() ? std::string() : a[0];
    std::vector<std::pair<std::string, std::string>> found;
    size_t width = 0;
    for (const std::string& name : platform::registered_item_names()) {
        // Names without a colon are left out. An empty text is found in every name, so the bare
        // command lists all the others.
        if (name.find(':') == std::string::npos || name.find(text) == std::string::npos) continue;
        found.emplace_back(name, platform::registered_item(name)->description);
        // The longest name found sets the column, so the descriptions line up.
        width = std::max(width, name.size());
    }
    if (found.empty()) {
        c.out << "No registered item name contains \"" << text << "\".\n";
        return true;
    }
    c.out << found.size() << (found.size() == 1 ? " item" : " items");
    if (!text.empty()) c.out << " contain \"" << text << "\"";
    c.out << '\n';
    for (auto& [name, description] : found)
        c.out << "  " << platform::fixed_width(name, width + 2) << description << '\n';
    return true;
}

bool cmd_cook(Context& c, const Args& a) {
    if (a.size() != 1) return false;
    platform::ItemStack item(a[0]);
    if (item.empty()) return false;
    // One call cooks one item, whatever count the argument carried.
    item.set_count(1);
    platform::CraftQuery q;
    q.method = platform::CraftQuery::Method::cooking;
    q.width = 1;
    q.items = {item};
    // The result is looked up before the inventory is touched, so an item that cannot be cooked
    // costs nothing.
    platform::CraftResult r = platform::get_craft_result(q);
    if (r.item.empty()) {
        c.out << item.name() << " cannot be cooked.\n";
        return true;
    }
    platform::ObjectRef p = c.player();
    if (!p.inventory() || !p.inventory()->contains_item(MAIN, item)) {
        c.out << "You have no " << item.name() << ".\n";
        return true;
    }
    // Removed before the result is added, so that the slot it may free is available.
    p.inventory()->remove_item(MAIN, item);
    give(p, r.item);
    for (auto& back : r.replacements) give(p, back);
    c.out << "Cooked " << item.name() << " into " << r.item.to_string() << " (" << platform::format_number(r.time)
          << " s).\n";
    return true;
}

}  // namespace faunex_server::console_detail
