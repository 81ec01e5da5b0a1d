// Block lifecycle: generate, load, activate, deactivate, save and unload.

#include <algorithm>

#include "database.hpp"
#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {
constexpr int MAX_CHUNKS_PER_STEP = 2;
}

// ---- storage (map.sqlite, or memory for a world without a folder) ---------------------

std::optional<std::string> ServerImpl::stored_block(int64_t key) {
    if (db) return db->load_block(key);
    auto it = memory_blocks.find(key);
    if (it == memory_blocks.end()) return std::nullopt;
    return it->second;
}

bool ServerImpl::block_stored(int64_t key) {
    if (db) return db->has_block(key);
    return memory_blocks.count(key) > 0;
}

void ServerImpl::store_block(int64_t key, std::string data) {
    ++stats.blocks_saved;
    if (db) db->save_block(key, data);
    else memory_blocks[key] = std::move(data);
}

// ---- emerging -------------------------------------------------------------------------

Block* ServerImpl::load_block(V3i bp) {
    int64_t key = block_key(bp);
    if (corrupt_blocks.count(key)) return nullptr;
    auto data = stored_block(key);
    if (!data) return nullptr;
    try {
        auto b = deserialize_block(bp, *data, reg);
        ++stats.blocks_loaded;
        Block* loaded = map.insert(std::move(b));
        light_block_loaded(*this, *loaded);
        return loaded;
    } catch (const std::exception& e) {
        corrupt_blocks.insert(key);
        write_log(LogLevel::error, "map.sqlite: block " + printpos(block_origin(bp).to_vec()) + " (key " +
                                       std::to_string(key) + ") is corrupt (" + e.what() +
                                       "); it stays unloaded and is never overwritten");
        return nullptr;
    }
}

