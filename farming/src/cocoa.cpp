// Cocoa: pods that grow on the sides of jungle trunks, their beans and what they make.

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "base/sounds.hpp"
#include "dye/dye.hpp"
#include "internal.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace farming {

using platform::ItemStack;
using platform::NodeDef;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

namespace {

constexpr double POD_ACTION_INTERVAL_S = 80;
constexpr int POD_ACTION_CHANCE = 20;
constexpr int POD_SIDE_DRAW = 50;  // sides 1 to 4 of a draw from 1 to 50
constexpr int POD_MIN_LIGHT = 13;
// Used both as the upper end of the random stage in pod_action and as the stage without "growing",
// so it must equal the number of register_pod calls, numbered from 1 without gaps.
constexpr int POD_STAGES = 3;

void register_pod(int n, std::vector<detail::DropItem> drops) {
    NodeDef d;
    d.name = "farming:cocoa_" + std::to_string(n);
    d.tiles = {"farming_cocoa_" + std::to_string(n) + ".png"};
    d.drawtype = "plantlike";
    d.paramtype = "light";
    d.selection_box = {{-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}};
    d.groups = {{"snappy", 3}, {"flammable", 2}, {"plant", 1}, {"not_in_creative_inventory", 1}};
    // Pods 1 and 2 can still grow; pod 3 is the end of the chain and goes without the group.
    if (n < POD_STAGES) d.groups["growing"] = 1;
    d.sounds = base::node_sound_leaves();
    d.drop = detail::drop_list(drops);
    platform::register_node(d);
}

// A trunk may grow a pod on one of its four sides, where the air there is lit.
void pod_action(V3i pos) {
    auto& random = platform::server().random();
    static constexpr V3i SIDES[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    // One draw decides both whether to go on and which side to try. A 3 picks SIDES[2], the +z
    // side, and 5 to 50 end the run, so 4 draws in 50, or 8 percent, get as far as looking at a
    // node.
    int64_t d = random.integer(1, POD_SIDE_DRAW);
    // This also keeps the index d - 1 within the four entries of SIDES.
    if (d > 4) return;
    V3i side = pos + SIDES[d - 1];
    if (platform::get_node(side).name != "air") return;
    // A position that yields no light value counts as 0 and so fails the test.
    if (platform::get_node_light(side).value_or(0) < POD_MIN_LIGHT) return;
    // A pod that appears by itself may start at any of the three stages, while a planted one
    // starts at stage 1.
    platform::set_node(side, platform::Node{"farming:cocoa_" + std::to_string(random.integer(1, POD_STAGES)), 0, 0});
}

platform::ItemDef item(const char* name, const char* description, const char* image, int eat) {
    platform::ItemDef d;
    d.name = name;
    d.description = description;
    d.inventory_image = image;
    // With eat at 0 the item gets no on_use, which is how the cocoa beans stay inedible while
    // sharing this helper with the foods.
    if (eat > 0) d.on_use = platform::item_eat(eat);
    return d;
}

}  // namespace

std::optional<ItemStack> place_cocoa(ItemStack stack, ObjectRef placer, const PointedThing& pt,
                                     std::string_view stage) {
    if (!pt.is_node()) return std::nullopt;
    // The trunk is the node pointed at and the pod goes into pt.above. A null result, when no
    // registered node is found there, is refused like any other node that is not a jungle trunk.
    const NodeDef* under = detail::registered_node_at(pt.under);
    if (!under || under->name != base::JUNGLETREE) return std::nullopt;
    if (!detail::free_for_planting(detail::registered_node_at(pt.above), true)) return std::nullopt;
    if (platform::is_protected(pt.above, detail::actor_name(placer))) return std::nullopt;
    // The stage name comes from the caller, so it is checked before anything is placed; an
    // unregistered name leaves the world and the stack as they were.
    if (!platform::registered_node(stage)) return std::nullopt;
    platform::set_node(pt.above, platform::Node{std::string(stage), 0, 0});
    detail::take_one(stack);
    return stack;
}

namespace detail {

void register_cocoa() {
    platform::ItemDef beans = item(COCOA_BEANS, "Cocoa Beans", "farming_cocoa_beans.png", 0);
    // The item placed is the bean, not a pod, so the handler names the node to set: the youngest
    // stage.
    beans.on_place = [](ItemStack stack, ObjectRef placer, const PointedThing& pt) {
        return place_cocoa(std::move(stack), placer, pt, "farming:cocoa_1");
    };
    platform::register_craftitem(beans);
    platform::register_craftitem(item("farming:cookie", "Cookie", "farming_cookie.png", 2));
    platform::register_craftitem(
        item("farming:chocolate_dark", "Bar of Dark Chocolate", "farming_chocolate_dark.png", 3));

    register_pod(1, {{"farming:cocoa_beans 1", 2}});
    register_pod(2, {{"farming:cocoa_beans 1", 1}});
    register_pod(3, {{"farming:cocoa_beans 2", 1}, {"farming:cocoa_beans 1", 2}});

    // Besides the trunk itself, the action asks for leaves as a neighbour. GREEN_JUNGLE_LEAVES
    // belongs to an outside package that may be absent, so JUNGLELEAVES is listed with it.
    platform::register_abm({.label = "farming:cocoa_pods",
                            .nodenames = {base::JUNGLETREE},
                            .neighbors = {base::JUNGLELEAVES, GREEN_JUNGLE_LEAVES},
                            .interval = POD_ACTION_INTERVAL_S,
                            .chance = POD_ACTION_CHANCE,
                            .action = [](V3i pos, const platform::Node&, int, int) { pod_action(pos); }});

    base::craft_shaped(base::item_count(dye::BROWN, 2), {{COCOA_BEANS}});
    base::craft_shaped("farming:cookie 8", {{WHEAT, COCOA_BEANS, WHEAT}});
    base::craft_shaped("farming:chocolate_dark", {{COCOA_BEANS, COCOA_BEANS, COCOA_BEANS}});
}

}  // namespace detail

}  // namespace farming
