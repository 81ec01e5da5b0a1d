#pragma once
// The health bar above a mob: a sprite entity attached to it, kept alive by the mob on every
// engine step, gone 5 s after the last keep-alive (1 s when it was never attached).

#include <string>

#include "faunex/entity.hpp"
#include "platform/object.hpp"

namespace faunex_lifebar {

inline constexpr const char* ENTITY_NAME = "faunex:lifebar";

// Registers the bar's entity type.
void init();
// A new bar attached to the mob; a stale handle when none was created.
platform::ObjectRef add(mob_entity& entity);
// Shows the health fraction; nothing for a stale handle.
void set(platform::ObjectRef bar, double fraction);
// Detaches and removes the bar; nothing for a stale handle.
void del(platform::ObjectRef bar);
// "^faunex_lb_<2n>.png" with n = floor(v * 32 + 0.5), v clamped to [0, 1] (NaN as 0).
std::string get_imagename(double fraction);
// Resets the bar's age; false when the handle names no bar any more.
bool keep_alive(platform::ObjectRef bar);

}  // namespace faunex_lifebar

namespace faunex {
// The mob's bar, as activation sets it up when the world setting "faunex_lifebar" is on:
// any bar it already holds is deleted first.
void setup_lifebar(mob_entity& entity);
// The keep-alive of the mob's every engine step: a bar that has gone is forgotten.
void lifebar_keep_alive(mob_entity& entity);
}  // namespace faunex
