#pragma once
// The operations of the optional factions package, as the framework reaches them. A member
// is a player's object, a mob's object or a mob's entity record. Without the package every
// operation answers no (false, nothing, 0); whether it is there is `factions_available`.

#include <string>
#include <string_view>
#include <vector>

#include "factions/factions.hpp"
#include "faunex/runtime.hpp"
#include "platform/object.hpp"

namespace faction_package {

// Whether the package is present (set once at start-up).
inline bool available() { return faunex_rtd().factions_available; }

inline bool faction_exists(std::string_view faction) { return factions::faction_exists(faction); }
inline bool create_faction(std::string_view faction) { return factions::create_faction(faction); }
inline bool join_faction(std::string_view faction, platform::ObjectRef member) {
    return factions::join_faction(faction, member);
}
inline bool join_faction(std::string_view faction, const platform::EntityScript& member) {
    return factions::join_faction(faction, member);
}
inline bool leave_faction(std::string_view faction, platform::ObjectRef mob) { return factions::leave_faction(faction, mob); }
inline bool is_faction_member(std::string_view faction, platform::ObjectRef player) {
    return factions::is_faction_member(faction, player);
}
inline std::vector<std::string> factions_of(platform::ObjectRef member) { return factions::factions_of(member); }
inline double reputation_toward(std::string_view faction, const platform::EntityScript& mob) {
    return factions::reputation_toward(faction, mob);
}
inline std::vector<std::string> list_factions() { return factions::list_factions(); }
inline double read_base_reputation(std::string_view faction, std::string_view other) {
    return factions::read_base_reputation(faction, other);
}
inline bool write_base_reputation(std::string_view faction, std::string_view other, double value) {
    return factions::write_base_reputation(faction, other, value);
}
inline bool make_faction_admin(std::string_view faction, std::string_view player, bool admin) {
    return factions::make_faction_admin(faction, player, admin);
}
inline bool is_faction_admin(std::string_view faction, std::string_view player) {
    return factions::is_faction_admin(faction, player);
}
inline bool is_open_faction(std::string_view faction) { return factions::is_open_faction(faction); }
inline bool invite_to_faction(std::string_view faction, std::string_view player) {
    return factions::invite_to_faction(faction, player);
}

}  // namespace faction_package
