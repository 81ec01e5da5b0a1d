// Node access, metadata, timers and node searches.

#include <algorithm>
#include <array>
#include <optional>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// Null covers two cases alike: a position outside the world and a block that is not loaded.
Block* block_at(V3i p) {
    if (!in_world(p)) return nullptr;
    return impl().map.get(block_of(p));
}

// A registered node of exactly this name wins. A known but unregistered name gives way to what its
// alias resolves to, and a name found neither way gets its id from id_for_stored_name.
content_t content_for(const std::string& name) {
    Registries& reg = impl().reg;
    if (auto it = reg.node_ids.find(name); it != reg.node_ids.end()) {
        content_t id = it->second;
        if (reg.nodes_by_id[id]->registered) return id;
    }
    std::string resolved = resolve_alias(name);
    if (auto it = reg.node_ids.find(resolved); it != reg.node_ids.end()) return it->second;
    return reg.id_for_stored_name(name);
}

}  // namespace

// The index is an open hash table with linear probing. Its size must stay a power of two, because
// probing wraps with a mask, and at least half of it stays empty, so that every probe ends. A null
// block marks an empty slot, so b must not be null. A key already present gets its block replaced.
void Map::index_put(uint64_t key, Block* b) {
    // With 1024 slots, 512 entries still fit; the next put doubles the table to 2048. The nested
    // puts below cannot grow it again, since the old entries fill at most a quarter of the new
    // table.
    if (2 * (index_used_ + 1) > index_.size()) {
        std::vector<Entry> old = std::move(index_);
        index_.assign(std::max<size_t>(1024, 2 * old.size()), Entry{});
        index_used_ = 0;
        for (const Entry& e : old)
            if (e.block) index_put(e.key, e.block);
    }
    for (size_t i = home(key);; i = (i + 1) & (index_.size() - 1)) {
        Entry& e = index_[i];
        if (e.block && e.key != key) continue;
        if (!e.block) ++index_used_;
        e = {key, b};
        return;
    }
}

// Simply emptying the slot would cut the probe chain, and lookups would miss entries stored after
// it. So later entries of the run are shifted back until the hole can stay empty. An absent key
// changes nothing.
void Map::index_remove(uint64_t key) {
    if (index_.empty()) return;
    const size_t mask = index_.size() - 1;
    size_t i = home(key);
    while (index_[i].block && index_[i].key != key) i = (i + 1) & mask;
    if (!index_[i].block) return;
    // Entries after the hole that would no longer be found move back into it.
    for (size_t j = (i + 1) & mask; index_[j].block; j = (j + 1) & mask) {
        size_t h = home(index_[j].key);
        // True when the entry's home lies after hole i and up to j, counted around the table's
        // end; such an entry is found without passing the hole and stays. With the hole at 5 and
        // an entry at 7, home 6 stays, while home 4 moves to 5 and leaves the hole at 7. With the
        // hole at 1022 of 1024 and an entry at 1, home 1023 stays.
        bool between = i <= j ? (h > i && h <= j) : (h > i || h <= j);
        if (between) continue;
        index_[i] = index_[j];
        i = j;
    }
    index_[i] = Entry{};
    --index_used_;
}

Node get_node(V3i p) {
    MapNode n = impl().map.get_node(p);
    return Node{node_def(n.content).name, n.param1, n.param2};
}

MapNode get_node_raw(V3i p) { return impl().map.get_node(p); }

const MapNode* block_nodes_raw(V3i blockpos) {
    Block* b = impl().map.get(blockpos);
    return b ? b->nodes.data() : nullptr;
}

const NodeDef& get_node_def(V3i p) { return node_def(impl().map.get_node(p).content); }

bool is_loaded(V3i p) { return block_at(p) != nullptr; }

