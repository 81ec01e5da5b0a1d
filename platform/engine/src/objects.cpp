// The object store, the spatial grid and the object handle.

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <unordered_map>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

constexpr int GRID_CELL = 8;
constexpr double TWO_PI = 6.283185307179586;

// Floors, so -0.5 falls in cell -1 and 17 in cell 2. Huge and infinite values are clamped and NaN
// goes to the upper end, because converting them to an integer directly would be undefined.
int64_t cell_coord(double c) {
    double f = std::floor(c / GRID_CELL);
    if (!(f > -1e15 && f < 1e15)) return f < 0 ? int64_t(-1e15) : int64_t(1e15);
    return int64_t(f);
}
// Keeps 21 bits per axis, which is unique for cells -1048576..1048575. Beyond that the coordinates
// wrap and distant cells share a key, so a key alone does not prove that an object is near; the
// radius walks test the distance as well.
int64_t pack_cell(int64_t x, int64_t y, int64_t z) {
    return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
}
int64_t cell_of(const Vec3& p) { return pack_cell(cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)); }

// Whether cell_of(p) is cell, by comparisons alone: floor(c / 8) is u exactly when
// u <= c / 8 < u + 1, for u the field's coordinate (sign-extended).
bool in_cell(int64_t cell, const Vec3& p) {
    auto axis = [](int64_t field, double c) {
        // The xor and the subtraction restore the sign of a 21-bit field: 0x1FFFFF becomes
        // 0x0FFFFF, then -1. Positions outside the range of the key, and NaN, give false, which
        // merely sends moved() down its full comparison.
        const double u = double(((field & 0x1FFFFF) ^ 0x100000) - 0x100000), q = c / GRID_CELL;
        return u <= q && q < u + 1;
    };
    return axis(cell >> 42, p.x) && axis(cell >> 21, p.y) && axis(cell, p.z);
}

// Whether block_of(node_pos(p)) is b, by comparisons alone: floor(c + 0.5) lies in the block's
// nodes 16b..16b+15 exactly when 16b <= c + 0.5 < 16b + 16.
bool in_block(const V3i& b, const Vec3& p) {
    auto axis = [](int32_t bc, double c) {
        // Block 1 thus covers 15.5 <= c < 31.5, since a node reaches half a unit to either side of
        // its centre.
        const double t = c + 0.5, lo = double(bc) * BLOCK_SIZE;
        return lo <= t && t < lo + BLOCK_SIZE;
    };
    return axis(b.x, p.x) && axis(b.y, p.y) && axis(b.z, p.z);
}

// Bounds the linear search in share_equal, which compares whole values.
constexpr size_t MAX_SHARED_VALUES = 256;

// One copy of a value for the objects that hold equal ones; the first few values are kept known.
template <class T>
std::shared_ptr<const T> share_equal(std::vector<std::shared_ptr<const T>>& known, const T& v) {
    for (const auto& k : known)
        if (*k == v) return k;
    auto made = std::make_shared<const T>(v);
    // The list holds a reference of its own, so a listed value outlives the objects using it. Once
    // the list is full, new values still work but equal ones are no longer shared.
    if (known.size() < MAX_SHARED_VALUES) known.push_back(made);
    return made;
}

}  // namespace

std::shared_ptr<const Groups> ServerImpl::default_armor() {
    static const Groups fleshy{{"fleshy", 100}};
    return shared_armor(fleshy);
}

// The shared groups are const and belong to several objects at once: an object's armor is changed
// by replacing its pointer, as set_armor_groups does.
std::shared_ptr<const Groups> ServerImpl::shared_armor(const Groups& g) { return share_equal(reg.armor_groups, g); }

// ---- ChildSerials ---------------------------------------------------------------------

void ChildSerials::push_back(uint64_t serial) {
    // A lone child is stored in bits_ itself and needs no allocation. A list is made for a second
    // child, or for a serial that is zero or not below MANY.
    if (bits_ == 0 && serial != 0 && serial < MANY) {
        bits_ = serial;
        return;
    }
    List* m = many();
    if (!m) {
        m = new List;
        // The serial held so far goes in first, so the children stay in the order they were
        // attached.
        if (bits_ != 0) m->push_back(bits_);
        hold(m);
    }
    m->push_back(serial);
}

void ChildSerials::erase(uint64_t serial) {
    List* m = many();
    if (!m) {
        if (bits_ == serial) bits_ = 0;
        return;
    }
    std::erase(*m, serial);
    // An emptied list is freed and the object returns to the compact form. A list that shrinks to
    // one entry stays a list.
    if (m->empty()) {
        delete m;
        bits_ = 0;
    }
}

// ---- ObjectStore ----------------------------------------------------------------------

ObjectRef ObjectStore::create(std::unique_ptr<ServerObject> o) {
    uint32_t slot;
    // A freed slot is taken again before the array grows. Its generation was raised in destroy(),
    // so handles to the former occupant do not match the new one.
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.push_back({});
    }
    // Serials only grow and are not handed out twice by this counter, so appending here keeps
    // created_ sorted for the binary search in by_serial().
    o->serial = next_serial_++;
    created_.emplace_back(o->serial, slot);
    order_.push_back(slot);
    slots_[slot].obj = std::move(o);
    // A second, unowned pointer to the script, kept in the slot so that it is found without
    // reading the object. destroy() has to clear it.
    slots_[slot].script = slots_[slot].obj->script.get();
    ++live_;
    ServerObject& obj = *slots_[slot].obj;
    if (placements_.size() < slots_.size()) {
        placements_.resize(slots_.size());
        listed_.resize(slots_.size());
    }
    placements_[slot] = {.block = block_of(node_pos(obj.pos))};
    listed_[slot] = 0;
    unsettle(slot);
    // The object remembers its cell and its place in that cell's list, so it can later be taken
    // out without a search. Both must change together with the list.
    obj.cell = cell_of(obj.pos);
    auto& v = cells_[obj.cell];
    obj.cell_index = uint32_t(v.size());
    v.push_back(slot);
    return ObjectRef(slot, slots_[slot].gen);
}

