#pragma once
// Definitions of nodes and items, as packages register them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/item.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

namespace platform {

using content_t = uint16_t;
constexpr content_t CONTENT_IGNORE = 0;
constexpr content_t CONTENT_AIR = 1;
constexpr content_t CONTENT_UNKNOWN = 2;  // "unknown": a stand-in never stored

constexpr int LIGHT_MAX = 14;  // brightest artificial light
constexpr int LIGHT_SUN = 15;  // direct sunlight

struct Node {
    std::string name = "air";
    uint8_t param1 = 0;
    uint8_t param2 = 0;
    bool operator==(const Node&) const = default;
};

struct MapNode {
    content_t content = CONTENT_AIR;
    uint8_t param1 = 0;
    uint8_t param2 = 0;
    bool operator==(const MapNode&) const = default;
};

struct PointedThing {
    enum class Type { nothing, node, object };
    Type type = Type::nothing;
    V3i under, above;
    ObjectRef ref;

    static PointedThing node(V3i under, V3i above) { return {Type::node, under, above, {}}; }
    static PointedThing object(ObjectRef r) { return {Type::object, {}, {}, r}; }
    bool is_node() const { return type == Type::node; }
    bool is_object() const { return type == Type::object; }
};

struct SoundSpec {
    std::string name;
    double gain = 1.0;
    double max_hear_distance = 32;  // nodes
    bool loop = false;
};

struct NodeSounds {
    SoundSpec footstep, dig, dug, place;
};

// A drop entry gives each of its items with a chance of 1 in rarity.
struct DropEntry {
    std::vector<std::string> items;
    int rarity = 1;
};

// What digging a node gives. Unset on a definition: the node itself.
struct Drop {
    std::optional<int> max_items;  // counts given entries
    std::vector<DropEntry> items;

    static Drop nothing() { return {}; }
    static Drop item(std::string itemstring) { return {std::nullopt, {{{std::move(itemstring)}, 1}}}; }
};

// An axis-aligned box in node coordinates (-0.5..0.5 is the full node).
using Box = std::array<double, 6>;

// A tile image read as a vertical strip of frames (aspect_w by aspect_h each), the whole
// strip played in length_s and repeated.
struct TileAnimation {
    int aspect_w = 16, aspect_h = 16;
    double length_s = 1;
};

enum class ItemType { none, node, craft, tool };

using ItemUseFn = std::function<std::optional<ItemStack>(ItemStack, ObjectRef user, const PointedThing&)>;
using ItemDropFn = std::function<std::optional<ItemStack>(ItemStack, ObjectRef dropper, Vec3 pos)>;

struct ItemDef {
    std::string name;
    ItemType type = ItemType::none;
    std::string description;
    std::string inventory_image;
    std::string wield_image;
    int stack_max = 99;
    Groups groups;
    std::optional<ToolCapabilities> tool_capabilities;
    bool liquids_pointable = false;
    double range = 4.0;

    ItemUseFn on_use;            // the wielded item used on something (left click)
    ItemUseFn on_place;          // placed on a node (right click on a node)
    ItemUseFn on_secondary_use;  // right click on nothing or an object
    ItemDropFn on_drop;

    virtual ~ItemDef() = default;
};

struct NodeDef : ItemDef {
    std::string drawtype = "normal";
    std::vector<std::string> tiles;
    std::vector<std::string> special_tiles;
    std::optional<TileAnimation> tile_animation;  // of the first tile
    std::string mesh;                             // drawtype "mesh"
    double visual_scale = 1.0;
    std::string paramtype;   // "light": the node carries light
    std::string paramtype2;  // "facedir", "wallmounted", ...
    bool is_ground_content = true;
    bool sunlight_propagates = false;
    bool walkable = true;
    bool pointable = true;
    bool diggable = true;
    bool climbable = false;
    bool buildable_to = false;
    bool floodable = false;
    std::string liquidtype = "none";  // "none", "source", "flowing"
    std::string liquid_alternative_flowing;
    std::string liquid_alternative_source;
    int liquid_viscosity = 0;
    int light_source = 0;
    int damage_per_second = 0;
    std::string waving;
    bool legacy_wallmounted = false;
    // Collision boxes of a walkable node; empty: the full node.
    std::vector<Box> collision_box;
    std::vector<Box> selection_box;
    std::vector<Box> node_box;
    std::optional<Drop> drop;
    NodeSounds sounds;

    std::function<void(V3i)> on_construct;
    std::function<void(V3i)> on_destruct;
    std::function<void(V3i, const Node& oldnode)> after_destruct;
    // true: the placed item is not taken from the stack.
    std::function<bool(V3i, ObjectRef placer, const ItemStack&, const PointedThing&)> after_place_node;
    std::function<bool(V3i, ObjectRef player)> can_dig;
    std::function<void(V3i, const Node& oldnode, ObjectRef digger)> after_dig_node;
    std::function<void(V3i, const Node&, ObjectRef puncher, const PointedThing&)> on_punch;
    std::function<std::optional<ItemStack>(V3i, const Node&, ObjectRef clicker, ItemStack, const PointedThing&)>
        on_rightclick;
    // true: the timer restarts with the same timeout.
    std::function<bool(V3i, double elapsed)> on_timer;

    bool registered = true;  // false for a stored name no package registers
};

}  // namespace platform
