// The blacklist of disabled mob types.

#include "faunex/blacklist.hpp"

#include "faunex/loglevels.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/log.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"

namespace {

// Keeps the names of disabled mob types in one world setting, which faunex_set_blacklist writes as
// a serialized table and faunex_get_blacklist turns back into strings. A missing or unreadable
// setting gives an empty list; the unreadable case is logged once, which this server-wide flag
// remembers.
struct blacklist_state {
    bool reported = false;  // the ERROR line for an unreadable setting was written
};

std::optional<std::vector<std::string>> decode(const platform::Value& stored) {
    const std::string* text = stored.get_string();
    if (!text) return std::nullopt;
    std::optional<platform::Value> v = platform::deserialize(*text);
    const platform::Table* t = v ? v->get_table() : nullptr;
    // Only a plain list is accepted: one keyed field here, or one entry below that is not a
    // string, rejects the whole setting instead of yielding part of it.
    if (!t || !t->fields.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const platform::Value& e : t->array) {
        const std::string* s = e.get_string();
        if (!s) return std::nullopt;
        names.push_back(*s);
    }
    return names;
}

}  // namespace

std::vector<std::string> faunex_get_blacklist() {
    platform::Value stored = faunex_get_world_setting(BLACKLIST_SETTING);
    if (stored.is_nil()) return {};
    if (std::optional<std::vector<std::string>> names = decode(stored)) return *names;
    bool& reported = platform::server().state<blacklist_state>().reported;
    if (!reported) platform::log(LOGLEVEL_ERROR, "FAUNEX: Error on serializing blacklist!");
    reported = true;
    return {};
}

void faunex_set_blacklist(const std::vector<std::string>& names) {
    platform::Table list;
    for (const std::string& n : names) list.push(n);
    faunex_set_world_setting(BLACKLIST_SETTING, platform::serialize(platform::Value(std::move(list))));
}
