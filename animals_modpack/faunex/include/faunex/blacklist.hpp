#pragma once
// The blacklist of disabled mob types, kept serialized in the world setting "faunex_blacklist".

#include <string>
#include <vector>

inline constexpr const char* BLACKLIST_SETTING = "faunex_blacklist";

// The stored names, empty when the setting is missing. A setting that does not decode into a
// list of texts counts as empty and is reported by one ERROR line per server.
std::vector<std::string> faunex_get_blacklist();
// Stores the names as a serialized list.
void faunex_set_blacklist(const std::vector<std::string>& names);
