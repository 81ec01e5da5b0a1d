#pragma once
// map.sqlite: blocks, players and world metadata.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class Database {
public:
    // Opens or creates the database; throws WorldError naming the file when it cannot.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void begin();
    void commit();
    void rollback();

    std::optional<std::string> load_block(int64_t key);
    bool has_block(int64_t key);
    void save_block(int64_t key, std::string_view data);

    std::optional<std::string> load_player(std::string_view name);
    void save_player(std::string_view name, std::string_view data);

    std::optional<std::string> get_meta(std::string_view key);
    void set_meta(std::string_view key, std::string_view value);

    const std::filesystem::path& path() const { return path_; }

private:
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const std::string& what);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* load_block_ = nullptr;
    sqlite3_stmt* has_block_ = nullptr;
    sqlite3_stmt* save_block_ = nullptr;
    sqlite3_stmt* load_player_ = nullptr;
    sqlite3_stmt* save_player_ = nullptr;
    sqlite3_stmt* get_meta_ = nullptr;
    sqlite3_stmt* set_meta_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace platform
