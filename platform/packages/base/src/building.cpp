// Building blocks and the small things placed against walls and floors.

#include "base/base.hpp"
#include "internal.hpp"

namespace base::detail {

using platform::NodeDef;

namespace {

// Builds the definitions of building blocks and mounted things and registers them. Each definition
// starts as a full solid node and is narrowed in steps: a block is marked as not being ground
// content, a wall-mounted thing then becomes thin and passable, and the registering functions
// change single fields last. All changes to a definition come before its register_node call. The
// chests are registered from here too, though their code is separate.
NodeDef building_block(const char* name, const char* description, platform::Groups groups,
                       platform::NodeSounds sounds) {
    NodeDef d = solid_node(name, description, std::move(groups), std::move(sounds));
    // Chests start from solid_node directly and therefore set this field themselves.
    d.is_ground_content = false;
    return d;
}

// A thin node mounted against the face it was placed on (param2: the wall-mount code).
NodeDef wallmounted(const char* name, const char* description, platform::Groups groups,
                    platform::NodeSounds sounds) {
    // Starting from a block keeps the ground content setting; the lines below replace what makes
    // it a full, solid cube.
    NodeDef d = building_block(name, description, std::move(groups), std::move(sounds));
    d.drawtype = "signlike";
    // Takes the first tile as it is now, so the list must not be empty. A caller that changes the
    // tiles afterwards has to set both images again, as the torch does.
    d.inventory_image = d.tiles.front();
    d.wield_image = d.tiles.front();
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.walkable = false;
    return d;
}

void register_blocks() {
    platform::register_node(building_block(WOOD, "Wooden Planks",
                                           {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}},
                                           node_sound_wood()));
    platform::register_node(building_block(JUNGLEWOOD, "Jungle Wood Planks",
                                           {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}},
                                           node_sound_wood()));
    platform::register_node(building_block(BRICK, "Brick Block", {{"cracky", 3}}, node_sound_stone()));
    // Cracky 1 is the rating that only the steel and veyra pickaxes list a dig time for in
    // items.cpp; brick, at cracky 3, is covered by all four pickaxes.
    platform::register_node(building_block(VEYRA_BLOCK, "Veyra Block", {{"cracky", 1}, {"level", 2}}, node_sound_stone()));
    platform::register_node(building_block(STEEL_BLOCK, "Steel Block", {{"cracky", 1}, {"level", 2}}, node_sound_stone()));

    NodeDef glass = building_block(GLASS, "Glass", {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, node_sound_glass());
    // Without light and sunlight passing through, a see-through block would still darken what lies
    // behind it.
    glass.drawtype = "glasslike";
    glass.paramtype = "light";
    glass.sunlight_propagates = true;
    platform::register_node(glass);

    NodeDef shelf = building_block(BOOKSHELF, "Bookshelf",
                                   {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}}, node_sound_wood());
    // Replaces the single tile from solid_node. The order is the one the chest uses: top, bottom,
    // then the sides, so only the sides show books.
    shelf.tiles = {WOOD_IMAGE, WOOD_IMAGE, "base_bookshelf.png"};
    platform::register_node(shelf);

    NodeDef fence = building_block(FENCE_WOOD, "Wooden Fence",
                                   {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"fence", 1}},
                                   node_sound_wood());
    fence.drawtype = "fencelike";
    fence.paramtype = "light";
    fence.tiles = {WOOD_IMAGE};
    fence.inventory_image = "base_fence.png";
    // Boxes list the low corner and then the high corner, measured from the node's centre. This
    // one is 0.4 wide and reaches from -0.5 to 0.5, exactly one node high; the collision box below
    // ends at 1.0 and so is 1.5 high.
    fence.selection_box = {{-0.2, -0.5, -0.2, 0.2, 0.5, 0.2}};
    // Taller than a node, so nothing jumps over it.
    fence.collision_box = {{-0.2, -0.5, -0.2, 0.2, 1.0, 0.2}};
    platform::register_node(fence);
}

void register_wall_things() {
    NodeDef torch = wallmounted(TORCH, "Torch",
                                {{"choppy", 2}, {"dig_immediate", 3}, {"flammable", 1}, {"attached_node", 1}, {"torch", 1}},
                                node_sound_wood());
    torch.drawtype = "torchlike";
    // One image for each way of mounting, in the order floor, ceiling, wall. The inventory images
    // below are set again because wallmounted took them from the tile that is replaced here.
    torch.tiles = {"base_torch_on_floor.png", "base_torch_on_ceiling.png", "base_torch.png"};
    torch.inventory_image = "base_torch_on_floor.png";
    torch.wield_image = "base_torch_on_floor.png";
    torch.light_source = LIGHT_MAX;
    torch.legacy_wallmounted = true;
    // A box 0.2 wide and 0.6 high, standing on the node's floor.
    torch.selection_box = {{-0.1, -0.5, -0.1, 0.1, 0.1, 0.1}};
    platform::register_node(torch);

    NodeDef ladder = wallmounted(LADDER, "Ladder",
                                 {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}}, node_sound_wood());
    // wallmounted has already made the node passable, so a player can be inside it while climbing.
    ladder.climbable = true;
    ladder.legacy_wallmounted = true;
    platform::register_node(ladder);

    NodeDef sign = wallmounted(SIGN_WALL, "Sign",
                               {{"choppy", 2}, {"dig_immediate", 2}, {"attached_node", 1}, {"flammable", 2}},
                               node_sound_wood());
    sign.legacy_wallmounted = true;
    platform::register_node(sign);

    // Starts from building_block, not wallmounted, because a rail lies on the ground and must not
    // get the wall-mount param2. The light, sunlight and walkable settings are therefore repeated
    // below.
    NodeDef rail = building_block(RAIL, "Rail", {{"bendy", 2}, {"dig_immediate", 2}, {"attached_node", 1}, {"rail", 1}},
                                  node_sound_stone());
    rail.drawtype = "raillike";
    // The order is fixed by the shape each image stands for: straight, curve, T junction,
    // crossing.
    rail.tiles = {"base_rail.png", "base_rail_curved.png", "base_rail_t_junction.png", "base_rail_crossing.png"};
    rail.inventory_image = "base_rail.png";
    rail.wield_image = "base_rail.png";
    rail.paramtype = "light";
    rail.sunlight_propagates = true;
    rail.walkable = false;
    // A slab one sixteenth of a node thick: its top is at -0.5 + 0.0625 = -0.4375.
    rail.selection_box = {{-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5}};
    platform::register_node(rail);
}

}  // namespace

void register_building() {
    register_blocks();
    register_wall_things();
    register_chests();
}

}  // namespace base::detail
