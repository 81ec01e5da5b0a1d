#pragma once
// Access to the world of the current server: nodes, metadata, timers, objects, queries.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defs.hpp"
#include "platform/item.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

namespace platform {

// Nodes. Unloaded or out-of-world positions read "ignore".
Node get_node(V3i p);
inline Node get_node(const Vec3& p) { return get_node(node_pos(p)); }
MapNode get_node_raw(V3i p);
inline MapNode get_node_raw(const Vec3& p) { return get_node_raw(node_pos(p)); }
// The nodes of a loaded block in block_index order, or nullptr: for callers that read many
// nodes of one block. Valid while the block stays loaded (blocks leave memory in the step's
// block management only, never during a callback).
const MapNode* block_nodes_raw(V3i blockpos);
const NodeDef& get_node_def(V3i p);
bool is_loaded(V3i p);

// Sets a node: destruct handlers of the old node, metadata and timer cleared, construct
// handler of the new one. False where the position is not loaded.
bool set_node(V3i p, const Node& n);
// Exchanges the node and keeps metadata and timer; no handlers run.
bool swap_node(V3i p, const Node& n);
bool remove_node(V3i p);
inline bool set_node(const Vec3& p, const Node& n) { return set_node(node_pos(p), n); }

// Node metadata: int and text values per position.
class NodeMetaRef {
public:
    explicit NodeMetaRef(V3i p) : pos_(p) {}
    std::string get_string(std::string_view key) const;
    void set_string(std::string_view key, std::string_view value);  // "" deletes the key
    int64_t get_int(std::string_view key) const;
    void set_int(std::string_view key, int64_t value);
    double get_float(std::string_view key) const;
    void set_float(std::string_view key, double value);
    bool contains(std::string_view key) const;
    std::vector<std::pair<std::string, std::string>> to_list() const;
    void clear();

private:
    V3i pos_;
};
inline NodeMetaRef get_meta(V3i p) { return NodeMetaRef(p); }

// Node timers.
class NodeTimerRef {
public:
    explicit NodeTimerRef(V3i p) : pos_(p) {}
    // Starts with the timeout and an elapsed time (which may be negative).
    void set(double timeout, double elapsed);
    void start(double timeout) { set(timeout, 0); }
    void stop();
    double get_timeout() const;
    double get_elapsed() const;
    bool is_started() const;

private:
    V3i pos_;
};
inline NodeTimerRef get_node_timer(V3i p) { return NodeTimerRef(p); }

// Searches over loaded nodes. Names may be "group:x".
std::optional<V3i> find_node_near(V3i center, int radius, const std::vector<std::string>& names,
                                  bool search_center = false);
// Whether find_node_near would find one; cheaper, as the first match ends the search.
bool any_node_near(V3i center, int radius, const std::vector<std::string>& names, bool search_center = false);
// Inclusive box; results in z, then y, then x order.
std::vector<V3i> find_nodes_in_area(V3i minp, V3i maxp, const std::vector<std::string>& names);
// Whether find_nodes_in_area would find one; cheaper, as the first match ends the search.
bool any_node_in_area(V3i minp, V3i maxp, const std::vector<std::string>& names);

// Light 0..15 at the current or a given time of day; nothing where not loaded.
std::optional<int> get_node_light(V3i p, std::optional<double> time_of_day = std::nullopt);
// True when the segment crosses only nodes that let sunlight through (air included) or
// liquids.
bool line_of_sight(const Vec3& a, const Vec3& b);
// A* over standable cells; nothing when no path lies within the search box.
std::optional<std::vector<V3i>> find_path(V3i from, V3i to, int searchdistance, int max_jump, int max_drop,
                                          std::string_view algorithm = "");

// Objects.
// Adds an entity; its activation runs inside this call. Stale handle for an unknown type.
ObjectRef add_entity(const Vec3& p, std::string_view name, std::string_view staticdata = "");
// Drops an item stack as an item entity.
ObjectRef add_item(const Vec3& p, const ItemStack& stack);
// Inclusive Euclidean distance, creation order; pending removals included.
std::vector<ObjectRef> get_objects_inside_radius(const Vec3& p, double radius);
// How many of those objects `counts` holds for, asked in no particular order (it must not
// add, move or remove objects).
size_t count_objects_inside_radius(const Vec3& p, double radius, const std::function<bool(ObjectRef)>& counts);
// The same count among only the objects whose search key (EntityScript::search_key) is `key`.
size_t count_objects_inside_radius(std::string_view key, const Vec3& p, double radius,
                                   const std::function<bool(ObjectRef)>& counts);
// Every active scripted entity, creation order.
std::vector<ObjectRef> active_entities();
ObjectRef get_player_by_name(std::string_view name);
// A name a player may join under: 1 to 20 of the characters A-Z, a-z, 0-9, '_' and '-'.
bool valid_player_name(std::string_view name);
// The live object with a creation serial; a stale handle when there is none.
ObjectRef object_by_serial(uint64_t serial);
std::vector<ObjectRef> connected_players();

// A player digs, places, uses items and punches only while holding "interact"; anything that
// is not a player always may. Digging, placing and punching test it themselves.
bool may_interact(ObjectRef actor);
// Punching, digging and placing as a player does it.
// The capabilities a player punches with: the wielded tool's, else the hand's.
ToolCapabilities wielded_tool_capabilities(ObjectRef player);
// Punches an object with the wielded item or the hand and the game time since the player's
// last punch (a first punch counts as long after). Returns the hit points taken.
double player_punch(ObjectRef player, ObjectRef target, std::optional<Vec3> dir = std::nullopt);
// Runs the node's punch handler with the puncher and the pointed node (above: the face the
// punch came through, the top by default). False where no handler ran.
bool punch_node(V3i p, ObjectRef puncher, std::optional<V3i> above = std::nullopt);
// A player's dig punches the node first, then digs whatever is there.
bool dig_node(V3i p, ObjectRef digger);
// Places a node item; the pointed thing gives the target (its above position).
std::optional<ItemStack> item_place_node(ItemStack stack, ObjectRef placer, const PointedThing& pt);
// The whole item handler road: on_place of the item when it has one, else node placement.
std::optional<ItemStack> item_place(ItemStack stack, ObjectRef placer, const PointedThing& pt);
// Drops of a node for a tool (rarities and max_items drawn from the random source).
std::vector<std::string> get_node_drops(const Node& n, std::string_view toolname = "");
// An on_use handler that eats: hp change and an optional item given back.
ItemUseFn item_eat(double hp_change, std::string replace_with_item = {});
// A player's last eating by such a handler: the item and the health before and after.
struct EatenRecord {
    std::string item;
    double hp_before = 0, hp_after = 0;
};
// The player's last eating since the record was last taken; taking it clears it.
std::optional<EatenRecord> take_last_eaten(std::string_view player);
// Facing values: facedir 0..3 (+z, +x, -z, -x) and wallmounted 0..5 (the direction to the support).
int dir_to_facedir(const Vec3& dir);
int dir_to_wallmounted(const V3i& dir);
V3i wallmounted_to_dir(int param2);
V3i facedir_to_dir(int param2);
// Triggers the falling and attached-node checks around p.
void check_for_falling(V3i p);

bool is_protected(V3i p, std::string_view player);
void record_protection_violation(V3i p, std::string_view player);

// Sounds are recorded (the server is headless): every connected player within the
// hearing distance of the position (all of them for a sound without one) hears it.
void sound_play(const SoundSpec& s, std::optional<Vec3> pos);
struct HeardSound {
    SoundSpec spec;
    std::optional<Vec3> pos;
    double game_time = 0;
};
// What the player heard since the last call, oldest first (the latest ones, when many).
std::vector<HeardSound> take_heard_sounds(std::string_view player);

// Time.
double get_gametime();
double get_timeofday();
void set_timeofday(double t);
int64_t get_wall_seconds();
double get_time_ms();
// The step length of the server loop.
double step_length();

// Engine settings from world.conf.
std::optional<std::string> setting(std::string_view key);
bool setting_bool(std::string_view key, bool fallback = false);
std::string mapgen_name();
uint64_t map_seed();

// Packages.
std::vector<std::string> loaded_packages();
bool package_loaded(std::string_view name);
std::string current_package();
std::string world_path();

}  // namespace platform