// Without handlers only the node value changes, and its metadata and timer stay. With handlers
// both are erased, even when the content stays the same, and the order is on_destruct, the write,
// after_destruct, on_construct. Returns false when the block is not loaded.
bool ServerImpl::set_node(V3i p, MapNode n, bool run_handlers) {
    Block* b = block_at(p);
    if (!b) return false;
    size_t i = size_t(block_index(p));
    MapNode old = b->nodes[i];
    if (!run_handlers) {
        keep_block(*b);
        b->nodes[i] = n;
        b->dirty = true;
        // A change of param1 or param2 alone skips the collision and light updates.
        if (old.content != n.content) {
            collision_node_changed(*b, i);
            on_node_changed(p, *b, old.content, n.content);
        }
        return true;
    }
    const NodeDef& olddef = node_def(old.content);
    // Runs before the write and the erasing, so the handler can still read the old node, its
    // metadata and its timer.
    if (olddef.on_destruct) olddef.on_destruct(p);
    b = block_at(p);  // a handler may have unloaded nothing, but stay safe
    if (!b) return false;
    keep_block(*b);
    b->nodes[i] = n;
    b->meta.erase(uint16_t(i));
    b->timers.erase(uint16_t(i));
    b->dirty = true;
    collision_node_changed(*b, i);
    on_node_changed(p, *b, old.content, n.content);
    // The node is already replaced here, so the handler gets the old one as a value, built from
    // the copy taken at the start.
    if (olddef.after_destruct) olddef.after_destruct(p, Node{olddef.name, old.param1, old.param2});
    const NodeDef& newdef = node_def(n.content);
    if (newdef.on_construct) newdef.on_construct(p);
    return true;
}

void ServerImpl::on_node_changed(V3i p, Block& b, content_t old_content, content_t new_content) {
    (void)old_content;
    b.abm_candidate = true;
    // The new content is only added to the block's content record; the old one is not taken out.
    // The record may therefore name contents that are gone, and searches treat it as a hint, not
    // as proof.
    if (b.contents_valid) b.mark_content(new_content);
    light_block_changed(*this, p);
}

namespace {
constexpr size_t MAX_NODE_NAME = 256;

// Checked before content_for, so a refused name never reaches the registries. The log gets the
// length only, which keeps an oversized name out of it.
bool usable_name(const std::string& name) {
    if (!name.empty() && name.size() <= MAX_NODE_NAME) return true;
    log_error("set_node: refused a node name of " + std::to_string(name.size()) + " bytes");
    return false;
}
}  // namespace

bool set_node(V3i p, const Node& n) {
    if (!usable_name(n.name)) return false;
    return impl().set_node(p, MapNode{content_for(n.name), n.param1, n.param2}, true);
}

// Runs no handlers and keeps metadata and timer, unlike set_node.
bool swap_node(V3i p, const Node& n) {
    if (!usable_name(n.name)) return false;
    return impl().set_node(p, MapNode{content_for(n.name), n.param1, n.param2}, false);
}

bool remove_node(V3i p) { return set_node(p, Node{"air", 0, 0}); }

// ---- metadata -------------------------------------------------------------------------

namespace {

// Null for a position outside the world, an unloaded block or a node without metadata. The pointer
// leads into the block's own storage, so it must not be kept across a metadata change.
const MetaFields* meta_fields(V3i p) {
    if (!in_world(p)) return nullptr;
    Block* b = impl().map.get(block_of(p));  // block_at, in line
    return b ? b->meta.find(uint16_t(block_index(p))) : nullptr;
}

// The stored text of a key, or null: reads copy nothing.
const std::string* meta_value(V3i p, std::string_view key) {
    const MetaFields* f = meta_fields(p);
    if (!f) return nullptr;
    // Nodes hold few fields: walking them in order compares each key once.
    if (f->size() <= 4) {
        for (const auto& [k, v] : *f)
            if (k == key) return &v;
        return nullptr;
    }
    auto it = f->find(key);
    return it == f->end() ? nullptr : &it->second;
}

}  // namespace

std::string NodeMetaRef::get_string(std::string_view key) const {
    const std::string* v = meta_value(pos_, key);
    return v ? *v : std::string();
}

// An empty value removes the key, and removing the last field drops the node's whole entry. After
// setting a key to an empty text, contains is therefore false and get_string still returns an
// empty text.
void NodeMetaRef::set_string(std::string_view key, std::string_view value) {
    Block* b = block_at(pos_);
    if (!b) return;
    impl().keep_block(*b);
    uint16_t i = uint16_t(block_index(pos_));
    if (value.empty()) {
        MetaFields* f = b->meta.find(i);
        if (!f) return;
        if (auto it = f->find(key); it != f->end()) f->erase(it);
        if (f->empty()) b->meta.erase(i);
    } else {
        // Creates the node's entry if it has none; a field is stored right after, so no empty
        // entry stays behind.
        MetaFields& f = b->meta[i];
        if (auto it = f.find(key); it != f.end())
            it->second.assign(value);
        else
            f.emplace(std::string(key), std::string(value));
    }
    b->dirty = true;
}

