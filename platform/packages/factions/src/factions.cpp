/*
 * Keeps factions, their members and the reputations between them in one state held by the server.
 * The operations reach it through active(), which gives null until load has run, and so they
 * answer no or nothing while the package is not loaded. A handle is first reduced to a Member, a
 * player name or an entity serial, which is then looked up in the faction. Changes to players,
 * invitations, administrators, flags and reputations are saved at once; changes to entity
 * memberships are not.
 */
#include "factions/factions.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/chat.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "state.hpp"

namespace factions {

namespace detail {

State& state() { return platform::server().state<State>(); }

}  // namespace detail

namespace {

using detail::Faction;
using detail::State;

// The state when the package is loaded; nothing otherwise.
State* active() {
    State& s = detail::state();
    return s.loaded ? &s : nullptr;
}

// The length is counted in bytes, not characters. The cast matters where char is signed: a UTF-8
// byte such as 0xC3 would be negative there and pass for a control character.
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > MAX_NAME) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

// Never creates an entry, unlike the map's index operator; the pointer refers to the faction
// inside the map.
Faction* find(State& s, std::string_view faction) {
    auto it = s.factions.find(faction);
    return it == s.factions.end() ? nullptr : &it->second;
}

// Who a handle names: a player by name, an entity by serial; neither for a stale handle.
struct Member {
    std::string player;
    uint64_t serial = 0;
    bool valid() const { return !player.empty() || serial != 0; }
};

// At most one of the two fields is filled in, and a player's serial is left out. A stale handle
// gives an empty Member, which valid() turns down.
Member member_of(platform::ObjectRef o) {
    if (!o.valid()) return {};
    if (o.is_player()) return {o.player_name(), 0};
    return {{}, o.serial()};
}

bool belongs(const Faction& f, std::string_view name, const Member& m) {
    // Every player belongs to PLAYERS without being listed in it. Entities have no such rule and
    // must have joined, even there.
    if (!m.player.empty()) return name == PLAYERS || f.players.count(m.player) > 0;
    return f.entities.count(m.serial) > 0;
}

// Drops the serials of entities that are gone, once their number has doubled.
void prune_entities(State& s) {
    if (s.entity_refs.size() < s.prune_at) return;
    for (auto it = s.entity_refs.begin(); it != s.entity_refs.end();) {
        if (it->second.valid()) {
            ++it;
            continue;
        }
        // The serial is removed from every faction before its handle is erased, since the handle's
        // entry is what supplies the serial.
        for (auto& [name, f] : s.factions) f.entities.erase(it->first);
        it = s.entity_refs.erase(it);
    }
    // With 300 entities left the next sweep comes at 600, and with 10 left at 256. The doubling
    // keeps the cost of a sweep small when spread over the joins between two sweeps.
    s.prune_at = std::max<size_t>(256, 2 * s.entity_refs.size());
}

void load() {
    State& s = detail::state();
    s.loaded = true;
    detail::load_file(s);
    platform::register_privilege(PRIV_ADMIN, {.description = "Can administrate factions"});
    platform::register_privilege(PRIV_USER, {.description = "Can use factions"});
    // Comes after the file is read, so a saved PLAYERS faction is kept and a missing one is
    // created and written once.
    if (!s.factions.count(PLAYERS)) {
        s.factions[PLAYERS];
        detail::save_file(s);
    }
}

}  // namespace

bool faction_exists(std::string_view faction) {
    State* s = active();
    return s && find(*s, faction);
}

bool create_faction(std::string_view faction) {
    State* s = active();
    if (!s || !valid_name(faction) || find(*s, faction)) return false;
    s->factions.emplace(std::string(faction), Faction{});
    detail::save_file(*s);
    return true;
}

std::vector<std::string> list_factions() {
    std::vector<std::string> out;
    if (State* s = active())
        for (const auto& [name, f] : s->factions) out.push_back(name);
    return out;
}

bool join_faction(std::string_view faction, platform::ObjectRef member) {
    State* s = active();
    Member m = member_of(member);
    Faction* f = s ? find(*s, faction) : nullptr;
    if (!f || !m.valid()) return false;
    if (!m.player.empty()) {
        // The invitation is removed even if the player was a member already. For PLAYERS nothing
        // is inserted, since that membership is implied. The file is written only if one of the
        // two sets changed, yet the answer is true either way.
        bool changed = f->invited.erase(m.player) > 0;
        if (faction != PLAYERS) changed |= f->players.insert(m.player).second;
        if (changed) detail::save_file(*s);
        return true;
    }
    f->entities.insert(m.serial);
    // The handle is kept so that a later sweep can tell whether the entity is gone. Only a serial
    // not seen before can trigger the sweep, and the newcomer survives it, its handle having just
    // been found valid.
    if (s->entity_refs.emplace(m.serial, member).second) prune_entities(*s);
    return true;
}

bool join_faction(std::string_view faction, const platform::EntityScript& member) {
    return join_faction(faction, member.object);
}

