// Saving: every save is one transaction. The periodic save of a world on disk is gathered in
// one step and written by its own thread on its own connection while the world steps on;
// until it is committed, the blocks it holds are read from it, and when its commit fails they
// go with the next save.

#include <algorithm>

#include "database.hpp"
#include "impl.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace platform {

void SaveBatch::put_block(int64_t key, std::string data) {
    auto [it, added] = block_index.try_emplace(key, blocks.size());
    if (added) blocks.emplace_back(key, std::move(data));
    else blocks[it->second].second = std::move(data);
}

const std::string* SaveBatch::block(int64_t key) const {
    if (block_index.empty()) return nullptr;
    auto it = block_index.find(key);
    return it == block_index.end() ? nullptr : &blocks[it->second].second;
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

void ServerImpl::saved(SaveBatch& batch) {
    for (V3i bp : batch.written)
        if (Block* b = map.get(bp)) b->dirty = false;
    snapshot_blocks = std::move(batch.with_objects);
    evict_retired_blocks();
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
        for (auto& [key, data] : batch.blocks) memory_blocks[key] = data;
        for (auto& [name, data] : batch.players) memory_players[name] = std::move(data);
    }
    committed(batch);
    saved(batch);
}

void ServerImpl::save_when_due(double dtime) {
    save_timer += dtime;
    // After a failed save the next try comes at a bounded rate, whatever else asks for one.
    double wait = save_failed ? std::min(save_interval, SAVE_RETRY_S) : save_interval;
    if (save_timer < wait && (save_failed || evict_queue.size() <= MAX_EVICT_QUEUE)) return;
    save_timer = 0;
    try {
        periodic_save();
    } catch (const std::exception& e) {
        save_failed = true;
        write_log(LogLevel::error, std::string("saving the world failed: ") + e.what() + "; trying again in " +
                                       format_number(std::min(save_interval, SAVE_RETRY_S)) + " s");
    }
}

void ServerImpl::periodic_save() {
    if (closed) return;
    if (!db) return save();
    finish_background_save(true);  // one at a time
    if (!writer_db) writer_db = std::make_unique<Database>(db->path());
    if (db->block_writes_moved() && !writer_db->block_writes_moved()) writer_db->move_block_writes();
    auto job = std::make_unique<BackgroundSave>();
    gather_save(job->batch);
    add_older_blocks(job->batch, unsaved);
    unsaved = SaveBatch{};
    BackgroundSave* running = job.get();
    Database* connection = writer_db.get();
    // Installed first: blocks that leave memory now are read from it until it is committed.
    background_save = std::move(job);
    running->thread = std::thread([running, connection] {
        try {
            write_batch(*connection, running->batch, running->moved);
        } catch (const std::exception& e) {
            running->error = e.what();
        } catch (...) {
            running->error = "unknown error";
        }
        running->done.store(true, std::memory_order_release);
    });
    saved(running->batch);  // the thread reads only the blocks, players and clocks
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
    return true;
}

}  // namespace platform
