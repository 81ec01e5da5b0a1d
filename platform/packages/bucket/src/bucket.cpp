/*
 * Registers an empty and a water bucket as craft items and moves water sources between the world
 * and the player's stack. Using the empty one on a source removes that node and hands back a
 * filled bucket; placing the filled one sets a source and hands back the empty one. Both handlers
 * return nothing when they refuse, and they ask about protection last, so a violation is recorded
 * only for an action that would otherwise have gone through.
 */
#include "bucket/bucket.hpp"

#include <optional>
#include <string>

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/item.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace bucket {

using platform::ItemStack;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

namespace {

// A missing user counts as the empty name.
bool refused_by_protection(V3i p, const ObjectRef& user) {
    std::string name = user.player_name();
    if (!platform::is_protected(p, name)) return false;
    platform::record_protection_violation(p, name);
    return true;
}

// Gives one filled bucket for one of the stack: the stack itself when it holds one, else
// into the user's main list (dropped at the user when it does not fit).
ItemStack exchange_one(ItemStack stack, const ObjectRef& user, const char* filled) {
    // A stack of 3 comes back as 2 with the filled bucket in the inventory; a stack of 1 is
    // replaced by the filled bucket.
    if (stack.count() <= 1) return ItemStack(filled);
    stack.take(1);
    ItemStack leftover(filled);
    if (platform::Inventory* inv = user.inventory()) leftover = inv->add_item("main", leftover);
    // For a user without an inventory the leftover is still the whole filled bucket, so it takes
    // this path too.
    if (!leftover.empty())
        if (auto pos = user.get_pos()) platform::add_item(*pos, leftover);
    return stack;
}

std::optional<ItemStack> take_liquid(ItemStack stack, ObjectRef user, const PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    if (platform::get_node(pt.under).name != base::WATER_SOURCE) return std::nullopt;
    if (refused_by_protection(pt.under, user)) return std::nullopt;
    platform::remove_node(pt.under);
    return exchange_one(std::move(stack), user, BUCKET_WATER);
}

// A node whose name is not registered has no definition and counts as not free.
bool free_for_liquid(V3i p) {
    const platform::NodeDef* def = platform::registered_node(platform::get_node(p).name);
    return def && def->buildable_to;
}

// A water bucket stacks to one, so the whole stack becomes the empty bucket.
std::optional<ItemStack> place_liquid(ItemStack, ObjectRef user, const PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    V3i target = pt.under;
    // A pointed node that can be built over is itself replaced; otherwise the node in front of the
    // pointed face is tried.
    if (!free_for_liquid(target)) {
        target = pt.above;
        if (!free_for_liquid(target)) return std::nullopt;
    }
    // Protection is asked for the position that will change, which need not be the pointed one.
    if (refused_by_protection(target, user)) return std::nullopt;
    platform::set_node(target, platform::Node{base::WATER_SOURCE});
    return ItemStack(BUCKET_EMPTY);
}

void load() {
    platform::ItemDef empty;
    empty.name = BUCKET_EMPTY;
    empty.type = platform::ItemType::craft;
    empty.description = "Empty Bucket";
    empty.inventory_image = "bucket.png";
    empty.groups = {{"tool", 1}};
    empty.liquids_pointable = true;
    empty.on_use = take_liquid;
    platform::register_craftitem(empty);

    platform::ItemDef water;
    water.name = BUCKET_WATER;
    water.type = platform::ItemType::craft;
    water.description = "Water Bucket";
    water.inventory_image = "bucket_water.png";
    water.stack_max = 1;
    water.groups = {{"tool", 1}, {"water_bucket", 1}};
    water.liquids_pointable = true;
    water.on_place = place_liquid;
    platform::register_craftitem(water);

    const char* s = base::STEEL_INGOT;
    // Three ingots form a V: the outer cells of the first row and the middle of the second.
    base::craft_shaped(BUCKET_EMPTY, {{s, "", s}, {"", s, ""}});
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = "bucket", .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace bucket
