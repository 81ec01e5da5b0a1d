// Green beans on bean poles, and the wild bean bush.

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "base/sounds.hpp"
#include "dye/dye.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming::detail {

using platform::ItemStack;
using platform::NodeDef;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

namespace {

// bean_plant gives this scale to whatever it builds, so the pole and all bean stages match in
// size; the bush sets its own afterwards.
constexpr double POLE_SCALE = 1.45;
constexpr int BEAN_STAGES = 5;

// The common form of the pole, the bean stages and the bush.
NodeDef bean_plant(std::string name, std::string image, bool waves, platform::Groups groups,
                   std::vector<DropItem> drops) {
    // The definition comes back unregistered, so a caller can still change it: the pole adds its
    // description, image and on_place, and the bush replaces the scale, each before register_node.
    NodeDef d;
    d.name = std::move(name);
    d.tiles = {std::move(image)};
    d.drawtype = "plantlike";
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.buildable_to = true;
    d.selection_box = LOW_SLAB;
    d.sounds = base::node_sound_leaves();
    d.visual_scale = POLE_SCALE;
    if (waves) d.waving = "1";
    d.groups = std::move(groups);
    d.drop = drop_list(drops);
    return d;
}

// Sets a pole on soil (or beside it); the node above must be free, the pole being tall.
std::optional<ItemStack> place_pole(ItemStack stack, ObjectRef placer, const PointedThing& pt) {
    // Every refusal comes before set_node and take_one, so an empty result means that neither the
    // world nor the stack was changed here.
    if (!pt.is_node()) return std::nullopt;
    const V3i target = pt.above;
    // The soil test reads the node pointed at, while the pole goes to pt.above. A "soil" group of
    // 1 is refused and 2 or more passes; when pt.under is not loaded the test is skipped.
    if (platform::is_loaded(pt.under) && platform::group_of(platform::get_node_def(pt.under).groups, "soil") < 2)
        return std::nullopt;
    const V3i over = target + V3i{0, 1, 0};
    // Only a loaded node other than air blocks the pole; a position above that is not loaded
    // counts as free.
    if (platform::is_loaded(over) && platform::get_node(over).name != "air") return std::nullopt;
    // Beside soil the target may hold anything: only what a planting may replace is replaced.
    if (!free_for_planting(registered_node_at(target), true)) return std::nullopt;
    if (platform::is_protected(target, actor_name(placer))) return std::nullopt;
    platform::set_node(target, platform::Node{BEANPOLE, 0, 0});
    // The stack is this function's own copy, so the caller sees the used pole only in the returned
    // stack.
    take_one(stack);
    return stack;
}

// Beans go on a bare pole only.
std::optional<ItemStack> plant_beans(ItemStack stack, ObjectRef placer, const PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    // The exact name also refuses "farming:beanpole_1" to "_5", so a pole that already bears beans
    // cannot be planted again and set back to stage 1.
    if (platform::get_node(pt.under).name != BEANPOLE) return std::nullopt;
    if (platform::is_protected(pt.under, actor_name(placer))) return std::nullopt;
    // The first stage takes the place of the pole node itself. The pole is not lost: each stage
    // lists BEANPOLE among its drops.
    platform::set_node(pt.under, platform::Node{"farming:beanpole_1", 0, 0});
    take_one(stack);
    return stack;
}

}  // namespace

void register_beanpole() {
    platform::ItemDef beans;
    beans.name = BEANS;
    beans.description = "Green Beans";
    beans.inventory_image = "farming_beans.png";
    beans.on_use = platform::item_eat(1);
    beans.on_place = plant_beans;
    platform::register_craftitem(beans);

    // Shared by the bare pole and, as a copy edited per stage, by the bean stages; a change here
    // reaches all of them.
    const platform::Groups young{
        {"snappy", 3}, {"flammable", 2}, {"not_in_creative_inventory", 1}, {"attached_node", 1}};
    NodeDef pole = bean_plant(BEANPOLE, "farming_beanpole.png", false, young, {{BEANPOLE, 1}});
    pole.description = "Bean Pole (place on soil before planting beans)";
    pole.inventory_image = "farming_beanpole.png";
    pole.on_place = place_pole;
    platform::register_node(pole);

    for (int n = 1; n <= BEAN_STAGES; ++n) {
        platform::Groups g = young;
        // Stage 1 gets flammable 3 and no "plant" group; stages 2 to 5 keep flammable 2 and get
        // "plant".
        if (n == 1)
            g["flammable"] = 3;
        else
            g["plant"] = 1;
        // Stages 1 to 4 are marked as growing and stage 5 is not, being the last of the chain.
        if (n < BEAN_STAGES) g["growing"] = 1;
        std::vector<DropItem> drops{{BEANPOLE, 1}};
        if (n == BEAN_STAGES)
            drops.insert(drops.end(), {{"farming:beans 3", 1}, {"farming:beans 2", 2}, {"farming:beans 2", 3}});
        const std::string number = std::to_string(n);
        // The name must keep the form "<plant>_<stage>", which plant_name_stage splits at the last
        // underscore: "farming:beanpole_3" is plant "farming:beanpole", stage 3. Only stage 5
        // passes true for waves.
        platform::register_node(bean_plant("farming:beanpole_" + number, "farming_beanpole_" + number + ".png",
                                           n == BEAN_STAGES, g, drops));
    }

    NodeDef bush = bean_plant(
        BEANBUSH, "farming_beanbush.png", true,
        {{"snappy", 3}, {"flammable", 2}, {"plant", 1}, {"not_in_creative_inventory", 1}, {"attached_node", 1}},
        {{"farming:beans 1", 1}, {"farming:beans 1", 2}, {"farming:beans 1", 3}});
    // Undoes the 1.45 that bean_plant set for tall poles.
    bush.visual_scale = 1.0;
    platform::register_node(bush);

    const char* stick = base::STICK;
    base::craft_shaped(BEANPOLE, {{"", "", ""}, {stick, "", stick}, {stick, "", stick}});
    base::craft_shaped(dye::GREEN, {{BEANS}});
}

}  // namespace farming::detail