int64_t NodeMetaRef::get_int(std::string_view key) const {
    const std::string* v = meta_value(pos_, key);
    if (!v) return 0;
    if (auto i = plain_integer(*v)) return *i;
    if (auto i = parse_integer(*v)) return *i;
    // The bounds lie just inside the range of int64_t, because converting a double beyond it is
    // undefined. NaN fails both comparisons and ends in the 0 below. The fraction is cut off: 3.7
    // gives 3 and -3.7 gives -3.
    if (auto n = parse_number(*v); n && *n > -9.2e18 && *n < 9.2e18) return int64_t(*n);
    return 0;
}

void NodeMetaRef::set_int(std::string_view key, int64_t value) { set_string(key, std::to_string(value)); }

double NodeMetaRef::get_float(std::string_view key) const {
    const std::string* v = meta_value(pos_, key);
    return v ? parse_number(*v).value_or(0) : 0;
}

void NodeMetaRef::set_float(std::string_view key, double value) {
    char buf[40];
    // 17 significant digits bring a double back unchanged. The longest result takes 24 characters,
    // so 40 bytes are enough.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    set_string(key, buf);
}

bool NodeMetaRef::contains(std::string_view key) const { return meta_value(pos_, key) != nullptr; }

std::vector<std::pair<std::string, std::string>> NodeMetaRef::to_list() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (const MetaFields* f = meta_fields(pos_))
        for (auto& [k, v] : *f) out.emplace_back(k, v);
    return out;
}

void NodeMetaRef::clear() {
    if (Block* b = block_at(pos_)) {
        // Checked first, so that clearing a node without metadata does not mark the block dirty.
        if (b->meta.find(uint16_t(block_index(pos_)))) {
            impl().keep_block(*b);
            b->meta.erase(uint16_t(block_index(pos_)));
            b->dirty = true;
        }
    }
}

// ---- node timers ----------------------------------------------------------------------

void NodeTimerRef::set(double timeout, double elapsed) {
    Block* b = block_at(pos_);
    if (!b) return;
    impl().keep_block(*b);
    // Must come before the insertion: afterwards the block's first timer could no longer be told
    // from a later one.
    if (b->timers.empty()) impl().timers_starting(*b);
    b->timers[uint16_t(block_index(pos_))] = NodeTimerState{timeout, elapsed};
    b->dirty = true;
}

void NodeTimerRef::stop() {
    if (Block* b = block_at(pos_))
        if (b->timers.count(uint16_t(block_index(pos_)))) {
            impl().keep_block(*b);
            b->timers.erase(uint16_t(block_index(pos_)));
            b->dirty = true;
        }
}

namespace {
const NodeTimerState* timer_state(V3i p) {
    Block* b = block_at(p);
    if (!b) return nullptr;
    auto it = b->timers.find(uint16_t(block_index(p)));
    return it == b->timers.end() ? nullptr : &it->second;
}
}  // namespace

double NodeTimerRef::get_timeout() const {
    auto* t = timer_state(pos_);
    return t ? t->timeout : 0;
}
double NodeTimerRef::get_elapsed() const {
    auto* t = timer_state(pos_);
    return t ? t->elapsed : 0;
}
bool NodeTimerRef::is_started() const { return timer_state(pos_) != nullptr; }