// Takes the object out of the grid and the key index while it can still be read, then frees it.
// Its entry in created_ stays until order() next runs. Calling this on an empty slot does nothing.
void ObjectStore::destroy(uint32_t slot) {
    Slot& s = slots_[slot];
    if (!s.obj) return;
    ServerObject& o = *s.obj;
    auto it = cells_.find(o.cell);
    if (it != cells_.end()) {
        auto& v = it->second;
        // The last entry fills the gap and is told its new place. If the object is itself the last
        // one, this assigns it to itself and the pop removes it.
        uint32_t last = v.back();
        v[o.cell_index] = last;
        slots_[last].obj->cell_index = o.cell_index;
        v.pop_back();
        if (v.empty()) cells_.erase(it);
    }
    // Must run before the object is reset, since the key index is left by way of the cell the
    // object is in.
    if (slot < keyed_slots_.size() && keyed_slots_[slot].key != 0) {
        unfile_keyed(slot, o.cell);
        keyed_slots_[slot] = {};
    }
    gone_.push_back(o.serial);
    s.script = nullptr;
    s.parent = UINT32_MAX;
    s.obj.reset();
    // Raising the generation is what makes the remaining handles to this slot stale.
    ++s.gen;
    free_.push_back(slot);
    --live_;
    order_dirty_ = true;
}

ServerObject* ObjectStore::by_serial(uint64_t serial, uint32_t* slot) {
    // Serials rise in creation order; entries of removed objects stay until order() drops them.
    auto it = std::lower_bound(created_.begin(), created_.end(), serial,
                               [](const std::pair<uint64_t, uint32_t>& e, uint64_t s) { return e.first < s; });
    if (it == created_.end() || it->first != serial) return nullptr;
    ServerObject* o = slots_[it->second].obj.get();
    // The entry may be out of date: its slot can be empty or hold a newer object, so the serial is
    // compared again. On failure *slot is left as it was.
    if (!o || o->serial != serial) return nullptr;
    if (slot) *slot = it->second;
    return o;
}

// Creation order, compacted on demand. Removals only collect serials in gone_, so many of them
// cost one pass here. The returned reference is to the live list, which create() appends to.
const std::vector<uint32_t>& ObjectStore::order() {
    if (order_dirty_) {
        // The serials removed since the last pass are dropped; the objects need not be read.
        std::sort(gone_.begin(), gone_.end());
        // Merges two ascending lists. With created serials 1, 2, 4, 7 and gone 7, 2 (sorted to 2,
        // 7), the pass keeps 1 and 4, rebuilding order_ and created_ side by side.
        auto gone = gone_.begin();
        order_.clear();
        auto kept = created_.begin();
        for (const auto& e : created_) {
            while (gone != gone_.end() && *gone < e.first) ++gone;
            if (gone != gone_.end() && *gone == e.first) continue;
            *kept++ = e;
            order_.push_back(e.second);
        }
        created_.erase(kept, created_.end());
        gone_.clear();
        order_dirty_ = false;
    }
    return order_;
}

const std::vector<std::pair<uint64_t, uint32_t>>& ObjectStore::creation_order() {
    // Called for its effect: it drops the removed entries from created_ when there are some.
    order();
    return created_;
}

// Must be called after each change of an object's position. It brings the copy in the key index,
// the block and the grid cell up to date, in rising order of cost.
void ObjectStore::moved(uint32_t slot) {
    ServerObject& o = *slots_[slot].obj;
    const bool keyed = slot < keyed_slots_.size() && keyed_slots_[slot].key != 0;
    // Done even when the cell stays the same, because the keyed radius search measures from this
    // copy and not from the object.
    if (keyed) key_member(slot).pos = o.pos;
    Placement& at = placements_[slot];
    if (in_block(at.block, o.pos) && in_cell(o.cell, o.pos)) return;  // the common case
    // Block and cell are checked apart: they have different sizes and are offset by half a node,
    // so either can change without the other.
    if (V3i b = block_of(node_pos(o.pos)); b != at.block) {
        at.block = b;
        unsettle(slot);
    }
    int64_t c = cell_of(o.pos);
    if (c == o.cell) return;
    // Needs both the old and the new cell, so it runs before o.cell is overwritten below.
    if (keyed) refile_keyed(slot, o.cell, c);
    auto& old = cells_[o.cell];
    uint32_t last = old.back();
    old[o.cell_index] = last;
    slots_[last].obj->cell_index = o.cell_index;
    old.pop_back();
    if (old.empty()) cells_.erase(o.cell);
    o.cell = c;
    // Looked up after the old list may have been erased; the reference to that list is not used
    // from here on.
    auto& v = cells_[c];
    o.cell_index = uint32_t(v.size());
    v.push_back(slot);
}

namespace {

// The grid cells of the box around a sphere.
struct CellBox {
    int64_t x0, x1, y0, y1, z0, z1;
    // Computed in double because the product of three long sides could overflow 64-bit integers.
    double cells() const { return double(x1 - x0 + 1) * double(y1 - y0 + 1) * double(z1 - z0 + 1); }
};
CellBox cell_box(const Vec3& p, double r) {
    return {cell_coord(p.x - r), cell_coord(p.x + r), cell_coord(p.y - r),
            cell_coord(p.y + r), cell_coord(p.z - r), cell_coord(p.z + r)};
}
// An infinite or huge radius becomes ten million, which keeps the square finite and the box
// coordinates bounded.
double clamped_radius(double r) { return std::min(r, 1e7); }

}  // namespace

