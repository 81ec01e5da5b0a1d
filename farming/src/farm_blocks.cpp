// Farm blocks: straw, the pumpkin block, the jack-o'-lantern and the cups.

#include "base/base.hpp"
#include "base/sounds.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming::detail {

using platform::NodeDef;
using platform::V3i;

namespace {

constexpr int LANTERN_LIGHT = 14;
constexpr const char* PUMPKIN_TOP = "farming_pumpkin_top.png";
constexpr const char* PUMPKIN_SIDE = "farming_pumpkin_side.png";

void register_straw() {
    NodeDef d;
    d.name = STRAW;
    d.description = "Straw";
    d.tiles = {"farming_straw.png"};
    // Departs from the engine's ground-content default, which is on.
    d.is_ground_content = false;
    d.groups = {{"snappy", 3}, {"flammable", 4}};
    d.sounds = base::node_sound_leaves();
    platform::register_node(d);
}

void register_pumpkin_block() {
    NodeDef d;
    d.name = PUMPKIN;
    d.description = "Pumpkin";
    // The last image covers the four sides.
    d.tiles = {PUMPKIN_TOP, PUMPKIN_TOP, PUMPKIN_SIDE};
    d.groups = {{"choppy", 1}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}, {"plant", 1}};
    d.sounds = base::node_sound_wood();
    // Nine slices are also what the recipe for this block takes, so placing and digging it loses
    // nothing.
    d.drop = drop_list({{"farming:pumpkin_slice 9", 1}});
    platform::register_node(d);
}

// A punch switches the lantern's name and keeps its facing.
void toggle_lantern(V3i pos, const platform::Node& node, platform::ObjectRef puncher) {
    // Comes before the change, so a punch by someone without rights here leaves the lantern as it
    // is.
    if (platform::is_protected(pos, actor_name(puncher))) return;
    platform::Node n = node;
    // Any name other than JACKOLANTERN turns into it, so this handler belongs only on the two
    // lantern nodes. The copy of the node carries the facing over.
    n.name = node.name == JACKOLANTERN ? JACKOLANTERN_ON : JACKOLANTERN;
    platform::set_node(pos, n);
}

// Called once for the unlit and once for the lit lantern. The light level also decides the drop.
void register_lantern(const char* name, const char* face, int light) {
    NodeDef d;
    d.name = name;
    d.description = "Jack 'O Lantern";
    // All six faces are listed because only the last one shows the carved face, which "facedir"
    // then turns.
    d.tiles = {PUMPKIN_TOP, PUMPKIN_TOP, PUMPKIN_SIDE, PUMPKIN_SIDE, PUMPKIN_SIDE, face};
    d.paramtype2 = "facedir";
    d.light_source = light;
    d.groups = {{"choppy", 1}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}};
    d.sounds = base::node_sound_wood();
    // The lit lantern drops the unlit one. With light 0 the default drop stays.
    if (light > 0) d.drop = platform::Drop::item(JACKOLANTERN);
    d.on_punch = [](V3i pos, const platform::Node& node, platform::ObjectRef puncher, const platform::PointedThing&) {
        toggle_lantern(pos, node, puncher);
    };
    platform::register_node(d);
}

// Serves empty and full cups alike. With eat at 0 there is no use handler, so the empty cup cannot
// be drunk.
void register_cup(const char* name, const char* description, const char* image, int eat) {
    NodeDef d;
    d.name = name;
    d.description = description;
    d.tiles = {image};
    d.inventory_image = d.wield_image = image;
    d.drawtype = "plantlike";
    d.paramtype = "light";
    d.walkable = false;
    d.selection_box = {{-0.25, -0.5, -0.25, 0.25, 0.25, 0.25}};
    d.groups = {{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
    d.sounds = base::node_sound_glass();
    // Drinking gives the empty cup back, so a coffee costs no cup.
    if (eat > 0) d.on_use = platform::item_eat(eat, DRINKING_CUP);
    platform::register_node(d);
}

}  // namespace

// Both lanterns have to be registered, because a punch on either one places the other.
void register_farm_blocks() {
    register_straw();
    register_pumpkin_block();
    register_lantern(JACKOLANTERN, "farming_pumpkin_face_off.png", 0);
    register_lantern(JACKOLANTERN_ON, "farming_pumpkin_face_on.png", LANTERN_LIGHT);
    register_cup(DRINKING_CUP, "Drinking Cup (empty)", "farming_drinking_cup.png", 0);
    register_cup("farming:coffee_cup", "Cup of Coffee (cold)", "farming_coffee_cup.png", 2);
    register_cup("farming:coffee_cup_hot", "Cup of Coffee (hot)", "farming_coffee_cup_hot.png", 3);
}

}  // namespace farming::detail
