#pragma once
// The per-mob state machine.

#include <optional>
#include <string_view>

#include "faunex/entity.hpp"

namespace mob_state {

inline constexpr double default_state_time = 30;

void initialize(mob_entity& entity, double now);
// Handler of the step hook "state_change"; always true.
std::optional<bool> callback(mob_entity& entity, double now, double dtime);
void change_state(mob_entity& entity, const state_definition* state);
const state_definition* get_state_by_name(const mob_entity& entity, std::string_view name);
const state_definition* get_state_by_name(const mob_prototype& data, std::string_view name);
// Only exactly true or false act (a bool overload exists so other values cannot reach it).
void lock(mob_entity& entity, bool value);
double getTimeToNextState(std::optional<double> typical_state_time);
void prepare_states(mob_prototype& definition);

}  // namespace mob_state
