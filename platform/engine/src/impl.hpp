#pragma once
// The server's internals, shared by the engine's modules.

#include <array>
#include <atomic>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cell_lists.hpp"
#include "node_meta.hpp"
#include "paged_bytes.hpp"
#include "platform/chat.hpp"
#include "platform/defs.hpp"
#include "platform/form.hpp"
#include "platform/jobs.hpp"
#include "platform/mapgen.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace platform {

class Database;
struct DatabaseError;
class WorldLock;
namespace light { struct LightState; }
struct ObjectKind;
struct AttachPlace;
struct Looks;

// ---- registries -----------------------------------------------------------------------

struct Registries {
    std::unordered_map<std::string, std::unique_ptr<ItemDef>> items;  // nodes included
    std::unordered_map<std::string, std::string> aliases;
    std::vector<NodeDef*> nodes_by_id;                 // content id -> definition
    std::unordered_map<std::string, content_t> node_ids;
    std::vector<std::unique_ptr<NodeDef>> builtin_nodes;  // ignore, air, unknown stand-ins
    std::unordered_map<std::string, EntityDef> entities;
    // The initial properties of each entity type, shared by its objects; made on first use.
    std::unordered_map<std::string, std::shared_ptr<ObjectProperties>> entity_props;
    // Armour groups in use, so that objects with equal groups share one copy.
    std::vector<std::shared_ptr<const Groups>> armor_groups;
    // Texture modifiers in use, shared the same way (a health bar shows one of a few).
    std::vector<std::shared_ptr<const std::string>> texture_mods;
    // The object kinds known, by their type name's text and the copies of their values.
    std::map<std::tuple<const std::string*, const Groups*, const std::string*, const Looks*>, std::unique_ptr<ObjectKind>>
        kinds;
    std::vector<std::shared_ptr<const Looks>> looks;  // looks in use, shared while equal bit for bit
    // The attachment places known, by the bits of their position and rotation and their bone.
    std::map<std::pair<std::array<uint64_t, 6>, std::string>, std::unique_ptr<AttachPlace>> attach_places;
    std::vector<CraftRecipe> crafts;
    std::vector<AbmDef> abms;
    std::vector<std::function<void(AbmDef, const std::function<void(AbmDef)>&)>> abm_wrappers;
    std::vector<GeneratedFn> on_generated;
    std::vector<DecorationDef> decorations;
    std::vector<std::function<void(double)>> globalsteps;
    std::vector<std::function<void(ObjectRef)>> on_join, on_leave;
    std::map<std::string, PrivilegeDef, std::less<>> privileges;
    std::map<std::string, ChatCommand, std::less<>> chatcommands;
    std::vector<FormHandler> form_handlers;
    std::vector<std::function<bool(V3i, std::string_view)>> protection;
    std::vector<std::function<void(V3i, std::string_view)>> protection_violation;
    // Counts changes of node definitions, so that tables derived from them know when to rebuild.
    uint64_t node_defs_version = 0;
    // Counts changes of what names resolve to (items, nodes, aliases) and of node groups.
    uint64_t names_version = 0;

    // Content id of a node name, registering an unknown stand-in for a stored name.
    content_t id_for_stored_name(const std::string& name);
};

// ---- map ------------------------------------------------------------------------------

struct NodeTimerState {
    double timeout = 0;
    double elapsed = 0;
    uint64_t firing_pass = 0;  // the timer pass that found it due
};

struct StoredObject {
    std::string name;
    Vec3 pos;
    std::string staticdata;
};

constexpr int NODES_PER_BLOCK = BLOCK_SIZE * BLOCK_SIZE * BLOCK_SIZE;

struct Block {
    V3i pos;
    // The version of the collision shapes that collision_rows was made with; UINT64_MAX: not made.
    uint64_t collision_version = UINT64_MAX;
    // A row of 16 nodes along x fills one cache line.
    alignas(64) std::array<MapNode, NODES_PER_BLOCK> nodes;
    // Light per node: low nibble sunlight (0..15), high nibble artificial light (0..14).
    std::array<uint8_t, NODES_PER_BLOCK> light{};
    // How the nodes collide, a row along x per (z, y) at z * 16 + y: bit x of the low half is
    // set for a full cube, of the high half for a node of boxes (nodes that do not collide:
    // neither). The 16 rows of one z fill a cache line.
    alignas(64) std::array<uint32_t, BLOCK_SIZE * BLOCK_SIZE> collision_rows{};
    bool light_valid = false;
    // While a light pass runs: a bit per node waiting in its queue (the light engine's).
    uint64_t* light_queued = nullptr;
    BlockMeta meta;
    std::map<uint16_t, NodeTimerState> timers;
    std::vector<StoredObject> stored_objects;
    double timestamp = -1;       // game time when it was last active; -1: never
    bool dirty = true;
    bool active = false;
    double idle_time = 0;        // seconds since no player or forced area needed it
    // Whether it is among the needed blocks, as of the needed set's generation (0: not looked).
    uint64_t needed_generation = 0;
    bool needed = false;
    bool abm_candidate = true;   // may hold nodes periodic actions care about
    // Content ids that may occur in the block, one bit each: made when it is generated or
    // loaded (else on first use), bits added as nodes are set (never cleared, so a removed
    // content may still be marked).
    std::vector<uint64_t> contents;
    bool contents_valid = false;

