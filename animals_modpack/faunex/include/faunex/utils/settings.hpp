#pragma once
// The framework's per-world settings, kept in "faunex_settings.conf" in the world folder.
// Values are booleans, numbers or texts (a serialized list is a text).

#include <cstdint>
#include <string_view>

#include "platform/value.hpp"

// Reads the file (or starts empty) and stores the twelve defaults that are unset.
void faunex_init_world_specific_settings();
// The stored value, or nil when the key was never written.
platform::Value faunex_get_world_setting(std::string_view key);
// Stores the value (nil removes the key) and rewrites the file at once.
void faunex_set_world_setting(std::string_view key, platform::Value value);
// True only for a stored true.
bool faunex_world_setting_true(std::string_view key);
// Counts changes of the settings, so that readers may keep what they read until it moves.
uint64_t faunex_world_settings_generation();
// The same counter, in the server's store for its life: its readers may keep the reference.
const uint64_t& faunex_world_settings_generation_counter();