// f(slot) for every object within r of p that keep(slot) holds for (asked first).
template <class Keep, class F>
void ObjectStore::walk_radius(const Vec3& p, double r, Keep&& keep, F&& f) {
    // Written this way round so that NaN is refused along with negative radii. A radius of 0 is
    // allowed and finds objects exactly at p.
    if (!(r >= 0)) return;
    r = clamped_radius(r);
    double r2 = r * r;
    auto consider = [&](uint32_t slot) {
        if (keep(slot) && (slots_[slot].obj->pos - p).length_sq() <= r2) f(slot);
    };
    CellBox box = cell_box(p, r);
    // Takes the shorter walk. For r = 10 around the origin the box spans cells -2..1 on each axis,
    // 64 in all; with fewer occupied cells than that, all of them are visited instead. The lists
    // are iterated in place, so the callback must not create, move or destroy objects.
    if (box.cells() > double(cells_.size())) {
        for (auto& [key, v] : cells_)
            for (uint32_t slot : v) consider(slot);
    } else {
        for (int64_t z = box.z0; z <= box.z1; ++z)
            for (int64_t y = box.y0; y <= box.y1; ++y)
                for (int64_t x = box.x0; x <= box.x1; ++x) {
                    auto it = cells_.find(pack_cell(x, y, z));
                    if (it == cells_.end()) continue;
                    for (uint32_t slot : it->second) consider(slot);
                }
    }
}

template <class F>
void ObjectStore::for_each_in_radius(const Vec3& p, double r, F&& f) {
    walk_radius(p, r, [](uint32_t) { return true; }, f);
}

// The object must already be in the store, since its cell is read here. An empty key is ignored
// and the first key stays: later calls for the same object change nothing.
void ObjectStore::set_key(uint32_t slot, std::string_view key) {
    if (keyed_slots_.size() < slots_.size()) keyed_slots_.resize(slots_.size());
    if (key.empty() || keyed_slots_[slot].key != 0) return;
    auto it = key_ids_.find(key);
    if (it == key_ids_.end()) {
        // Key ids are the index in keyed_ plus one, which leaves 0 free to mean that an object has
        // no key.
        it = key_ids_.emplace(std::string(key), uint32_t(keyed_.size() + 1)).first;
        keyed_.emplace_back();
    }
    KeyGrid& grid = keyed_[it->second - 1];
    const ServerObject& o = *slots_[slot].obj;
    std::vector<uint32_t>& listed = grid.cells.at(o.cell);
    // Three links are made here: the slot knows its member index, the member knows its place in
    // the cell's list, and that list holds the member index. Whatever moves a member has to keep
    // all three in agreement.
    keyed_slots_[slot] = {it->second, uint32_t(grid.members.size())};
    grid.members.push_back({o.pos, slot, uint32_t(listed.size())});
    listed.push_back(keyed_slots_[slot].index);
}

// Takes member i out of its cell's list; the last of the list takes its place.
void ObjectStore::KeyGrid::take_from_cell(uint32_t i, int64_t cell) {
    std::vector<uint32_t>& v = *cells.find(cell);
    uint32_t at = members[i].cell_index, last = v.back();
    v[at] = last;
    members[last].cell_index = at;
    v.pop_back();
    if (v.empty()) cells.remove(cell);
}

// The member keeps its index, so keyed_slots_ needs no change; only the cell lists and the
// member's place in them do.
void ObjectStore::refile_keyed(uint32_t slot, int64_t from, int64_t to) {
    KeyGrid& grid = keyed_[keyed_slots_[slot].key - 1];
    uint32_t i = keyed_slots_[slot].index;
    grid.take_from_cell(i, from);
    std::vector<uint32_t>& v = grid.cells.at(to);
    grid.members[i].cell_index = uint32_t(v.size());
    v.push_back(i);
}

// Removes the member from its cell first, because that step reads members[i], which the last
// member then overwrites.
void ObjectStore::unfile_keyed(uint32_t slot, int64_t cell) {
    KeyGrid& grid = keyed_[keyed_slots_[slot].key - 1];
    uint32_t i = keyed_slots_[slot].index, last = uint32_t(grid.members.size() - 1);
    grid.take_from_cell(i, cell);
    if (i != last) {
        // The last member takes the freed index, in its cell's list too.
        KeyMember& m = grid.members[i] = grid.members[last];
        keyed_slots_[m.slot].index = i;
        (*grid.cells.find(slots_[m.slot].obj->cell))[m.cell_index] = i;
    }
    grid.members.pop_back();
}

// Gives 0 for a key that no object has used, and the keyed search returns at once for that.
uint32_t ObjectStore::key_id(std::string_view key) const {
    auto it = key_ids_.find(key);
    return it == key_ids_.end() ? 0 : it->second;
}

// The same objects as for_each_in_radius, by the shorter of two walks: the key's members, or
// the key's cells of the grid's walk (those of the box, or all of them when the box holds more
// cells than the grid).
template <class F>
void ObjectStore::for_each_keyed_in_radius(uint32_t key, const Vec3& p, double r, F&& f) {
    if (key == 0 || key > keyed_.size() || !(r >= 0)) return;
    const KeyGrid& grid = keyed_[key - 1];
    r = clamped_radius(r);
    double r2 = r * r;
    CellBox box = cell_box(p, r);
    bool whole_grid = box.cells() > double(cells_.size());
    // Estimates the cost of the cell walk: all live objects when the box is larger than the grid,
    // otherwise the cells of the box. With 30 members and a box of 64 cells, testing the 30
    // members is cheaper.
    double grid_walk = whole_grid ? double(live_) : box.cells();
    if (double(grid.members.size()) <= grid_walk) {
        for (const KeyMember& m : grid.members)
            if ((m.pos - p).length_sq() <= r2) f(m.slot);
        return;
    }
    // Reached only with a box no larger than the grid: in the other case the members, being live
    // objects themselves, cannot outnumber live_, and the walk above has returned.
    for (int64_t z = box.z0; z <= box.z1; ++z)
        for (int64_t y = box.y0; y <= box.y1; ++y)
            for (int64_t x = box.x0; x <= box.x1; ++x) {
                const std::vector<uint32_t>* listed = grid.cells.find(pack_cell(x, y, z));
                if (!listed) continue;
                for (uint32_t i : *listed) {
                    const KeyMember& m = grid.members[i];
                    if ((m.pos - p).length_sq() <= r2) f(m.slot);
                }
            }
}