    explicit Block(V3i p) : pos(p) {}  // nodes start as air (MapNode's defaults)

    void mark_content(content_t id) {
        if (contents.size() <= id / 64u) contents.resize(id / 64u + 1, 0);
        contents[id / 64u] |= uint64_t(1) << (id % 64u);
    }
    bool may_contain(content_t id) {
        if (!contents_valid) note_contents();
        return id / 64u < contents.size() && (contents[id / 64u] >> (id % 64u) & 1u);
    }
    void note_contents() {
        contents.clear();
        content_t last = nodes[0].content;
        mark_content(last);
        for (const MapNode& n : nodes)  // runs of one content are common
            if (n.content != last) mark_content(last = n.content);
        contents_valid = true;
    }
};

class Map {
public:
    Block* get(V3i bp) {
        if (last_ && last_->pos == bp) return last_;
        Block* b = find(bp);
        if (b) last_ = b;
        return b;
    }
    Block* insert(std::unique_ptr<Block> b) {
        Block* raw = b.get();
        V3i bp = raw->pos;
        if (last_ && last_->pos == bp) last_ = nullptr;
        blocks_[bp] = std::move(b);
        if (packable(bp)) index_put(pack(bp), raw);
        last_ = raw;
        return raw;
    }
    void erase(V3i bp) {
        if (last_ && last_->pos == bp) last_ = nullptr;
        if (packable(bp)) index_remove(pack(bp));
        blocks_.erase(bp);
    }
    std::unordered_map<V3i, std::unique_ptr<Block>>& blocks() { return blocks_; }
    size_t size() const { return blocks_.size(); }

    MapNode get_node(V3i p) {
        if (!in_world(p)) return MapNode{CONTENT_IGNORE, 0, 0};
        Block* b = get(block_of(p));
        if (!b) return MapNode{CONTENT_IGNORE, 0, 0};
        return b->nodes[size_t(block_index(p))];
    }

private:
    // Block positions in reach of the index, packed into one key each.
    static constexpr int32_t PACK_LIMIT = 1 << 19;
    static bool packable(V3i bp) {
        return bp.x > -PACK_LIMIT && bp.x < PACK_LIMIT && bp.y > -PACK_LIMIT && bp.y < PACK_LIMIT &&
               bp.z > -PACK_LIMIT && bp.z < PACK_LIMIT;
    }
    static uint64_t pack(V3i bp) {
        return (uint64_t(uint32_t(bp.x) & 0xFFFFF) << 40) | (uint64_t(uint32_t(bp.y) & 0xFFFFF) << 20) |
               uint64_t(uint32_t(bp.z) & 0xFFFFF);
    }
    size_t home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (index_.size() - 1); }
    Block* find(V3i bp) const {
        if (!packable(bp)) {
            auto it = blocks_.find(bp);
            return it == blocks_.end() ? nullptr : it->second.get();
        }
        if (index_.empty()) return nullptr;
        uint64_t key = pack(bp);
        for (size_t i = home(key);; i = (i + 1) & (index_.size() - 1)) {
            const Entry& e = index_[i];
            if (!e.block) return nullptr;
            if (e.key == key) return e.block;
        }
    }
    void index_put(uint64_t key, Block* b);
    void index_remove(uint64_t key);

    std::unordered_map<V3i, std::unique_ptr<Block>> blocks_;
    Block* last_ = nullptr;
    // An open-addressed index of the blocks (linear probing, at most half full), so that a
    // lookup reads one cache line of it.
    struct Entry {
        uint64_t key = 0;
        Block* block = nullptr;  // nullptr: free
    };
    std::vector<Entry> index_;
    size_t index_used_ = 0;
};

// ---- objects --------------------------------------------------------------------------

struct PlayerData {
    std::string name;
    Privs privs;
    Inventory inventory;
    Vec3 pos;
    double yaw = 0, pitch = 0;
    double hp = 20;
    int wield_index = 1;
    PlayerControls controls;
    uint32_t slot = UINT32_MAX;  // object slot while connected
    bool connected = false;
    std::optional<double> last_punch_s;  // game time of the last punch (not saved)
    std::optional<EatenRecord> last_eaten;
    std::deque<HeardSound> heard;         // not saved
};

