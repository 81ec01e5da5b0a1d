#pragma once
// The entity save string of a mob: a versioned record (version 3), and the older
// semicolon-separated form, read only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.hpp"
#include "platform/vec.hpp"

class mob_entity;

// The decoded record. Every field is present only when it was stored with the right type.
struct permanent_data {
    std::optional<platform::Vec3> spawnpoint;
    std::optional<bool> playerspawned;
    std::optional<double> original_spawntime;
    std::optional<std::string> spawner;
    std::optional<double> version;
    std::optional<std::string> state;
    std::optional<int> pathindex;
    std::optional<std::string> pathowner;
    std::optional<std::string> pathname;
    platform::Value custom_persistent;
    platform::Value factions;
};

// {spawnpoint (0,0,0), playerspawned false, original_spawntime -1, state "default"}.
permanent_data default_permanent_data();

// The save string of a mob (possibly "").
std::string faunex_serialize_permanent_entity_data(mob_entity& entity);
// The record of a save string; nothing given or "" gives the default record.
permanent_data faunex_deserialize_permanent_entity_data(std::optional<std::string_view> text);
