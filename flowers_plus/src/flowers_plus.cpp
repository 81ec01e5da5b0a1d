// The nodes, the aliases of older names and the load order.

#include <string>
#include <utility>

#include "base/base.hpp"
#include "farming/farming.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "internal.hpp"
#include "plantlib/plantlib.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"

namespace flowers_plus {

using platform::NodeDef;

namespace {

// Added to the end of a texture name to turn the image upside down.
constexpr const char* FLIPPED = "^[transformFY";

// A flat plant floating on the water surface; every variant drops the first.
NodeDef water_plant(const char* name, const std::string& description, const std::string& image,
                    const char* inventory_image, bool in_creative, const char* drop, bool lily) {
    // Shared by the lilies and the seaweed. The leading colon in the name lets this package
    // register nodes under the "flowers:" prefix, which is not its own name.
    NodeDef d;
    d.name = std::string(":") + name;
    d.type = platform::ItemType::node;
    d.description = description;
    d.drawtype = "nodebox";
    const std::string flipped = image + FLIPPED;
    d.tiles = {image, flipped, flipped, flipped, flipped, flipped};
    // Bottom and top are both at -0.49, so the plant is a sheet without thickness, 0.01 above the
    // floor of its node. The selection box below is 0.05 high, which gives the pointer something
    // to hit.
    d.node_box = {{-0.5, -0.49, -0.5, 0.5, -0.49, 0.5}};
    d.selection_box = {{-0.4, -0.5, -0.4, 0.4, -0.45, 0.4}};
    d.inventory_image = inventory_image;
    d.wield_image = inventory_image;
    d.sunlight_propagates = true;
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.walkable = false;
    d.buildable_to = true;
    // Lets a player who holds the plant point at water; otherwise the pointer would pass through
    // to what lies behind it.
    d.liquids_pointable = true;
    d.groups = {{"snappy", 3}, {"flammable", 2}, {"flower", 1}};
    // Only the first look of each plant is listed in the creative inventory. The others are
    // registered all the same, for placement and generation.
    if (!in_creative) d.groups["not_in_creative_inventory"] = 1;
    d.sounds = base::node_sound_leaves();
    d.drop = platform::Drop::item(drop);
    // The flag is captured by value, because the handler lives on in the registered definition
    // after this function returns.
    d.on_place = [lily](platform::ItemStack stack, platform::ObjectRef placer, const platform::PointedThing& pt) {
        return place_on_water(std::move(stack), placer, pt, lily);
    };
    return d;
}

void register_waterlilies(const plantlib::translator_fn& S) {
    // Runs parallel to WATERLILIES: entry i is the texture of name i, so both lists must keep the
    // same order and length.
    const char* images[] = {"flowers_waterlily.png",         "flowers_waterlily_22.5.png",
                            "flowers_waterlily_45.png",      "flowers_waterlily_67.5.png",
                            "flowers_waterlily_small_1.png", "flowers_waterlily_small_2.png",
                            "flowers_waterlily_small_3.png", "flowers_waterlily_small_4.png"};
    for (size_t i = 0; i < WATERLILIES.size(); ++i)
        platform::register_node(water_plant(WATERLILIES[i], S("Waterlily"), images[i], "flowers_waterlily.png", i == 0,
                                            WATERLILIES[0], true));
}

void register_seaweeds(const plantlib::translator_fn& S) {
    for (size_t i = 0; i < SEAWEEDS.size(); ++i) {
        // The first image has no number and the rest count from 2: i = 1 gives
        // flowers_seaweed_2.png, in step with the names in SEAWEEDS.
        std::string image = i == 0 ? "flowers_seaweed.png" : "flowers_seaweed_" + std::to_string(i + 1) + ".png";
        platform::register_node(
            water_plant(SEAWEEDS[i], S("Seaweed"), image, "flowers_seaweed_2.png", i == 0, SEAWEEDS[0], false));
    }
}

void register_sunflower() {
    NodeDef d;
    d.name = std::string(":") + SUNFLOWER;
    d.type = platform::ItemType::node;
    d.description = "Sunflower";
    d.drawtype = "mesh";
    d.mesh = "flowers_sunflower.obj";
    d.tiles = {"flowers_sunflower.png"};
    d.inventory_image = "flowers_sunflower_inv.png";
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.walkable = false;
    d.buildable_to = true;
    d.is_ground_content = true;
    d.groups = {{"dig_immediate", 3}, {"flora", 1}, {"flammable", 3}};
    d.sounds = base::node_sound_leaves();
    // A column 0.4 wide and a full node high. The node is not walkable, so players pass through it
    // in spite of the collision box.
    d.selection_box = {{-0.2, -0.5, -0.2, 0.2, 0.5, 0.2}};
    d.collision_box = d.selection_box;
    platform::register_node(d);
    // One item: a wheat seed one time in eight, else the sunflower.
    platform::override_node(SUNFLOWER, [](NodeDef& n) {
        // The order matters: the sunflower has a chance of 1 in 1, so if it came first it would
        // always take the single slot and the seed would never drop.
        n.drop = platform::Drop{1, {{{farming::SEED_WHEAT}, 8}, {{SUNFLOWER}, 1}}};
    });
}

// Older names of these plants, in the flower namespace and of outside packages.
void register_plant_aliases() {
    // Several old names may lead to one node: shore:pondscum_1 and shore:seaweed_1 both become the
    // first seaweed, and trunks:lilypad shares the first small lily with shore:lilypad_1.
    const std::pair<const char*, const char*> aliases[] = {
        {"flowers:flower_waterlily", "flowers:waterlily"},
        {"flowers:flower_waterlily_225", "flowers:waterlily_225"},
        {"flowers:flower_waterlily_45", "flowers:waterlily_45"},
        {"flowers:flower_waterlily_675", "flowers:waterlily_675"},
        {"flowers:flower_seaweed", "flowers:seaweed"},
        {"trunks:lilypad", "flowers:waterlily_s1"},
        {"shore:lilypad_1", "flowers:waterlily_s1"},
        {"shore:lilypad_2", "flowers:waterlily_s2"},
        {"shore:lilypad_3", "flowers:waterlily_s3"},
        {"shore:lilypad_4", "flowers:waterlily_s4"},
        {"shore:pondscum_1", "flowers:seaweed"},
        {"shore:seaweed_1", "flowers:seaweed"},
        {"shore:seaweed_2", "flowers:seaweed_2"},
        {"shore:seaweed_3", "flowers:seaweed_3"},
        {"shore:seaweed_4", "flowers:seaweed_4"},
    };
    for (auto [from, to] : aliases) platform::register_alias(from, to);
}

void register_cotton_and_sunflower_aliases() {
    constexpr const char* POTTED_WHITE_DANDELION = "base:potted_dandelion_white";
    // Old cotton plants become the last cotton stage and old cotton items become string, while
    // both potted forms turn into a potted white dandelion.
    const std::pair<const char*, const char*> aliases[] = {
        {"flowers:cotton_plant", "farming:cotton_8"},
        {"flowers:flower_cotton", "farming:cotton_8"},
        {"flowers:flower_cotton_pot", POTTED_WHITE_DANDELION},
        {"flowers:potted_cotton_plant", POTTED_WHITE_DANDELION},
        {"flowers:cotton", farming::STRING},
        {"flowers:cotton_wad", farming::STRING},
        {"sunflower:sunflower", SUNFLOWER},
    };
    for (auto [from, to] : aliases) platform::register_alias(from, to);
}

// The translator comes first because the lily and seaweed descriptions pass through it. The nodes
// are registered before the aliases that point to them and before the generation and spawn rules,
// and the load message is printed last, when all of it is done.
void load() {
    const plantlib::translator_fn S = plantlib::translator();
    register_waterlilies(S);
    register_seaweeds(S);
    register_sunflower();
    register_plant_aliases();
    detail::register_generation_rules();
    detail::register_spawn_rules();
    register_cotton_and_sunflower_aliases();
    platform::console(S(LOAD_LINE));
}

}  // namespace

const platform::Package& package() {
    // Built once, on the first call, so every caller gets a reference to the same object. The
    // plant library is a hard dependency because loading asks it for the translator at once.
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {base::PACKAGE, plantlib::PACKAGE},
                                       .optional_depends = {farming::PACKAGE},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace flowers_plus
