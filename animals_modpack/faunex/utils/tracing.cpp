// Clocks, profiling accumulators, per-function histograms, the statistics step, the timing
// wrapper of periodic node actions and the bug-warning gate.

#include "faunex/utils/tracing.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "faunex/entity.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/jobs.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace {

using stats = faunex_statistics_data;
using accumulator = double stats::*;

// The shortest window. The real one ends at the first step after it and is measured, so
// percentages use its true length.
constexpr double STATISTICS_INTERVAL_MS = 5000;
constexpr double TOO_LONG_MS = faunex_too_long_ms;
constexpr int64_t CALLS_PER_REPORT = 1000;

// Ties a facility name given by a caller to the sums its time is added to, as pointers to members
// of the statistics.
struct facility_accumulators {
    std::string_view facility;
    accumulator first;
    accumulator second;  // nullptr: the first only
};

// Several names may share a sum: punches count as onstep time. The user facilities stay out of the
// total. A name that is not listed here is dropped without a message by accumulate.
constexpr std::array<facility_accumulators, 10> FACILITIES{{
    {"on_step_total", &stats::onstep, &stats::total},
    {"onpunch_total", &stats::onstep, &stats::total},
    {"onactivate_total", &stats::activate, &stats::total},
    {"mapgen", &stats::mapgen, &stats::total},
    {"spawn_onstep", &stats::spawn_onstep, &stats::total},
    {"abm", &stats::abms, &stats::total},
    {"delayed_processing", &stats::queue_load, &stats::total},
    {"user_1", &stats::user_1, nullptr},
    {"user_2", &stats::user_2, nullptr},
    {"user_3", &stats::user_3, nullptr},
}};

// The rows filled from an accumulator, as percent of the window.
constexpr std::array<std::pair<const char*, accumulator>, 10> PERCENT_ROWS{{
    {"total", &stats::total},
    {"abm", &stats::abms},
    {"onstep", &stats::onstep},
    {"mapgen", &stats::mapgen},
    {"activate", &stats::activate},
    {"queue_load", &stats::queue_load},
    {"spawn_onstep", &stats::spawn_onstep},
    {"user_1", &stats::user_1},
    {"user_2", &stats::user_2},
    {"user_3", &stats::user_3},
}};

// Call durations of one function, sorted into bands. Upper bounds are exclusive: a call of exactly
// 5 ms counts in upto_010ms. A report resets valcount and sum but leaves the bands, which go on
// counting.
struct callback_histogram {
    int64_t upto_005ms = 0, upto_010ms = 0, upto_020ms = 0, upto_050ms = 0, upto_100ms = 0, upto_200ms = 0, more = 0;
    int64_t valcount = 0;  // calls since the last report
    double sum = 0;        // milliseconds since the last report
    double last_time = 0;  // clock value of the last report
};

}  // namespace

// Holds all tracing data of a server, together with a cached copy of the switches, so that a timed
// part needs no lookup by key in the settings store.
struct faunex_tracing_state {
    faunex_statistics_data statistics;
    // The switches of the settings store, read again when the store changes.
    const uint64_t* store_generation = &faunex_world_settings_generation_counter();
    // The store's counter starts at 1, so 0 never matches and the first use reads the switches.
    uint64_t settings_generation = 0;
    bool statistics_on = false, callback_statistics_on = false, bug_warnings_on = false;
    std::map<std::string, callback_histogram, std::less<>> callback_statistics;

    // Creates the rows up front, so the table is complete before the first calculation.
    faunex_tracing_state() {
        for (const auto& [key, acc] : PERCENT_ROWS) statistics.data[key];
        // Text instead of a number: the mob row has no absolute peak.
        statistics.data["mobs"].maxabs = std::string(" ");
        statistics.data["queue"];
    }
};