// The grid yields objects in no useful order, so they are sorted by serial and come back in
// creation order. The scratch list keeps its room between calls.
std::vector<ObjectRef> ObjectStore::in_radius(const Vec3& p, double r) {
    std::vector<std::pair<uint64_t, uint32_t>>& found = radius_scratch_;
    found.clear();
    for_each_in_radius(p, r, [&](uint32_t slot) { found.emplace_back(slots_[slot].obj->serial, slot); });
    std::sort(found.begin(), found.end());
    std::vector<ObjectRef> out;
    out.reserve(found.size());
    for (auto& [serial, slot] : found) out.push_back(ref(slot));
    return out;
}

// ---- adding, stepping and removing ----------------------------------------------------

ObjectRef ServerImpl::add_entity(const Vec3& p, const std::string& name, std::string_view staticdata, double dtime_s) {
    // An unknown type is logged and gives an empty handle. Otherwise the object is filled in,
    // stored, linked to its script, filed under its search key and activated, in that order.
    auto it = reg.entities.find(name);  // its key names the objects of the type
    if (it == reg.entities.end()) {
        write_log(LogLevel::error, "add_entity: unknown entity type '" + name + "' at " + printpos(p));
        return {};
    }
    const EntityDef& def = it->second;
    auto o = std::make_unique<ServerObject>();
    o->pos = p;
    // One set of properties per type, made from the definition at first use and then shared by its
    // objects.
    std::shared_ptr<ObjectProperties>& shared = reg.entity_props[name];
    if (!shared) shared = std::make_shared<ObjectProperties>(def.initial_properties);
    o->props = shared;
    o->armor = default_armor();
    o->hp = def.initial_properties.hp_max;
    o->entity_name = EntityName(it->first);
    // step_one skips an object whose created_step is the current step, so a new entity first moves
    // in the step after.
    o->created_step = stats.steps;
    std::unique_ptr<EntityScript> script;
    guarded("entity factory", [&] { script = def.factory(); });
    // When the factory yields nothing, a plain script stands in, so the code below can use the
    // script without a check.
    if (!script) script = std::make_unique<EntityScript>();
    o->script = std::move(script);
    EntityScript* raw = o->script.get();
    ObjectRef ref = objects.create(std::move(o));
    // The script gets its handle and name before search_key and on_activate run, as those may rely
    // on them. The raw pointer survives the move into the store because the script itself does not
    // move.
    raw->object = ref;
    raw->name = name;
    guarded("entity search key", [&] { objects.set_key(ref.slot(), raw->search_key()); });
    guarded("entity activation", [&] { raw->on_activate(staticdata, dtime_s); });
    return ref;
}

// Runs the handler, undoes the links to children and parent, then destroys the object. Repeated
// calls, including one from within the handler, stop at the deactivating flag.
void ServerImpl::deactivate_object(uint32_t slot, bool removed) {
    ServerObject* o = objects.at(slot);
    if (!o || o->deactivating) return;
    o->deactivating = true;  // its handler runs once, whatever it triggers
    keep_object(*o);         // into a save being gathered, as it was when that began
    // Taken before the handler runs, so that the check after it can tell whether this same object
    // is still in the slot.
    ObjectRef ref = objects.ref(slot);
    if (o->script) {
        // Removals the handler asks for wait until this object is gone.
        ++callback_depth;
        guarded("entity deactivation", [&] { o->script->on_deactivate(removed); });
        --callback_depth;
    }
    if (objects.get(ref) != o) return;
    // Children fall off; the parent forgets this child.
    for (uint64_t cs : o->children)
        if (ServerObject* c = objects.by_serial(cs)) c->attach.reset();
    if (o->attach)
        if (ServerObject* p = objects.by_serial(o->attach->parent_serial)) {
            // Recorded before the erase, so that a step in progress still knows whether the parent
            // had children when it began.
            note_children_change(*p);
            p->children.erase(o->serial);
        }
    // The player record outlives the object and must not go on pointing at a slot that may be used
    // again.
    if (o->player) o->player->slot = UINT32_MAX;
    objects.destroy(slot);
    // At the top level this takes out what the handler asked to remove. Inside flush_removals the
    // depth is above zero, so its loop does that work and there is no recursion.
    if (callback_depth == 0) flush_removals();
}

// Works in batches: the swap empties the list, so handlers can add to it while the batch is
// walked, and the loop goes on until no new requests appear. Handles whose object has gone
// meanwhile are skipped.
void ServerImpl::flush_removals() {
    while (!pending_removals.empty()) {
        std::vector<ObjectRef> batch;
        batch.swap(pending_removals);
        ++callback_depth;  // deactivation handlers may remove further objects
        for (ObjectRef r : batch)
            if (objects.get(r)) deactivate_object(r.slot(), true);
        --callback_depth;
    }
}

// Position, the player's copy of it and the grid change together here. Setting pos without moved()
// would leave the object filed under its old cell.
void ServerImpl::move_object(uint32_t slot, ServerObject& o, const Vec3& p) {
    o.pos = p;
    if (o.player) o.player->pos = p;
    objects.moved(slot);
}

