// Block lifecycle: generate, load, activate, deactivate, save and unload.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "database.hpp"
#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {
constexpr int MAX_CHUNKS_PER_STEP = 2;
// Threads that serialize the blocks of one save, and the least blocks each takes on.
constexpr size_t SAVE_THREADS = 4;
constexpr size_t BLOCKS_PER_SAVE_THREAD = 64;
}

// ---- storage (map.sqlite, or memory for a world without a folder) ---------------------

// A save still being written, or one that failed, holds the newest data of its blocks.
std::optional<std::string> ServerImpl::stored_block(int64_t key) {
    if (background_save)
        if (std::optional<std::string_view> d = background_save->batch.block(key)) return std::string(*d);
    if (std::optional<std::string_view> d = unsaved.block(key)) return std::string(*d);
    if (db) return db->load_block(key);
    auto it = memory_blocks.find(key);
    if (it == memory_blocks.end()) return std::nullopt;
    return it->second;
}

bool ServerImpl::stored_block_exists(int64_t key) {
    if (background_save && background_save->batch.block(key)) return true;
    if (unsaved.block(key)) return true;
    if (db) return db->has_block(key);
    return memory_blocks.count(key) > 0;
}

// ---- emerging -------------------------------------------------------------------------

void ServerImpl::block_read_failed(V3i bp, const DatabaseError& e) {
    if (!e.corrupt()) {
        fail_world(e.what());
        return;
    }
    mark_corrupt(bp, e.what());
}

void ServerImpl::mark_corrupt(V3i bp, const std::string& why) {
    int64_t key = block_key(bp);
    if (!corrupt_blocks.insert(key).second) return;
    write_log(LogLevel::error, "map.sqlite: block " + printpos(block_origin(bp).to_vec()) + " (key " +
                                   std::to_string(key) + ") is corrupt (" + why +
                                   "); it stays unloaded and is never overwritten");
}

void ServerImpl::fail_world(const std::string& why) {
    if (failure) return;
    failure = why;
    write_log(LogLevel::error, "the world's database cannot be read (" + why + "); the server stops");
}

Block* ServerImpl::load_block(V3i bp) {
    int64_t key = block_key(bp);
    if (corrupt_blocks.count(key) || failure) return nullptr;
    std::optional<std::string> data;
    try {
        data = stored_block(key);
    } catch (const DatabaseError& e) {
        block_read_failed(bp, e);
        return nullptr;
    }
    if (!data) return nullptr;
    try {
        auto b = deserialize_block(bp, *data, reg);
        ++stats.blocks_loaded;
        Block* loaded = map.insert(std::move(b));
        light_block_loaded(*this, *loaded);
        return loaded;
    } catch (const std::exception& e) {
        mark_corrupt(bp, e.what());
        return nullptr;
    }
}

bool ServerImpl::chunk_generated(V3i chunk) {
    V3i first = chunk_first_block(chunk);
    return map.get(first) != nullptr || block_stored(first);
}

bool ServerImpl::block_stored(V3i bp) {
    // Where storage cannot tell, nothing is generated over what may be stored.
    int64_t key = block_key(bp);
    if (corrupt_blocks.count(key) || failure) return true;
    try {
        return stored_block_exists(key);
    } catch (const DatabaseError& e) {
        block_read_failed(bp, e);
        return true;
    }
}

Block* ServerImpl::emerge_block(V3i bp) {
    if (Block* b = map.get(bp)) return b;
    V3i origin = block_origin(bp);
    if (!in_world(origin) || !in_world(origin + V3i{15, 15, 15})) return nullptr;
    if (corrupt_blocks.count(block_key(bp))) return nullptr;
    if (Block* b = load_block(bp)) return b;
    if (corrupt_blocks.count(block_key(bp))) return nullptr;
    V3i chunk = chunk_of_block(bp);
    if (!chunk_generated(chunk)) generate_chunk(chunk);
    return map.get(bp);
}

