// Saving: every save is one transaction. The periodic save of a world on disk is gathered
// over a few steps, a block at a time within a time budget per step, and then written by its
// own thread on its own connection while the world steps on; until it is committed, the
// blocks it holds are read from it, and when its commit fails they go with the next save.
// Server::save() gathers and writes everything at once.

#include <algorithm>
#include <system_error>

#include "database.hpp"
#include "impl.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace platform {

void SaveBatch::put_block(int64_t key, std::string_view data) {
    std::string_view kept = bytes.keep(data);
    auto [it, added] = block_index.try_emplace(key, blocks.size());
    if (added) blocks.emplace_back(key, kept);
    else blocks[it->second].second = kept;
}

std::optional<std::string_view> SaveBatch::block(int64_t key) const {
    if (block_index.empty()) return std::nullopt;
    auto it = block_index.find(key);
    if (it == block_index.end()) return std::nullopt;
    return blocks[it->second].second;
}

namespace {

// One transaction; on failure it is rolled back and the error thrown. When a block write meets
// a damaged part of the table of blocks, blocks go to a table of their own from then on and
// the transaction starts over; `moved` then says why.
void write_batch(Database& db, const SaveBatch& batch, std::optional<std::string>& moved) {
    for (;;) {
        bool writing_blocks = false;
        db.begin();
        try {
            writing_blocks = true;
            for (const auto& [key, data] : batch.blocks) db.save_block(key, data);
            writing_blocks = false;
            for (const auto& [name, data] : batch.kept_players) db.keep_player(name, data, batch.game_time);
            for (const auto& [name, data] : batch.players) db.save_player(name, data);
            db.set_meta("game_time", serialize(Value(batch.game_time)));
            db.set_meta("time_of_day", serialize(Value(batch.time_of_day)));
            db.commit();
            return;
        } catch (const DatabaseError& e) {
            db.rollback();
            if (!writing_blocks || !e.corrupt() || db.block_writes_moved()) throw;
            db.move_block_writes();
            moved = e.what();
        } catch (...) {
            db.rollback();
            throw;
        }
    }
}

// The blocks of `from` that `to` does not hold newer data of.
void add_older_blocks(SaveBatch& to, const SaveBatch& from) {
    for (const auto& [key, data] : from.blocks)
        if (!to.block(key)) to.put_block(key, data);
}

}  // namespace

void ServerImpl::gather_save(SaveBatch& batch) {
    save_blocks(batch);
    save_players(batch);
    batch.game_time = clock.game_time();
    batch.time_of_day = clock.time_of_day();
}

void ServerImpl::saved(SaveBatch& batch, double evict_budget_ms) {
    for (V3i bp : batch.written)
        if (Block* b = map.get(bp)) b->dirty = false;
    snapshot_blocks = std::move(batch.with_objects);
    evict_retired_blocks(evict_budget_ms);
    flush_removals();
}

void ServerImpl::committed(const SaveBatch& batch) {
    save_failed = false;
    stats.blocks_saved += batch.blocks.size();
    last_saved_game_time = batch.game_time;
    // Records noted after the batch was gathered wait for the next save.
    kept_players.erase(kept_players.begin(),
                       kept_players.begin() + std::ptrdiff_t(std::min(batch.kept_players.size(), kept_players.size())));
}

void ServerImpl::blocks_moved(const std::optional<std::string>& why) {
    if (!why) return;
    if (db && !db->block_writes_moved()) db->move_block_writes();  // the reading connection looks there too
    write_log(LogLevel::error, "map.sqlite: the table of blocks is damaged (" + *why +
                                   "); blocks are saved into the table blocks_moved from now on");
}

void ServerImpl::save() {
    if (closed) return;
    finish_background_save(true);
    drop_gathering();
    SaveBatch batch;
    gather_save(batch);
    if (db) {
        add_older_blocks(batch, unsaved);
        save_failed = true;
        std::optional<std::string> moved;
        try {
            write_batch(*db, batch, moved);  // what it wrote counts as saved only once it is committed
        } catch (...) {
            blocks_moved(moved);
            throw;
        }
        blocks_moved(moved);
        unsaved = SaveBatch{};
    } else {
        for (auto& [key, data] : batch.blocks) memory_blocks[key] = std::string(data);
        for (auto& [name, data] : batch.players) memory_players[name] = std::move(data);
    }
    committed(batch);
    saved(batch);
}

