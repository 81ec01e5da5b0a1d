#pragma once
// Registration of everything a package defines, on the current server.
//
// Names: "<current package>:<name>", or ":<package>:<name>" to register under another
// package's name (the leading colon is dropped). Registration runs while packages load.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defs.hpp"
#include "platform/object.hpp"

namespace platform {

// Items and nodes. A second registration of a name replaces the first.
bool register_node(NodeDef def);
bool register_craftitem(ItemDef def);
bool register_tool(ItemDef def);
bool register_entity(EntityDef def);
// An alias resolves wherever a name is looked up; a registered name beats an alias.
void register_alias(std::string alias, std::string target);
// Changes a registered definition in place (handlers can be wrapped after registration).
bool override_item(std::string_view name, const std::function<void(ItemDef&)>& change);
bool override_node(std::string_view name, const std::function<void(NodeDef&)>& change);

// Aliases resolved through chains (at most 16 steps; a cycle gives the name unresolved).
std::string resolve_alias(std::string_view name);
const ItemDef* registered_item(std::string_view name);
const NodeDef* registered_node(std::string_view name);
const EntityDef* registered_entity(std::string_view name);
std::vector<std::string> registered_item_names();
std::vector<std::string> registered_node_names();
std::vector<std::string> registered_entity_names();
// Node content ids for hot paths; CONTENT_IGNORE for a name no node has.
content_t content_id(std::string_view name);
const NodeDef& node_def(content_t id);
// The number of content ids given out (stand-ins of unknown stored names included); ids past
// it read as the unknown node.
size_t content_id_count();
// Counts changes of node definitions, for tables derived from them.
uint64_t node_definitions_version();
// True when an item (or node) is in the group; "group:x" names are not items.
int item_group(std::string_view item, std::string_view group);

// Crafting.
struct CraftRecipe {
    enum class Type { shaped, shapeless, cooking, fuel };
    Type type = Type::shaped;
    std::string output;                           // item string
    std::vector<std::vector<std::string>> grid;   // shaped: rows of item names, "" = empty
    std::vector<std::string> items;               // shapeless
    std::string input;                            // cooking and fuel: the item or "group:x"
    double cooktime = 3;
    double burntime = 1;
    std::vector<std::pair<std::string, std::string>> replacements;
};
void register_craft(CraftRecipe r);

struct CraftQuery {
    enum class Method { normal, cooking, fuel };
    Method method = Method::normal;
    int width = 3;
    std::vector<ItemStack> items;  // width x n grid, row by row
};
struct CraftResult {
    ItemStack item;          // empty when nothing matches
    double time = 0;         // cooking or burn time
    std::vector<ItemStack> decremented;  // the grid after one craft
    std::vector<ItemStack> replacements;
};
CraftResult get_craft_result(const CraftQuery& q);
// Whether an item fits a recipe cell: a name (aliases resolved) or "group:a,b" (every group).
bool craft_item_matches(std::string_view cell, std::string_view item);
// Recipes that give the item (by output name).
std::vector<CraftRecipe> get_craft_recipes(std::string_view output);

// Periodic node actions.
struct AbmDef {
    std::string label;
    std::vector<std::string> nodenames;  // names or "group:x"
    std::vector<std::string> neighbors;  // among the 26 around; empty: no condition
    double interval = 10;                // seconds of game time
    int chance = 1;                      // 1 in chance
    std::function<void(V3i, const Node&, int active_object_count, int active_object_count_wider)> action;
};
void register_abm(AbmDef def);
// Replaces the registration call for the rest of the run (a package can time actions).
void wrap_abm_registration(std::function<void(AbmDef, const std::function<void(AbmDef)>& next)> wrapper);

// Map generation.
using GeneratedFn = std::function<void(V3i minp, V3i maxp, uint64_t seed)>;
void register_on_generated(GeneratedFn fn);

struct NoiseParams {
    double offset = 0, scale = 1;
    Vec3 spread{250, 250, 250};
    int seed = 0;
    int octaves = 3;
    double persist = 0.6;
    double lacunarity = 2.0;
};
struct DecorationDef {
    std::string name;
    std::vector<std::string> place_on;   // names or "group:x"
    int sidelen = 16;
    double fill_ratio = 0;               // used when noise_params is unset
    std::optional<NoiseParams> noise_params;
    std::vector<std::string> decoration; // node names, one drawn per placement
    int y_min = -31000, y_max = 31000;
    int height = 1;
    std::vector<std::string> spawn_by;   // neighbour condition among the 8 around
    int num_spawn_by = -1;               // -1: no neighbour condition
};
void register_decoration(DecorationDef def);
const std::vector<DecorationDef>& registered_decorations();

// Server steps and deferred calls.
void register_globalstep(std::function<void(double dtime)> fn);
// Runs fn once after delay seconds of game time (0: in the next step).
void after(double delay, std::function<void()> fn);

// Players.
void register_on_joinplayer(std::function<void(ObjectRef)> fn);
void register_on_leaveplayer(std::function<void(ObjectRef)> fn);

// Privileges.
struct PrivilegeDef {
    std::string description;
    bool give_to_singleplayer = true;
};
void register_privilege(std::string name, PrivilegeDef def);
std::vector<std::string> registered_privileges();

// Protection: a hook answering whether a position is protected against a player.
void register_protection(std::function<bool(V3i, std::string_view player)> fn);
void register_on_protection_violation(std::function<void(V3i, std::string_view player)> fn);

}  // namespace platform
