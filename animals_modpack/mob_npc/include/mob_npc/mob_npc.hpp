#pragma once
// The trader, who lives in houses built at map generation or by "build_house" and sells
// goods through its trade form, and the plain NPC, who stands and wanders.

#include "faunex/prototype.hpp"
#include "platform/package.hpp"

namespace mob_npc {

const platform::Package& package();

inline constexpr const char* PACKAGE = "mob_npc";
inline constexpr const char* VERSION = "0.0.14";

inline constexpr const char* TRADER = "mob_npc:npc_trader";
inline constexpr const char* NPC = "mob_npc:npc";

mob_prototype npc_trader_prototype();
mob_prototype npc_prototype();

}  // namespace mob_npc
