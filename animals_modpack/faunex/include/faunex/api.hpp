#pragma once
// The framework's public calls for mob packages.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "faunex/entity.hpp"
#include "faunex/fighting.hpp"
#include "faunex/prototype.hpp"

struct environment_record;
struct movement_pattern;

// Registers a mob type; false when refused (missing names, a known name, a definition error).
bool faunex_add_mob(mob_prototype definition);
// The older name of the registration call; the result is dropped.
void animals_add_animal(mob_prototype definition);
std::string faunex_get_version();
bool faunex_is_known_mob(std::string_view name);
// A copy of the registered definition; nothing for an unknown name.
std::optional<mob_prototype> faunex_get_mob_definition(std::string_view name);
// Forwards to the combat component's registry; false for an empty callback.
bool faunex_register_on_death_callback(death_callback callback);
bool faunex_register_environment(std::string id, environment_record record);
bool faunex_probab_movgen_register_pattern(movement_pattern pattern);

namespace faunex {
// The registration internals.
void register_mob_item(const std::string& name, const std::string& modname, const std::optional<std::string>& description);
void blacklisthandling(const mob_prototype& definition);
}  // namespace faunex