void ServerImpl::save_when_due(double dtime) {
    save_timer += dtime;
    // After a failed save the next try comes at a bounded rate, whatever else asks for one.
    double wait = save_failed ? std::min(save_interval, SAVE_RETRY_S) : save_interval;
    // Many retired blocks waiting for a save start one early, once the last is written.
    bool start = !gathering && (save_timer >= wait || (!save_failed && !background_save &&
                                                       evict_queue.size() > MAX_EVICT_QUEUE));
    if (!gathering && !start && evict_ready.empty()) return;
    // A step already near the step budget leaves the save's work to the next step, which then
    // does both shares; never two steps in a row.
    if (!save_work_put_off && clock.time_ms() - step_start_ms + SAVE_GATHER_MS > budget.limit_ms()) {
        save_work_put_off = true;
        return;
    }
    double share = save_work_put_off ? 2 * SAVE_GATHER_MS : SAVE_GATHER_MS;
    save_work_put_off = false;
    if (!gathering && !start) {
        evict_retired_blocks(share);
        return;
    }
    if (start) save_timer = 0;
    try {
        if (gathering) continue_gathering(share);
        else periodic_save(share);
    } catch (const std::exception& e) {
        save_failed = true;
        write_log(LogLevel::error, std::string("saving the world failed: ") + e.what() + "; trying again in " +
                                       format_number(std::min(save_interval, SAVE_RETRY_S)) + " s");
    }
}

void ServerImpl::periodic_save(double budget_ms) {
    if (closed) return;
    if (!db) return save();
    finish_background_save(true);  // one at a time
    if (!writer_db) writer_db = std::make_unique<Database>(db->path());
    if (db->block_writes_moved() && !writer_db->block_writes_moved()) writer_db->move_block_writes();
    double start = clock.time_ms();
    start_gathering();
    double used = clock.time_ms() - start;
    if (used < budget_ms) continue_gathering(budget_ms - used);
}

void ServerImpl::start_gathering() {
    auto g = std::make_unique<SaveGathering>();
    g->first_new_serial = objects.next_serial();
    for (uint32_t slot : objects.order()) {
        ServerObject* o = objects.at(slot);
        if (!o || !savable(*o) || o->removal_pending) continue;
        V3i bp = block_of(node_pos(o->pos));
        if (!map.get(bp) && !load_block(bp)) continue;  // nothing generated there: not kept
        g->objects[bp].emplace_back(o->serial, slot);
    }
    for (auto& [bp, b] : map.blocks())
        if (b->dirty || g->objects.count(bp) || snapshot_blocks.count(block_key(bp))) g->pending.push_back(bp);
    gathering = std::move(g);
}

bool ServerImpl::continue_gathering(double budget_ms) {
    try {
        double start = clock.time_ms();
        bool took = false;
        while (!gathering->pending.empty()) {
            if (took && clock.time_ms() - start >= budget_ms) return false;
            V3i bp = gathering->pending.back();
            gathering->pending.pop_back();
            if (Block* b = map.get(bp)) take_block(*b);
            took = true;
        }
        if (took && clock.time_ms() - start >= budget_ms) return false;  // the rest in the next step
        finish_gathering(budget_ms - (clock.time_ms() - start));
    } catch (...) {
        drop_gathering();
        throw;
    }
    return true;
}

void ServerImpl::take_block(Block& b) {
    SaveGathering& g = *gathering;
    int64_t key = block_key(b.pos);
    if (!g.taken.insert(key).second) return;
    std::vector<StoredObject> objs;
    if (auto it = g.objects.find(b.pos); it != g.objects.end()) {
        ++callback_depth;
        // By index: an object's save may move others into the lists of blocks not yet taken,
        // never into this one.
        for (size_t i = 0; i < it->second.size(); ++i) {
            auto [serial, slot] = it->second[i];
            ServerObject* o = objects.at(slot);
            if (!o || o->serial != serial || o->removal_pending) continue;
            if (V3i now = block_of(node_pos(o->pos)); now != b.pos) {
                follow_object(*o, slot, now);
                continue;
            }
            if (!g.hold(slot, serial)) continue;
            std::string name = o->entity_name();
            Vec3 pos = o->pos;
            EntityScript* script = o->script.get();
            std::string data;
            guarded("entity save", [&] { data = script->get_staticdata(); });
            objs.push_back({std::move(name), pos, std::move(data)});
        }
        --callback_depth;
    }
    if (std::optional<std::string_view> early = g.batch.block(key)) {
        // Its nodes were taken before a change; the objects join them.
        if (!objs.empty()) {
            std::string data(*early);
            append_block_objects(data, objs);
            g.batch.put_block(key, data);
        }
    } else {
        if (b.active || b.timestamp < 0) b.timestamp = clock.game_time();
        g.batch.put_block(key, serialize_block(b, reg, objs));
        b.dirty = false;
    }
    if (!objs.empty()) g.batch.with_objects.insert(key);
    if (callback_depth == 0) flush_removals();
}

void ServerImpl::follow_object(ServerObject& o, uint32_t slot, V3i now) {
    SaveGathering& g = *gathering;
    if (g.holds(slot, o.serial)) return;
    if (g.taken.count(block_key(now))) return keep_object(o);
    auto list = g.objects.find(now);
    if (list == g.objects.end()) return;  // kept at the end, where it stands then
    auto& members = list->second;         // in creation order
    auto at = std::lower_bound(members.begin(), members.end(), o.serial,
                               [](const std::pair<uint64_t, uint32_t>& e, uint64_t s) { return e.first < s; });
    if (at == members.end() || at->first != o.serial) members.insert(at, {o.serial, slot});
}

