#pragma once
// Random drops: a pick-up entity type per dropped item, and the step hook "random_drop"
// that leaves one beside the mob now and then.

#include <map>
#include <optional>
#include <string>

#include "faunex/entity.hpp"
#include "faunex/prototype.hpp"

namespace random_drop {

// Registers the drop entity "<result>_ent" (nothing for a result without ":").
void register_drop(const random_drop_section& section);
void init_dynamic_data(mob_entity& entity, double now);
// Handler of the step hook "random_drop"; gives nothing.
std::optional<bool> callback(mob_entity& entity, double now, double dtime);
// The items mobs dropped since the server started, by result.
const std::map<std::string, int>& drops_by_result();

}  // namespace random_drop

namespace faunex {
// Refuses (with an ERROR line) a definition whose drop or sound numbers are out of range.
bool check_drop_and_sound(const mob_prototype& definition);
}  // namespace faunex
