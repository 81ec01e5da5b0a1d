// The factions file: one serialized record.
//
//   { version = 1,
//     factions = { { name = "...", open = false, players = {...}, admins = {...}, invited = {...} }, ... },
//     reputation = { { "faction", "toward", value }, ... } }

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "factions/factions.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/serialize.hpp"
#include "platform/value.hpp"
#include "platform/world.hpp"
#include "state.hpp"

namespace factions::detail {

namespace {

constexpr int VERSION = 1;

// An empty path stands for a world without a folder. Both load_file and save_file test for it and
// do nothing.
std::filesystem::path file_path() {
    std::string world = platform::world_path();
    return world.empty() ? std::filesystem::path() : std::filesystem::path(world) / FILE_NAME;
}

// A set iterates in sorted order, so equal sets give equal lists.
platform::Value names(const std::set<std::string, std::less<>>& set) {
    platform::Table t;
    for (const std::string& n : set) t.push(n);
    return t;
}

// Adds to out and never clears it. A value that is not a table leaves out as it was, so a missing
// field reads as no names, and a name listed twice counts once.
void read_names(const platform::Value& v, std::set<std::string, std::less<>>& out) {
    const platform::Table* t = v.get_table();
    if (!t) return;
    for (const platform::Value& item : t->array)
        if (const std::string* s = item.get_string(); s && !s->empty()) out.insert(*s);
}

// Entity serials are left out, so a faction joined by entities alone is saved with an empty
// players list.
platform::Value to_value(const State& s) {
    platform::Table list;
    for (const auto& [name, f] : s.factions)
        list.push(platform::Table{{"name", name},
                                  {"open", f.open},
                                  {"players", names(f.players)},
                                  {"admins", names(f.admins)},
                                  {"invited", names(f.invited)}});
    // Each entry is a list read by position, so the order here must match the indexes in
    // from_value.
    platform::Table reputation;
    for (const auto& [key, value] : s.reputation)
        reputation.push(platform::Table::list({key.first, key.second, value}));
    return platform::Table{{"version", VERSION}, {"factions", list}, {"reputation", reputation}};
}

// Takes what is well formed and drops the rest.
void from_value(const platform::Value& v, State& s) {
    if (const platform::Table* list = v["factions"].get_table())
        for (const platform::Value& item : list->array) {
            const std::string* name = item["name"].get_string();
            // A bad name drops the whole record, members included.
            if (!name || name->empty() || name->size() > MAX_NAME) continue;
            // Two records of one name merge: their name sets unite and the later open flag wins.
            Faction& f = s.factions[*name];
            f.open = item["open"].as_bool(false);
            read_names(item["players"], f.players);
            read_names(item["admins"], f.admins);
            read_names(item["invited"], f.invited);
        }
    if (const platform::Table* list = v["reputation"].get_table())
        for (const platform::Value& item : list->array) {
            // Indexes count from 1: for { "wolfs", "players", -25 }, item[1] is "wolfs" and
            // item[3] is -25.
            const std::string* from = item[1].get_string();
            const std::string* toward = item[2].get_string();
            std::optional<double> value = item[3].get_number();
            // Neither name has to be in s.factions, because a reputation may be written before its
            // faction is created.
            if (from && toward && value && std::isfinite(*value) && *from != *toward)
                s.reputation[{*from, *toward}] = *value;
        }
}

}  // namespace

void load_file(State& s) {
    std::filesystem::path path = file_path();
    std::error_code ec;
    // With the error code given, a failing check does not throw but counts as no file.
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<platform::Value> v = in.bad() ? std::nullopt : platform::deserialize(text);
    if (!v || !v->is_table()) {
        std::filesystem::path broken = path.string() + ".broken";
        // Moved aside before returning, because the next save replaces whatever stands at path.
        std::filesystem::rename(path, broken, ec);
        platform::log_error(std::string("factions: ") + FILE_NAME + " cannot be read; it is kept as " +
                            broken.filename().string() + " and the factions start empty");
        return;
    }
    from_value(*v, s);
}

void save_file(const State& s) {
    std::filesystem::path path = file_path();
    if (path.empty()) return;
    // The whole state is written each time, so after a logged failure the next successful save
    // makes up for it.
    std::string error = platform::replace_file(path, platform::serialize(to_value(s)) + "\n");
    if (!error.empty()) platform::log_error(std::string("factions: ") + FILE_NAME + " cannot be written: " + error);
}

}  // namespace factions::detail