// A value that the registry keeps for good and shares, or one past those that belongs to its
// one holder (T::own set), which deletes it.
template <class T>
class KeptOrOwn {
public:
    KeptOrOwn() = default;
    KeptOrOwn(const KeptOrOwn&) = delete;
    KeptOrOwn& operator=(const KeptOrOwn&) = delete;
    ~KeptOrOwn() { drop(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    void set(const T* v) {
        if (v == value_) return;
        drop();
        value_ = v;
    }

private:
    void drop() {
        if (value_->own) delete value_;
    }
    static inline const T none_{};
    const T* value_ = &none_;
};

// Where an attachment holds its child, shared by the attachments with the same values (bit
// for bit).
struct AttachPlace {
    Vec3 position;  // tenths of a node relative to the parent
    Vec3 rotation;  // degrees
    std::string bone;
    bool own = false;  // its attachment's alone
};

// An attachment, with the sine and cosine of the parent's yaw last seen (kept while it stays;
// at first those of a yaw of +0).
struct Attached {
    uint64_t parent_serial = 0;
    KeptOrOwn<AttachPlace> place;
    uint64_t seen_yaw_bits = 0;  // +0.0
    double cos_yaw = 1, sin_yaw = 0;

    Attachment attachment() const { return {parent_serial, place->bone, place->position, place->rotation}; }
};

// What an object shows of its sprite and animation, once it set either.
struct Looks {
    std::array<int, 2> sprite{0, 0};
    std::optional<Animation> animation;
};

// What an object shares with the others of its kind: its type name (players: the empty name),
// armour groups, texture modifier and looks. The registry keeps the kinds it knows for good; a
// kind past those belongs to its one object.
struct ObjectKind {
    TypeName entity_name;
    std::shared_ptr<const Groups> armor;
    std::shared_ptr<const std::string> texture_mod;  // none: empty
    std::shared_ptr<const Looks> looks;              // none: sprite frame {0, 0}, no animation
    bool own = false;  // its object's alone
};

// Serials of the objects attached to one. Most objects hold none or one (a mob its bar): one
// is kept in place, more in a list of their own.
class ChildSerials {
public:
    ChildSerials() = default;
    ChildSerials(const ChildSerials&) = delete;
    ChildSerials& operator=(const ChildSerials&) = delete;
    ~ChildSerials() { delete many(); }

    const uint64_t* begin() const {
        if (auto* m = many()) return m->data();
        return &bits_;
    }
    const uint64_t* end() const {
        if (auto* m = many()) return m->data() + m->size();
        return &bits_ + (bits_ != 0);
    }
    bool empty() const { return bits_ == 0; }
    void push_back(uint64_t serial);
    // Drops every entry of the serial; the others keep their order.
    void erase(uint64_t serial);

private:
    using List = std::vector<uint64_t>;
    static constexpr uint64_t MANY = uint64_t(1) << 63;
    // The list's address, shifted by one (its low bit is 0), beside the MANY bit.
    List* many() const { return bits_ & MANY ? reinterpret_cast<List*>((bits_ & ~MANY) << 1) : nullptr; }
    void hold(List* list) { bits_ = MANY | (reinterpret_cast<uint64_t>(list) >> 1); }
    uint64_t bits_ = 0;  // 0: none; one serial below MANY; or MANY and a list
};

struct ServerObject {
    // What the step loop and the handles read of every object comes first, then the motion and
    // the grid; the rest is read by the calls that need it. What a child's step reads of its
    // parent (serial, facing_pending, pos, the yaw) lies within the first 96 bytes.
    uint64_t serial = 0;
    std::unique_ptr<EntityScript> script;
    std::unique_ptr<Attached> attach;
    uint64_t created_step = 0;  // its first step comes in the step after this one
    // Shared by the objects of a type until one of them changes its own (then copied).
    std::shared_ptr<ObjectProperties> props;
    PlayerData* player = nullptr;
    bool is_player = false;
    bool removal_pending = false;
    bool deactivating = false;
    bool on_ground = false;
    // Whether children held any when the object pass children_pass began (set on its first
    // change in that pass).
    bool had_children = false;
    bool facing_pending = false;

    Vec3 pos;
    // The yaw, read through yaw(). Automatic facing leaves the velocity it faces (x here, z in
    // facing_z, facing_pending set), made into the yaw when it is read.
    double yaw_or_facing_x = 0;
    double facing_z = 0;
    // spatial grid bookkeeping
    int64_t cell = INT64_MIN;
    uint32_t cell_index = 0;
    Vec3 vel, acc;
    uint64_t children_pass = 0;
    ChildSerials children;  // serials of objects attached to this one

    double hp = 10;
    KeptOrOwn<ObjectKind> kind;  // its type name, armour groups, texture modifier and looks

    const std::string& entity_name() const { return kind->entity_name; }
    const Groups& armor() const { return *kind->armor; }

    // Properties this object may change without changing those of others.
    ObjectProperties& own_props() {
        settle_facing();  // made with the facing offset it was left with
        if (props.use_count() != 1) props = std::make_shared<ObjectProperties>(*props);
        return *props;
    }

    double yaw() {
        settle_facing();
        return yaw_or_facing_x;
    }
    void set_yaw(double y) {
        facing_pending = false;
        yaw_or_facing_x = y;
    }
    // Automatic facing toward the horizontal velocity (x, z), left to be made when read; only
    // for a finite facing offset (the yaw made is then finite).
    void face(double x, double z) {
        yaw_or_facing_x = x;
        facing_z = z;
        facing_pending = true;
    }
    // Whether yaw() is finite, without making it.
    bool yaw_finite() const { return facing_pending || std::isfinite(yaw_or_facing_x); }
    void settle_facing() {
        if (!facing_pending) return;
        facing_pending = false;
        yaw_or_facing_x = facing_yaw(yaw_or_facing_x, facing_z, *props->automatic_face_movement_dir);
    }
    // The yaw that faces the horizontal velocity (x, z), turned by offset_deg, in [0, 2 pi).
    static double facing_yaw(double x, double z, double offset_deg) {
        constexpr double TWO_PI = 6.283185307179586;
        double yaw = std::atan2(-x, z) + offset_deg * TWO_PI / 360.0;
        yaw = std::fmod(yaw, TWO_PI);
        if (yaw < 0) yaw += TWO_PI;
        return yaw;
    }
};

class ObjectStore {
public:
    struct Slot {
        std::unique_ptr<ServerObject> obj;
        EntityScript* script = nullptr;  // the object's, so that asking for it reads the slot alone
        uint32_t gen = 1;
        uint32_t parent = UINT32_MAX;  // the parent's slot while attached (checked by serial)
    };

    ServerObject* get(ObjectRef r) {
        if (r.slot() >= slots_.size()) return nullptr;
        Slot& s = slots_[r.slot()];
        if (s.gen != r.generation()) return nullptr;
        return s.obj.get();
    }
    // The script of a live object (nullptr for a stale handle or a player).
    EntityScript* script(ObjectRef r) const {
        if (r.slot() >= slots_.size()) return nullptr;
        const Slot& s = slots_[r.slot()];
        return s.gen == r.generation() ? s.script : nullptr;
    }
    ServerObject* at(uint32_t slot) { return slot < slots_.size() ? slots_[slot].obj.get() : nullptr; }
    ObjectRef ref(uint32_t slot) const { return ObjectRef(slot, slots_[slot].gen); }
    // The live object with a creation serial, and its slot.
    ServerObject* by_serial(uint64_t serial, uint32_t* slot = nullptr);
    ObjectRef create(std::unique_ptr<ServerObject> o);
    void destroy(uint32_t slot);
    // Asks the memory of a slot's object to be fetched ahead of its use: for an attached one
    // the lines up to its grid bookkeeping (what its step reads of itself), else up to its motion.
    void prefetch(uint32_t slot) const {
        if (slot >= slots_.size() || !slots_[slot].obj) return;
        const ServerObject* obj = slots_[slot].obj.get();
        const char* o = reinterpret_cast<const char*>(obj);
        auto last_byte = [](const auto& field) { return reinterpret_cast<const char*>(&field + 1) - 1; };
        __builtin_prefetch(o);
        __builtin_prefetch(o + 64);
        if (slots_[slot].parent != UINT32_MAX) {
            __builtin_prefetch(last_byte(obj->cell));
        } else {
            __builtin_prefetch(o + 128);
            __builtin_prefetch(last_byte(obj->acc));
        }
    }
    // The slot of an attached object's parent (UINT32_MAX: none), kept beside the object so
    // that the step loop can ask for the parent ahead of its use without reading the child.
    uint32_t parent_slot(uint32_t slot) const { return slots_[slot].parent; }
    void set_parent_slot(uint32_t slot, uint32_t parent) { slots_[slot].parent = parent; }
    // The two stages of fetching a parent ahead: its slot, then (once that is in) its object.
    void prefetch_parent_slot(uint32_t slot) const {
        if (slot < slots_.size() && slots_[slot].parent < slots_.size()) __builtin_prefetch(&slots_[slots_[slot].parent]);
    }
    void prefetch_parent(uint32_t slot) const {
        if (slot >= slots_.size()) return;
        const uint32_t parent = slots_[slot].parent;
        if (parent >= slots_.size() || !slots_[parent].obj) return;
        const char* o = reinterpret_cast<const char*>(slots_[parent].obj.get());
        __builtin_prefetch(o);
        __builtin_prefetch(o + 64);
        __builtin_prefetch(o + 95);
    }
    // Slots of live objects in creation order.
    const std::vector<uint32_t>& order();
    // (serial, slot) of live objects in creation order (while one is held, removed ones' too).
    const std::vector<std::pair<uint64_t, uint32_t>>& creation_order();
    // The creation order's first entries as they stood when it was taken. While one is kept,
    // order() leaves the entries of removed objects in place, so that a walk reads them by index.
    class HeldOrder {
    public:
        explicit HeldOrder(ObjectStore& s) : s_(s), n_(s.creation_order().size()) { ++s_.order_holds_; }
        HeldOrder(const HeldOrder&) = delete;
        HeldOrder& operator=(const HeldOrder&) = delete;
        ~HeldOrder() {
            if (--s_.order_holds_ == 0 && !s_.gone_.empty()) s_.order_dirty_ = true;
        }
        size_t size() const { return n_; }
        const std::pair<uint64_t, uint32_t>& operator[](size_t i) const { return s_.created_[i]; }
        auto begin() const { return s_.created_.cbegin(); }
        auto end() const { return s_.created_.cbegin() + ptrdiff_t(n_); }

    private:
        ObjectStore& s_;
        size_t n_;
    };
    size_t count() const { return live_; }
    void moved(uint32_t slot);  // position changed: update the grid
    // Asks for what moved(slot) reads beside the object.
    void prefetch_upkeep(uint32_t slot) const {
        if (slot < placements_.size()) __builtin_prefetch(&placements_[slot]);
        if (slot < keyed_slots_.size()) __builtin_prefetch(&keyed_slots_[slot]);
    }
    // Where an object stands, kept beside the objects so that walks over all of them need
    // not touch each one.
    struct Placement {
        V3i block;                        // the block containing its position
        V3i seen_block;                   // the block it stood in when that was last seen active
        uint64_t seen_version = 0;        // and the deactivation version then; 0: never
    };
    Placement& placement(uint32_t slot) { return placements_[slot]; }
    // (serial, slot) of objects that were created or moved into another block since they were
    // last taken (some twice, some gone since).
    std::vector<std::pair<uint64_t, uint32_t>> take_unsettled() {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        out.swap(unsettled_);
        for (auto& [serial, slot] : out) listed_[slot] = 0;
        return out;
    }
    // Lists the object again (it stays to be looked at).
    void unsettle(uint32_t slot) {
        if (listed_[slot]) return;
        listed_[slot] = 1;
        unsettled_.emplace_back(slots_[slot].obj->serial, slot);
    }
    std::vector<ObjectRef> in_radius(const Vec3& p, double r);
    // f(slot) for every object within r of p, in no particular order (objects.cpp).
    template <class F>
    void for_each_in_radius(const Vec3& p, double r, F&& f);
    // Files the object under its search key; empty: under none.
    void set_key(uint32_t slot, std::string_view key);
    // The id of a search key, 0 when no object was ever filed under it.
    uint32_t key_id(std::string_view key) const;
    // f(slot) for the objects of a key id among those for_each_in_radius finds (objects.cpp).
    template <class F>
    void for_each_keyed_in_radius(uint32_t key, const Vec3& p, double r, F&& f);
    uint64_t next_serial() const { return next_serial_; }

private:
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<std::pair<uint64_t, uint32_t>> created_;  // (serial, slot) in creation order
    std::vector<uint32_t> order_;
    std::vector<uint64_t> gone_;  // serials removed since order() last dropped them
    bool order_dirty_ = false;
    int order_holds_ = 0;  // HeldOrder's kept
    size_t live_ = 0;
    uint64_t next_serial_ = 1;
    std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
    std::vector<Placement> placements_;  // per slot
    std::vector<std::pair<uint64_t, uint32_t>> unsettled_;
    std::vector<uint8_t> listed_;  // per slot: in unsettled_
    std::vector<std::pair<uint64_t, uint32_t>> radius_scratch_;
    template <class Keep, class F>
    void walk_radius(const Vec3& p, double r, Keep&& keep, F&& f);
    struct Keyed {
        uint32_t key = 0;    // 0: none
        uint32_t index = 0;  // in its key's members
    };
    // The objects filed under a key, each with a copy of its position kept by moved(), and
    // their indexes by grid cell (the cells of cells_): a count near a point reads these alone.
    struct KeyMember {
        Vec3 pos;
        uint32_t slot;
        uint32_t cell_index;  // in cells[cell of the object]
    };
    struct KeyGrid {
        std::vector<KeyMember> members;
        CellLists cells;
        void take_from_cell(uint32_t i, int64_t cell);
    };
    std::vector<Keyed> keyed_slots_;  // per slot
    std::vector<KeyGrid> keyed_;      // per key id - 1
    std::map<std::string, uint32_t, std::less<>> key_ids_;
    KeyMember& key_member(uint32_t slot) { return keyed_[keyed_slots_[slot].key - 1].members[keyed_slots_[slot].index]; }
    void refile_keyed(uint32_t slot, int64_t from, int64_t to);
    void unfile_keyed(uint32_t slot, int64_t cell);
};

struct Aabb {
    Vec3 min, max;
};

// How a node of one content id collides, derived from its definition.
struct CollisionShape {
    enum Kind : uint8_t { none, cube, boxes };
    Kind kind = cube;
    bool facedir = false;
    const std::vector<Box>* list = nullptr;  // kind boxes
};

// ---- the server -----------------------------------------------------------------------

struct WorldConf {
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::string> get(std::string_view k) const;
};
// "true", "1", "yes" and "false", "0", "no".
std::optional<bool> parse_bool(std::string_view text);

// What one save writes, gathered in one step: serialized blocks, players and the clocks.
struct SaveBatch {
    std::vector<std::pair<int64_t, std::string_view>> blocks;  // data held in bytes
    std::unordered_map<int64_t, size_t> block_index;  // key -> position in blocks
    PagedBytes bytes;
    std::vector<std::pair<std::string, std::string>> players;
    // Unreadable player records to keep aside, in the same transaction (name, record).
    std::vector<std::pair<std::string, std::string>> kept_players;
    double game_time = 0, time_of_day = 0;
    std::vector<V3i> written;        // the blocks of this step that it holds
    std::set<int64_t> with_objects;  // blocks saved with active objects in them

    void put_block(int64_t key, std::string_view data);
    std::optional<std::string_view> block(int64_t key) const;
};

// A periodic save written by its own thread while the world steps on.
struct BackgroundSave {
    SaveBatch batch;
    std::thread thread;
    std::atomic<bool> done{false};
    std::optional<std::string> error;  // set by the thread before done
    std::optional<std::string> moved;  // why block writes moved to their own table, if they did
};

// A periodic save gathered over several steps. Each block is taken (serialized with the save
// strings of the objects standing in it) at the step it is taken, within a time budget per
// step; the objects saved are those that lived when it began, each exactly once. A block
// changed after it was taken goes with the next save.
struct SaveGathering {
    SaveBatch batch;
    uint64_t first_new_serial = 0;  // objects created since wait for the next save
    std::vector<V3i> pending;       // blocks still to take
    // The savable objects (serial, slot) of each block when it began, and those found to have
    // moved in when the block they left was taken, in creation order.
    std::unordered_map<V3i, std::vector<std::pair<uint64_t, uint32_t>>> objects;
    std::unordered_set<int64_t> taken;
    std::vector<uint64_t> held;  // per object slot: the serial of the object it holds there

    bool holds(uint32_t slot, uint64_t serial) const { return slot < held.size() && held[slot] == serial; }
    // False when it held the object already.
    bool hold(uint32_t slot, uint64_t serial) {
        if (holds(slot, serial)) return false;
        if (held.size() <= slot) held.resize(slot + 1, 0);
        held[slot] = serial;
        return true;
    }
    // Objects that reached a block after it was taken, added to its data at the end.
    std::unordered_map<int64_t, std::vector<StoredObject>> late;
};

struct ForcedArea {
    V3i minp, maxp;  // blocks
};

struct AfterCall {
    double due;
    uint64_t order;
    uint64_t added_step;  // runs in a later step than the one that added it
    std::function<void()> fn;
};

class ServerImpl {
public:
    ServerImpl(Server& owner, const ServerOptions& options);
    ~ServerImpl();

    Server& owner;
    const ServerOptions& options;
    std::unique_ptr<WorldLock> world_lock;  // released last
    WorldConf conf;
    Registries reg;
    Map map;
    ObjectStore objects;
    std::map<std::string, PlayerData, std::less<>> players;
    // Unreadable player records (name, record), kept aside by the next save that goes through
    // (in the transaction that writes the fresh ones); records that cannot be read at all are
    // never written.
    std::vector<std::pair<std::string, std::string>> kept_players;
    std::set<std::string, std::less<>> unreadable_players;
    // Players besides the admin whose chat the console prints (players the console plays).
    std::set<std::string, std::less<>> console_players;
    Clock clock;
    Random random;
    JobQueue jobs;
    StepBudget budget;
    double jobs_ms = 0;       // the job queue's time in this step
    double step_rest_ms = 0;  // the time of the last step besides its jobs
    double step_start_ms = 0;  // the millisecond clock when this step began
    Capture capture;
    bool capture_on = false;
    Server::Stats stats;

    std::unique_ptr<Mapgen> mapgen;
    std::string mapgen_name;
    uint64_t seed = 0;
    double time_speed = 72;
    double dtime_default = 0.09;
    double save_interval = 30;
    double save_timer = 0;
    static constexpr double SAVE_RETRY_S = 10;
    bool save_failed = false;  // the last save failed as a whole
    double last_saved_game_time = 0;

    bool closed = false;  // the final save ran: nothing more is written
    int active_block_range = 2;
    double block_unload_timeout = 30;

    std::unique_ptr<Database> db;
    // Set when map.sqlite as a whole cannot be read: the run loops stop, and the server exits
    // with a failure.
    std::optional<std::string> failure;
    std::set<int64_t> corrupt_blocks;
    std::set<int64_t> snapshot_blocks;  // blocks saved with active objects in them

    std::vector<ForcedArea> forced;
    std::set<V3i> active_blocks;
    // The blocks players and forced areas need, kept while what they depend on stays the same.
    std::set<V3i> needed;
    std::vector<V3i> needed_inputs;
    bool needed_fresh = false;     // needed matches needed_inputs
    uint64_t needed_generation = 1;  // counts the changes of needed
    // block_state_version when every needed block was last found loaded and active; 0: not so.
    uint64_t needed_complete_version = 0;
    uint64_t block_state_version = 1;  // counts blocks becoming active, inactive or leaving memory
    // Counts blocks becoming inactive: a block seen active stays so while it stays the same (an
    // active block never leaves memory without becoming inactive first).
    uint64_t deactivation_version = 1;
    uint64_t objects_looked_version = 0;  // deactivation_version when every object was last looked at
    // The active blocks in the order of active_blocks, while block_state_version stays.
    const std::vector<Block*>& active_block_list();
    std::vector<Block*> active_block_list_;
    uint64_t active_block_list_version = 0;
    // The active blocks holding node timers, in the same order (a block whose timers all went
    // stays until the list is made again), so that the timer pass reads only those.
    const std::vector<Block*>& active_timer_blocks();
    // Before a timer is added to a block without one.
    void timers_starting(Block& b);
    std::vector<Block*> active_timer_blocks_;
    uint64_t active_timer_blocks_version = 0;
    std::set<V3i> evict_queue;
    static constexpr size_t MAX_EVICT_QUEUE = 4096;
    // Block and player storage without a world folder.
    std::unordered_map<int64_t, std::string> memory_blocks;
    std::unordered_map<std::string, std::string> memory_players;
    double unload_scan_timer = 0;
    uint64_t timer_pass = 0;
    std::vector<AfterCall> after_calls;
    uint64_t after_order = 0;

    // Forms and detached inventories.
    std::map<std::string, ShownForm, std::less<>> last_forms;
    struct Detached {
        Inventory inv;
        DetachedInventoryCallbacks cb;
    };
    std::map<std::string, std::unique_ptr<Detached>, std::less<>> detached;

    // Packages.
    std::vector<std::string> loaded_packages;
    std::string current_package;
    bool loading = false;
    bool shutdown_requested = false;

    // Callback boundary: removals are flushed when the outermost callback returns.
    int callback_depth = 0;
    std::vector<ObjectRef> pending_removals;

    // Periodic actions.
    struct AbmState {
        AbmDef def;
        double timer = 0;
        std::vector<content_t> content;            // resolved node names
        std::vector<content_t> neighbor_content;
        bool resolved_for_unknown = false;
    };
    std::vector<AbmState> abm_states;
    bool abms_resolved = false;
    size_t abm_content_count = 0;

    std::ofstream debug_log;
    std::vector<Aabb> physics_scratch_;  // collision boxes near the body being stepped
    std::vector<CollisionShape> collision_shapes;  // per content id
    uint64_t collision_shapes_version = UINT64_MAX;
    light::LightState* light_state = nullptr;  // the light module's, held in a state slot

    // ---- operations ----
    template <class F>
    void guarded(const char* what, F&& f) {
        ++callback_depth;
        try {
            f();
        } catch (const std::exception& e) {
            report_exception(what, e.what());
        } catch (...) {
            report_exception(what, "unknown exception");
        }
        if (--callback_depth == 0 && !pending_removals.empty()) flush_removals();
    }
    void report_exception(const char* what, const char* msg);
    void flush_removals();

    void write_log(LogLevel level, std::string_view text);
    void write_console(std::string_view text);

    // Locks the world folder, reads and checks world.conf, opens map.sqlite.
    void open_world();
    void init_builtins();
    void save_blocks(SaveBatch& batch);
    void load_packages();

    // Blocks.
    Block* emerge_block(V3i bp);       // load or generate; nullptr for a corrupt block
    Block* load_block(V3i bp);         // from the database only
    void generate_chunk(V3i chunk);
    bool chunk_generated(V3i chunk);
    void activate_block(Block& b);
    void deactivate_block(Block& b);
    void manage_blocks(double dtime);
    // Deactivates a block and queues it to leave memory after the next save writes it.
    void retire_block(V3i bp);
    // Retired blocks that are clean, inactive and not needed leave memory, batch by batch for
    // about budget_ms (at least one batch); the rest wait in evict_ready for the next call.
    // Never while a save is gathered: its blocks are read from it only once it is handed on.
    void evict_retired_blocks(double budget_ms = std::numeric_limits<double>::infinity());
    std::vector<V3i> evict_ready;
    void store_and_deactivate(ObjectRef r);
    std::set<V3i> needed_blocks() const;
    // What needed_blocks() depends on.
    std::vector<V3i> needed_inputs_now() const;
    // Brings `needed` up to date; true when it changed.
    bool refresh_needed();
    // Storage reads; they throw DatabaseError.
    std::optional<std::string> stored_block(int64_t key);
    bool stored_block_exists(int64_t key);
    // Whether a block is stored, or may be (unreadable storage counts as stored).
    bool block_stored(V3i bp);
    // A block read failed: a damaged block is corrupt from now on, any other failure stops the server.
    void block_read_failed(V3i bp, const DatabaseError& e);
    void mark_corrupt(V3i bp, const std::string& why);  // logged once
    void fail_world(const std::string& why);
    // Retires the blocks and saves at once, so they leave memory now.
    void unload_blocks(const std::vector<V3i>& blocks);
    void register_builtin_privileges_and_commands();
    void register_builtin_entities();

    // Nodes.
    bool set_node(V3i p, MapNode n, bool run_handlers);
    void on_node_changed(V3i p, Block& b, content_t old_content, content_t new_content);

    // Objects.
    ObjectRef add_entity(const Vec3& p, const std::string& name, std::string_view staticdata, double dtime_s);
    void step_objects(double dtime);
    uint64_t object_pass_ = 0;  // counts the passes of step_objects
    // To be called before a change of p.children.
    void note_children_change(ServerObject& p);
    // The live parent of an attached object, or nullptr.
    ServerObject* attach_parent(uint32_t slot, ServerObject& child);
    // Armour groups shared among the objects that have them.
    std::shared_ptr<const Groups> default_armor();
    std::shared_ptr<const Groups> shared_armor(const Groups& g);
    // Gives the object the kind of these values (a known one when there is room to know it).
    void set_kind(ServerObject& o, ObjectKind values);
    // The place of an attachment with these values (a known one when there is room to know it).
    const AttachPlace* attach_place(const Vec3& position, const Vec3& rotation, std::string bone);
    void physics_step(uint32_t slot, ServerObject& o, double dtime);
    // Keeps a block's collision rows in step with a node set at index i.
    void collision_node_changed(Block& b, size_t i);
    // Asks the nodes a body's next physics step reads to be fetched ahead of it.
    void prefetch_physics(const ServerObject& o);
    void move_object(uint32_t slot, ServerObject& o, const Vec3& p);
    void store_object_in_block(ServerObject& o);
    // Takes an object out of the world (removed or unloaded); its handle goes stale.
    void deactivate_object(uint32_t slot, bool removed);

    // Players.
    ObjectRef join_player(std::string_view name, std::optional<Vec3> pos);
    // A player's data, loaded from storage on first use; nullptr for an unknown player unless create.
    PlayerData* player_data(std::string_view name, bool create);
    void leave_player(std::string_view name);
    void save_players(SaveBatch& batch);
    Vec3 spawn_position();
    // A player at 0 hit points dies: back at the spawn point with full health, inventory kept.
    void respawn_if_dead(uint32_t slot, ServerObject& o);

    // Steps.
    void step(double dtime);
    void run_after_calls();
    void run_abms(double dtime);
    void run_node_timers(double dtime);
    // Saves everything now, in one transaction, after any save still being written.
    void save();
    // Starts the periodic save when it is due (a failed one is tried again at a bounded rate).
    void save_when_due(double dtime);
    // The periodic save: gathered now, written by a thread (in memory worlds: at once).
    void periodic_save(double budget_ms = SAVE_GATHER_MS);
    // Takes in a finished background save (waiting for it when asked); false while one runs.
    bool finish_background_save(bool wait);
    void gather_save(SaveBatch& batch);
    // After a save's data was taken: blocks count as clean, snapshot blocks noted, retired
    // blocks leave memory (for about evict_budget_ms, the rest in the next steps).
    void saved(SaveBatch& batch, double evict_budget_ms = std::numeric_limits<double>::infinity());
    // After a save's transaction went through.
    void committed(const SaveBatch& batch);
    // Tells, once, that block writes moved to their own table (when why is set).
    void blocks_moved(const std::optional<std::string>& why);

    // The periodic save being gathered, if any.
    std::unique_ptr<SaveGathering> gathering;
    static constexpr double SAVE_GATHER_MS = 5;  // of each step's time
    // The last step was near the step budget and left its share of the save's work to this one.
    bool save_work_put_off = false;
    void start_gathering();
    // Takes blocks for about budget_ms (at least one); true when the save was handed on.
    bool continue_gathering(double budget_ms);
    // Hands the save on; retired blocks leave memory for about evict_budget_ms.
    void finish_gathering(double evict_budget_ms);
    // Its blocks go with the next save, which gathers everything anew.
    void drop_gathering();
    // Serializes a block into the save being gathered, unless it was taken already.
    void take_block(Block& b);
    // Before a change of a block (nodes, metadata, timers, stored objects, activation): a save
    // being gathered keeps it as it was.
    void keep_block(Block& b) {
        if (gathering) take_nodes(b);
    }
    // An object of the save found away from its block when that is taken: it joins the list
    // of the block it stands in when that is still to be taken, or that block's data now.
    void follow_object(ServerObject& o, uint32_t slot, V3i now);
    // Serializes a block without its active objects, which join at its turn.
    void take_nodes(Block& b);
    // An object that lived when the save began, not yet in it, goes into the block it stands
    // in (data: its save string, when the caller has it).
    void keep_object(ServerObject& o, const std::string* data = nullptr);
    bool savable(const ServerObject& o) const {
        return !o.is_player && o.script && o.props->static_save;
    }

    std::unique_ptr<Database> writer_db;  // the background saves' own connection
    std::unique_ptr<BackgroundSave> background_save;
    // Frees the last committed background save (its mapped bytes and indexes) off the step.
    std::thread releasing;
    void release_later(std::unique_ptr<BackgroundSave> done);
    // Blocks of a background save that failed, written again by the next save.
    SaveBatch unsaved;
};

// The server of this thread's current step or call, or nullptr.
extern constinit thread_local Server* g_current;
inline ServerImpl& impl() { return g_current->impl(); }
// The current server's implementation, or nullptr without one.
inline ServerImpl* impl_or_null() { return g_current ? &g_current->impl() : nullptr; }

// Blocks.
std::string serialize_block(const Block& b, const Registries& reg, const std::vector<StoredObject>& extra_objects);
// Adds objects to a block's serialized data.
void append_block_objects(std::string& data, const std::vector<StoredObject>& objects);
// Throws std::runtime_error with a reason on corrupt data.
std::unique_ptr<Block> deserialize_block(V3i pos, std::string_view data, Registries& reg);

// Physics.

// Content ids of names and "group:x" entries (unknown stored names included).
std::vector<bool> content_set(const std::vector<std::string>& names);

// Light: updates after a node change and after a chunk was generated.
void light_block_changed(ServerImpl& s, V3i p);
void light_chunk_generated(ServerImpl& s, V3i minp, V3i maxp);
// Light: a block read from storage gets its light; blocks leaving the map leave their bottom
// layer's sunlight behind for the blocks below them.
void light_block_loaded(ServerImpl& s, Block& b);
void light_blocks_unloading(ServerImpl& s, const std::vector<Block*>& blocks);

}  // namespace platform