void ServerImpl::generate_chunk(V3i chunk) {
    V3i b0 = chunk_first_block(chunk);
    V3i minp = block_origin(b0);
    V3i maxp = minp + V3i{CHUNK_SIZE - 1, CHUNK_SIZE - 1, CHUNK_SIZE - 1};
    VoxelArea vm(minp, maxp);
    mapgen->generate(vm, minp, maxp);
    double now = clock.game_time();
    {
        Database::ReadScope reading(db.get());  // the stored-block checks share one read
        for (int bz = 0; bz < CHUNK_BLOCKS; ++bz)
            for (int by = 0; by < CHUNK_BLOCKS; ++by)
                for (int bx = 0; bx < CHUNK_BLOCKS; ++bx) {
                    V3i bp = b0 + V3i{bx, by, bz};
                    if (map.get(bp) || block_stored(bp)) continue;
                    auto b = std::make_unique<Block>(bp);
                    V3i o = block_origin(bp);
                    // A row at a time, of a size known here (so the copy is inlined).
                    for (int z = 0; z < BLOCK_SIZE; ++z)
                        for (int y = 0; y < BLOCK_SIZE; ++y) {
                            size_t src = vm.index(o + V3i{0, y, z});
                            std::memcpy(&b->nodes[size_t(z * BLOCK_SIZE * BLOCK_SIZE + y * BLOCK_SIZE)],
                                        &vm.data()[src], BLOCK_SIZE * sizeof(MapNode));
                        }
                    b->note_contents();  // while its nodes are in the cache
                    b->timestamp = now;
                    b->dirty = true;
                    map.insert(std::move(b));
                }
    }
    ++stats.chunks_generated;
    light_chunk_generated(*this, minp, maxp);
    for (size_t i = 0; i < reg.on_generated.size(); ++i) {
        auto fn = reg.on_generated[i];
        guarded("map generation callback", [&] { fn(minp, maxp, seed); });
    }
}

// ---- activation -----------------------------------------------------------------------

void ServerImpl::activate_block(Block& b) {
    if (b.active) return;
    keep_block(b);  // a save being gathered takes its stored objects as they are
    b.active = true;
    ++block_state_version;
    active_blocks.insert(b.pos);
    double now = clock.game_time();
    double away = b.timestamp >= 0 ? std::max(0.0, now - b.timestamp) : 0;
    for (auto& [i, t] : b.timers) t.elapsed += away;
    if (!b.timers.empty()) b.dirty = true;
    std::vector<StoredObject> objs = std::move(b.stored_objects);
    b.stored_objects.clear();
    V3i bp = b.pos;
    for (StoredObject& o : objs) {
        if (!reg.entities.count(o.name)) {
            // An unknown type is kept as stored.
            if (Block* still = map.get(bp)) still->stored_objects.push_back(std::move(o));
            continue;
        }
        b.dirty = true;
        add_entity(o.pos, o.name, o.staticdata, away);
    }
}

void ServerImpl::store_object_in_block(ServerObject& o) {
    if (!o.script || !o.props->static_save) return;
    // The save handler may do anything; what is stored is read first.
    std::string name = o.entity_name;
    Vec3 pos = o.pos;
    EntityScript* script = o.script.get();
    std::string data;
    guarded("entity save", [&] { data = script->get_staticdata(); });
    V3i bp = block_of(node_pos(pos));
    Block* b = map.get(bp);
    if (!b) b = emerge_block(bp);
    if (!b) {
        write_log(LogLevel::error, "entity " + name + " at " + printpos(pos) +
                                       " could not be stored: its block cannot be loaded");
        return;
    }
    // A save being gathered holds the object once: in this block as it was, or added to it.
    keep_block(*b);
    keep_object(o, &data);
    b->stored_objects.push_back({std::move(name), pos, std::move(data)});
    b->dirty = true;
}

void ServerImpl::store_and_deactivate(ObjectRef r) {
    ServerObject* o = objects.get(r);
    if (!o) return;
    if (o->removal_pending) {
        deactivate_object(r.slot(), true);
        return;
    }
    store_object_in_block(*o);
    if (objects.get(r)) deactivate_object(r.slot(), false);
}

