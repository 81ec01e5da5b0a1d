// The handle store. Handles run 0, 1, 2, ... per server and are never given out twice; an
// entry is redeemed once, only by the player it was issued to.

#include "faunex/utils/handles.hpp"

#include <map>
#include <string>
#include <utility>

#include "faunex/utils/tracing.hpp"
#include "platform/object.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"

namespace {

constexpr double HANDLE_LIFETIME_S = 600;

struct global_data_entry {
    // An empty value can be stored, but redeeming it gives nullopt, just like an unknown handle.
    std::any value;
    std::string player;
    double added = 0;  // faunex_get_current_time at storing
};

struct global_data_store {
    // Counts up on storing and does not go back when entries are erased, so an old handle cannot
    // hit a newer entry.
    int64_t faunex_global_data_identifier = 0;
    std::map<int64_t, global_data_entry> faunex_global_data;
    bool leave_hook_registered = false;
};

global_data_store& store() { return platform::server().state<global_data_store>(); }

// The limit itself counts as expired: stored at 100, an entry is good at 699 and gone at 700.
bool expired(const global_data_entry& e, double now) { return now - e.added >= HANDLE_LIFETIME_S; }

// The entries of a player who leaves can never be redeemed.
void forget_player(platform::ObjectRef player) {
    std::string name = player.player_name();
    if (name.empty()) return;
    std::erase_if(store().faunex_global_data, [&](const auto& kv) { return kv.second.player == name; });
}

}  // namespace

int64_t faunex_global_data_store(std::any value, std::string_view player) {
    global_data_store& s = store();
    if (!s.leave_hook_registered) {
        platform::register_on_leaveplayer(forget_player);
        s.leave_hook_registered = true;
    }
    double now = faunex_get_current_time();
    // Handles that nobody redeems are swept here, on the next store, so no timer is needed.
    std::erase_if(s.faunex_global_data, [now](const auto& kv) { return expired(kv.second, now); });
    int64_t handle = s.faunex_global_data_identifier++;
    s.faunex_global_data.emplace(handle, global_data_entry{std::move(value), std::string(player), now});
    return handle;
}

std::optional<std::any> faunex_global_data_get(int64_t handle, std::string_view player) {
    global_data_store& s = store();
    auto it = s.faunex_global_data.find(handle);
    // A wrong player gets nullopt and the entry stays for its owner.
    if (it == s.faunex_global_data.end() || it->second.player != player) return std::nullopt;
    std::any value = std::move(it->second.value);
    bool stale = expired(it->second, faunex_get_current_time());
    // Erased before the age is judged, so a late attempt uses the handle up too.
    s.faunex_global_data.erase(it);
    if (stale || !value.has_value()) return std::nullopt;
    return value;
}

// Text that is no integer gives nullopt and leaves the store untouched.
std::optional<std::any> faunex_global_data_get(std::string_view handle, std::string_view player) {
    std::optional<int64_t> n = platform::parse_integer(handle);
    if (!n) return std::nullopt;
    return faunex_global_data_get(*n, player);
}
