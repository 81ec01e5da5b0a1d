#pragma once
// The ordered hook registries by which components join a mob's tick, punch and
// right-click chains.

#include <list>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "faunex/entity.hpp"
#include "platform/chat.hpp"
#include "platform/form.hpp"

struct step_hook {
    std::string name;
    step_handler handler;  // returning exactly false ends the chain for the tick
    std::function<void(mob_entity&, double now)> init;
    std::function<bool(mob_entity&)> configcheck;
};

struct punch_hook {
    std::string name;
    punch_handler handler;  // true takes the punch
    std::function<void(mob_entity&, double now)> init;
    std::function<bool(mob_entity&)> configcheck;
};

using visible_name = std::variant<std::string, std::function<std::string(mob_entity&)>>;

struct rightclick_hook {
    std::string name;
    visible_name visiblename;
    std::function<void(mob_entity&, platform::ObjectRef clicker)> handler;
    std::function<bool(mob_entity&)> configcheck;
    std::optional<platform::Privs> privs;
    std::function<void(mob_entity&, double now)> init;
};

namespace faunex {

// False when the record lacks a configcheck or handler.
bool register_on_step_callback(step_hook hook);
bool register_on_punch_callback(punch_hook hook);
bool register_on_rightclick_callback(rightclick_hook hook);

void init_on_step_callbacks(mob_entity& entity, double now);
void init_on_punch_callbacks(mob_entity& entity, double now);
void init_on_rightclick_callbacks(mob_entity& entity, double now);

// Nothing for a pending mob; true when a menu was shown or an entry ran.
std::optional<bool> rightclick_handler(mob_entity& entity, platform::ObjectRef clicker);
bool rightclick_button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields);

// The mob behind an object while it is a live, active mob (a redeemed handle is checked
// again before use); nullptr otherwise.
mob_entity* live_mob(platform::ObjectRef o);

// Registers the framework's own hooks in their fixed order.
void faunex_init_modules();

// The registered hooks, in order.
const std::vector<step_hook>& step_hooks();
const std::vector<punch_hook>& punch_hooks();
const std::list<rightclick_hook>& rightclick_hooks();

}  // namespace faunex