void ServerImpl::deactivate_block(Block& b) {
    if (!b.active) return;
    V3i bp = b.pos;
    // Every entity standing in this block is stored in it, also what their deactivation
    // handlers add there (a dropped item).
    ++callback_depth;
    for (int round = 0; round < 8; ++round) {
        std::vector<ObjectRef> inside;
        for (uint32_t slot : objects.order()) {
            ServerObject* o = objects.at(slot);
            if (o && !o->is_player && !o->deactivating && block_of(node_pos(o->pos)) == bp)
                inside.push_back(objects.ref(slot));
        }
        if (inside.empty()) break;
        for (ObjectRef r : inside) store_and_deactivate(r);
    }
    --callback_depth;
    if (Block* still = map.get(bp)) {
        still->active = false;
        still->timestamp = clock.game_time();
        still->dirty = true;
    }
    ++block_state_version;
    ++deactivation_version;
    active_blocks.erase(bp);
    if (callback_depth == 0) flush_removals();
}

std::set<V3i> ServerImpl::needed_blocks() const {
    std::set<V3i> out;
    int r = active_block_range;
    for (auto& [name, p] : players) {
        if (!p.connected) continue;
        V3i c = block_of(node_pos(p.pos));
        for (int z = -r; z <= r; ++z)
            for (int y = -r; y <= r; ++y)
                for (int x = -r; x <= r; ++x) out.insert(c + V3i{x, y, z});
    }
    for (auto& f : forced)
        for (int z = f.minp.z; z <= f.maxp.z; ++z)
            for (int y = f.minp.y; y <= f.maxp.y; ++y)
                for (int x = f.minp.x; x <= f.maxp.x; ++x) out.insert({x, y, z});
    return out;
}

std::vector<V3i> ServerImpl::needed_inputs_now() const {
    // The connected players' blocks and the forced areas.
    std::vector<V3i> inputs;
    for (auto& [name, p] : players)
        if (p.connected) inputs.push_back(block_of(node_pos(p.pos)));
    inputs.push_back({active_block_range, int(forced.size()), 0});
    for (auto& f : forced) {
        inputs.push_back(f.minp);
        inputs.push_back(f.maxp);
    }
    return inputs;
}

bool ServerImpl::refresh_needed() {
    std::vector<V3i> inputs = needed_inputs_now();
    if (needed_fresh && inputs == needed_inputs) return false;
    needed = needed_blocks();
    ++needed_generation;
    needed_inputs = std::move(inputs);
    needed_fresh = true;
    return true;
}

