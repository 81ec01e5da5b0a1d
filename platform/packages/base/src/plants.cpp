// Trees, leaves, fruit, saplings, grass and flowers.

#include <string>

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace base::detail {

using platform::Drop;
using platform::NodeDef;

namespace {

// Leaves give a sapling 1 in 20 times, otherwise themselves.
constexpr int SAPLING_RARITY = 20;

// Registers the trunk, leaves and sapling of one kind of tree. Both trees go through here, so a
// change to groups, drops or sounds affects the two alike.
void register_tree(const char* trunk, const char* trunk_description, const char* leaves,
                   const char* leaves_description, const char* sapling, const char* sapling_description) {
    NodeDef t = solid_node(trunk, trunk_description,
                           {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
                           node_sound_wood());
    // The trunk images share a stem. For a name such as "base:tree", image_of gives
    // "base_tree.png", and cutting four characters leaves "base_tree", from which the "_top.png"
    // and plain ".png" names are built.
    std::string stem = image_of(trunk);
    stem.resize(stem.size() - 4);  // without ".png"
    t.tiles = {stem + "_top.png", stem + "_top.png", stem + ".png"};
    t.paramtype2 = "facedir";
    t.is_ground_content = false;
    platform::register_node(t);

    NodeDef l = solid_node(leaves, leaves_description,
                           {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}}, node_sound_leaves());
    l.drawtype = "allfaces_optional";
    l.waving = "1";
    l.paramtype = "light";
    l.sunlight_propagates = true;
    l.is_ground_content = false;
    // At most one entry is given, and the order matters. The sapling has to come first, because
    // the leaves entry has rarity 1 and would otherwise take the single place each time.
    l.drop = Drop{1, {{{sapling}, SAPLING_RARITY}, {{leaves}, 1}}};
    platform::register_node(l);

    NodeDef s = plant_node(sapling, sapling_description,
                           {{"snappy", 2}, {"dig_immediate", 3}, {"flammable", 2}, {"attached_node", 1}, {"sapling", 1}},
                           node_sound_leaves());
    platform::register_node(s);
}

void register_apple() {
    NodeDef a = plant_node(APPLE, "Apple",
                           {{"fleshy", 3}, {"dig_immediate", 3}, {"flammable", 2}, {"leafdecay", 3}, {"leafdecay_drop", 1}},
                           node_sound_leaves());
    // Narrower and lower than the box plant_node sets: it ends at the middle of the node.
    a.selection_box = {{-0.2, -0.5, -0.2, 0.2, 0, 0.2}};
    a.on_use = platform::item_eat(2);
    platform::register_node(a);
}

// Grass and jungle grass: soft plants a placed node replaces.
NodeDef grass_like(const std::string& name, std::string description, platform::Groups groups, double height) {
    // The height passed in is the top coordinate of the selection box, not its length. The box
    // starts at -0.5, so a height of 0 covers the lower half of the node and 0.5 the whole of it.
    NodeDef g = plant_node(name, std::move(description), std::move(groups), node_sound_leaves());
    g.buildable_to = true;
    g.waving = "1";
    g.selection_box = {{-0.4, -0.5, -0.4, 0.4, height, 0.4}};
    return g;
}

void register_grass() {
    // n is the grass size from 1 to 5, while GRASS is indexed from 0. The box top rises by 0.2 per
    // size: -0.3 for n = 1, 0.1 for n = 3 and 0.5 for n = 5.
    for (int n = 1; n <= 5; ++n) {
        platform::Groups groups{{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"attached_node", 1}, {"grass", 1}};
        // Just the smallest size is listed in the creative inventory.
        if (n > 1) groups["not_in_creative_inventory"] = 1;
        NodeDef g = grass_like(GRASS[n - 1], "Grass", std::move(groups), -0.5 + 0.2 * n);
        // Each size drops the smallest one, so dug grass ends up as a single kind of item.
        g.drop = Drop::item(GRASS[0]);
        platform::register_node(g);
    }

    NodeDef jungle = grass_like(JUNGLEGRASS, "Jungle Grass",
                                {{"snappy", 3}, {"flammable", 2}, {"flora", 1}, {"attached_node", 1}}, 0.5);
    jungle.visual_scale = 1.3;
    platform::register_node(jungle);

    // Built from plant_node directly, so unlike the grasses it is not marked as replaceable by a
    // placed node.
    NodeDef papyrus = plant_node(PAPYRUS, "Papyrus", {{"snappy", 3}, {"flammable", 2}}, node_sound_leaves());
    papyrus.selection_box = {{-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}};
    platform::register_node(papyrus);
}

struct Flower {
    const char* name;
    const char* description;
    const char* color;  // colour group, for dyes
};

constexpr Flower FLOWERS[] = {
    {DANDELION_WHITE, "White Dandelion", "color_white"},
    {DANDELION_YELLOW, "Yellow Dandelion", "color_yellow"},
    {GERANIUM, "Blue Geranium", "color_blue"},
    {ROSE, "Red Rose", "color_red"},
    {TULIP, "Orange Tulip", "color_orange"},
    {VIOLA, "Viola", "color_violet"},
};

void register_flowers() {
    for (const Flower& f : FLOWERS) {
        // The colour is a group name of its own with rating 1, so the rose ends up in "color_red".
        // The height of 0 makes flowers selectable over the lower half of the node.
        NodeDef d = grass_like(f.name, f.description,
                               {{"snappy", 3}, {"flower", 1}, {"flora", 1}, {"attached_node", 1}, {"flammable", 1},
                                {f.color, 1}},
                               0);
        platform::register_node(d);
    }
}

}  // namespace

void register_plants() {
    register_tree(TREE, "Tree", LEAVES, "Leaves", SAPLING, "Sapling");
    register_tree(JUNGLETREE, "Jungle Tree", JUNGLELEAVES, "Jungle Leaves", JUNGLESAPLING, "Jungle Sapling");
    register_apple();
    register_grass();
    register_flowers();
}

}  // namespace base::detail
