// The per-world settings store, kept in "faunex_settings.conf" in the world folder. A world
// without a folder keeps its settings in memory only.

#include "faunex/utils/settings.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "faunex/loglevels.hpp"
#include "platform/files.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* SETTINGS_FILE = "faunex_settings.conf";
constexpr const char* OPEN_FAILED = "FAUNEX: failed to open world specific config file";

using settings_map = std::map<std::string, platform::Value, std::less<>>;

struct world_settings_store {
    bool initialized = false;
    uint64_t generation = 1;
    fs::path file;  // empty: kept in memory only
    settings_map values;
};

world_settings_store& store() { return platform::server().state<world_settings_store>(); }

world_settings_store& initialized_store() {
    world_settings_store& s = store();
    platform::check(s.initialized, "faunex_init_world_specific_settings ran before the settings were used");
    return s;
}

// The twelve switches with a default, in the order they are set.
const std::array<std::pair<const char*, bool>, 12> DEFAULTS{{
    {"grevil_3d_burn_animation_enabled", false},
    {"faunex_log_removed_entities", false},
    {"faunex_disable_animal_spawning", false},
    {"faunex_disable_3d_mode", false},
    {"faunex_disable_pathfinding", true},
    {"faunex_delayed_spawning", true},
    {"faunex_log_bug_warnings", false},
    {"faunex_show_spawners", false},
    {"faunex_lifebar", true},
    {"faunex_enable_statistics", false},
    {"faunex_animal_spawning_secondary", false},
    {"faunex_grief_protection", false},
}};

// The file's text without its newlines as a map from key to value; nothing for a text that
// is not one (a table with an array part or number keys is not).
std::optional<settings_map> parse_settings(std::string text) {
    std::erase(text, '\n');
    std::optional<platform::Value> v = platform::deserialize(text);
    const platform::Table* t = v ? v->get_table() : nullptr;
    if (!t || !t->array.empty()) return std::nullopt;
    settings_map out;
    for (const auto& [key, value] : t->fields) {
        if (key.is_number()) return std::nullopt;
        out.emplace(key.string(), value);
    }
    return out;
}

// Lays out serialized text one brace, element or closing brace per line, four blanks of
// indentation per level. Every character is treated alike, also inside quoted texts; the
// serializer escapes braces and commas in texts, so their content is never changed.
std::string lay_out(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    std::string prefix;
    bool line_start = false, comma = false, non_blank = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            if (!line_start) out += '\n';
            out += prefix;
            out += "{\n";
            prefix += "    ";
            line_start = true;
            non_blank = false;
        } else if (c == '}') {
            if (!line_start) out += '\n';
            prefix.resize(prefix.size() >= 4 ? prefix.size() - 4 : 0);
            out += prefix;
            if (i + 1 < text.size() && text[i + 1] == ',') {
                out += "},\n";
                comma = true;
            } else {
                out += "}\n";
            }
            non_blank = false;
            line_start = true;
        } else if (c == ',') {
            if (!comma) out += ",\n";
            comma = false;
            line_start = true;
            non_blank = false;
        } else if (c == ' ') {
            if (non_blank) out += c;
        } else {
            if (line_start) out += prefix;
            out += c;
            line_start = false;
            non_blank = true;
        }
    }
    out += '\n';
    return out;
}

// Writes the whole map to a temporary file and renames it over the settings file, both flushed
// to the disk, so that an interrupted write or a power loss never leaves a cut file behind.
void write_file(const world_settings_store& s) {
    platform::Table t;
    for (const auto& [key, value] : s.values) t.set(platform::Key(key), value);
    std::string text = lay_out(platform::serialize(platform::Value(std::move(t))));

    if (!platform::replace_file(s.file, text).empty()) {
        platform::log(LOGLEVEL_ERROR, OPEN_FAILED);
        platform::check(false, "world specific config file written");
    }
}

// An unreadable settings file is kept aside, never overwritten. When it cannot be moved,
// this run keeps its settings in memory only.
void keep_aside(world_settings_store& s) {
    // The first free name of ".broken", ".broken.1", ".broken.2", ...: earlier copies stay.
    constexpr int MAX_COPIES = 1000;
    fs::path broken;
    std::error_code ec;
    for (int n = 0; n < MAX_COPIES && broken.empty(); ++n) {
        fs::path candidate = s.file;
        candidate += n == 0 ? std::string(".broken") : ".broken." + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec))) broken = candidate;
    }
    if (broken.empty()) ec = std::make_error_code(std::errc::file_exists);
    else fs::rename(s.file, broken, ec);
    if (ec) {
        platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: world specific config file ") + s.file.string() +
                                          " is unreadable and could not be moved aside: " + ec.message() +
                                          "; settings of this run are not saved");
        s.file.clear();
        return;
    }
    platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: world specific config file ") + s.file.string() +
                                      " is unreadable, kept as " + broken.string() + "; starting with empty settings");
}

void read_file(world_settings_store& s) {
    std::error_code ec;
    if (!fs::exists(s.file, ec)) {
        platform::log(LOGLEVEL_WARNING, OPEN_FAILED);
        return;
    }
    std::ifstream in(s.file, std::ios::binary);
    if (!in) {
        // It exists but cannot be opened: this run keeps its settings in memory only.
        platform::log(LOGLEVEL_WARNING, OPEN_FAILED);
        s.file.clear();
        return;
    }
    std::optional<settings_map> parsed;
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.bad()) parsed = parse_settings(std::move(text).str());
    if (parsed)
        s.values = std::move(*parsed);
    else
        keep_aside(s);
}

}  // namespace

void faunex_init_world_specific_settings() {
    world_settings_store& s = store();
    ++s.generation;
    s.values.clear();
    s.file.clear();
    if (std::string dir = platform::world_path(); !dir.empty()) {
        s.file = fs::path(dir) / SETTINGS_FILE;
        read_file(s);
    }
    s.initialized = true;
    bool added = false;
    for (const auto& [key, value] : DEFAULTS)
        if (s.values.find(key) == s.values.end()) {
            s.values.emplace(key, value);
            added = true;
        }
    if (!added || s.file.empty()) return;
    // A failed write has been reported; the start goes on with the defaults in memory.
    try {
        write_file(s);
    } catch (const platform::AssertionFailure&) {
    }
}

platform::Value faunex_get_world_setting(std::string_view key) {
    const world_settings_store& s = initialized_store();
    auto it = s.values.find(key);
    return it == s.values.end() ? platform::Value() : it->second;
}

void faunex_set_world_setting(std::string_view key, platform::Value value) {
    world_settings_store& s = initialized_store();
    ++s.generation;
    if (value.is_nil()) {
        if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    } else {
        s.values.insert_or_assign(std::string(key), std::move(value));
    }
    if (s.file.empty()) return;
    // A failed write has been reported (error line and backtrace); the value stays in the map.
    try {
        write_file(s);
    } catch (const platform::AssertionFailure&) {
    }
}

bool faunex_world_setting_true(std::string_view key) {
    const world_settings_store& s = initialized_store();
    auto it = s.values.find(key);
    return it != s.values.end() && it->second.get_bool() == std::optional<bool>(true);
}

uint64_t faunex_world_settings_generation() { return store().generation; }

const uint64_t& faunex_world_settings_generation_counter() { return store().generation; }
