// Hoes: registration with defaults, tilling, and the six hoes of the game.

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "base/sounds.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming {

using platform::ItemStack;
using platform::ObjectRef;
using platform::PointedThing;

namespace {

constexpr double TILL_SOUND_GAIN = 0.5;

// The "air" cells mark a head without material: register_hoe blanks them before crafting, which
// leaves two sticks in the middle column.
base::Grid default_recipe() { return {{"air", "air", ""}, {"", "group:stick", ""}, {"", "group:stick", ""}}; }

// Head material over two sticks.
base::Grid hoe_recipe(const char* head) { return {{head, head}, {"", "group:stick"}, {"", "group:stick"}}; }

}  // namespace

void register_hoe(std::string name, HoeDef& def) {
    // After this the name starts with ':' either way, so "farming:hoe_wood" and
    // ":farming:hoe_wood" register the same tool and the recipe below can cut off exactly one
    // character.
    if (name.empty() || name[0] != ':') name.insert(0, ":");
    if (!def.description) def.description = "Hoe";
    if (!def.inventory_image) def.inventory_image = "unknown_item.png";
    if (!def.recipe) def.recipe = default_recipe();
    // Only an unset value becomes 30; an explicit 0 stays and makes hoe_on_use break the hoe at
    // its first tilling.
    if (!def.max_uses) def.max_uses = 30;

    platform::ItemDef tool;
    tool.name = name;
    tool.description = *def.description;
    tool.inventory_image = *def.inventory_image;
    int uses = *def.max_uses;
    tool.on_use = [uses](ItemStack stack, ObjectRef user, const PointedThing& pt) {
        return hoe_on_use(std::move(stack), user, pt, uses);
    };
    platform::register_tool(tool);

    base::Grid grid = *def.recipe;
    for (auto& row : grid)
        for (auto& cell : row)
            if (cell == "air") cell.clear();
    base::craft_shaped(name.substr(1), std::move(grid));
}

std::optional<ItemStack> hoe_on_use(ItemStack stack, ObjectRef user, const PointedThing& pt, int uses) {
    if (!pt.is_node()) return std::nullopt;
    const std::string who = detail::actor_name(user);
    // Tested before the soil checks, so a try on protected ground is recorded even where nothing
    // could have been tilled.
    if (platform::is_protected(pt.under, who)) {
        platform::record_protection_violation(pt.under, who);
        return std::nullopt;
    }
    const platform::V3i up = pt.under + platform::V3i{0, 1, 0};
    const platform::NodeDef* under = detail::registered_node_at(pt.under);
    const platform::NodeDef* above = detail::registered_node_at(up);
    if (!under || !above || above->name != "air") return std::nullopt;
    // Exactly 1, not "at least 1": SOIL has 2 and SOIL_WET has 3, so tilled ground is refused and
    // costs the hoe no wear.
    if (platform::group_of(under->groups, "soil") != 1) return std::nullopt;

    // The new soil starts dry; the periodic soil action later makes it wet with water in reach, or
    // dirt again without.
    platform::set_node(pt.under, platform::Node{SOIL, 0, 0});
    platform::sound_play(base::dig_crumbly_sound(TILL_SOUND_GAIN), pt.under.to_vec());
    // A hoe lasts exactly its uses: the wear after k tillings is floor(k * 65535 / (uses - 1)),
    // whole numbers without a fraction carried from one tilling to the next; the tilling that
    // would pass the maximum breaks it. One use or less breaks it at once.
    if (uses <= 1) {
        stack.add_wear(platform::WEAR_MAX + 1);
    } else {
        int64_t span = uses - 1;
        // Rounding up undoes the rounding down of the stored wear and so recovers the tillings
        // done. With 30 uses the first sets 65535 / 29 = 2259; the next reads (2259 * 29 + 65534)
        // / 65535 = 1.
        int64_t done = (int64_t(stack.wear()) * span + platform::WEAR_MAX - 1) / platform::WEAR_MAX;
        // With 30 uses the 29th tilling sets the wear to 65535, still a whole hoe; the 30th finds
        // done = 29 and breaks it.
        if (done + 1 >= uses) stack.add_wear(platform::WEAR_MAX + 1);
        else stack.set_wear(int((done + 1) * platform::WEAR_MAX / span));
    }
    return stack;
}

namespace detail {

void register_hoes() {
    struct Hoe {
        const char* name;
        const char* description;
        const char* image;
        int uses;
        const char* head;
    };
    const Hoe hoes[] = {
        {":farming:hoe_wood", "Wooden Hoe", "farming_tool_woodhoe.png", 30, "group:wood"},
        {":farming:hoe_stone", "Stone Hoe", "farming_tool_stonehoe.png", 90, "group:stone"},
        {":farming:hoe_steel", "Steel Hoe", "farming_tool_steelhoe.png", 200, base::STEEL_INGOT},
        {":farming:hoe_bronze", "Bronze Hoe", "farming_tool_bronzehoe.png", 220, base::BRONZE_INGOT},
        {":farming:hoe_veyra", "Veyra Hoe", "farming_tool_veyrahoe.png", 350, base::VEYRA_CRYSTAL},
        {":farming:hoe_diamond", "Diamond Hoe", "farming_tool_diamondhoe.png", 500, base::DIAMOND},
    };
    for (const Hoe& h : hoes) register_hoe(h.name, HoeDef{h.description, h.image, hoe_recipe(h.head), h.uses});
}

}  // namespace detail

}  // namespace farming
