#pragma once
// The builtin hunger state "RSVD_hunger": a mob finds food (nodes in a cube, or entities in
// a sphere), walks there on the path generator, eats it and goes on to "eating" or "default".

#include <string_view>

#include "faunex/entity.hpp"
#include "faunex/prototype.hpp"

// A food entity may offer this: called as (eating mob, "HUNGER_CONSUME") when a mob eats it.
class faunex_hunger_food {
public:
    virtual ~faunex_hunger_food() = default;
    virtual void faunex_hunger_interface(mob_entity& eater, std::string_view what) = 0;
};

namespace mob_state {

inline constexpr const char* HUNGER_STATE = "RSVD_hunger";

using precondition_handler = std::function<std::optional<bool>(mob_entity&, const state_definition&)>;
using enter_handler = std::function<void(mob_entity&)>;
using leave_handler = std::function<void(mob_entity&, const state_definition&)>;

precondition_handler BuiltinHungerPrecondition(const mob_prototype& definition);
enter_handler BuiltinHungerEnter(const mob_prototype& definition);
leave_handler BuiltinHungerLeave(const mob_prototype& definition);
// The end-of-path handler of a hungry mob's walk.
void BuiltinHungerTargetReached(mob_entity& entity);

// The builtin state for a definition with a hunger section.
state_definition hunger_state(const mob_prototype& definition);
// Refuses (with an ERROR line) a hunger section without its range or food lists, or with
// numbers out of range.
bool check_hunger(const mob_prototype& definition);

}  // namespace mob_state
