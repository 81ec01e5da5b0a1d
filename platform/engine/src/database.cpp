/*
 * Stores blocks, player records and metadata in one SQLite file. The constructor opens it, creates
 * the tables and prepares the statements that later calls reuse; each call guards its statement
 * with Reset, binds, steps, and throws through fail when a read or write goes wrong. Once moved_
 * is set, blocks are written to a second table, which reads then try before the first. The
 * statements and the connection are shared state, and close must finalize the former before
 * closing the latter.
 */
#include "database.hpp"

#include <sqlite3.h>

#include "platform/server.hpp"

namespace platform {

namespace {

// Readies a shared statement for its next use on every way out, exceptions included. A statement
// left on a row would keep its read open, and the bindings point into the caller's memory, which
// may be gone afterwards.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

// Extended codes keep the primary code in their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool DatabaseError::corrupt() const { return (code & 0xff) == SQLITE_CORRUPT; }

// Answers false only when sure: no file, an empty file, no blocks table or no row in it. Whatever
// cannot be opened or read counts as holding blocks.
bool Database::holds_blocks(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing file leaves ec clear and gives false; a failure to look sets ec and gives true.
    if (!std::filesystem::exists(file, ec)) return ec.value() != 0;
    if (std::filesystem::file_size(file, ec) == 0 && !ec) return false;
    sqlite3* db = nullptr;
    bool holds = true;
    // Opened without the create flag, so that asking does not make a file.
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const char* has_table = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'blocks'";
        if (sqlite3_prepare_v2(db, has_table, -1, &st, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(st);
            // Finalized and set to null before st is used again; if the second prepare is not
            // reached, the finalize below gets null, which does nothing.
            sqlite3_finalize(st);
            st = nullptr;
            if (rc == SQLITE_DONE) holds = false;
            else if (rc == SQLITE_ROW && sqlite3_prepare_v2(db, "SELECT 1 FROM blocks LIMIT 1", -1, &st, nullptr) == SQLITE_OK)
                holds = sqlite3_step(st) != SQLITE_DONE;
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return holds;
}

Database::Database(const std::filesystem::path& file) : path_(file) {
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
        // SQLite can hand out a connection even when opening fails, and it must be closed. The
        // message is copied first because it belongs to that connection.
        sqlite3_close(db_);
        db_ = nullptr;
        throw WorldError(path_.filename().string() + ": " + msg);
    }
    try {
        prepare_tables();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the statements
        // prepared so far are released here.
        close();
        throw;
    }
}

void Database::prepare_tables() {
    // Set first, so that the statements below also wait up to 2 seconds for a lock held by another
    // connection.
    sqlite3_busy_timeout(db_, 2000);
    exec("PRAGMA journal_mode=WAL");
    // With the write-ahead log, this level can lose the latest commits in a power cut but keeps
    // the file consistent.
    exec("PRAGMA synchronous=NORMAL");
    // A small page cache: blocks are written once per save and read once per activation, so
    // the default 2 MB would only hold pages no one reads again.
    exec("PRAGMA cache_size=-256");
    exec("CREATE TABLE IF NOT EXISTS blocks (pos INTEGER PRIMARY KEY, data BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS blocks_moved (pos INTEGER PRIMARY KEY, data BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS players_kept (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
         "data TEXT NOT NULL, game_time REAL NOT NULL)");
    // Preparing compiles against the schema, so the tables have to exist by now.
    load_block_ = prepare("SELECT data FROM blocks WHERE pos = ?");
    has_block_ = prepare("SELECT 1 FROM blocks WHERE pos = ?");
    save_block_ = prepare("INSERT OR REPLACE INTO blocks (pos, data) VALUES (?, ?)");
    load_moved_ = prepare("SELECT data FROM blocks_moved WHERE pos = ?");
    has_moved_ = prepare("SELECT 1 FROM blocks_moved WHERE pos = ?");
    save_moved_ = prepare("INSERT OR REPLACE INTO blocks_moved (pos, data) VALUES (?, ?)");
    {
        // Rows from an earlier run switch moved_ on again. Without this, load_block would skip
        // them and return the older data in blocks.
        sqlite3_stmt* any = prepare("SELECT 1 FROM blocks_moved LIMIT 1");
        moved_ = sqlite3_step(any) == SQLITE_ROW;
        sqlite3_finalize(any);
    }
    load_player_ = prepare("SELECT data FROM players WHERE name = ?");
    save_player_ = prepare("INSERT OR REPLACE INTO players (name, data) VALUES (?, ?)");
    // A plain insert with its own id, so several records of the same name can be kept side by
    // side.
    keep_player_ = prepare("INSERT INTO players_kept (name, data, game_time) VALUES (?, ?, ?)");
    get_meta_ = prepare("SELECT value FROM meta WHERE key = ?");
    set_meta_ = prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    begin_ = prepare("BEGIN");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
}

Database::~Database() { close(); }

void Database::close() {
    for (sqlite3_stmt** s : {&load_block_, &has_block_, &save_block_, &load_moved_, &has_moved_, &save_moved_, &load_player_, &save_player_, &keep_player_,
                             &get_meta_, &set_meta_, &begin_, &commit_, &rollback_}) {
        // Statements go first, since sqlite3_close refuses while any is left. Setting them to null
        // makes a second close harmless.
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

void Database::fail(const std::string& what) {
    // SQLite reports on its latest call, so fail has to come right after the one that failed. The
    // text is built before the throw unwinds and Reset touches the statement.
    throw DatabaseError(path_.filename().string() + ": " + what + ": " + sqlite3_errmsg(db_),
                        sqlite3_extended_errcode(db_));
}

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string msg = err ? err : "error";
        // The message was allocated by SQLite and is freed only once it has been copied.
        sqlite3_free(err);
        throw DatabaseError(path_.filename().string() + ": " + msg, rc);
    }
}

// The caller owns the result and must finalize it.
sqlite3_stmt* Database::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("cannot prepare statement");
    return s;
}

// SQLite does not nest transactions: a begin inside an open one throws.
void Database::begin() {
    Reset r{begin_};
    if (sqlite3_step(begin_) != SQLITE_DONE) fail("cannot begin a transaction");
}

void Database::commit() {
    Reset r{commit_};
    // A commit that fails, as on a busy file, can leave the transaction open, and it is then up to
    // the caller to roll back.
    if (sqlite3_step(commit_) != SQLITE_DONE) fail("cannot commit");
}

void Database::rollback() {
    Reset r{rollback_};
    // The result is ignored: after some errors SQLite has already rolled back by itself, and this
    // step then fails with nothing left to undo.
    sqlite3_step(rollback_);
}

Database::ReadScope::ReadScope(Database* db) {
    // Autocommit is off while a transaction is open. A scope inside another, or inside begin and
    // commit, therefore leaves db_ unset and does not end a transaction it did not start.
    if (!db || !sqlite3_get_autocommit(db->db_)) return;
    Reset r{db->begin_};
    // If this fails nothing is thrown; the reads simply run without a shared transaction.
    if (sqlite3_step(db->begin_) == SQLITE_DONE) db_ = db;
}

Database::ReadScope::~ReadScope() {
    // Autocommit being on again means the transaction has already ended, so there is nothing to
    // commit.
    if (!db_ || sqlite3_get_autocommit(db_->db_)) return;
    bool ended;
    {
        // The inner block resets the commit statement before a rollback is tried. No error leaves
        // this destructor.
        Reset r{db_->commit_};
        ended = sqlite3_step(db_->commit_) == SQLITE_DONE;
    }
    if (!ended) db_->rollback();
}

std::optional<std::string> Database::read_block(sqlite3_stmt* st, int64_t key) {
    Reset r{st};
    sqlite3_bind_int64(st, 1, key);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        // SQLite gives null for a blob of length zero, which becomes an empty string here; nullopt
        // means there is no row. The bytes are copied because the pointer does not outlive the
        // reset.
        auto* data = static_cast<const char*>(sqlite3_column_blob(st, 0));
        int n = sqlite3_column_bytes(st, 0);
        return std::string(data ? data : "", size_t(n));
    }
    if (rc != SQLITE_DONE) fail("cannot read a block");
    return std::nullopt;
}

std::optional<std::string> Database::load_block(int64_t key) {
    // The moved table goes first because it holds the newer data when both tables have the key.
    if (moved_)
        if (auto data = read_block(load_moved_, key)) return data;
    return read_block(load_block_, key);
}

bool Database::has_block(int64_t key) {
    // A null entry stands for the moved table while it is not in use, and is skipped.
    for (sqlite3_stmt* st : {moved_ ? has_moved_ : nullptr, has_block_}) {
        if (!st) continue;
        Reset r{st};
        sqlite3_bind_int64(st, 1, key);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail("cannot read a block");
    }
    return false;
}

void Database::save_block(int64_t key, std::string_view data) {
    // Once writes are moved, a row in blocks keeps its old data and is only hidden by the new one.
    sqlite3_stmt* st = moved_ ? save_moved_ : save_block_;
    Reset r{st};
    sqlite3_bind_int64(st, 1, key);
    // SQLITE_STATIC means SQLite makes no copy, so data must stay valid until the step is done.
    sqlite3_bind_blob(st, 2, data.data(), int(data.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) fail("cannot write a block");
}

// Moves no rows, only directs later saves. After reopening, the flag is set again only if at least
// one block was saved this way.
void Database::move_block_writes() { moved_ = true; }

// nullopt means no such player, which differs from a stored empty record.
std::optional<std::string> Database::load_player(std::string_view name) {
    Reset r{load_player_};
    sqlite3_bind_text(load_player_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    int rc = sqlite3_step(load_player_);
    if (rc == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(load_player_, 0));
        return std::string(t ? t : "");
    }
    if (rc != SQLITE_DONE) fail("cannot read a player");
    return std::nullopt;
}

void Database::save_player(std::string_view name, std::string_view data) {
    Reset r{save_player_};
    sqlite3_bind_text(save_player_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(save_player_, 2, data.data(), int(data.size()), SQLITE_STATIC);
    if (sqlite3_step(save_player_) != SQLITE_DONE) fail("cannot write a player");
}

// Adds a record beside the earlier ones and leaves the player's row in players alone.
void Database::keep_player(std::string_view name, std::string_view data, double game_time) {
    Reset r{keep_player_};
    sqlite3_bind_text(keep_player_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(keep_player_, 2, data.data(), int(data.size()), SQLITE_STATIC);
    sqlite3_bind_double(keep_player_, 3, game_time);
    if (sqlite3_step(keep_player_) != SQLITE_DONE) fail("cannot keep a player record aside");
}

std::optional<std::string> Database::get_meta(std::string_view key) {
    Reset r{get_meta_};
    sqlite3_bind_text(get_meta_, 1, key.data(), int(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(get_meta_);
    if (rc == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(get_meta_, 0));
        return std::string(t ? t : "");
    }
    if (rc != SQLITE_DONE) fail("cannot read world metadata");
    return std::nullopt;
}

// Replaces the value if the key is already there.
void Database::set_meta(std::string_view key, std::string_view value) {
    Reset r{set_meta_};
    sqlite3_bind_text(set_meta_, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(set_meta_, 2, value.data(), int(value.size()), SQLITE_STATIC);
    if (sqlite3_step(set_meta_) != SQLITE_DONE) fail("cannot write world metadata");
}

}  // namespace platform