// Works in two phases, because handlers may start, stop or erase timers and change nodes. First
// every timer advances and the due ones are copied out; then the copies fire one by one, each
// checked against the live timer. A timer started by a handler first advances in the next pass.
void ServerImpl::run_node_timers(double dtime) {
    struct Due {
        V3i pos;
        uint16_t index;
        NodeTimerState t;
    };
    uint64_t pass = ++timer_pass;
    std::vector<Due> due;
    for (Block* b : active_timer_blocks()) {
        if (b->timers.empty()) continue;
        V3i bp = b->pos;
        V3i origin = block_origin(bp);
        for (auto& [i, t] : b->timers) {
            // With a timeout of 1.0 and steps of 0.4, the timer fires on the third step and
            // on_timer gets about 1.2. A restart begins at 0, so the excess 0.2 is not carried
            // over.
            t.elapsed += dtime;
            if (t.elapsed >= t.timeout) {
                // Stamps the live timer. One that a handler sets anew is a fresh state without
                // this stamp, which is how the second phase tells the two apart.
                t.firing_pass = pass;
                due.push_back({origin + index_offset(i), i, t});
            }
        }
    }
    for (auto& d : due) {
        // Skip a timer an earlier handler stopped, replaced or cleared with set_node.
        Block* b = map.get(block_of(d.pos));
        if (!b) continue;
        auto it = b->timers.find(d.index);
        if (it == b->timers.end() || it->second.firing_pass != pass) continue;
        keep_block(*b);
        // Removed before the handler runs, so a timer found afterwards is one the handler started
        // itself.
        b->timers.erase(it);
        b->dirty = true;
        guarded("node timer", [&] {
            // Looked up now rather than when the timer was collected: an earlier handler may have
            // swapped the node, which keeps its timer.
            const NodeDef& def = get_node_def(d.pos);
            if (!def.on_timer) return;
            bool again = def.on_timer(d.pos, d.t.elapsed);
            // A true result repeats the old timeout from zero, unless the handler has already set
            // a timer of its own.
            if (again && !NodeTimerRef(d.pos).is_started()) NodeTimerRef(d.pos).set(d.t.timeout, 0);
        });
    }
}

// ---- searches -------------------------------------------------------------------------

