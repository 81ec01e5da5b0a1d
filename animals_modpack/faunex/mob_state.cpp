// The state machine: random state changes by chance and dwell time, and direct changes.

#include "faunex/mob_state.hpp"

#include <cmath>

#include "faunex/graphics.hpp"
#include "faunex/hunger.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/movement.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"

namespace mob_state {

namespace {

// Holds a mob in one state at a time and decides when it moves to another. initialize must first
// create the state record. callback counts the dwell time down and, once it is spent, draws a new
// state by chance, while other code may call change_state directly. Both ways end in change_state,
// which runs the handlers, swaps the movement generator and sets a new dwell time. The current
// state is a pointer into the prototype's state list, so prepare_states, which may grow that list,
// has to run before mobs use it.
platform::Random& rnd() { return platform::server().random(); }

double chance_of(const state_definition& s, mob_entity& entity, double now, double dtime) {
    if (auto* n = std::get_if<double>(&s.chance)) return *n;
    if (auto* fn = std::get_if<state_chance_fn>(&s.chance)) {
        if (!*fn) return 0;
        return (*fn)(entity, now, dtime).value_or(0);
    }
    return 0;
}

// Switches to the state's generator when it differs from the current one.
void switch_generator(mob_entity& entity, const state_definition& state) {
    std::optional<std::string> name = state.movgen;
    if (!name)
        if (const state_definition* d = get_state_by_name(entity, "default")) name = d->movgen;
    const movement_generator* gen = getMovementGen(name.value_or(""));
    // Keeping the same generator must not run its init again, as that could replace the movement
    // record and lose the mob's target.
    if (!gen || gen == entity.dynamic_data->current_movement_gen) return;
    entity.dynamic_data->current_movement_gen = gen;
    gen->init_dynamic_data(entity, faunex_get_current_time(), nullptr);
}

}  // namespace

void initialize(mob_entity& entity, double) {
    state_dynamic_data st;
    double sum = 0;
    int count = 0;
    for (const state_definition& s : entity.data->states) {
        if (auto* n = std::get_if<double>(&s.chance)) sum += *n;
        if (s.name != "combat" && s.name != "default") ++count;
    }
    if (sum > 1)
        platform::log(LOGLEVEL_WARNING, "FAUNEX: Warning sum of state chances for mob " + entity.data->name + " > 1");
    // A mob with no states besides combat and default gets no random changes; callback returns
    // early for it.
    st.enabled = count >= 1;
    entity.dynamic_data->state = st;
}

const state_definition* get_state_by_name(const mob_prototype& data, std::string_view name) {
    for (const state_definition& s : data.states)
        if (s.name == name) return &s;
    return nullptr;
}

const state_definition* get_state_by_name(const mob_entity& entity, std::string_view name) {
    return get_state_by_name(*entity.data, name);
}

std::optional<bool> callback(mob_entity& entity, double now, double dtime) {
    auto& st = entity.dynamic_data->state;
    // A locked mob returns before the countdown, so its remaining time stands still until it is
    // unlocked.
    if (!st || st->locked || !st->enabled) return true;
    st->time_to_next_change -= dtime;
    if (st->time_to_next_change >= 0) return true;

    std::vector<const state_definition*> candidates;
    for (const state_definition& s : entity.data->states) {
        bool allowed = true;
        if (s.HANDLER_precondition) {
            auto r = s.HANDLER_precondition(entity, s);
            allowed = r && *r;
        }
        bool auto_mode = !s.state_mode || *s.state_mode == "auto";
        if (allowed && auto_mode) candidates.push_back(&s);
    }
    // Each candidate is tested once, in random order; the first accepted wins.
    size_t n = candidates.size();
    for (size_t k = 0; k < n; ++k) {
        // Each round removes one rejected candidate, so the range stays non-empty for all n
        // rounds. With two candidates of chance 0.5, each wins 0.25 + 0.125 = 0.375 of the draws,
        // and 0.25 fall through to the default state.
        size_t i = size_t(rnd().integer(0, int64_t(candidates.size()) - 1));
        const state_definition* s = candidates[i];
        double chance = chance_of(*s, entity, now, dtime);
        if (rnd().uniform() < chance) {
            change_state(entity, s);
            return true;
        }
        candidates.erase(candidates.begin() + long(i));
    }
    change_state(entity, get_state_by_name(entity, "default"));
    return true;
}

// A null state, or one whose precondition refuses or gives no answer, is replaced by the default
// state, whose own precondition is not asked then. The lock flag is not looked at, so a direct
// call still moves a locked mob.
void change_state(mob_entity& entity, const state_definition* state) {
    if (state && state->HANDLER_precondition) {
        auto ok = state->HANDLER_precondition(entity, *state);
        if (!ok || !*ok) state = nullptr;
    }
    if (!state) state = get_state_by_name(entity, "default");
    if (!entity.dynamic_data || !entity.dynamic_data->state) {
        faunex_bug_warning(LOGLEVEL_WARNING, "FAUNEX BUG!!! mob_state no state dynamic data");
        return;
    }
    if (!state) return;
    const state_definition* current = entity.dynamic_data->state->current;
    if (!current || current->name != state->name) {
        if (current && current->HANDLER_leave_state) current->HANDLER_leave_state(entity, *state);
        // The leave handler may have replaced the mob, taking its record along.
        if (!entity.dynamic_data || !entity.dynamic_data->state) return;
        switch_generator(entity, *state);
        if (!entity.dynamic_data || !entity.dynamic_data->state) return;
        auto& st = *entity.dynamic_data->state;
        st.time_to_next_change = getTimeToNextState(state->typical_state_time);
        st.current = state;
        graphics::set_animation(entity, state->animation);
        // Runs last, so the handler finds the new state, time and animation in place; nothing here
        // touches the mob afterwards, so the handler may even replace it.
        if (state->HANDLER_enter_state) state->HANDLER_enter_state(entity);
    } else {
        // Changing to the state already held renews the dwell time and repeats the enter handler,
        // without leave handler, generator or animation.
        entity.dynamic_data->state->time_to_next_change = getTimeToNextState(state->typical_state_time);
        if (state->HANDLER_enter_state) state->HANDLER_enter_state(entity);
    }
}

void lock(mob_entity& entity, bool value) {
    if (!entity.dynamic_data || !entity.dynamic_data->state) return;
    entity.dynamic_data->state->locked = value;
}

double getTimeToNextState(std::optional<double> typical_state_time) {
    double t;
    if (typical_state_time) {
        t = *typical_state_time;
    } else {
        faunex_bug_warning(LOGLEVEL_WARNING, "FAUNEX MOB BUG!!! missing typical state time!");
        t = default_state_time;
    }
    // Marsaglia's polar method around t with a spread of t/2.
    double u1 = 2 * rnd().uniform() - 1;
    double u2 = 2 * rnd().uniform() - 1;
    double q = u1 * u1 + u2 * u2;
    int redraws = 0;
    // q has to lie between 0 and 1: at 0 the logarithm is not finite, and above 1 the root would
    // be taken of a negative number. 0.8 and 0.7 give 1.13 and are redrawn.
    while ((q == 0 || q >= 1) && redraws < 10) {
        u1 = rnd().uniform();
        u2 = -rnd().uniform();
        q = u1 * u1 + u2 * u2;
        ++redraws;
    }
    if (redraws >= 10) return t;
    // With t = 10 and u1 = u2 = 0.5, q is 0.5, p about 1.67 and the value about 14.2; values below
    // 2 are raised to 2.
    double p = std::sqrt(-2 * std::log(q) / q);
    double value = rnd().uniform() < 0.5 ? t + u1 * p * t / 2 : t + u2 * p * t / 2;
    return value > 2 ? value : 2;
}

void prepare_states(mob_prototype& definition) {
    bool own_combat = get_state_by_name(definition, "combat") != nullptr;
    bool own_hunger = get_state_by_name(definition, "RSVD_hunger") != nullptr;
    if (definition.combat && !own_combat) {
        state_definition combat;
        combat.name = "combat";
        combat.movgen = "follow_mov_gen";
        combat.typical_state_time = -1;
        // Chance 0 keeps the random draw from picking combat; a direct change_state can still
        // enter it.
        combat.chance = 0.0;
        definition.states.push_back(std::move(combat));
    }
    if (definition.hunger && !own_hunger) definition.states.push_back(hunger_state(definition));
}

}  // namespace mob_state
