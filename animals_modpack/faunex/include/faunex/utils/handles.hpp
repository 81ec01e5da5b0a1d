#pragma once
// The handle store: numbered one-shot handles that carry live things through form field
// names. A handle is bound to the player it was issued to and expires 600 s after it was
// stored or when that player leaves.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Stores a value for a player and returns its handle (0, 1, 2, ... from server start).
int64_t faunex_global_data_store(std::any value, std::string_view player);
// The value under a handle (a number, or a whole decimal text with optional blanks),
// issued to this player; the entry is forgotten. Nothing otherwise.
std::optional<std::any> faunex_global_data_get(std::string_view handle, std::string_view player);
std::optional<std::any> faunex_global_data_get(int64_t handle, std::string_view player);

template <class T>
std::optional<T> faunex_global_data_get_as(std::string_view handle, std::string_view player) {
    auto v = faunex_global_data_get(handle, player);
    if (!v) return std::nullopt;
    if (const T* p = std::any_cast<T>(&*v)) return *p;
    return std::nullopt;
}