void ServerImpl::take_nodes(Block& b) {
    SaveGathering& g = *gathering;
    int64_t key = block_key(b.pos);
    if (g.batch.block(key)) return;
    static const std::vector<StoredObject> none;
    if (b.active || b.timestamp < 0) b.timestamp = clock.game_time();
    g.batch.put_block(key, serialize_block(b, reg, none));
    b.dirty = false;
}

void ServerImpl::keep_object(ServerObject& o, const std::string* data) {
    uint32_t slot = 0;
    if (!gathering || !savable(o) || o.serial >= gathering->first_new_serial || !objects.by_serial(o.serial, &slot) ||
        gathering->holds(slot, o.serial))
        return;
    V3i bp = block_of(node_pos(o.pos));
    Block* b = map.get(bp);
    if (!b) b = load_block(bp);
    if (!b) return;
    uint64_t serial = o.serial;
    if (!gathering->batch.block(block_key(bp))) take_block(*b);  // may save it, and run removals
    ServerObject* still = objects.by_serial(serial);
    if (!still || !gathering->hold(slot, serial)) return;
    StoredObject kept{still->entity_name(), still->pos, data ? *data : std::string()};
    if (!data) {
        EntityScript* script = still->script.get();
        ++callback_depth;
        guarded("entity save", [&] { kept.staticdata = script->get_staticdata(); });
        --callback_depth;
    }
    gathering->late[block_key(bp)].push_back(std::move(kept));
}

void ServerImpl::finish_gathering(double evict_budget_ms) {
    const double start = clock.time_ms();
    SaveGathering& g = *gathering;
    // Objects that walked into blocks without a list of the save, or whose block went.
    std::vector<ObjectRef> rest;
    for (auto& [bp, list] : g.objects)
        for (auto [serial, slot] : list) {
            if (g.holds(slot, serial)) continue;
            ServerObject* o = objects.at(slot);
            if (o && o->serial == serial && !o->removal_pending) rest.push_back(objects.ref(slot));
        }
    // In creation order, as the blocks list them.
    std::sort(rest.begin(), rest.end(), [&](ObjectRef a, ObjectRef b) {
        return objects.at(a.slot())->serial < objects.at(b.slot())->serial;
    });
    for (ObjectRef r : rest)
        if (ServerObject* o = objects.get(r)) keep_object(*o);
    for (auto& [key, objs] : g.late) {
        std::string data(*g.batch.block(key));
        append_block_objects(data, objs);
        g.batch.put_block(key, data);
        g.batch.with_objects.insert(key);
    }
    auto job = std::make_unique<BackgroundSave>();
    job->batch = std::move(g.batch);
    // What is left of the gathering is freed by the writing thread, off the step.
    std::unique_ptr<SaveGathering> spent = std::move(gathering);
    save_players(job->batch);
    job->batch.game_time = clock.game_time();
    job->batch.time_of_day = clock.time_of_day();
    add_older_blocks(job->batch, unsaved);
    unsaved = SaveBatch{};
    BackgroundSave* running = job.get();
    Database* connection = writer_db.get();
    // Installed first: blocks that leave memory now are read from it until it is committed.
    background_save = std::move(job);
    running->thread = std::thread([running, connection, spent = std::move(spent)]() mutable {
        try {
            write_batch(*connection, running->batch, running->moved);
        } catch (const std::exception& e) {
            running->error = e.what();
        } catch (...) {
            running->error = "unknown error";
        }
        spent.reset();
        running->done.store(true, std::memory_order_release);
    });
    // The thread reads only the blocks, players and clocks.
    saved(running->batch, evict_budget_ms - (clock.time_ms() - start));
}

void ServerImpl::drop_gathering() {
    if (!gathering) return;
    std::unique_ptr<SaveGathering> g = std::move(gathering);
    // Its blocks are newer than those of a failed save; those holding objects are gathered
    // anew with the objects where they stand then.
    for (auto& [key, data] : g->batch.blocks) unsaved.put_block(key, data);
    snapshot_blocks.insert(g->batch.with_objects.begin(), g->batch.with_objects.end());
    for (auto& [key, objs] : g->late) snapshot_blocks.insert(key);
}

bool ServerImpl::finish_background_save(bool wait) {
    if (!background_save) return true;
    if (!wait && !background_save->done.load(std::memory_order_acquire)) return false;
    background_save->thread.join();
    std::unique_ptr<BackgroundSave> job = std::move(background_save);
    blocks_moved(job->moved);
    if (job->error) {
        save_failed = true;
        write_log(LogLevel::error, "saving the world failed: " + *job->error + "; trying again in " +
                                       format_number(std::min(save_interval, SAVE_RETRY_S)) + " s");
        add_older_blocks(unsaved, job->batch);
        return true;
    }
    committed(job->batch);
    release_later(std::move(job));
    return true;
}

void ServerImpl::release_later(std::unique_ptr<BackgroundSave> done) {
    if (releasing.joinable()) releasing.join();
    try {
        releasing = std::thread([done = std::move(done)]() mutable { done.reset(); });
    } catch (const std::system_error&) {
        // Freed here.
    }
}

}  // namespace platform
