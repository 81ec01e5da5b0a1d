// Opening a world folder: its lock, world.conf with the bounds of every engine setting, and
// map.sqlite.

#include <cmath>
#include <fstream>
#include <sstream>

#include "database.hpp"
#include "impl.hpp"
#include "platform/files.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"
#include "world_lock.hpp"

namespace platform {

namespace {

constexpr const char* CONF_FILE = "world.conf";
constexpr const char* MAP_FILE = "map.sqlite";

// Splits at the first '=', so "a = b = c" sets a to "b = c". A key given twice keeps the later
// value, and an empty value is allowed.
void parse_conf_text(const std::string& text, const std::string& filename, WorldConf& conf) {
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        std::string_view l = trim(line);
        // A '#' starts a comment only at the beginning of a line; after a value it becomes part of
        // that value.
        if (l.empty() || l[0] == '#') continue;
        auto eq = l.find('=');
        if (eq == std::string_view::npos || trim(l.substr(0, eq)).empty())
            throw WorldError(filename + ":" + std::to_string(lineno) + ": expected 'key = value', got '" +
                             std::string(l) + "'");
        conf.values[std::string(trim(l.substr(0, eq)))] = std::string(trim(l.substr(eq + 1)));
    }
}

// The engine's settings and what each accepts; the README lists the same.
enum class Kind { seed, whole, number, boolean, choice, position };

// min and max are both inclusive and count only for whole, number and position; choices counts
// only for choice.
struct Rule {
    std::string_view key;  // a key ending in '_' names every key that begins with it
    Kind kind;
    double min = 0, max = 0;
    std::string_view choices = {};
};

constexpr double WORLD_EDGE = WORLD_LIMIT - 1;

// A key that matches no row is kept and written back without a check.
const Rule RULES[] = {
    {"mg_name", Kind::choice, 0, 0, "classic, flat, empty"},
    {"seed", Kind::seed},
    {"time_speed", Kind::number, 0, 86400},
    {"step_length", Kind::number, 0.01, 1},
    {"save_interval", Kind::number, 1, 3600},
    {"active_block_range", Kind::whole, 1, 4},
    {"creative_mode", Kind::boolean},
    {"singleplayer", Kind::boolean},
    {"load_package_", Kind::boolean},
    {"static_spawnpoint", Kind::position, -WORLD_EDGE, WORLD_EDGE},
};

// The key "load_package_foo" finds the rule "load_package_". The first match wins, and nullptr
// means that the key has no rule.
const Rule* rule_for(std::string_view key) {
    for (const Rule& r : RULES)
        if (key == r.key || (r.key.back() == '_' && starts_with(key, r.key) && key.size() > r.key.size())) return &r;
    return nullptr;
}

// Worded to follow "it must be " in the refusal. It has to stay in step with accepts(), which does
// the actual check.
std::string range_text(const Rule& r) {
    switch (r.kind) {
        case Kind::seed: return "a whole number from -9223372036854775808 to 9223372036854775807";
        case Kind::whole: return "a whole number from " + format_number(r.min) + " to " + format_number(r.max);
        case Kind::number: return "a number from " + format_number(r.min) + " to " + format_number(r.max);
        case Kind::boolean: return "true or false";
        case Kind::choice: return "one of " + std::string(r.choices);
        case Kind::position:
            return "x,y,z with each coordinate from " + format_number(r.min) + " to " + format_number(r.max);
    }
    return {};
}

// NaN fails both comparisons and so is outside any range.
bool within(const Rule& r, double v) { return v >= r.min && v <= r.max; }

bool accepts(const Rule& r, const std::string& value) {
    switch (r.kind) {
        case Kind::seed: return parse_integer(value).has_value();
        case Kind::whole:
            if (auto n = parse_integer(value)) return within(r, double(*n));
            return false;
        case Kind::number:
            if (auto n = parse_number(value)) return within(r, *n);
            return false;
        case Kind::boolean: return parse_bool(value).has_value();
        case Kind::choice:
            // The value is compared with one choice at a time and case counts: "flat" passes,
            // "Flat" and "classic, flat" do not.
            for (auto& c : split(r.choices, ',', false))
                if (trim(c) == value) return true;
            return false;
        case Kind::position: {
            auto parts = split(value, ',', true);
            // "0,10" has two parts and is refused; a position needs exactly three.
            if (parts.size() != 3) return false;
            for (auto& p : parts) {
                auto n = parse_number(p);
                if (!n || !within(r, *n)) return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Matches the whole text exactly, so "True" or a value with spaces around it gives nothing.
std::optional<bool> parse_bool(std::string_view text) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return std::nullopt;
}

// Settings come from world.conf, then from the options, which override it, then from defaults for
// what is still unset. An empty world_dir means a world in memory: no lock, no files and no
// database. Failures are reported as WorldError, and a refused setting leaves world.conf as it
// was.
void ServerImpl::open_world() {
    std::filesystem::path dir = options.world_dir;
    bool on_disk = !dir.empty();
    bool file_found = false;
    if (on_disk) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) throw WorldError(dir.string() + ": cannot create the world folder: " + ec.message());
        // The folder must exist first, since the lock file lives in it. The lock is taken before
        // world.conf is read, so another server cannot be rewriting it meanwhile.
        world_lock = std::make_unique<WorldLock>(dir);
        std::filesystem::path file = dir / CONF_FILE;
        if (std::filesystem::exists(file, ec)) {
            std::ifstream in(file, std::ios::binary);
            if (!in) throw WorldError(std::string(CONF_FILE) + ": cannot be read");
            std::stringstream ss;
            ss << in.rdbuf();
            parse_conf_text(ss.str(), CONF_FILE, conf);
            file_found = true;
        }
    }
    // Decides whether world.conf is written: when it was missing, when an option differs from it,
    // or when a default is added. Otherwise the file is left alone.
    bool changed = !file_found;
    for (auto& [k, v] : options.conf) {
        auto old = conf.get(k);
        if (!old || *old != v) changed = true;
        conf.values[k] = v;
    }
    // Runs after the merge, so values from the options are held to the same rules as those from
    // the file.
    for (auto& [k, v] : conf.values)
        if (const Rule* r = rule_for(k); r && !accepts(*r, v))
            throw WorldError(std::string(CONF_FILE) + ": " + k + " = " + v + " is refused: it must be " + range_text(*r));

    // The generator and the seed shape the land: a stored world without them is not given new ones.
    if (on_disk && (!conf.get("mg_name") || !conf.get("seed")) && Database::holds_blocks(dir / MAP_FILE)) {
        std::string missing = !conf.get("mg_name") ? "mg_name" : "seed";
        std::string where = (dir / CONF_FILE).string();
        if (!file_found)
            throw WorldError(where + " is missing, but " + MAP_FILE +
                             " beside it holds a world: restore the file (new land would not match the stored land)");
        throw WorldError(where + ": the key " + missing + " is missing, but " + MAP_FILE +
                         " holds a world: restore it (new land would not match the stored land)");
    }
    // Marking the change gets the default written to disk. This matters most for the seed, which
    // comes from the clock and would be another one at the next start.
    auto set_default = [&](const char* k, std::string v) {
        if (!conf.get(k)) {
            conf.values[k] = std::move(v);
            changed = true;
        }
    };
    set_default("mg_name", "classic");
    // The remainder keeps the seed from 0 to 1000000006, well inside what parse_integer takes. A
    // clock reading of 1 second gives 2654435761 - 2 * 1000000007 = 654435747.
    set_default("seed", std::to_string(uint64_t(clock.wall_seconds()) * 2654435761ull % 1000000007ull));
    set_default("time_speed", "72");
    set_default("step_length", "0.09");

    // The values read here without a test either passed accepts() or are the defaults above; a
    // looser rule or a bad default would make these dereferences undefined. A negative seed wraps,
    // so -1 becomes 18446744073709551615.
    seed = uint64_t(*parse_integer(*conf.get("seed")));
    mapgen_name = *conf.get("mg_name");
    time_speed = *parse_number(*conf.get("time_speed"));
    dtime_default = *parse_number(*conf.get("step_length"));
    // These two have no default in world.conf; when absent, the member keeps the value it already
    // has.
    if (auto v = conf.get("save_interval")) save_interval = *parse_number(*v);
    if (auto v = conf.get("active_block_range")) active_block_range = int(*parse_integer(*v));

    if (!on_disk) return;
    if (changed) {
        std::string text;
        // Writes only the keys and values, so comments and blank lines of the old file are not
        // carried over.
        for (auto& [k, v] : conf.values) text += k + " = " + v + "\n";
        if (std::string error = replace_file(dir / CONF_FILE, text); !error.empty())
            throw WorldError(std::string(CONF_FILE) + ": cannot be written: " + error);
    }
    debug_log.open(dir / "debug.log", std::ios::app);
    // Opened after world.conf is written, so the generator and seed are on disk before the map is.
    // In the other order, a failed write could leave a map that the check above refuses next time.
    db = std::make_unique<Database>(dir / MAP_FILE);
    if (auto t = db->get_meta("game_time"))
        if (auto n = parse_number(*t)) clock.set_game_time(*n);
    if (auto t = db->get_meta("time_of_day"))
        if (auto n = parse_number(*t)) clock.set_time_of_day(*n);
    // Taken from the clock, so it is also right when no game time was stored and the clock kept
    // its own.
    last_saved_game_time = clock.game_time();
}

}  // namespace platform
