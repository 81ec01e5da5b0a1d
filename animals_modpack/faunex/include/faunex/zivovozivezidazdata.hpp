#pragma once
// The looks of random-drop pick-up entities, filled by the animal materials package: the
// key is the drop's item name with its colon replaced by an underscore.

#include <map>
#include <string>
#include <string_view>

#include "faunex/prototype.hpp"

struct zivovozivezidazdata_entry {
    graphics_3d_info graphics_3d;
};

using zivovozivezidazdata_table = std::map<std::string, zivovozivezidazdata_entry, std::less<>>;

// The table of the current server; empty until the materials package fills it.
zivovozivezidazdata_table& zivovozivezidazdata();
// The entry for a drop's item name ("zivovozivezidaz:egg"), or nullptr.
const zivovozivezidazdata_entry* zivovozivezidazdata_for(std::string_view item_name);
