// Players: joining, leaving, persistence and privileges.

#include <algorithm>
#include <cctype>

#include "database.hpp"
#include "impl.hpp"
#include "platform/chat.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// get_player_privs grants this name all registered privileges, whatever its record says.
const char* ADMIN_NAME = "admin";

// The keys written here are the ones player_from_value reads, so both must change together.
Value player_to_value(const PlayerData& p) {
    Table t;
    t.set("pos", pos_value(p.pos));
    t.set("yaw", p.yaw);
    t.set("pitch", p.pitch);
    t.set("hp", p.hp);
    t.set("wield", p.wield_index);
    Table privs;
    for (auto& pr : p.privs) privs.push(pr);
    t.set("privs", std::move(privs));
    Table inv;
    for (auto& [name, list] : p.inventory.lists()) {
        Table l;
        l.set("width", list.width());
        Table items;
        // Empty slots are written too, because an item's place in the list is its slot number when
        // it is read back.
        for (auto& s : list.slots()) items.push(s.to_string());
        l.set("items", std::move(items));
        inv.set(name, std::move(l));
    }
    t.set("inventory", std::move(inv));
    return Value(std::move(t));
}

void default_inventory(Inventory& inv) {
    inv.set_size("main", 32);
    inv.set_size("craft", 9).set_width(3);
    inv.set_size("craftpreview", 1);
    inv.set_size("craftresult", 1);
}

// Fails only if the value is not a table. Missing fields take defaults, so one bad field does not
// cost the player the rest of the record.
bool player_from_value(const Value& v, PlayerData& p) {
    const Table* t = v.get_table();
    if (!t) return false;
    // A position that is malformed or outside the world is dropped, and p.pos keeps the value it
    // had.
    if (auto pos = value_pos(t->get("pos")); pos && in_world(node_pos(*pos))) p.pos = *pos;
    p.yaw = t->get("yaw").as_number(0);
    p.pitch = t->get("pitch").as_number(0);
    p.hp = t->get("hp").as_number(20);
    // Clamped as a number before the conversion to int, so a huge stored value cannot overflow; 0
    // becomes 1.
    p.wield_index = int(std::clamp(t->get("wield").as_number(1), 1.0, 65535.0));
    if (const Table* privs = t->get("privs").get_table())
        for (auto& pr : privs->array)
            if (auto* s = pr.get_string()) p.privs.insert(*s);
    // The standard lists come first, so a record without one of them still has it. Stored lists
    // then set their own size: a main list saved with 40 items asks for 40 slots, not 32.
    default_inventory(p.inventory);
    if (const Table* inv = t->get("inventory").get_table())
        for (auto& [key, lv] : inv->fields) {
            const Table* l = lv.get_table();
            if (key.is_number() || !l) continue;
            const Table* items = l->get("items").get_table();
            size_t n = items ? items->size() : 0;
            InventoryList& list = p.inventory.set_size(key.string(), n);
            list.set_width(int(std::clamp(l->get("width").as_number(0), 0.0, 65535.0)));
            for (size_t i = 0; i < n; ++i) list.set(i, ItemStack(items->array[i].as_string()));
        }
    return true;
}

}  // namespace

// Looks among the loaded players first, then in the database, or in memory_players if there is
// none. The result points into players, and a joined player's object keeps that pointer.
PlayerData* ServerImpl::player_data(std::string_view name, bool create) {
    if (auto it = players.find(name); it != players.end()) return &it->second;
    std::optional<std::string> stored;
    bool unreadable = false;
    if (db) {
        try {
            stored = db->load_player(name);
        } catch (const DatabaseError& e) {
            // An error other than corruption says nothing about the record, so no fresh player is
            // made that a later save could write over it.
            if (!e.corrupt()) {
                fail_world(e.what());
                return nullptr;
            }
            // It cannot be kept aside, so it is never overwritten.
            unreadable = true;
            unreadable_players.insert(std::string(name));
            write_log(LogLevel::error, "map.sqlite: the record of player " + escape_text(name) + " cannot be read (" +
                                           e.what() + "); the player starts afresh and is not saved");
        }
    } else if (auto it = memory_players.find(std::string(name)); it != memory_players.end()) {
        stored = it->second;
    }
    // A record that exists but cannot be read goes on to a fresh player even when create is false.
    if (!stored && !unreadable && !create) return nullptr;
    PlayerData p;
    p.name = std::string(name);
    bool loaded = false;
    if (stored) {
        if (auto v = deserialize(*stored); v && player_from_value(*v, p)) {
            loaded = true;
        } else {
            // Kept aside by the next save, in the same transaction as the fresh record.
            kept_players.push_back({p.name, *stored});
            write_log(LogLevel::error, "map.sqlite: the stored record of player " + escape_text(p.name) +
                                           " is unreadable; it is kept aside in the table players_kept and the "
                                           "player starts afresh");
        }
    }
    if (!loaded) {
        p = PlayerData{};
        p.name = std::string(name);
        p.privs = {"interact", "shout"};
        p.pos = spawn_position();
        default_inventory(p.inventory);
    }
    return &players.emplace(std::string(name), std::move(p)).first->second;
}