void ServerImpl::manage_blocks(double dtime) {
    bool changed = refresh_needed();
    // A block that left the active set or memory may be needed again.
    if (changed || needed_complete_version != block_state_version) {
        bool complete = true;
        int generated = 0;
        for (V3i bp : needed) {
            Block* b = map.get(bp);
            if (!b) {
                V3i chunk = chunk_of_block(bp);
                if (!chunk_generated(chunk) && generated >= MAX_CHUNKS_PER_STEP) {
                    complete = false;
                    continue;
                }
                if (!chunk_generated(chunk)) ++generated;
                b = emerge_block(bp);
            }
            if (b) {
                b->idle_time = 0;
                if (!b->active) activate_block(*b);
            } else {
                complete = false;
            }
        }
        needed_complete_version = complete ? block_state_version : 0;
    }
    // Blocks no longer needed stop being active.
    if (changed) {
        std::vector<V3i> leaving;
        for (V3i bp : active_blocks)
            if (!needed.count(bp)) leaving.push_back(bp);
        for (V3i bp : leaving)
            if (Block* b = map.get(bp)) deactivate_block(*b);
    }

    // Entities that walked out of the active area are stored in their block (loaded for
    // them when it is stored but not in memory; where nothing was generated they wait).
    std::vector<ObjectRef> walked_out;
    // Looks at an object: still in the block seen active, and no block became inactive since,
    // nothing to look up. Those that may need another look are listed again.
    auto look = [&](uint32_t slot) {
        ObjectStore::Placement& at = objects.placement(slot);
        if (at.seen_version == deactivation_version && at.seen_block == at.block) return;
        ServerObject* o = objects.at(slot);
        if (!o) return;
        if (o->is_player || o->removal_pending) return objects.unsettle(slot);
        Block* b = map.get(at.block);
        if (!b || !b->active) {
            walked_out.push_back(objects.ref(slot));
            objects.unsettle(slot);
        } else {
            at.seen_block = at.block;
            at.seen_version = deactivation_version;
        }
    };
    // After a block became inactive every object is looked at, otherwise those created or moved
    // into another block since the last look, in creation order either way.
    std::vector<std::pair<uint64_t, uint32_t>> listed = objects.take_unsettled();
    if (objects_looked_version != deactivation_version) {
        objects_looked_version = deactivation_version;
        for (uint32_t slot : objects.order()) look(slot);
    } else {
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        for (auto [serial, slot] : listed)
            if (ServerObject* o = objects.at(slot); o && o->serial == serial) look(slot);
    }
    ++callback_depth;
    for (ObjectRef r : walked_out)
        if (ServerObject* o = objects.get(r)) {
            V3i bp = block_of(node_pos(o->pos));
            Block* b = map.get(bp);
            if (!b) b = load_block(bp);
            if (b && !b->active) store_and_deactivate(r);
        }
    --callback_depth;
    if (callback_depth == 0) flush_removals();

    // Blocks idle for a while leave memory with the next save, which writes them.
    unload_scan_timer += dtime;
    if (unload_scan_timer < 1.0) return;
    double elapsed = unload_scan_timer;
    unload_scan_timer = 0;
    std::vector<V3i> idle;
    for (auto& [bp, b] : map.blocks()) {
        // The set is asked once per block while it stays the same.
        if (b->needed_generation != needed_generation) {
            b->needed = needed.count(bp) != 0;
            b->needed_generation = needed_generation;
        }
        if (b->needed) continue;
        b->idle_time += elapsed;
        if (b->idle_time >= block_unload_timeout) idle.push_back(bp);
    }
    for (V3i bp : idle) retire_block(bp);
}

const std::vector<Block*>& ServerImpl::active_block_list() {
    if (active_block_list_version != block_state_version) {
        active_block_list_.clear();
        for (V3i bp : active_blocks)
            if (Block* b = map.get(bp)) active_block_list_.push_back(b);
        active_block_list_version = block_state_version;
    }
    return active_block_list_;
}

const std::vector<Block*>& ServerImpl::active_timer_blocks() {
    if (active_timer_blocks_version != block_state_version) {
        active_timer_blocks_.clear();
        for (Block* b : active_block_list())
            if (!b->timers.empty()) active_timer_blocks_.push_back(b);
        active_timer_blocks_version = block_state_version;
    }
    return active_timer_blocks_;
}

void ServerImpl::timers_starting(Block& b) {
    // An inactive block joins when it becomes active, as does any block when the list is remade.
    if (!b.active || active_timer_blocks_version != block_state_version) return;
    auto at = std::lower_bound(active_timer_blocks_.begin(), active_timer_blocks_.end(), b.pos,
                               [](const Block* x, V3i p) { return x->pos < p; });
    if (at == active_timer_blocks_.end() || *at != &b) active_timer_blocks_.insert(at, &b);
}

void ServerImpl::retire_block(V3i bp) {
    if (Block* b = map.get(bp)) {
        if (b->active) deactivate_block(*b);
        // One already waiting to leave keeps its place (and does not count again).
        if (!std::binary_search(evict_ready.begin(), evict_ready.end(), bp)) evict_queue.insert(bp);
    }
}

void ServerImpl::unload_blocks(const std::vector<V3i>& blocks) {
    for (V3i bp : blocks) retire_block(bp);
    save();
}

