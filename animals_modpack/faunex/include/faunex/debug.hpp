#pragma once
// The framework's debug commands for admins (spawning, listing and counting mobs and
// spawners, the mob tools), the version and mob count for everybody, and the right-click
// dump of a mob's inner state. Listings and dumps go to the server console.

#include <string>
#include <string_view>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/object.hpp"

namespace faunex_debug {

inline constexpr const char* SPAWN_CALLER = "faunex_debug_spawner";
inline constexpr const char* DEBUG_HOOK = "debugcallback";
inline constexpr const char* DEBUG_CAPTION = "Show debuginfo";

// Registers the chat commands; once, at start-up.
void init();
// Sends the message of a kind ("spawnmob", "ukn_mob") to the player and the console.
void print_usage(std::string_view player, std::string_view kind, std::string_view extra = {});

void spawn_mob(std::string_view player, std::string_view param);
void list_active_mobs(std::string_view player);
void list_defined_mobs(std::string_view player);
void add_tools(std::string_view player);
void list_spawners(std::string_view player);
void mob_count(std::string_view player);

// The active entities that are mobs of a registered definition, in the engine's order.
std::vector<mob_entity*> active_mobs();

// The right-click entry "Show debuginfo": writes the mob's state to the console (for an
// admin, or in a single-player game) and marks the points of the path it walks. Changes
// nothing in the mob.
void rightclick_callback(mob_entity& entity, platform::ObjectRef player);

}  // namespace faunex_debug