namespace {

// The content ids of node names and "group:x" names, in order and once each.
std::vector<content_t> content_ids(const std::vector<std::string>& names) {
    Registries& reg = impl().reg;
    std::vector<content_t> ids;
    for (auto& n : names) {
        if (n.rfind("group:", 0) == 0) {
            std::string g = n.substr(6);
            for (size_t id = 0; id < reg.nodes_by_id.size(); ++id)
                if (group_of(reg.nodes_by_id[id]->groups, g) > 0) ids.push_back(content_t(id));
        } else {
            if (auto it = reg.node_ids.find(n); it != reg.node_ids.end()) ids.push_back(it->second);
            std::string r = resolve_alias(n);
            if (auto it = reg.node_ids.find(r); it != reg.node_ids.end()) ids.push_back(it->second);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

std::vector<bool> content_set(const std::vector<std::string>& names) {
    std::vector<bool> set(impl().reg.nodes_by_id.size(), false);
    for (content_t id : content_ids(names)) set[id] = true;
    return set;
}

namespace {

// The wanted content ids of a search, and a quick test for each node.
struct Wanted {
    std::vector<content_t> ids;  // ignore left out
    std::vector<bool> set;
    explicit Wanted(const std::vector<std::string>& names) : ids(content_ids(names)) {
        std::erase(ids, CONTENT_IGNORE);
        if (ids.size() > 1) {
            // The ids are sorted, so the last is the largest and sets the size; larger contents
            // fail the range test in the call operator.
            set.assign(ids.back() + 1u, false);
            for (content_t id : ids) set[id] = true;
        }
    }
    bool operator()(content_t c) const {
        if (ids.size() == 1) return c == ids[0];
        return c < set.size() && set[c];
    }
    // A false result rules the block out, while a true one only means that its nodes must be
    // looked at.
    bool may_hold(Block* b) const {
        return std::any_of(ids.begin(), ids.end(), [b](content_t id) { return b->may_contain(id); });
    }
};

// The box of a search inside the world, its blocks, and the centre's block.
struct SearchBox {
    V3i lo, hi, b0, b1, centre;
    SearchBox(V3i c, int radius) {
        // Computed in 64 bits so that a large radius cannot overflow. A box wholly outside the
        // world comes out inverted: a centre at WORLD_LIMIT + 10 with radius 5 starts at
        // WORLD_LIMIT + 5 but ends at WORLD_LIMIT - 1, and empty() reports it. A negative radius
        // inverts the box too.
        auto lo1 = [&](int v) { return int(std::max<int64_t>(int64_t(v) - radius, -WORLD_LIMIT + 1)); };
        auto hi1 = [&](int v) { return int(std::min<int64_t>(int64_t(v) + radius, WORLD_LIMIT - 1)); };
        lo = {lo1(c.x), lo1(c.y), lo1(c.z)};
        hi = {hi1(c.x), hi1(c.y), hi1(c.z)};
        b0 = block_of(lo);
        b1 = block_of(hi);
        centre = block_of(c);
    }
    bool empty() const { return lo.x > hi.x || lo.y > hi.y || lo.z > hi.z; }
    // Calls f(block position) for every block of the box, ring by ring around the centre's
    // block, until f returns true.
    template <class F>
    bool any_block(F&& f) const {
        if (empty()) return false;
        const V3i& m = centre;
        // The farthest side of the box sets the number of rings: block x from -1 to 2 around
        // centre 0 needs rings up to 2. The loops below cut each ring to the box.
        const int rings = std::max({m.x - b0.x, b1.x - m.x, m.y - b0.y, b1.y - m.y, m.z - b0.z, b1.z - m.z});
        for (int k = 0; k <= rings; ++k)
            for (int z = std::max(b0.z, m.z - k); z <= std::min(b1.z, m.z + k); ++z)
                for (int y = std::max(b0.y, m.y - k); y <= std::min(b1.y, m.y + k); ++y) {
                    // On the outer z or y faces of ring k the whole x row belongs to the ring.
                    // Elsewhere only its two ends do, as the blocks between them were visited in
                    // smaller rings. For k = 1 in the centre's own row, that leaves x - 1 and x +
                    // 1.
                    if (std::abs(z - m.z) == k || std::abs(y - m.y) == k) {
                        for (int x = std::max(b0.x, m.x - k); x <= std::min(b1.x, m.x + k); ++x)
                            if (f(V3i{x, y, z})) return true;
                    } else {
                        if (m.x - k >= b0.x && m.x - k <= b1.x && f(V3i{m.x - k, y, z})) return true;
                        if (k > 0 && m.x + k >= b0.x && m.x + k <= b1.x && f(V3i{m.x + k, y, z})) return true;
                    }
                }
        return false;
    }
};

}  // namespace

namespace {

// The wanted ids of the last few searches' names, until names or node groups change. A
// search takes its entry by reference: searches run no callbacks, so none nests in another.
struct WantedCache {
    static constexpr size_t SLOTS = 8;
    struct Entry {
        std::vector<std::string> names;
        Wanted wanted;
    };
    std::array<std::optional<Entry>, SLOTS> entries;
    std::optional<uint64_t> version;
    size_t next = 0;
};

const Wanted& wanted_for(const std::vector<std::string>& names) {
    ServerImpl& s = impl();
    WantedCache& c = s.owner.state<WantedCache>();
    if (c.version != s.reg.names_version) {
        for (auto& e : c.entries) e.reset();
        c.version = s.reg.names_version;
    }
    // Names are compared in order: the same names listed differently take a slot of their own.
    for (auto& e : c.entries)
        if (e && e->names == names) return e->wanted;
    auto& e = c.entries[c.next++ % WantedCache::SLOTS];
    e.emplace(WantedCache::Entry{names, Wanted(names)});
    return e->wanted;
}

// Where searches last found each content (a few slots, by content id): a node that still
// holds it and lies in the next search's box answers that search at once.
struct FoundNodes {
    static constexpr size_t SLOTS = 8;
    std::array<std::pair<content_t, V3i>, SLOTS> at{};  // CONTENT_IGNORE: empty
    FoundNodes() { at.fill({CONTENT_IGNORE, V3i{}}); }
};

}  // namespace

// Only says whether a match exists, not which is nearest, so a remembered node may answer before
// the blocks are scanned.
bool any_node_near(V3i c, int radius, const std::vector<std::string>& names, bool search_center) {
    const Wanted& wanted = wanted_for(names);
    if (wanted.ids.empty()) return false;
    const SearchBox box(c, radius);
    if (box.empty()) return false;
    Map& map = impl().map;
    auto& found = impl().owner.state<FoundNodes>().at;
    auto inside = [&](V3i p) {
        return p.x >= box.lo.x && p.x <= box.hi.x && p.y >= box.lo.y && p.y <= box.hi.y && p.z >= box.lo.z &&
               p.z <= box.hi.z && (search_center || p != c);
    };
    for (content_t id : wanted.ids) {
        const auto& [content, p] = found[id % FoundNodes::SLOTS];
        // The map is asked again because the node may have changed or left since it was
        // remembered; any wanted content there will do.
        if (content == id && inside(p) && wanted(map.get_node(p).content)) return true;
    }
    // Block by block from the centre out; the first match ends it.
    return box.any_block([&](V3i bp) {
        Block* b = map.get(bp);
        if (!b || !wanted.may_hold(b)) return false;
        const V3i o = block_origin(bp);
        // Cuts the block to the box: for x from 5 to 20 and blocks of 16, the block at 0 is
        // scanned from 5 to 15 and the one at 16 from 16 to 20.
        const V3i lo{std::max(box.lo.x, o.x), std::max(box.lo.y, o.y), std::max(box.lo.z, o.z)};
        const V3i hi{std::min(box.hi.x, o.x + BLOCK_SIZE - 1), std::min(box.hi.y, o.y + BLOCK_SIZE - 1),
                     std::min(box.hi.z, o.z + BLOCK_SIZE - 1)};
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y) {
                // Nodes along x lie next to each other, so one index per row is enough and the
                // pointer moves along with x.
                const MapNode* n = &b->nodes[size_t(block_index({lo.x, y, z}))];
                for (int x = lo.x; x <= hi.x; ++x, ++n)
                    if (wanted(n->content) && (search_center || V3i{x, y, z} != c)) {
                        found[n->content % FoundNodes::SLOTS] = {n->content, V3i{x, y, z}};
                        return true;
                    }
            }
        return false;
    });
}

// Works in three steps: the centre itself, a lower bound for the distance taken from whole blocks,
// then hollow boxes from that bound outwards.
std::optional<V3i> find_node_near(V3i c, int radius, const std::vector<std::string>& names, bool search_center) {
    const Wanted wanted(names);
    Map& map = impl().map;
    auto match = [&](V3i p) { return wanted(map.get_node(p).content); };
    if (search_center && match(c)) return c;
    // Only loaded blocks that may hold a wanted node can give a result: the search starts at
    // the cube distance of the nearest of them.
    int64_t first = int64_t(radius) + 1;
    if (!wanted.ids.empty()) {
        const SearchBox box(c, radius);
        box.any_block([&](V3i bp) {
            Block* b = map.get(bp);
            if (!b || !wanted.may_hold(b)) return false;
            const V3i o = block_origin(bp);
            // Distance along one axis from v to the block's span, 0 inside it. For a block from 0
            // to 15, v = 20 gives 5 and v = -3 gives 3.
            auto gap = [](int v, int lo) { return std::max({0, lo - v, v - (lo + BLOCK_SIZE - 1)}); };
            first = std::min<int64_t>(first, std::max({gap(c.x, o.x), gap(c.y, o.y), gap(c.z, o.z)}));
            // At 0 no block can be nearer, so the walk ends. Otherwise it goes on, because block
            // rings do not rank node distances: one neighbouring block may start 1 node away and
            // another 16.
            return first == 0;
        });
    }
    if (first > radius) return std::nullopt;
    // The nearest node by cube distance, and among equally near ones the first in z, y, x
    // order. Hollow boxes of growing radius are scanned row by row, a block at a time, so a
    // miss costs one scan of the box; the first hollow box that holds a match holds the answer.
    int inner = int(std::max<int64_t>(0, first - 1));  // nothing nearer than first
    std::vector<int> radii;
    // Halves from the full radius down, and the list is then read backwards. For radius 10 and
    // first 3, inner is 2 and the radii are 10, 5, 3: the scans cover distance 3, then 4 to 5,
    // then 6 to 10.
    for (int r = radius; r > inner; r = (r + 1) / 2) {
        radii.push_back(r);
        // Halving 1 rounds up to 1 again, so without this the loop would not end when inner is 0.
        if (r == 1) break;
    }
    for (auto it = radii.rbegin(); it != radii.rend(); ++it) {
        const int r = *it;
        std::optional<V3i> best;
        int best_d = r + 1;
        // One row piece, a block at a time.
        auto run = [&](int y, int z, int x0, int x1) {
            V3i p{c.x + x0, c.y + y, c.z + z};
            const int last = c.x + x1;
            while (p.x <= last) {
                // The last x of this block or of the row piece. Rounding down keeps negative
                // positions right: with blocks of 16, x = -5 gives -1, not 15.
                const int end = std::min(last, floor_div(p.x, BLOCK_SIZE) * BLOCK_SIZE + BLOCK_SIZE - 1);
                if (!in_world(p)) {  // only nodes at the world's edge
                    ++p.x;
                    continue;
                }
                if (Block* b = map.get(block_of(p)); b && wanted.may_hold(b)) {
                    const MapNode* n = &b->nodes[size_t(block_index(p))];
                    for (int x = p.x; x <= end; ++x, ++n) {
                        if (!wanted(n->content)) continue;
                        int d = std::max({std::abs(x - c.x), std::abs(y), std::abs(z)});
                        // One hollow box can span several distances, so the scan goes on after a
                        // match. The strict comparison keeps the first of equally near nodes in
                        // scan order.
                        if (d < best_d) {
                            best = V3i{x, p.y, p.z};
                            best_d = d;
                        }
                    }
                }
                p.x = end + 1;
            }
        };
        for (int z = -r; z <= r; ++z)
            for (int y = -r; y <= r; ++y) {
                // Rows beyond the inner cube are scanned whole; the others skip -inner to inner,
                // which is already ruled out. With inner 0 this leaves out just the centre, which
                // was tested above or is not wanted.
                if (std::abs(z) > inner || std::abs(y) > inner) {
                    run(y, z, -r, r);
                } else {
                    run(y, z, -r, -inner - 1);
                    run(y, z, inner + 1, r);
                }
            }
        // Larger boxes hold only nodes farther away than this match.
        if (best) return best;
        inner = r;
    }
    return std::nullopt;
}

// Takes the corners in any order and returns matches in z, y, x order. Each position is looked up
// by itself, so the cost grows with the volume of the box, loaded or not.
std::vector<V3i> find_nodes_in_area(V3i minp, V3i maxp, const std::vector<std::string>& names) {
    std::vector<V3i> out;
    if (minp.x > maxp.x) std::swap(minp.x, maxp.x);
    if (minp.y > maxp.y) std::swap(minp.y, maxp.y);
    if (minp.z > maxp.z) std::swap(minp.z, maxp.z);
    auto set = content_set(names);
    Map& map = impl().map;
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int y = minp.y; y <= maxp.y; ++y)
            for (int x = minp.x; x <= maxp.x; ++x) {
                MapNode n = map.get_node({x, y, z});
                // content_set may include ignore, unlike Wanted, so it is excluded here.
                if (n.content != CONTENT_IGNORE && n.content < set.size() && set[n.content]) out.push_back({x, y, z});
            }
    return out;
}

bool any_node_in_area(V3i minp, V3i maxp, const std::vector<std::string>& names) {
    const Wanted& wanted = wanted_for(names);
    if (wanted.ids.empty()) return false;
    // The box inside the world, a block at a time. Blocks are not asked what they may hold:
    // that scans a fresh block whole, and the boxes asked are small.
    auto lo1 = [](int a, int b) { return std::max(std::min(a, b), -WORLD_LIMIT + 1); };
    auto hi1 = [](int a, int b) { return std::min(std::max(a, b), WORLD_LIMIT - 1); };
    const V3i lo{lo1(minp.x, maxp.x), lo1(minp.y, maxp.y), lo1(minp.z, maxp.z)};
    const V3i hi{hi1(minp.x, maxp.x), hi1(minp.y, maxp.y), hi1(minp.z, maxp.z)};
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return false;
    const V3i b0 = block_of(lo), b1 = block_of(hi);
    Map& map = impl().map;
    for (int bz = b0.z; bz <= b1.z; ++bz)
        for (int by = b0.y; by <= b1.y; ++by)
            for (int bx = b0.x; bx <= b1.x; ++bx) {
                Block* b = map.get({bx, by, bz});
                // An unloaded block holds no match and is passed over whole.
                if (!b) continue;
                const V3i o = block_origin({bx, by, bz});
                const V3i l{std::max(lo.x, o.x), std::max(lo.y, o.y), std::max(lo.z, o.z)};
                const V3i h{std::min(hi.x, o.x + BLOCK_SIZE - 1), std::min(hi.y, o.y + BLOCK_SIZE - 1),
                            std::min(hi.z, o.z + BLOCK_SIZE - 1)};
                for (int z = l.z; z <= h.z; ++z)
                    for (int y = l.y; y <= h.y; ++y) {
                        const MapNode* n = &b->nodes[size_t(block_index({l.x, y, z}))];
                        for (int x = l.x; x <= h.x; ++x, ++n)
                            if (wanted(n->content)) return true;
                    }
            }
    return false;
}

}  // namespace platform