namespace {

using tracing_state = faunex_tracing_state;

tracing_state& state() { return platform::server().state<tracing_state>(); }

// Throws when the settings store is not initialized yet. The generation is noted last, so a failed
// read is tried again at the next use instead of leaving half-read switches marked as current.
[[gnu::noinline]] void read_switches(tracing_state& t, uint64_t generation) {
    t.statistics_on = faunex_world_setting_true("faunex_enable_statistics");
    t.callback_statistics_on = faunex_world_setting_true("faunex_enable_callback_statistics");
    t.bug_warnings_on = faunex_world_setting_true("faunex_log_bug_warnings");
    t.settings_generation = generation;
}

// Compares one counter and reads the store again only after a change. Code that needs current
// switches goes through here rather than reading the fields directly.
const tracing_state& switches(tracing_state& t) {
    if (uint64_t g = *t.store_generation; g != t.settings_generation) read_switches(t, g);
    return t;
}

const tracing_state& switches() { return switches(state()); }

// Adds delta milliseconds to the sums of the facility; faunex_statistic_calc later turns them into
// percentages and sets them back to 0.
void accumulate(std::string_view facility, double delta) {
    stats& s = state().statistics;
    for (const facility_accumulators& f : FACILITIES)
        if (f.facility == facility) {
            s.*f.first += delta;
            if (f.second) s.*f.second += delta;
            return;
        }
}

// Counts a call under its name and logs a line at every thousandth one. The call that triggers the
// report is already in sum, but is put in its band only afterwards.
void count_call(std::string_view name, double delta, double now) {
    auto& all = state().callback_statistics;
    auto it = all.find(name);
    // The string for the key is built only for a new name; the lookup itself works on the view.
    if (it == all.end()) it = all.emplace(std::string(name), callback_histogram{}).first;
    callback_histogram& h = it->second;
    h.valcount += 1;
    h.sum += delta;
    if (h.valcount >= CALLS_PER_REPORT) {
        h.valcount = 0;
        double window = now - h.last_time;
        h.last_time = now;
        // Share of the time since the last report: 250 ms in a window of 5000 ms gives 5. A window
        // without length gives 0 instead of a division by zero.
        double percent = window > 0 ? std::floor(h.sum / window * 100) : 0;
        std::string bands;
        for (int64_t n : {h.upto_005ms, h.upto_010ms, h.upto_020ms, h.upto_050ms, h.upto_100ms, h.upto_200ms, h.more}) {
            if (!bands.empty()) bands += ',';
            bands += std::to_string(n);
        }
        platform::log(LOGLEVEL_ERROR, "Statistics for: " + std::string(name) + ": " + bands + " (" +
                                          platform::format_number(h.sum) + " / " + platform::format_number(window) +
                                          ") " + platform::format_number(percent) + "%");
        h.sum = 0;
    }
    if (delta < 5)
        ++h.upto_005ms;
    else if (delta < 10)
        ++h.upto_010ms;
    else if (delta < 20)
        ++h.upto_020ms;
    else if (delta < 50)
        ++h.upto_050ms;
    else if (delta < 100)
        ++h.upto_100ms;
    else if (delta < 200)
        ++h.upto_200ms;
    else
        ++h.more;
}

// The first three are prefixes, so "mobs" or "animals_modpack" match too; the last name has to
// match in full.
bool timed_package(std::string_view package) {
    for (std::string_view prefix : {"mob", "animal", "faunex"})
        if (platform::starts_with(package, prefix)) return true;
    return package == "zivovozivezidaz";
}

// Times the actions of the periodic node actions that the mob packages register.
void timing_wrapper(platform::AbmDef def, const std::function<void(platform::AbmDef)>& next) {
    // Taken while the registration runs and used only here; the wrapped action does not look at
    // the package again.
    std::string package = platform::current_package();
    if (timed_package(package) && def.action) {
        // The original action moves into the new one, which calls it between two clock readings
        // and books the time under "abm". A definition without an action stays without one.
        def.action = [action = std::move(def.action)](platform::V3i p, const platform::Node& n, int count,
                                                      int count_wider) {
            double start = faunex_get_time_ms();
            action(p, n, count, count_wider);
            faunex_warn_long_fct(start, "auto_abm", "abm");
        };
        platform::log(LOGLEVEL_NOTICE, "FAUNEX: tracing enabled instrumenting abm for mod " + package);
    }
    // Reached for every definition, timed or not; without this call the registration would not be
    // passed on.
    next(std::move(def));
}

}  // namespace

double faunex_get_current_time() { return platform::get_gametime(); }

void faunex_init_timesource() { faunex_rtd().timesource = "engine monotonic millisecond clock"; }

namespace {

// The end of a part that records or writes something, or whose switches changed.
[[gnu::noinline]] bool note_part(tracing_state& t, double delta, double now, std::string_view name,
                                 std::string_view facility) {
    // Has to be read before switches(t), which brings the noted generation up to date and would
    // hide the change.
    const bool switches_kept = *t.store_generation == t.settings_generation;
    const tracing_state& on = switches(t);
    // A part of zero length adds nothing to the sums, yet count_call below still counts it as a
    // call.
    if (delta > 0 && on.statistics_on) accumulate(facility, delta);
    std::string_view fname = name.empty() ? std::string_view("unknown") : name;
    if (on.callback_statistics_on) count_call(fname, delta, now);
    if (delta > TOO_LONG_MS)
        platform::log(LOGLEVEL_ERROR, "FAUNEX: function " + std::string(fname) +
                                          " took too long: " + platform::format_number(delta) + " ms");
    // True only for a part that left no trace and met unchanged switches, the same condition
    // end_part tests on its short way.
    return switches_kept && !on.statistics_on && !on.callback_statistics_on && !(delta > TOO_LONG_MS);
}

// The end of a timed part at clock value now; true when it recorded and wrote nothing.
bool end_part(tracing_state& t, double start_ms, double now, std::string_view name, std::string_view facility) {
    // A NaN start would compare false with now and pass as a part of zero length, so it is refused
    // here.
    platform::check(!std::isnan(start_ms), "faunex_warn_long_fct is given a start time");
    // A start at or after now gives 0, never a negative duration: 100 to 130 is 30, 130 to 100 is
    // 0.
    double delta = start_ms < now ? now - start_ms : 0;
    // The switches as last read and off, and a short part: nothing to record or write.
    if (*t.store_generation == t.settings_generation && !t.statistics_on && !t.callback_statistics_on &&
        !(delta > TOO_LONG_MS))
        return true;
    return note_part(t, delta, now, name, facility);
}

// Tells whether timings are collected at present. The warning about long parts does not depend on
// this.
bool watched(tracing_state& t) {
    const tracing_state& on = switches(t);
    return on.statistics_on || on.callback_statistics_on;
}

}  // namespace