bool leave_faction(std::string_view faction, platform::ObjectRef member) {
    State* s = active();
    Member m = member_of(member);
    Faction* f = s ? find(*s, faction) : nullptr;
    if (!f || !m.valid()) return false;
    // The handle in entity_refs stays, as the entity may still belong to other factions.
    if (m.player.empty()) return f->entities.erase(m.serial) > 0;
    // join_faction lists no player under PLAYERS, so an attempt to leave it finds nothing to erase
    // and answers false.
    if (!f->players.erase(m.player)) return false;
    detail::save_file(*s);
    return true;
}

bool leave_faction(std::string_view faction, const platform::EntityScript& member) {
    return leave_faction(faction, member.object);
}

bool is_faction_member(std::string_view faction, platform::ObjectRef member) {
    State* s = active();
    Member m = member_of(member);
    const Faction* f = s ? find(*s, faction) : nullptr;
    return f && m.valid() && belongs(*f, faction, m);
}

bool is_faction_member(std::string_view faction, const platform::EntityScript& member) {
    return is_faction_member(faction, member.object);
}

std::vector<std::string> factions_of(platform::ObjectRef member) {
    std::vector<std::string> out;
    State* s = active();
    Member m = member_of(member);
    if (!s || !m.valid()) return out;
    for (const auto& [name, f] : s->factions)
        if (belongs(f, name, m)) out.push_back(name);
    return out;
}

std::vector<std::string> factions_of(const platform::EntityScript& member) { return factions_of(member.object); }

double read_base_reputation(std::string_view faction, std::string_view other) {
    State* s = active();
    if (!s) return 0;
    // The pair is ordered: what a holds toward b is separate from what b holds toward a. Looking
    // it up with find keeps a read from adding a zero entry.
    auto it = s->reputation.find({std::string(faction), std::string(other)});
    return it == s->reputation.end() ? 0 : it->second;
}

bool write_base_reputation(std::string_view faction, std::string_view other, double value) {
    State* s = active();
    if (!s || !valid_name(faction) || !valid_name(other) || faction == other || !std::isfinite(value)) return false;
    // Replaces any earlier value for the same ordered pair; the opposite direction is not touched.
    s->reputation[{std::string(faction), std::string(other)}] = value;
    detail::save_file(*s);
    return true;
}

double reputation_toward(std::string_view faction, platform::ObjectRef member) {
    State* s = active();
    std::vector<std::string> own = factions_of(member);
    // Membership wins over anything written: a member gets 0 even if another of its factions has a
    // bad reputation toward this one.
    if (!s || std::find(own.begin(), own.end(), faction) != own.end()) return 0;
    // Stays empty until a written value is found, so an unwritten pair does not count as 0. With
    // -5 and 10 written the result is -5; with only 10 written it is 10, not 0.
    std::optional<double> lowest;
    for (const std::string& f : own)
        if (auto it = s->reputation.find({f, std::string(faction)}); it != s->reputation.end())
            lowest = std::min(lowest.value_or(it->second), it->second);
    return lowest.value_or(0);
}

double reputation_toward(std::string_view faction, const platform::EntityScript& member) {
    return reputation_toward(faction, member.object);
}

bool make_faction_admin(std::string_view faction, std::string_view player, bool admin) {
    State* s = active();
    Faction* f = s ? find(*s, faction) : nullptr;
    if (!f || player.empty()) return false;
    // Nothing checks that the player exists, so a name may be entered ahead of time. Repeating a
    // request changes nothing and skips the save, but still answers true.
    bool changed = admin ? f->admins.emplace(player).second : f->admins.erase(std::string(player)) > 0;
    if (changed) detail::save_file(*s);
    return true;
}

bool is_faction_admin(std::string_view faction, std::string_view player) {
    State* s = active();
    const Faction* f = s ? find(*s, faction) : nullptr;
    return f && f->admins.count(player) > 0;
}

bool is_open_faction(std::string_view faction) {
    State* s = active();
    const Faction* f = s ? find(*s, faction) : nullptr;
    return f && f->open;
}

bool set_open_faction(std::string_view faction, bool open) {
    State* s = active();
    Faction* f = s ? find(*s, faction) : nullptr;
    if (!f) return false;
    // Setting the flag to the value it already has succeeds without writing the file.
    if (f->open != open) {
        f->open = open;
        detail::save_file(*s);
    }
    return true;
}

bool invite_to_faction(std::string_view faction, std::string_view player) {
    State* s = active();
    Faction* f = s ? find(*s, faction) : nullptr;
    // PLAYERS needs its own test, because its members are not listed and the lookup in players
    // would not find them.
    if (!f || player.empty() || faction == PLAYERS || f->players.count(player)) return false;
    // A repeated invitation also answers true, but only a new one is saved. It lasts until
    // join_faction uses it up.
    if (f->invited.emplace(player).second) detail::save_file(*s);
    return true;
}

bool is_invited(std::string_view faction, std::string_view player) {
    State* s = active();
    const Faction* f = s ? find(*s, faction) : nullptr;
    return f && f->invited.count(player) > 0;
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {}, .optional_depends = {}, .load = load, .needs_enable = true};
    return pkg;
}

}  // namespace factions
