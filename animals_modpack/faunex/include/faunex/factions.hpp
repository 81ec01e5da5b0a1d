#pragma once
// The factions adapter: with the optional factions package, every mob type makes sure its
// factions exist, every mob joins them (and those of its save string) when it activates and
// keeps its memberships in its save string, and a mob's owner adds it to the owner's factions
// or removes it from one in the form "faunex:factions:main_menu". Without the package it does
// nothing, saves "" and offers no form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/form.hpp"
#include "platform/value.hpp"

namespace faunex_factions {

inline constexpr const char* FORM_NAME = "faunex:factions:main_menu";
inline constexpr const char* NO_FACTION_ROW = "not member of any faction";

// What one display of the form stands for, carried through the handle store.
struct menu_data {
    platform::ObjectRef entity;
    std::string player;
    int tl_mob_selected = 0;    // 0: none
    int tl_owner_selected = 0;  // 0: none
    // The faction names of the two lists as drawn; the actions act on these names.
    std::vector<std::string> mob_rows, owner_rows;
};

// At framework start: whether the package is there, the form handler, the "Factions" entry
// and the framework's calls at registration, activation and saving.
void init();
void setupmob(const mob_prototype& definition);
void setupentity(mob_entity& entity, const platform::Value& restored);
// The save string's `factions`: the mob's factions, or "" without the package.
platform::Value cleanupentity(mob_entity& entity);
bool config_check(mob_entity& entity);
void mob_rightclick_callback(mob_entity& entity, platform::ObjectRef player);
void show_mob_factions_menu(int64_t handle, const menu_data& data);
bool button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields);
// Acts on one submitted element; the record to show again, or nothing.
std::optional<menu_data> handle_rightclick(const std::vector<std::string>& parts, const platform::Fields& fields,
                                           std::string_view formname, platform::ObjectRef player,
                                           std::string_view element);

}  // namespace faunex_factions
