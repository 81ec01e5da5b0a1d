/*
 * Turns each row of a door table into one craft item and four nodes: a lower and an upper half,
 * each closed and open. Placing the item sets the two closed halves, a right click swaps the names
 * of both, and destroying one half removes its partner. An owned door keeps its owner in the
 * metadata of the lower half, so opening and digging first work out the lower position from
 * whichever half was touched.
 */
#include "doors/doors.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace doors {

using platform::ItemStack;
using platform::Node;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

namespace {

constexpr const char* META_OWNER = "doors_owner";
constexpr double THICKNESS = 3.0 / 16;
// The slab is 3/16 = 0.1875 thick. Closed, it fills z from -0.5 to -0.3125; open, the same slab
// fills that range of x instead.
constexpr platform::Box CLOSED_BOX{-0.5, -0.5, -0.5, 0.5, 0.5, -0.5 + THICKNESS};
constexpr platform::Box OPEN_BOX{-0.5, -0.5, -0.5, -0.5 + THICKNESS, 0.5, 0.5};
constexpr V3i UP{0, 1, 0};

// Holds the item and node names of one kind of door and what its four nodes share. The image is a
// prefix: "doors_wood" gives doors_wood.png for the item and doors_wood_top.png and
// doors_wood_bottom.png for the halves.
struct Door {
    const char* item;
    const char* description;
    const char* material;
    const char* bottom;
    const char* top;
    const char* bottom_open;
    const char* top_open;
    bool owned;  // only the placer opens it
    const char* image;
    platform::Groups groups;
};

// The registered callbacks keep references to these rows, so the table has to stay in static
// storage; a temporary copy would leave them dangling.
const Door DOORS[] = {
    {DOOR_WOOD, "Wooden Door", base::WOOD, DOOR_WOOD_BOTTOM, DOOR_WOOD_TOP, DOOR_WOOD_BOTTOM_OPEN, DOOR_WOOD_TOP_OPEN,
     false, "doors_wood",
     {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"door", 1}, {"not_in_creative_inventory", 1}}},
    {DOOR_STEEL, "Steel Door", base::STEEL_INGOT, DOOR_STEEL_BOTTOM, DOOR_STEEL_TOP, DOOR_STEEL_BOTTOM_OPEN,
     DOOR_STEEL_TOP_OPEN, true, "doors_steel",
     {{"cracky", 1}, {"level", 2}, {"door", 1}, {"not_in_creative_inventory", 1}}},
};

// The bottom position of the door a half belongs to, and whether that half is the top.
struct Half {
    V3i bottom;
    bool top;
};

// The name must be that of the node at p. With a top name, p at y = 2 gives a bottom at y = 1; any
// other name is taken for a lower half.
Half half_of(const Door& d, V3i p, const std::string& name) {
    bool top = name == d.top || name == d.top_open;
    return {top ? p - UP : p, top};
}

// Expects the lower position, since the owner is stored only there. Doors without an owner skip
// the metadata and open for everybody.
bool may_open(const Door& d, V3i bottom, const ObjectRef& player) {
    return !d.owned || platform::get_meta(bottom).get_string(META_OWNER) == player.player_name();
}

void toggle(const Door& d, V3i p, const Node& node, const ObjectRef& clicker) {
    Half h = half_of(d, p, node.name);
    if (!may_open(d, h.bottom, clicker)) return;
    // The clicked half decides the direction for both, so halves that had got out of step end up
    // alike.
    bool open = node.name == d.bottom_open || node.name == d.top_open;
    // Each half of this door turns; anything else at the partner's place stays as it is.
    auto turn = [open](V3i q, const char* closed, const char* opened) {
        Node n = platform::get_node(q);
        if (n.name != closed && n.name != opened) return;
        // Only the name is replaced in the copy of the node, so the facing in param2 carries over.
        n.name = open ? closed : opened;
        platform::swap_node(q, n);
    };
    turn(h.bottom, d.bottom, d.bottom_open);
    turn(h.bottom + UP, d.top, d.top_open);
    // The flag still holds the state before the click, so an open door plays the closing sound.
    platform::sound_play({open ? "doors_door_close" : "doors_door_open", 0.3, 10}, h.bottom.to_vec());
}