// Steps the objects in creation order, except that an attached child older than its parent is held
// back until the parent has moved. An attached object follows its parent; the others, players
// apart, go through physics. Then the script's step runs.
void ServerImpl::step_objects(double dtime) {
    // (serial, slot) of the objects in creation order, taken before any step adds or removes
    // objects. The room is kept from step to step (a step run from inside a step starts its own).
    std::vector<std::pair<uint64_t, uint32_t>> order = std::move(step_order_);
    const auto& created = objects.creation_order();
    order.assign(created.begin(), created.end());
    // An attached child waits for its parent's turn when the parent comes later and held
    // children when the step began, so that it follows where the parent has moved to in
    // this step.
    uint64_t pass = ++object_pass_;
    // Holds positions in order rather than pointers, since objects can be destroyed while their
    // turn is pending.
    std::unordered_map<uint64_t, std::vector<size_t>> waiting;  // parent serial -> children
    // Whether an object of this step's order is there; serials rise in creation order.
    auto in_order = [&](uint64_t serial) {
        auto it = std::lower_bound(order.begin(), order.end(), serial,
                                   [](const std::pair<uint64_t, uint32_t>& e, uint64_t s) { return e.first < s; });
        return it != order.end() && it->first == serial;
    };
    auto waits = [&](size_t i, ServerObject& o) {
        // Serials rise with creation, so a parent with a smaller serial has had its turn. A parent
        // absent from this step's order will get no turn, and waiting for it would lose the child.
        if (!o.attach || o.attach->parent_serial <= order[i].first || !in_order(o.attach->parent_serial)) return false;
        ServerObject* p = attach_parent(order[i].second, o);
        // If the parent's children changed during this step, had_children holds the state from
        // before the first change; otherwise the present list is still that state.
        return p && (p->children_pass == pass ? p->had_children : !p->children.empty());
    };

    auto step_one = [&](size_t i) {
        uint32_t slot = order[i].second;
        ServerObject* o = objects.at(slot);
        // The slot may have been emptied or refilled since the order was taken, hence the serial
        // check.
        if (!o || o->serial != order[i].first || o->removal_pending || o->created_step == stats.steps) return;
        if (o->attach) {
            if (ServerObject* parent = attach_parent(slot, *o)) {
                Attached& a = *o->attach;
                // Attachment offsets are in tenths of a node: a position of 10 places the child
                // one node away.
                Vec3 off = a.position / 10.0;
                Vec3 to;
                // The yaw has to be finite for this shortcut, as the full path would multiply by
                // NaN and give a different result.
                if (off.x == 0 && off.z == 0 && parent->pos.x != 0 && parent->pos.z != 0 && parent->yaw_finite()) {
                    // Straight above or below: the turn adds a zero to coordinates that are not.
                    to = {parent->pos.x, parent->pos.y + off.y, parent->pos.z};
                } else {
                    const double yaw = parent->yaw();
                    uint64_t yaw_bits = std::bit_cast<uint64_t>(yaw);
                    // Sine and cosine are kept until the parent turns. Comparing bits rather than
                    // values lets a NaN yaw match itself and tells -0 from 0.
                    if (!a.seen || a.seen_yaw_bits != yaw_bits) {
                        a.cos_yaw = std::cos(yaw);
                        a.sin_yaw = std::sin(yaw);
                        a.seen_yaw_bits = yaw_bits;
                        a.seen = true;
                    }
                    double c = a.cos_yaw, s = a.sin_yaw;
                    // Turns the offset about the vertical axis. At a yaw of a quarter turn, (1, 0,
                    // 0) becomes (0, 0, 1).
                    Vec3 rotated{off.x * c - off.z * s, off.y, off.x * s + off.z * c};
                    to = parent->pos + rotated;
                }
                // A child of a resting parent stays where it is, and the grid need not know.
                if (o->player || std::memcmp(&to, &o->pos, sizeof to) != 0) move_object(slot, *o, to);
                // The child is carried, so it has no speed of its own and starts from rest once
                // detached.
                o->vel = {};
            } else {
                // The parent no longer exists. The child stays where it is for this step and falls
                // under physics from the next one.
                o->attach.reset();
            }
        } else if (!o->is_player) {
            physics_step(slot, *o, dtime);
        }
        if (o->script) {
            EntityScript* script = o->script.get();
            // Comes after the movement, so the script sees the position reached in this step.
            guarded("entity step", [&] { script->on_step(dtime); });
        }
    };
    // Steps an object, then the children that waited for it, and theirs.
    auto run = [&](size_t i) {
        step_one(i);
        if (waiting.empty()) return;
        // A stack instead of recursion, so long chains use no call depth. If C hangs on B and B on
        // A, created in the order C, B, A, then C and B wait, and A's turn steps A, B and C in
        // that order.
        std::vector<size_t> parents{i};
        while (!parents.empty()) {
            size_t p = parents.back();
            parents.pop_back();
            auto it = waiting.find(order[p].first);
            if (it == waiting.end()) continue;
            std::vector<size_t> children = std::move(it->second);
            // The list is moved out and its entry erased before the children run, so each waiting
            // child is stepped once.
            waiting.erase(it);
            for (size_t c : children) {
                step_one(c);
                parents.push_back(c);
            }
        }
    };
    // The memory of the object next in turn is asked for while this one steps; then, when its
    // first lines are in, what they point to: its script, its attachment or its nodes, and the
    // store's lines of it. An attached object's parent (stepped long before, its lines gone) is
    // asked for a turn earlier, its slot a turn before that.
    auto fetch_next = [&](size_t i) {
        if (i + 1 < order.size()) objects.prefetch(order[i + 1].second);
    };
    auto fetch_next_parts = [&](size_t i) {
        if (i + 3 < order.size()) objects.prefetch_parent_slot(order[i + 3].second);
        if (i + 2 < order.size()) objects.prefetch_parent(order[i + 2].second);
        if (i + 1 >= order.size()) return;
        const ServerObject* next = objects.at(order[i + 1].second);
        if (!next || next->serial != order[i + 1].first) return;
        __builtin_prefetch(next->script.get());
        objects.prefetch_upkeep(order[i + 1].second);
        if (next->attach) __builtin_prefetch(next->attach.get());
        else prefetch_physics(*next);
    };
    // Also calls run() for an object that has since gone: step_one then does nothing, but the
    // children waiting for it are still released.
    for (size_t i = 0; i < order.size(); ++i) {
        fetch_next(i);
        // The serial is compared before waits() looks at the attachment, since a reused slot would
        // show that of another object.
        if (ServerObject* o = objects.at(order[i].second); o && o->serial == order[i].first && waits(i, *o)) {
            waiting[o->attach->parent_serial].push_back(i);
            continue;
        }
        run(i);
        fetch_next_parts(i);
    }
    step_order_ = std::move(order);
}