bool ServerImpl::chunk_generated(V3i chunk) {
    V3i first = chunk_first_block(chunk);
    return map.get(first) != nullptr || block_stored(block_key(first));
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
    for (int bz = 0; bz < CHUNK_BLOCKS; ++bz)
        for (int by = 0; by < CHUNK_BLOCKS; ++by)
            for (int bx = 0; bx < CHUNK_BLOCKS; ++bx) {
                V3i bp = b0 + V3i{bx, by, bz};
                if (map.get(bp) || block_stored(block_key(bp))) continue;
                auto b = std::make_unique<Block>(bp);
                V3i o = block_origin(bp);
                for (int z = 0; z < BLOCK_SIZE; ++z)
                    for (int y = 0; y < BLOCK_SIZE; ++y) {
                        size_t src = vm.index(o + V3i{0, y, z});
                        std::copy_n(&vm.data()[src], BLOCK_SIZE,
                                    &b->nodes[size_t(z * BLOCK_SIZE * BLOCK_SIZE + y * BLOCK_SIZE)]);
                    }
                b->timestamp = now;
                b->dirty = true;
                map.insert(std::move(b));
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
    b.active = true;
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
    if (!o.script || !o.props.static_save) return;
    std::string data;
    guarded("entity save", [&] { data = o.script->get_staticdata(); });
    Block* b = map.get(block_of(node_pos(o.pos)));
    if (!b) b = emerge_block(block_of(node_pos(o.pos)));
    if (!b) {
        write_log(LogLevel::error, "entity " + o.entity_name + " at " + printpos(o.pos) +
                                       " could not be stored: its block cannot be loaded");
        return;
    }
    b->stored_objects.push_back({o.entity_name, o.pos, std::move(data)});
    b->dirty = true;
}

void ServerImpl::deactivate_block(Block& b) {
    if (!b.active) return;
    // Store every entity standing in this block.
    std::vector<uint32_t> inside;
    for (uint32_t slot : objects.order()) {
        ServerObject* o = objects.at(slot);
        if (o && !o->is_player && block_of(node_pos(o->pos)) == b.pos) inside.push_back(slot);
    }
    for (uint32_t slot : inside) {
        ServerObject* o = objects.at(slot);
        if (!o) continue;
        if (!o->removal_pending) store_object_in_block(*o);
        deactivate_object(slot, false);
    }
    b.active = false;
    b.timestamp = clock.game_time();
    b.dirty = true;
    active_blocks.erase(b.pos);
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

void ServerImpl::manage_blocks(double dtime) {
    std::set<V3i> needed = needed_blocks();
    int generated = 0;
    for (V3i bp : needed) {
        Block* b = map.get(bp);
        if (!b) {
            V3i chunk = chunk_of_block(bp);
            if (!chunk_generated(chunk) && generated >= MAX_CHUNKS_PER_STEP) continue;
            if (!chunk_generated(chunk)) ++generated;
            b = emerge_block(bp);
        }
        if (b) {
            b->idle_time = 0;
            if (!b->active) activate_block(*b);
        }
    }
    // Blocks no longer needed stop being active.
    std::vector<V3i> leaving;
    for (V3i bp : active_blocks)
        if (!needed.count(bp)) leaving.push_back(bp);
    for (V3i bp : leaving)
        if (Block* b = map.get(bp)) deactivate_block(*b);

    // Entities that walked out of the active area are stored in their block.
    for (uint32_t slot : std::vector<uint32_t>(objects.order())) {
        ServerObject* o = objects.at(slot);
        if (!o || o->is_player || o->removal_pending) continue;
        V3i bp = block_of(node_pos(o->pos));
        Block* b = map.get(bp);
        if (b && b->active) continue;
        if (!b) continue;  // not loaded: it stays active until its block loads
        store_object_in_block(*o);
        deactivate_object(slot, false);
    }

    // Unload blocks that have been idle for a while.
    unload_scan_timer += dtime;
    if (unload_scan_timer < 1.0) return;
    double elapsed = unload_scan_timer;
    unload_scan_timer = 0;
    std::vector<Block*> victims;
    for (auto& [bp, b] : map.blocks()) {
        if (needed.count(bp)) continue;
        b->idle_time += elapsed;
        if (b->idle_time >= block_unload_timeout) victims.push_back(b.get());
    }
    if (!victims.empty()) unload_blocks(victims);
}

void ServerImpl::unload_block(Block& b) { unload_blocks({&b}); }

void ServerImpl::unload_blocks(const std::vector<Block*>& blocks) {
    for (Block* b : blocks)
        if (b->active) deactivate_block(*b);
    if (db) db->begin();
    try {
        for (Block* b : blocks)
            if (b->dirty) {
                if (b->timestamp < 0) b->timestamp = clock.game_time();
                store_block(block_key(b->pos), serialize_block(*b, reg, {}));
                b->dirty = false;
                snapshot_blocks.erase(block_key(b->pos));
            }
        if (db) db->commit();
    } catch (...) {
        if (db) db->rollback();
        throw;
    }
    light_blocks_unloading(*this, blocks);
    std::vector<V3i> keys;
    for (Block* b : blocks) keys.push_back(b->pos);
    for (V3i k : keys) map.erase(k);
}

void ServerImpl::save_blocks() {
    // Active entities are saved with the block they stand in, without leaving the world.
    std::unordered_map<V3i, std::vector<StoredObject>> snapshot;
    for (uint32_t slot : objects.order()) {
        ServerObject* o = objects.at(slot);
        if (!o || o->is_player || o->removal_pending || !o->script || !o->props.static_save) continue;
        std::string data;
        guarded("entity save", [&] { data = o->script->get_staticdata(); });
        snapshot[block_of(node_pos(o->pos))].push_back({o->entity_name, o->pos, std::move(data)});
    }
    double now = clock.game_time();
    std::set<int64_t> with_objects;
    for (auto& [bp, b] : map.blocks()) {
        int64_t key = block_key(bp);
        auto it = snapshot.find(bp);
        bool has_snapshot = it != snapshot.end();
        if (!b->dirty && !has_snapshot && !snapshot_blocks.count(key)) continue;
        if (b->active) b->timestamp = now;
        static const std::vector<StoredObject> none;
        store_block(key, serialize_block(*b, reg, has_snapshot ? it->second : none));
        b->dirty = false;
        if (has_snapshot) with_objects.insert(key);
    }
    snapshot_blocks = std::move(with_objects);
}

}  // namespace platform
