// The looks table of random-drop pick-up entities.

#include "faunex/zivovozivezidazdata.hpp"

#include <algorithm>

#include "platform/server.hpp"

// Finds the looks entry for an item name in a table kept in the server's state. Colons become
// underscores first, so "default:dirt" is looked up as "default_dirt".
zivovozivezidazdata_table& zivovozivezidazdata() { return platform::server().state<zivovozivezidazdata_table>(); }

const zivovozivezidazdata_entry* zivovozivezidazdata_for(std::string_view item_name) {
    std::string key(item_name);
    std::replace(key.begin(), key.end(), ':', '_');
    auto& table = zivovozivezidazdata();
    auto it = table.find(key);
    // Null for an unlisted item; otherwise the pointer leads into the table itself.
    return it == table.end() ? nullptr : &it->second;
}