// Must be called before the list of children changes. Only the first call in a step records
// anything, so detaching one child and attaching another still leaves the state from the step's
// start.
void ServerImpl::note_children_change(ServerObject& p) {
    if (p.children_pass == object_pass_) return;
    p.had_children = !p.children.empty();
    p.children_pass = object_pass_;
}

ServerObject* ServerImpl::attach_parent(uint32_t slot, ServerObject& child) {
    if (!child.attach) return nullptr;
    uint64_t serial = child.attach->parent_serial;
    // Tries the remembered slot first and accepts it only if the serial matches, as the slot may
    // have been reused. Otherwise the binary search runs and its result is remembered.
    if (ServerObject* p = objects.at(objects.parent_slot(slot)); p && p->serial == serial) return p;
    uint32_t parent = UINT32_MAX;
    ServerObject* p = objects.by_serial(serial, &parent);
    // by_serial writes the slot only on success, so a missing parent is stored as UINT32_MAX.
    objects.set_parent_slot(slot, parent);
    return p;
}

// ---- ObjectRef ------------------------------------------------------------------------

namespace {

// Null without a server or for a stale handle. The methods below rest on this: their getters then
// return a default value and their setters do nothing.
ServerObject* obj(const ObjectRef& r) {
    ServerImpl* s = impl_or_null();
    return s ? s->objects.get(r) : nullptr;
}

// Brings an angle into [0, 2 pi): -pi/2 becomes 3 pi/2. Non-finite input gives 0.
double wrap_yaw(double y) {
    if (!std::isfinite(y)) return 0;
    y = std::fmod(y, TWO_PI);
    if (y < 0) y += TWO_PI;
    // A tiny negative angle such as -1e-20 rounds to exactly TWO_PI after the addition, which
    // would lie outside the range.
    if (y >= TWO_PI) y = 0;
    return y;
}

}  // namespace

bool ObjectRef::valid() const { return obj(*this) != nullptr; }
uint64_t ObjectRef::serial() const {
    auto* o = obj(*this);
    return o ? o->serial : 0;
}

std::optional<Vec3> ObjectRef::get_pos() const {
    if (auto* o = obj(*this)) return o->pos;
    return std::nullopt;
}

void ObjectRef::set_pos(const Vec3& p) {
    if (auto* o = obj(*this)) {
        // A position with a NaN or infinite part is ignored as a whole and the object keeps its
        // place.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        impl().move_object(slot_, *o, p);
        if (o->player) o->player->pos = p;
    }
}

// Jumps at once, just as set_pos does; the flag has no effect.
void ObjectRef::move_to(const Vec3& p, bool) { set_pos(p); }

Vec3 ObjectRef::get_velocity() const {
    auto* o = obj(*this);
    return o ? o->vel : Vec3{};
}
void ObjectRef::set_velocity(const Vec3& v) {
    if (auto* o = obj(*this)) o->vel = v;
}
void ObjectRef::add_velocity(const Vec3& v) {
    if (auto* o = obj(*this)) o->vel += v;
}
Vec3 ObjectRef::get_acceleration() const {
    auto* o = obj(*this);
    return o ? o->acc : Vec3{};
}
void ObjectRef::set_acceleration(const Vec3& a) {
    if (auto* o = obj(*this)) o->acc = a;
}
double ObjectRef::get_yaw() const {
    auto* o = obj(*this);
    return o ? o->yaw() : 0;
}
// The player record has its own yaw, so both are set here, as in set_look_horizontal.
void ObjectRef::set_yaw(double yaw) {
    if (auto* o = obj(*this)) {
        o->set_yaw(wrap_yaw(yaw));
        if (o->player) o->player->yaw = o->yaw();
    }
}

double ObjectRef::get_hp() const {
    auto* o = obj(*this);
    return o ? o->hp : 0;
}
void ObjectRef::set_hp(double hp) {
    if (auto* o = obj(*this)) {
        // Negative and non-finite values, infinity included, become 0. An entity at 0 is not
        // removed here; the check for death below is for players.
        o->hp = std::isfinite(hp) ? std::max(0.0, hp) : 0;
        if (o->player) {
            o->player->hp = o->hp;
            impl().respawn_if_dead(slot_, *o);
        }
    }
}
Groups ObjectRef::get_armor_groups() const {
    auto* o = obj(*this);
    return o ? *o->armor : Groups{};
}
void ObjectRef::set_armor_groups(const Groups& g) {
    if (auto* o = obj(*this)) o->armor = impl().shared_armor(g);
}

// Works out the damage from the tool and the armor, applies it, then lets the script react. An
// immortal object takes none, but its script is still told, with a damage of 0.
double ObjectRef::punch(ObjectRef puncher, double tflp, const ToolCapabilities& caps, std::optional<Vec3> dir) {
    ServerObject* o = obj(*this);
    if (!o || !may_interact(puncher)) return 0;
    double damage = 0;
    if (group_of(*o->armor, "immortal") == 0) {
        double fpi = caps.full_punch_interval;
        // Punching before the tool has recovered scales the damage down: half the interval gives a
        // factor of 0.5. A tool without a positive interval counts as fully recovered.
        double factor = fpi > 0 ? std::clamp(tflp / fpi, 0.0, 1.0) : 1.0;
        double wanted = 0;
        // A group value of 8 at factor 0.5 against armor 50 adds 8 * 0.5 * 50 / 100 = 2. An armor
        // rating above 100 increases the damage.
        for (auto& [group, value] : caps.damage_groups) wanted += value * factor * group_of(*o->armor, group) / 100.0;
        if (wanted > 0) {
            double before = o->hp;
            o->hp = std::max(0.0, o->hp - wanted);
            // With 3 hp left and 5 wanted, the damage reported is 3.
            damage = before - o->hp;  // what was applied, so a handler can give it back exactly
        }
        if (o->player) {
            o->player->hp = o->hp;
            impl().respawn_if_dead(slot_, *o);
        }
    }
    if (o->script) {
        EntityScript* script = o->script.get();
        PunchInfo info{puncher, tflp, caps, dir, damage};
        // Read after the damage and a possible respawn, so that the comparison below measures the
        // handler's own change. If 3 was dealt and the handler restores 1, the method returns 2.
        double after_damage = o->hp;
        ObjectRef self = *this;  // a handle held by the entity goes with it
        impl().guarded("entity punch", [&] { script->on_punch(info); });
        // What the handler gave back was not lost.
        if (ServerObject* still = obj(self); still && still->hp > after_damage)
            damage = std::max(0.0, damage - (still->hp - after_damage));
    }
    return damage;
}

