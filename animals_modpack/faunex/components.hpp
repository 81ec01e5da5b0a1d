#pragma once
// The load steps of the framework's components, called by the package load in order.

namespace faunex {
// Registers the environments that come with the framework.
void load_environments();
// Registers the movement generators.
void load_movement_generators();
}  // namespace faunex
