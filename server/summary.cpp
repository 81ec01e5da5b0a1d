/*
 * Turns the state after a simulation into labelled rows of text and prints them in aligned
 * columns. collect_summary passes one Summary through the add_ helpers, and the order of those
 * calls is the order of the printed rows. The figures come from the server's counters, the live
 * objects of the world and the tallies kept by the game packages.
 */
#include "summary.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "faunex/spawn_algorithms.hpp"
#include "faunex/random_drop.hpp"
#include "faunex/spawning.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace faunex_server {

void Summary::add(std::string label, std::string value) { rows_.push_back({std::move(label), std::move(value)}); }

void Summary::add(std::string label, double value) { add(std::move(label), platform::format_number(value)); }

// Returns the first row with this exact label, or null if there is none. The pointer refers to
// text inside the Summary, so it must not outlive it.
const std::string* Summary::find(std::string_view label) const {
    for (auto& r : rows_)
        if (r.label == label) return &r.value;
    return nullptr;
}

void Summary::print(std::ostream& out) const {
    size_t width = 0;
    for (auto& r : rows_) width = std::max(width, r.label.size());
    out << "Summary\n";
    // The width adds 2 to the longest label, for the colon and one space: with a longest label of
    // 10 characters the label column takes 12.
    for (auto& r : rows_) out << "  " << platform::fixed_width(r.label + ":", width + 2) << r.value << '\n';
}

namespace {

// For example, 1.23456 with unit 0.01 becomes 123.456, then 123, then 1.23.
double rounded(double v, double unit) { return std::round(v / unit) * unit; }

void add_world_rows(Summary& s, platform::Server& server, const RunInfo& run) {
    s.add("game seconds simulated", rounded(run.seconds_simulated, 0.01));
    s.add("game time", rounded(platform::get_gametime(), 0.01));
    if (run.interrupted) s.add("stopped early", "yes");
    const auto& st = server.stats();
    s.add("chunks generated", double(st.chunks_generated));
    s.add("blocks loaded", double(st.blocks_loaded));
    s.add("blocks saved", double(st.blocks_saved));
}

void add_object_rows(Summary& s) {
    // The map sorts by name, so the type rows come out in a stable order whatever order the
    // entities are in.
    std::map<std::string, int> by_type;
    auto entities = platform::active_entities();
    for (auto& e : entities) ++by_type[e.entity_name()];
    s.add("active entities", double(entities.size()));
    for (auto& [type, n] : by_type) s.add("  " + type, double(n));
    std::string names;
    auto players = platform::connected_players();
    for (auto& p : players) names += (names.empty() ? "" : ", ") + p.player_name();
    s.add("players", std::to_string(players.size()) + (names.empty() ? "" : " (" + names + ")"));
}

// What the mob framework's spawn algorithms added: mobs, and spawners under their own names.
void add_spawn_rows(Summary& s) {
    // Without the package these rows are left out, rather than shown as zero.
    if (!platform::package_loaded("faunex")) return;
    const auto& by_type = faunex_spawns_by_type();
    int total = 0;
    for (const auto& [type, n] : by_type) total += n;
    s.add("spawns", double(total));
    for (const auto& [type, n] : by_type) s.add("  spawned " + type, double(n));
}

// Eggs the chickens laid.
void add_drop_rows(Summary& s) {
    if (!platform::package_loaded("faunex")) return;
    const auto& by_result = random_drop::drops_by_result();
    auto eggs = by_result.find(zivovozivezidaz::EGG);
    // A tally without an egg entry counts as 0, so the row still appears.
    s.add("eggs laid", double(eggs == by_result.end() ? 0 : eggs->second));
}

// Mobs that left the world through the removal road, by reason.
void add_removal_rows(Summary& s) {
    if (!platform::package_loaded("faunex")) return;
    const auto& by_reason = spawning::removals_by_reason();
    int total = 0;
    for (const auto& [reason, n] : by_reason) total += n;
    s.add("removals", double(total));
    for (const auto& [reason, n] : by_reason) s.add("  removed " + std::string(platform::trim(reason)), double(n));
}

void add_timing_rows(Summary& s, platform::Server& server, const RunInfo& run) {
    const auto& st = server.stats();
    s.add("steps", double(st.steps));
    // A run without steps gives 0 here instead of dividing by zero.
    s.add("step time mean (ms)", st.steps ? rounded(st.step_ms_total / double(st.steps), 0.001) : 0.0);
    s.add("step time max (ms)", rounded(st.step_ms_max, 0.001));
    s.add("error log lines", double(run.error_log_lines));
}

}  // namespace

Summary collect_summary(platform::Server& server, const RunInfo& run) {
    Summary s;
    add_world_rows(s, server, run);
    add_object_rows(s);
    add_spawn_rows(s);
    add_drop_rows(s);
    add_removal_rows(s);
    add_timing_rows(s, server, run);
    return s;
}

}  // namespace faunex_server
