// The movement generator registry.

#include <map>

#include "components.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mgen_flee.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/mgen_probab.hpp"
#include "faunex/movement.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"

namespace {

// Keeps the movement generators by name in one registry held by the server state.
// load_movement_generators fills it by calling one register function per generator, and
// getMovementGen then serves the lookups. Registration has to come before a lookup, which
// otherwise logs an error and yields null.
struct generators {
    std::map<std::string, movement_generator, std::less<>> movement_generators;
};

generators& reg() { return platform::server().state<generators>(); }

}  // namespace

bool registerMovementGen(const std::string& name, movement_generator gen) {
    if (!gen.init_dynamic_data || !gen.callback) return false;
    // An entry with the same name is kept and the newcomer refused, so a generator is not replaced
    // under a mob that uses it.
    auto [it, added] = reg().movement_generators.emplace(name, std::move(gen));
    if (!added) return false;
    platform::log(LOGLEVEL_NOTICE, "\tRegistering movement generator " + name);
    return true;
}

bool movement_generator_registered(std::string_view id) { return reg().movement_generators.count(id) > 0; }

const movement_generator* getMovementGen(std::string_view id) {
    auto& m = reg().movement_generators;
    auto it = m.find(id);
    // The address stays valid while later generators are added, since std::map does not move its
    // entries; mob_state stores and compares it.
    if (it != m.end()) return &it->second;
    platform::log(LOGLEVEL_ERROR, "FAUNEX: movement generator " + platform::dump(platform::Value(id)) + " not found!");
    return nullptr;
}

namespace faunex {

void register_none_movement_generator();

// In the order the generator modules load: the random walk first, "none" last.
void load_movement_generators() {
    register_probab_movement_generator();
    register_follow_movement_generator();
    register_path_movement_generator();
    register_flee_movement_generator();
    register_none_movement_generator();
}

}  // namespace faunex