void ServerImpl::evict_retired_blocks(double budget_ms) {
    constexpr size_t BATCH = 64;
    if (gathering) return;
    if (!evict_queue.empty()) {  // both sorted, without repeats
        std::vector<V3i> waiting;
        waiting.reserve(evict_ready.size() + evict_queue.size());
        std::set_union(evict_ready.begin(), evict_ready.end(), evict_queue.begin(), evict_queue.end(),
                       std::back_inserter(waiting));
        evict_ready.swap(waiting);
        evict_queue.clear();
    }
    if (evict_ready.empty()) return;
    // The kept set while it is up to date (without marking it refreshed: manage_blocks acts
    // on its changes), else the set as it stands now.
    std::set<V3i> made;
    const bool kept = needed_fresh && needed_inputs_now() == needed_inputs;
    if (!kept) made = needed_blocks();
    const std::set<V3i>& needed_now = kept ? needed : made;
    double start = clock.time_ms();
    size_t done = 0;
    bool erased = false;
    while (done < evict_ready.size()) {
        std::vector<Block*> leaving;
        size_t end = std::min(evict_ready.size(), done + BATCH);
        for (; done < end; ++done) {
            V3i bp = evict_ready[done];
            Block* b = map.get(bp);
            if (b && !b->active && !b->dirty && !needed_now.count(bp)) leaving.push_back(b);
        }
        light_blocks_unloading(*this, leaving);
        std::vector<V3i> keys;
        for (Block* b : leaving) keys.push_back(b->pos);
        for (V3i k : keys) map.erase(k);
        erased = erased || !keys.empty();
        if (clock.time_ms() - start >= budget_ms) break;
    }
    evict_ready.erase(evict_ready.begin(), evict_ready.begin() + std::ptrdiff_t(done));
    if (erased) ++block_state_version;
}

void ServerImpl::save_blocks(SaveBatch& batch) {
    // Active entities are saved with the block they stand in, without leaving the world.
    std::vector<ObjectRef> savable;
    for (uint32_t slot : objects.order()) {
        ServerObject* o = objects.at(slot);
        if (o && !o->is_player && !o->removal_pending && o->script && o->props->static_save)
            savable.push_back(objects.ref(slot));
    }
    std::unordered_map<V3i, std::vector<StoredObject>> snapshot;
    ++callback_depth;
    for (ObjectRef r : savable) {
        ServerObject* o = objects.get(r);
        if (!o) continue;
        std::string name = o->entity_name;
        Vec3 pos = o->pos;
        EntityScript* script = o->script.get();
        std::string data;
        guarded("entity save", [&] { data = script->get_staticdata(); });
        V3i bp = block_of(node_pos(pos));
        if (!map.get(bp) && !load_block(bp)) continue;  // nothing generated there: not kept
        snapshot[bp].push_back({std::move(name), pos, std::move(data)});
    }
    --callback_depth;
    double now = clock.game_time();
    static const std::vector<StoredObject> none;
    struct Job {
        V3i pos;
        int64_t key;
        bool with_objects;
        const Block* block;
        const std::vector<StoredObject>* objects;
        std::string data;
    };
    std::vector<Job> jobs;
    for (auto& [bp, b] : map.blocks()) {
        int64_t key = block_key(bp);
        auto it = snapshot.find(bp);
        bool has_snapshot = it != snapshot.end();
        if (!b->dirty && !has_snapshot && !snapshot_blocks.count(key)) continue;
        if (b->active || b->timestamp < 0) b->timestamp = now;
        jobs.push_back({bp, key, has_snapshot, b.get(), has_snapshot ? &it->second : &none, {}});
    }
    // Serializing reads only the blocks and the registries, which nothing changes meanwhile:
    // many blocks (the first save of new land) are shared out among a few threads.
    std::atomic<size_t> next{0};
    std::mutex failed_lock;
    std::exception_ptr failed;
    auto work = [&] {
        try {
            for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();)
                jobs[i].data = serialize_block(*jobs[i].block, reg, *jobs[i].objects);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failed_lock);
            if (!failed) failed = std::current_exception();
            next = jobs.size();
        }
    };
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    size_t helpers = std::min(std::min(SAVE_THREADS, cores) - 1, jobs.size() / BLOCKS_PER_SAVE_THREAD);
    std::vector<std::thread> threads;
    try {
        for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: the rest is done here.
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failed) std::rethrow_exception(failed);
    for (Job& j : jobs) {
        batch.put_block(j.key, j.data);
        batch.written.push_back(j.pos);
        if (j.with_objects) batch.with_objects.insert(j.key);
    }
}

}  // namespace platform
