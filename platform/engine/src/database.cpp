#include "database.hpp"

#include <sqlite3.h>

#include "platform/server.hpp"

namespace platform {

namespace {

struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

Database::Database(const std::filesystem::path& file) : path_(file) {
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw WorldError(path_.filename().string() + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 2000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE IF NOT EXISTS blocks (pos INTEGER PRIMARY KEY, data BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    load_block_ = prepare("SELECT data FROM blocks WHERE pos = ?");
    has_block_ = prepare("SELECT 1 FROM blocks WHERE pos = ?");
    save_block_ = prepare("INSERT OR REPLACE INTO blocks (pos, data) VALUES (?, ?)");
    load_player_ = prepare("SELECT data FROM players WHERE name = ?");
    save_player_ = prepare("INSERT OR REPLACE INTO players (name, data) VALUES (?, ?)");
    get_meta_ = prepare("SELECT value FROM meta WHERE key = ?");
    set_meta_ = prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    begin_ = prepare("BEGIN");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
}

Database::~Database() {
    for (sqlite3_stmt* s : {load_block_, has_block_, save_block_, load_player_, save_player_, get_meta_, set_meta_,
                            begin_, commit_, rollback_})
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

void Database::fail(const std::string& what) {
    throw WorldError(path_.filename().string() + ": " + what + ": " + sqlite3_errmsg(db_));
}

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw WorldError(path_.filename().string() + ": " + msg);
    }
}

sqlite3_stmt* Database::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("cannot prepare statement");
    return s;
}

void Database::begin() {
    Reset r{begin_};
    if (sqlite3_step(begin_) != SQLITE_DONE) fail("cannot begin a transaction");
}

void Database::commit() {
    Reset r{commit_};
    if (sqlite3_step(commit_) != SQLITE_DONE) fail("cannot commit");
}

void Database::rollback() {
    Reset r{rollback_};
    sqlite3_step(rollback_);
}

std::optional<std::string> Database::load_block(int64_t key) {
    Reset r{load_block_};
    sqlite3_bind_int64(load_block_, 1, key);
    int rc = sqlite3_step(load_block_);
    if (rc == SQLITE_ROW) {
        auto* data = static_cast<const char*>(sqlite3_column_blob(load_block_, 0));
        int n = sqlite3_column_bytes(load_block_, 0);
        return std::string(data ? data : "", size_t(n));
    }
    if (rc != SQLITE_DONE) fail("cannot read a block");
    return std::nullopt;
}

bool Database::has_block(int64_t key) {
    Reset r{has_block_};
    sqlite3_bind_int64(has_block_, 1, key);
    int rc = sqlite3_step(has_block_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail("cannot read a block");
    return false;
}

void Database::save_block(int64_t key, std::string_view data) {
    Reset r{save_block_};
    sqlite3_bind_int64(save_block_, 1, key);
    sqlite3_bind_blob(save_block_, 2, data.data(), int(data.size()), SQLITE_STATIC);
    if (sqlite3_step(save_block_) != SQLITE_DONE) fail("cannot write a block");
}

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

void Database::set_meta(std::string_view key, std::string_view value) {
    Reset r{set_meta_};
    sqlite3_bind_text(set_meta_, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(set_meta_, 2, value.data(), int(value.size()), SQLITE_STATIC);
    if (sqlite3_step(set_meta_) != SQLITE_DONE) fail("cannot write world metadata");
}

}  // namespace platform