platform::NodeDef half_node(const Door& d, const char* name, bool top, bool open) {
    platform::NodeDef n;
    n.name = name;
    n.type = platform::ItemType::node;
    n.description = d.description;
    n.drawtype = "nodebox";
    n.tiles = {std::string(d.image) + (top ? "_top.png" : "_bottom.png")};
    n.paramtype = "light";
    n.paramtype2 = "facedir";
    n.is_ground_content = false;
    n.groups = d.groups;
    // The sounds follow the ownership flag and not the material: a new owned door would sound like
    // stone whatever it is made of.
    n.sounds = d.owned ? base::node_sound_stone() : base::node_sound_wood();
    n.node_box = {open ? OPEN_BOX : CLOSED_BOX};
    n.selection_box = n.node_box;
    n.collision_box = n.node_box;
    // Only the lower half carries the drop, so the two halves of one door cannot yield two items.
    n.drop = top ? platform::Drop::nothing() : platform::Drop::item(d.item);
    // Open and closed partners both count, but only of this kind of door; another node there is
    // left alone. Removing the partner may run its own callback, which goes no further once no
    // matching half is left at p.
    n.after_destruct = [&d, top](V3i p, const Node&) {
        V3i other = top ? p - UP : p + UP;
        const std::string name = platform::get_node(other).name;
        bool pair = top ? (name == d.bottom || name == d.bottom_open) : (name == d.top || name == d.top_open);
        if (pair) platform::remove_node(other);
    };
    // This callback is given no node, so it reads the name at p to tell which half is being dug.
    n.can_dig = [&d](V3i p, ObjectRef player) {
        return may_open(d, half_of(d, p, platform::get_node(p).name).bottom, player);
    };
    n.on_rightclick = [&d](V3i p, const Node& node, ObjectRef clicker, ItemStack stack,
                           const PointedThing&) -> std::optional<ItemStack> {
        toggle(d, p, node, clicker);
        // The stack comes back unchanged whether or not the door turned.
        return stack;
    };
    return n;
}

bool free_for_door(V3i p) {
    const platform::NodeDef* def = platform::registered_node(platform::get_node(p).name);
    return def && def->buildable_to;
}

// The facing of the placer's look, as for every placed "facedir" node.
uint8_t facedir_of(const ObjectRef& placer) {
    // A placer that is not a player counts as looking along +z.
    return uint8_t(platform::dir_to_facedir(placer.is_player() ? placer.get_look_dir() : platform::Vec3{0, 0, 1}));
}

// All checks come before the first set_node, so a refusal leaves neither a single half in the
// world nor a shorter stack.
std::optional<ItemStack> place_door(const Door& d, ItemStack stack, ObjectRef placer, const PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    V3i bottom = free_for_door(pt.under) ? pt.under : pt.above;
    if (!free_for_door(bottom) || !free_for_door(bottom + UP)) return std::nullopt;
    std::string who = placer.player_name();
    // Both positions are checked, because a door may stand on free ground and reach into a
    // protected area. The first protected one is recorded and ends the attempt.
    for (V3i p : {bottom, bottom + UP}) {
        if (platform::is_protected(p, who)) {
            platform::record_protection_violation(p, who);
            return std::nullopt;
        }
    }
    uint8_t facedir = facedir_of(placer);
    // Both halves get the same facing, without which their slabs would not line up.
    platform::set_node(bottom, Node{d.bottom, 0, facedir});
    platform::set_node(bottom + UP, Node{d.top, 0, facedir});
    if (d.owned) platform::get_meta(bottom).set_string(META_OWNER, who);
    // In creative mode placing a door does not use up the item.
    if (!platform::setting_bool("creative_mode")) stack.take(1);
    return stack;
}

void register_door(const Door& d) {
    platform::ItemDef item;
    item.name = d.item;
    item.type = platform::ItemType::craft;
    item.description = d.description;
    item.inventory_image = std::string(d.image) + ".png";
    item.stack_max = 16;
    item.groups = {{"door", 1}};
    item.on_place = [&d](ItemStack stack, ObjectRef placer, const PointedThing& pt) {
        return place_door(d, std::move(stack), placer, pt);
    };
    platform::register_craftitem(item);

    platform::register_node(half_node(d, d.bottom, false, false));
    platform::register_node(half_node(d, d.top, true, false));
    platform::register_node(half_node(d, d.bottom_open, false, true));
    platform::register_node(half_node(d, d.top_open, true, true));

    const char* m = d.material;
    // Three rows of two make six pieces of the door's material.
    base::craft_shaped(d.item, {{m, m}, {m, m}, {m, m}});
}

void load() {
    for (const Door& d : DOORS) register_door(d);
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = "doors", .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace doors