// The setting counts only if it has exactly three parts that all parse as numbers, as in 0,10,0.
// Anything else falls back to the map generator's level at the origin, or to height 0 without one.
Vec3 ServerImpl::spawn_position() {
    if (auto sp = conf.get("static_spawnpoint")) {
        auto parts = split(*sp, ',', false);
        if (parts.size() == 3) {
            auto x = parse_number(parts[0]), y = parse_number(parts[1]), z = parse_number(parts[2]);
            if (x && y && z) return {*x, *y, *z};
        }
    }
    int y = mapgen ? mapgen->spawn_level(0, 0) : 0;
    return {0, double(y), 0};
}

// Health and position go into both the object and the player's record, so the two agree. Clearing
// the velocity keeps the motion at death from carrying on at the spawn point.
void ServerImpl::respawn_if_dead(uint32_t slot, ServerObject& o) {
    if (!o.player || o.hp > 0) return;
    o.hp = o.props->hp_max;
    o.player->hp = o.hp;
    o.vel = {};
    Vec3 spawn = spawn_position();
    move_object(slot, o, spawn);
    o.player->pos = spawn;
    write_log(LogLevel::action, o.player->name + " dies and comes back at the spawn point.");
    chat_send_player(o.player->name, "You died and came back at the spawn point.");
}

ObjectRef ServerImpl::join_player(std::string_view name, std::optional<Vec3> pos) {
    if (!valid_player_name(name)) {
        write_log(LogLevel::action, "a player may not join under an invalid name");
        return {};
    }
    PlayerData* p = player_data(name, true);
    // Joining twice returns the existing object: no second one is made and the join handlers do
    // not run again.
    if (p->connected && p->slot != UINT32_MAX) return objects.ref(p->slot);
    if (pos) p->pos = *pos;
    auto o = std::make_unique<ServerObject>();
    o->is_player = true;
    o->pos = p->pos;
    o->set_yaw(p->yaw);
    o->hp = p->hp;
    o->player = p;
    o->props = std::make_shared<ObjectProperties>();
    o->props->collisionbox = {-0.3, 0.0, -0.3, 0.3, 1.7, 0.3};
    o->props->hp_max = 20;
    o->props->static_save = false;
    set_kind(*o, {.armor = default_armor()});
    ObjectRef ref = objects.create(std::move(o));
    // Slot and connected are set before the handlers run, so a handler that calls
    // get_player_by_name already finds the player.
    p->slot = ref.slot();
    p->connected = true;
    // A player stored dead joins alive.
    if (ServerObject* created = objects.get(ref)) respawn_if_dead(ref.slot(), *created);
    write_log(LogLevel::action, p->name + " joins game.");
    for (size_t i = 0; i < reg.on_join.size(); ++i) {
        // The handler is copied and the loop goes by index, so a handler that registers another
        // one, and so makes the vector grow, does not invalidate the one running.
        auto fn = reg.on_join[i];
        guarded("join handler", [&] { fn(ref); });
    }
    return ref;
}

