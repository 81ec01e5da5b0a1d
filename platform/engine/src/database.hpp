#pragma once
// map.sqlite: blocks, players and world metadata.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/server.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// A failed database call; corrupt() when the data read is damaged (a page that cannot be
// read), otherwise the database as a whole failed (input and output, locks, memory).
struct DatabaseError : WorldError {
    DatabaseError(const std::string& what, int code) : WorldError(what), code(code) {}
    bool corrupt() const;
    int code;
};

class Database {
public:
    // Whether the file is a database that holds map blocks; true also when that cannot be
    // told (an existing file that cannot be read), false when there is no file.
    static bool holds_blocks(const std::filesystem::path& file);

    // Opens or creates the database; throws WorldError naming the file when it cannot.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void begin();
    void commit();
    void rollback();

    // Lookups made while one lives share one read transaction instead of one each; it does
    // nothing inside a transaction already open, or without a database.
    class ReadScope {
    public:
        explicit ReadScope(Database* db);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        Database* db_ = nullptr;
    };

    // Blocks live in the table "blocks". Once a write there met damage, blocks are written to
    // "blocks_moved" instead, for good (the damaged table is never written again); reads look
    // there first.
    std::optional<std::string> load_block(int64_t key);
    bool has_block(int64_t key);
    void save_block(int64_t key, std::string_view data);
    void move_block_writes();
    bool block_writes_moved() const { return moved_; }

    std::optional<std::string> load_player(std::string_view name);
    void save_player(std::string_view name, std::string_view data);
    // Keeps an unreadable player record aside, beside every record kept before.
    void keep_player(std::string_view name, std::string_view data, double game_time);

    std::optional<std::string> get_meta(std::string_view key);
    void set_meta(std::string_view key, std::string_view value);

    const std::filesystem::path& path() const { return path_; }

private:
    void prepare_tables();
    void close();
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const std::string& what);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::optional<std::string> read_block(sqlite3_stmt* st, int64_t key);
    bool moved_ = false;
    sqlite3_stmt* load_block_ = nullptr;
    sqlite3_stmt* has_block_ = nullptr;
    sqlite3_stmt* save_block_ = nullptr;
    sqlite3_stmt* load_moved_ = nullptr;
    sqlite3_stmt* has_moved_ = nullptr;
    sqlite3_stmt* save_moved_ = nullptr;
    sqlite3_stmt* load_player_ = nullptr;
    sqlite3_stmt* save_player_ = nullptr;
    sqlite3_stmt* keep_player_ = nullptr;
    sqlite3_stmt* get_meta_ = nullptr;
    sqlite3_stmt* set_meta_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace platform