void ObjectRef::right_click(ObjectRef clicker) {
    ServerObject* o = obj(*this);
    if (!o || !o->script) return;
    EntityScript* script = o->script.get();
    impl().guarded("entity right-click", [&] { script->on_rightclick(clicker); });
}

// Only marks and queues the object. The flag keeps it from being queued twice, and players cannot
// be removed this way.
void ObjectRef::remove() {
    ServerObject* o = obj(*this);
    if (!o || o->removal_pending || o->is_player) return;
    o->removal_pending = true;
    // Taken out at the end of the current top-level callback, or, outside any, at the start of
    // the next step or the end of the next callback: a caller may still read it until then.
    impl().pending_removals.push_back(*this);
}

bool ObjectRef::removal_pending() const {
    auto* o = obj(*this);
    return o && o->removal_pending;
}

void ObjectRef::set_attach(ObjectRef parent, std::string bone, Vec3 position, Vec3 rotation) {
    ServerObject* o = obj(*this);
    ServerObject* p = obj(parent);
    if (!o || !p || o == p) return;
    // No cycles: the parent may not hang below this object.
    for (ServerObject* up = p; up && up->attach; up = impl().objects.by_serial(up->attach->parent_serial))
        if (up->attach->parent_serial == o->serial) return;
    // The former parent must forget this object first, or it would go on listing a child that
    // hangs elsewhere.
    set_detach();
    o->attach = std::make_unique<Attached>();
    Attached& a = *o->attach;
    // Parent and child know each other by serial rather than by pointer, so a link to a removed
    // object is noticed at lookup.
    a.parent_serial = p->serial;
    a.position = position;
    a.rotation = rotation;
    if (!bone.empty()) a.bone = std::make_unique<const std::string>(std::move(bone));
    impl().objects.set_parent_slot(slot_, parent.slot());
    // Comes before push_back, since it records whether the parent had children until now.
    impl().note_children_change(*p);
    p->children.push_back(o->serial);
}
void ObjectRef::set_detach() {
    ServerObject* o = obj(*this);
    if (!o || !o->attach) return;
    if (ServerObject* p = impl().objects.by_serial(o->attach->parent_serial)) {
        impl().note_children_change(*p);
        p->children.erase(o->serial);
    }
    o->attach.reset();
    // Clears the slot attach_parent would try first. The object itself stays where it is.
    impl().objects.set_parent_slot(slot_, UINT32_MAX);
}
std::optional<Attachment> ObjectRef::get_attach() const {
    auto* o = obj(*this);
    if (!o || !o->attach) return std::nullopt;
    return o->attach->attachment();
}
ObjectRef ObjectRef::get_attach_parent() const {
    ServerObject* o = obj(*this);
    if (!o || !o->attach) return {};
    ServerImpl& s = impl();
    // Called also because it refreshes the remembered parent slot, which the next line turns into
    // a handle.
    if (!s.attach_parent(slot_, *o)) return {};
    return s.objects.ref(s.objects.parent_slot(slot_));
}
// In the order of attachment; serials that no longer lead to an object are left out.
std::vector<ObjectRef> ObjectRef::get_children() const {
    std::vector<ObjectRef> out;
    ServerObject* o = obj(*this);
    if (!o) return out;
    ServerImpl& s = impl();
    for (uint64_t cs : o->children) {
        uint32_t slot;
        if (s.objects.by_serial(cs, &slot)) out.push_back(s.objects.ref(slot));
    }
    return out;
}

// Null for a stale handle. The properties may be shared with other objects of the type, so they
// are read-only here and changed through set_properties.
const ObjectProperties* ObjectRef::properties() const {
    auto* o = obj(*this);
    return o ? o->props.get() : nullptr;
}
void ObjectRef::set_properties(const std::function<void(ObjectProperties&)>& change) {
    if (auto* o = obj(*this)) change(o->own_props());
}
namespace {
// Made at the first setter call, so objects whose looks are not touched carry none. The getters
// therefore test for null.
Looks& looks_of(ServerObject& o) {
    if (!o.looks) o.looks = std::make_unique<Looks>();
    return *o.looks;
}
}  // namespace

void ObjectRef::set_animation(const Animation& a) {
    if (auto* o = obj(*this)) looks_of(*o).animation = a;
}
std::optional<Animation> ObjectRef::get_animation() const {
    auto* o = obj(*this);
    return o && o->looks ? o->looks->animation : std::nullopt;
}
// Only the start frame is kept; the other arguments are ignored.
void ObjectRef::set_sprite(std::array<int, 2> start, int, double, bool) {
    if (auto* o = obj(*this)) looks_of(*o).sprite = start;
}
std::array<int, 2> ObjectRef::get_sprite() const {
    auto* o = obj(*this);
    return o && o->looks ? o->looks->sprite : std::array<int, 2>{0, 0};
}
void ObjectRef::set_texture_mod(std::string mod) {
    auto* o = obj(*this);
    if (!o) return;
    // An empty modifier drops the pointer, and get_texture_mod reports that as an empty string.
    if (mod.empty()) o->texture_mod.reset();
    else o->texture_mod = share_equal(impl().reg.texture_mods, mod);
}
std::string ObjectRef::get_texture_mod() const {
    auto* o = obj(*this);
    return o && o->texture_mod ? *o->texture_mod : std::string();
}
bool ObjectRef::on_ground() const {
    auto* o = obj(*this);
    return o && o->on_ground;
}

