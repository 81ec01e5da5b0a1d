#pragma once
// Pieces of the package that its load function puts together.

namespace flowers_plus::detail {

// The map-generation rules, then the periodic spawning rules.
void register_generation_rules();
void register_spawn_rules();

}  // namespace flowers_plus::detail