// The leave handlers run first, while the player still counts as connected. Only then are position
// and health copied back and the object taken away.
void ServerImpl::leave_player(std::string_view name) {
    auto it = players.find(name);
    if (it == players.end() || !it->second.connected) return;
    PlayerData& p = it->second;
    ObjectRef ref = p.slot != UINT32_MAX ? objects.ref(p.slot) : ObjectRef();
    for (size_t i = 0; i < reg.on_leave.size(); ++i) {
        auto fn = reg.on_leave[i];
        guarded("leave handler", [&] { fn(ref); });
    }
    // Looked up after the handlers, since one of them may have removed the object; the record then
    // keeps its last known position and health.
    if (ServerObject* o = objects.get(ref)) {
        p.pos = o->pos;
        p.hp = o->hp;
        ++callback_depth;
        deactivate_object(ref.slot(), true);
        --callback_depth;
    }
    p.connected = false;
    p.slot = UINT32_MAX;
    p.heard.clear();
    last_forms.erase(p.name);
    write_log(LogLevel::action, p.name + " leaves game.");
    flush_removals();
}

// Writes all loaded players, including those who have left, after refreshing the position and
// health of connected ones from their objects.
void ServerImpl::save_players(SaveBatch& batch) {
    batch.kept_players = kept_players;
    for (auto& [name, p] : players) {
        if (p.connected && p.slot != UINT32_MAX)
            if (ServerObject* o = objects.at(p.slot)) {
                p.pos = o->pos;
                p.hp = o->hp;
            }
        if (unreadable_players.count(name)) continue;
        batch.players.emplace_back(name, serialize(player_to_value(p)));
    }
}

bool valid_player_name(std::string_view name) {
    constexpr size_t MAX_NAME = 20;
    if (name.empty() || name.size() > MAX_NAME) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Searches loaded players only and never reads the database; someone known but not connected gives
// an empty reference.
ObjectRef get_player_by_name(std::string_view name) {
    ServerImpl& s = impl();
    auto it = s.players.find(name);
    if (it == s.players.end() || !it->second.connected || it->second.slot == UINT32_MAX) return {};
    return s.objects.ref(it->second.slot);
}

std::vector<ObjectRef> connected_players() {
    ServerImpl& s = impl();
    // Each player object is named by its player's record: no walk over every object. In
    // creation order, as serials rise.
    std::vector<std::pair<uint64_t, uint32_t>> found;
    // The object must point back to this very record, so a slot that now holds something else is
    // not taken for the player.
    for (auto& [name, p] : s.players)
        if (p.slot != UINT32_MAX)
            if (ServerObject* o = s.objects.at(p.slot); o && o->is_player && o->player == &p)
                found.emplace_back(o->serial, p.slot);
    std::sort(found.begin(), found.end());
    std::vector<ObjectRef> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(s.objects.ref(f.second));
    return out;
}

// ---- privileges -----------------------------------------------------------------------

bool is_singleplayer() { return setting_bool("singleplayer", false); }

// Asks with create false, so a query about an unknown name makes no record and gives an empty set.
Privs get_player_privs(std::string_view player) {
    ServerImpl& s = impl();
    if (player == ADMIN_NAME || is_singleplayer()) {
        Privs all;
        for (auto& [name, def] : s.reg.privileges) all.insert(name);
        // Privileges granted by name are added because the record may hold some that are not
        // registered.
        if (PlayerData* p = s.player_data(player, false)) all.insert(p->privs.begin(), p->privs.end());
        return all;
    }
    PlayerData* p = s.player_data(player, false);
    return p ? p->privs : Privs{};
}

// Replaces the whole set rather than adding to it, and works for players who are not connected,
// making a record if there is none.
void set_player_privs(std::string_view player, const Privs& privs) {
    if (PlayerData* p = impl().player_data(player, true)) p->privs = privs;
}

// With interact and shout held, asking for interact and fly returns fly alone. An empty request
// misses nothing, so check_player_privs then passes even for an unknown name.
Privs missing_privs(std::string_view player, const Privs& privs) {
    Privs have = get_player_privs(player);
    Privs missing;
    for (auto& p : privs)
        if (!have.count(p)) missing.insert(p);
    return missing;
}

bool check_player_privs(std::string_view player, const Privs& privs) { return missing_privs(player, privs).empty(); }

}  // namespace platform