// Ends a part that began at start_ms. The returned clock value is the end that was measured, so a
// caller can use it as the start of the next part without reading the clock again.
double faunex_warn_long_fct(double start_ms, std::string_view name, std::string_view facility) {
    double now = faunex_get_time_ms();
    end_part(state(), start_ms, now, name, facility);
    return now;
}

bool faunex_step_timing_watched() { return watched(state()); }

// Keeps pointers to the state and the store's counter to spare later lookups. store_generation_ is
// read through state_, so state_ must be declared first in the class.
faunex_part_timing::faunex_part_timing() : state_(&state()), store_generation_(state_->store_generation) {
    read_switches();
    // No quiet end is known yet. NaN compares unequal to every clock value, itself included.
    last_quiet_ms_ = NAN;
}

// The generation is copied after the call to ::watched, which may have refreshed it; copied
// earlier, it could belong to the switches before the change.
bool faunex_part_timing::read_switches() const {
    watched_ = ::watched(*state_);
    settings_generation_ = state_->settings_generation;
    return watched_;
}

double faunex_part_timing::end_noted(double start_ms, double now_ms, std::string_view name,
                                     std::string_view facility) {
    // Only an end that recorded and wrote nothing is remembered as quiet; any other sets the value
    // back to NaN.
    last_quiet_ms_ = end_part(*state_, start_ms, now_ms, name, facility) ? now_ms : NAN;
    read_switches();
    return now_ms;
}

// With faunex_log_bug_warnings off the text is dropped whatever its level, errors included.
void faunex_bug_warning(platform::LogLevel level, std::string_view text) {
    if (switches().bug_warnings_on) platform::log(level, text);
}

faunex_statistics_data& faunex_statistics() { return state().statistics; }

// Runs in every step but does its work only once the interval has passed: it turns the sums into
// percentages, empties them and takes the counts of mobs and waiting jobs.
void faunex_statistic_calc(double /*dtime*/) {
    stats& s = faunex_statistics();
    double now = faunex_get_time_ms();
    if (!(now > s.lastcalc + STATISTICS_INTERVAL_MS)) return;
    double window = now - s.lastcalc;

    for (const auto& [key, acc] : PERCENT_ROWS) {
        // A sum of 50 ms in a window of 5000 ms is 1 percent. The sum is emptied right after, so
        // the next window starts from 0.
        double current = s.*acc / window * 100;
        s.*acc = 0;
        statistics_row& row = s.data[key];
        row.current = current;
        // A current value of 1.2 gives 60, which is the milliseconds that 1.2 percent makes of
        // 5000. A row whose maxabs holds text is passed over.
        if (double* maxabs = std::get_if<double>(&row.maxabs)) *maxabs = MAX(*maxabs, std::floor(current * 50));
        row.max = MAX(row.max, current);
    }

    // Only entities that are mobs with a named definition count.
    int mobs = 0;
    for (platform::ObjectRef o : platform::active_entities())
        if (const mob_entity* m = o.entity_as<mob_entity>(); m && m->data && !m->data->name.empty()) ++mobs;
    statistics_row& mob_row = s.data["mobs"];
    mob_row.current = mobs;
    mob_row.max = MAX(mob_row.max, mobs);

    statistics_row& queue_row = s.data["queue"];
    // The number of jobs at this moment, not an average over the window.
    queue_row.current = double(platform::job_queue().pending());
    queue_row.max = MAX(queue_row.max, queue_row.current);

    // Uses the clock value from the start of the calculation, so the time spent here belongs to
    // the next window and none is lost.
    s.lastcalc = now;
}

// The switch is looked at once, at the start. Turning it on later neither registers the step nor
// wraps the node actions.
void faunex_init_statistics() {
    if (!faunex_world_setting_true("faunex_enable_statistics")) return;
    platform::register_globalstep(faunex_statistic_calc);
    platform::wrap_abm_registration(timing_wrapper);
}