bool ObjectRef::is_entity() const {
    auto* o = obj(*this);
    return o && !o->is_player;
}
// Reads the script pointer kept in the slot, which create() sets and destroy() clears.
EntityScript* ObjectRef::entity() const {
    ServerImpl* s = impl_or_null();
    return s ? s->objects.script(*this) : nullptr;
}
std::string ObjectRef::entity_name() const {
    auto* o = obj(*this);
    return o ? o->entity_name.str() : std::string();
}

bool ObjectRef::is_player() const {
    auto* o = obj(*this);
    return o && o->is_player;
}
std::string ObjectRef::player_name() const {
    auto* o = obj(*this);
    return o && o->player ? o->player->name : std::string();
}
Inventory* ObjectRef::inventory() const {
    auto* o = obj(*this);
    return o && o->player ? &o->player->inventory : nullptr;
}
ItemStack ObjectRef::get_wielded_item() const {
    auto* o = obj(*this);
    if (!o || !o->player) return {};
    // wield_index counts from 1 and the inventory from 0, so index 3 reads stack 2.
    return o->player->inventory.get_stack("main", size_t(o->player->wield_index - 1));
}
void ObjectRef::set_wielded_item(ItemStack s) {
    auto* o = obj(*this);
    if (!o || !o->player) return;
    o->player->inventory.set_stack("main", size_t(o->player->wield_index - 1), std::move(s));
}
int ObjectRef::wield_index() const {
    auto* o = obj(*this);
    return o && o->player ? o->player->wield_index : 0;
}
void ObjectRef::set_wield_index(int i) {
    auto* o = obj(*this);
    if (!o || !o->player) return;
    int n = int(o->player->inventory.size("main"));
    // Out-of-range values are ignored rather than clamped. Index 1 is accepted even when the main
    // list is empty.
    if (i >= 1 && i <= std::max(1, n)) o->player->wield_index = i;
}
PlayerControls ObjectRef::get_player_control() const {
    auto* o = obj(*this);
    return o && o->player ? o->player->controls : PlayerControls{};
}
void ObjectRef::set_player_control(const PlayerControls& c) {
    auto* o = obj(*this);
    if (o && o->player) o->player->controls = c;
}
double ObjectRef::get_look_horizontal() const {
    auto* o = obj(*this);
    return o && o->player ? o->player->yaw : 0;
}
double ObjectRef::get_look_vertical() const {
    auto* o = obj(*this);
    return o && o->player ? o->player->pitch : 0;
}
// Writes the wrapped angle to the player and the object, so that get_yaw and get_look_horizontal
// agree.
void ObjectRef::set_look_horizontal(double yaw) {
    auto* o = obj(*this);
    if (o && o->player) {
        o->player->yaw = wrap_yaw(yaw);
        o->set_yaw(o->player->yaw);
    }
}
void ObjectRef::set_look_vertical(double pitch) {
    auto* o = obj(*this);
    // Limited to about a quarter turn up or down; a non-finite pitch leaves the old one in place.
    if (o && o->player && std::isfinite(pitch)) o->player->pitch = std::clamp(pitch, -1.5707963, 1.5707963);
}
Vec3 ObjectRef::get_look_dir() const {
    auto* o = obj(*this);
    if (!o || !o->player) return {};
    double yaw = o->player->yaw, pitch = o->player->pitch;
    // A unit vector. Yaw 0 and pitch 0 look along +z, a yaw of a quarter turn along -x, and a
    // positive pitch looks down.
    return {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// ---- world functions ------------------------------------------------------------------

ObjectRef add_entity(const Vec3& p, std::string_view name, std::string_view staticdata) {
    // A removal asked for during the activation waits for the end of the current callback
    // (or, outside any callback, for the next one), so the caller gets the object.
    ServerImpl& s = impl();
    ++s.callback_depth;
    ObjectRef r = s.add_entity(p, std::string(name), staticdata, 0);
    --s.callback_depth;
    return r;
}

std::vector<ObjectRef> get_objects_inside_radius(const Vec3& p, double radius) {
    return impl().objects.in_radius(p, radius);
}

// The predicate runs while the grid is being walked, so it must not add, move or destroy objects
// at once. Asking for a removal with remove() only queues it.
size_t count_objects_inside_radius(const Vec3& p, double radius, const std::function<bool(ObjectRef)>& counts) {
    ObjectStore& objects = impl().objects;
    size_t n = 0;
    objects.for_each_in_radius(p, radius, [&](uint32_t slot) {
        if (counts(objects.ref(slot))) ++n;
    });
    return n;
}

// Counts only objects filed under this key; a key that none has used gives 0. The rule for the
// predicate is the same as above.
size_t count_objects_inside_radius(std::string_view key, const Vec3& p, double radius,
                                   const std::function<bool(ObjectRef)>& counts) {
    ObjectStore& objects = impl().objects;
    size_t n = 0;
    objects.for_each_keyed_in_radius(objects.key_id(key), p, radius, [&](uint32_t slot) {
        if (counts(objects.ref(slot))) ++n;
    });
    return n;
}

ObjectRef object_by_serial(uint64_t serial) {
    ServerImpl& s = impl();
    uint32_t slot;
    if (!s.objects.by_serial(serial, &slot)) return {};
    return s.objects.ref(slot);
}

// In creation order, without the players. Entities whose removal is pending are still included.
std::vector<ObjectRef> active_entities() {
    ServerImpl& s = impl();
    std::vector<ObjectRef> out;
    for (uint32_t slot : s.objects.order())
        if (auto* o = s.objects.at(slot); o && !o->is_player) out.push_back(s.objects.ref(slot));
    return out;
}

}  // namespace platform
