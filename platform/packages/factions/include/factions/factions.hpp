#pragma once
// Stand-in of the optional factions package: named factions with members, administrators,
// invitations and base reputations between factions. Loaded only when world.conf says
// load_package_factions = true; without it every operation answers no (false, nothing, 0).
//
// Members are objects: a player is known by name, an entity by its creation serial, so a
// stale handle is never a member and an entity's script names the same member as its object.
// Every player belongs to the faction "players", which always exists and cannot be left.
//
// Factions, player memberships, administrators, invitations, open flags and reputations are
// kept in FILE_NAME in the world folder. Entity memberships live as long as the entity: its
// owner keeps them across unloading and joins them again at activation.

#include <string>
#include <string_view>
#include <vector>

#include "platform/object.hpp"
#include "platform/package.hpp"

namespace factions {

const platform::Package& package();

inline constexpr const char* PACKAGE = "factions";
inline constexpr const char* PLAYERS = "players";
inline constexpr const char* PRIV_ADMIN = "faction_admin";
inline constexpr const char* PRIV_USER = "faction_user";
inline constexpr const char* FILE_NAME = "factions.dat";
// A faction name is 1 to this many bytes, without control characters.
inline constexpr size_t MAX_NAME = 64;

bool faction_exists(std::string_view faction);
// True when the faction was created (false for a bad name or one that exists).
bool create_faction(std::string_view faction);
std::vector<std::string> list_factions();  // by name

// True when the member belongs to the faction afterwards (false: no such faction or a stale
// handle). A player's invitation to the faction is used up.
bool join_faction(std::string_view faction, platform::ObjectRef member);
bool join_faction(std::string_view faction, const platform::EntityScript& member);
// True when the member was one and is no more.
bool leave_faction(std::string_view faction, platform::ObjectRef member);
bool leave_faction(std::string_view faction, const platform::EntityScript& member);
bool is_faction_member(std::string_view faction, platform::ObjectRef member);
bool is_faction_member(std::string_view faction, const platform::EntityScript& member);
// The member's factions, by name; empty for none.
std::vector<std::string> factions_of(platform::ObjectRef member);
std::vector<std::string> factions_of(const platform::EntityScript& member);

// A faction's base reputation toward another: 0 until written. Reputations are kept by name,
// so one may be written before its factions exist. Writing fails for a faction toward itself,
// a bad name or a value that is not finite.
double read_base_reputation(std::string_view faction, std::string_view other);
bool write_base_reputation(std::string_view faction, std::string_view other, double value);
// How the member stands toward the faction: 0 for one of its members; else the lowest of the
// base reputations written for the member's factions toward it (0 when none is). Below 0:
// the faction's members are the member's enemies.
double reputation_toward(std::string_view faction, platform::ObjectRef member);
double reputation_toward(std::string_view faction, const platform::EntityScript& member);

// Administrators and invitations, by player name, of existing factions.
bool make_faction_admin(std::string_view faction, std::string_view player, bool admin);
bool is_faction_admin(std::string_view faction, std::string_view player);
// An open faction lets anybody invite to it. Factions start closed.
bool is_open_faction(std::string_view faction);
bool set_open_faction(std::string_view faction, bool open);
// False for a player who is a member already.
bool invite_to_faction(std::string_view faction, std::string_view player);
bool is_invited(std::string_view faction, std::string_view player);

}  // namespace factions
