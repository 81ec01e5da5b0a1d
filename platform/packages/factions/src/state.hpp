#pragma once
// The factions package's state on one server, and its file.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/object.hpp"

namespace factions::detail {

struct Faction {
    bool open = false;
    std::set<std::string, std::less<>> players;  // explicit members, by name
    std::set<std::string, std::less<>> admins;
    std::set<std::string, std::less<>> invited;
    std::set<uint64_t> entities;  // by creation serial; not saved
};

using ReputationKey = std::pair<std::string, std::string>;  // (faction, toward)

struct State {
    bool loaded = false;  // the package took part in loading
    std::map<std::string, Faction, std::less<>> factions;
    std::map<ReputationKey, double> reputation;
    // Every entity ever joined, to drop the serials of those gone now and then.
    std::map<uint64_t, platform::ObjectRef> entity_refs;
    size_t prune_at = 256;
};

State& state();

// Reads FILE_NAME from the world folder into s (nothing for a world in memory or no file).
// An unreadable file is kept aside as FILE_NAME.broken, with an error line.
void load_file(State& s);
// Writes s to FILE_NAME atomically (a .tmp file renamed over it).
void save_file(const State& s);

}  // namespace factions::detail
