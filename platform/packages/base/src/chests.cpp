// Chests: 32 slots kept in the node's metadata, opened through a detached inventory.
// A locked chest opens, gives and takes only for the player who placed it.

#include <string>

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/form.hpp"
#include "platform/serialize.hpp"
#include "platform/value.hpp"
#include "platform/world.hpp"

namespace base::detail {

using platform::ItemStack;
using platform::NodeDef;
using platform::ObjectRef;
using platform::V3i;

namespace {

// Keeps chest contents in node metadata and lets players handle them through a detached inventory
// named after the position. A right click checks the player's right, finds or creates that
// inventory, and shows it in a form; a newly created one is filled from the metadata. Each move,
// put or take writes the whole list back, so the metadata is the lasting copy and the inventory a
// working one. Destroying the node removes the working copy.
constexpr size_t CHEST_SLOTS = 32;
constexpr const char* META_INVENTORY = "base:inventory";
// Written when a locked chest is placed and compared in may_use; both must use the same key.
constexpr const char* META_OWNER = "owner";

// Position (3, -2, 10) gives "base_chest_3_-2_10". The separators keep (1, 23, 4) and (12, 3, 4)
// apart.
std::string inventory_name(V3i p) {
    return "base_chest_" + std::to_string(p.x) + "_" + std::to_string(p.y) + "_" + std::to_string(p.z);
}

bool is_locked(V3i p) { return platform::get_node(p).name == CHEST_LOCKED; }

// For an unlocked chest the owner is not looked up at all.
bool may_use(V3i p, const ObjectRef& player) {
    return !is_locked(p) || platform::get_meta(p).get_string(META_OWNER) == player.player_name();
}

// Writes one string per slot, empty slots included, so that array position equals slot number. A
// wholly empty list is stored as "" and not as a table of empty strings, because chest_empty tests
// for exactly that.
void save(V3i p, const platform::InventoryList& list) {
    platform::Table t;
    for (const ItemStack& s : list.slots()) t.push(s.to_string());
    platform::get_meta(p).set_string(META_INVENTORY, list.empty() ? "" : platform::serialize(platform::Value(t)));
}

// Sets each slot of the list: missing or unreadable data, a short array or an entry that is not a
// string gives an empty stack, and entries beyond the list's size are ignored.
void load(V3i p, platform::InventoryList& list) {
    auto stored = platform::deserialize(platform::get_meta(p).get_string(META_INVENTORY));
    const platform::Table* t = stored ? stored->get_table() : nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string* s = t && i < t->array.size() ? t->array[i].get_string() : nullptr;
        list.set(i, s ? ItemStack(*s) : ItemStack());
    }
}

platform::Inventory* open_inventory(V3i p) {
    std::string name = inventory_name(p);
    // Players at the same chest share one inventory. Loading happens only on creation, so a second
    // visitor does not reset what the first is working on.
    if (platform::Inventory* inv = platform::get_detached_inventory(name)) return inv;

    // Runs on each action, not just when the form opens, and gives -1 to a player who may use the
    // chest and 0 to one who may not.
    auto allow = [p](const ObjectRef& player) { return may_use(p, player) ? -1 : 0; };
    // Captures position and name by value, since the callbacks outlive this call. The inventory is
    // looked up again by name each time; if it or its list is gone, nothing is saved.
    auto store = [p, name] {
        if (platform::Inventory* inv = platform::get_detached_inventory(name))
            if (const platform::InventoryList* l = inv->list("main")) save(p, *l);
    };
    platform::DetachedInventoryCallbacks cb;
    cb.allow_move = [allow](std::string_view, int, std::string_view, int, int, ObjectRef player) { return allow(player); };
    cb.allow_put = [allow](std::string_view, int, const ItemStack&, ObjectRef player) { return allow(player); };
    cb.allow_take = [allow](std::string_view, int, const ItemStack&, ObjectRef player) { return allow(player); };
    cb.on_move = [store](std::string_view, int, std::string_view, int, int, ObjectRef) { store(); };
    cb.on_put = [store](std::string_view, int, const ItemStack&, ObjectRef) { store(); };
    cb.on_take = [store](std::string_view, int, const ItemStack&, ObjectRef) { store(); };

    platform::Inventory* inv = platform::create_detached_inventory(name, std::move(cb));
    if (inv) load(p, inv->set_size("main", CHEST_SLOTS));
    return inv;
}

// Looks at the metadata and not at the working inventory, so it also answers for a chest nobody
// has opened yet.
bool chest_empty(V3i p) { return platform::get_meta(p).get_string(META_INVENTORY).empty(); }

NodeDef chest_node(const char* name, const char* description) {
    NodeDef d = solid_node(name, description, {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}},
                           node_sound_wood());
    d.tiles = {"base_chest_top.png", "base_chest_top.png", "base_chest_side.png"};
    d.paramtype2 = "facedir";
    d.is_ground_content = false;
    // Without this, a new chest at the same position would find the old inventory by name and show
    // its contents.
    d.on_destruct = [](V3i p) { platform::remove_detached_inventory(inventory_name(p)); };
    d.can_dig = [](V3i p, ObjectRef player) { return chest_empty(p) && may_use(p, player); };
    d.on_rightclick = [](V3i p, const platform::Node&, ObjectRef clicker, ItemStack stack,
                         const platform::PointedThing&) -> std::optional<ItemStack> {
        // The order matters: the inventory is opened last, so a refused click does not create one.
        // Each path returns the clicker's stack as it came.
        if (!clicker.is_player() || !may_use(p, clicker) || !open_inventory(p)) return stack;
        platform::Form f;
        f.w = 8;
        f.h = 9;
        // Eight columns by four rows show the 32 slots of CHEST_SLOTS; change them together. The
        // list ends at 0.3 + 4 = 4.3, above the player's own list at 4.85.
        f.add(platform::form::List{.location = "detached:" + inventory_name(p), .list = "main", .x = 0, .y = 0.3, .w = 8, .h = 4});
        f.add(platform::form::List{.location = "current_player", .list = "main", .x = 0, .y = 4.85, .w = 8, .h = 4});
        platform::show_form(clicker.player_name(), "base:chest", std::move(f));
        return stack;
    };
    return d;
}

}  // namespace

void register_chests() {
    platform::register_node(chest_node(CHEST, "Chest"));

    NodeDef locked = chest_node(CHEST_LOCKED, "Locked Chest");
    // Runs for the locked chest only, and records the name that may_use later compares. The
    // infotext repeats it for display and plays no part in the check.
    locked.after_place_node = [](V3i p, ObjectRef placer, const ItemStack&, const platform::PointedThing&) {
        platform::get_meta(p).set_string(META_OWNER, placer.player_name());
        platform::get_meta(p).set_string("infotext", "Locked Chest (owned by " + placer.player_name() + ")");
        return false;
    };
    platform::register_node(locked);
}

}  // namespace base::detail
