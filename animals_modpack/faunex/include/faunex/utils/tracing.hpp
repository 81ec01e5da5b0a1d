#pragma once
// Clocks, profiling, statistics, the bug-warning gate and the (silent) trace channels.

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/log.hpp"

// Seconds for mob logic: the engine's game time, which counts on across restarts.
double faunex_get_current_time();
namespace platform {
double get_time_ms();
}
// Milliseconds for timing; only differences are meaningful.
inline double faunex_get_time_ms() { return platform::get_time_ms(); }
void faunex_init_timesource();

// Reports the duration of a timed callback at one of its exits; gives the clock value it read.
double faunex_warn_long_fct(double start_ms, std::string_view name, std::string_view facility = {});
// Whether the statistics switches record timings (then even a short step is worth timing).
bool faunex_step_timing_watched();

struct faunex_tracing_state;

// Milliseconds above which a timed part writes that it took too long.
inline constexpr double faunex_too_long_ms = 200;

// The timings of one callback with several timed parts: the tracing record is looked up once.
// Each part ends as faunex_warn_long_fct ends it.
class faunex_part_timing {
public:
    faunex_part_timing();
    bool watched() const { return *store_generation_ == settings_generation_ ? watched_ : read_switches(); }
    // faunex_warn_long_fct.
    double end(double start_ms, std::string_view name, std::string_view facility = {}) {
        return end_at(start_ms, faunex_get_time_ms(), name, facility);
    }
    // The same with the clock value now_ms read at the end of the part.
    double end_at(double start_ms, double now_ms, std::string_view name, std::string_view facility = {}) {
        // The switches as last read and off, and a short part: nothing to record or write.
        double delta = start_ms < now_ms ? now_ms - start_ms : 0;
        if (*store_generation_ == settings_generation_ && !watched_ && !std::isnan(start_ms) &&
            !(delta > faunex_too_long_ms)) [[likely]] {
            last_quiet_ms_ = now_ms;
            return now_ms;
        }
        return end_noted(start_ms, now_ms, name, facility);
    }
    // The clock value of the last end() while it still stands for the present: that end
    // recorded and wrote nothing after reading the clock. NaN otherwise.
    double last_end() const { return last_quiet_ms_; }

private:
    bool read_switches() const;
    double end_noted(double start_ms, double now_ms, std::string_view name, std::string_view facility);

    faunex_tracing_state* state_;
    // The switches of the record as this timing last read them.
    const uint64_t* store_generation_;
    mutable uint64_t settings_generation_;
    mutable bool watched_;
    double last_quiet_ms_;
};
// Writes the text at the level while "faunex_log_bug_warnings" is on.
void faunex_bug_warning(platform::LogLevel level, std::string_view text);
void faunex_init_statistics();
void faunex_statistic_calc(double dtime);

struct statistics_row {
    double current = 0;
    std::variant<double, std::string> maxabs = 0.0;
    double max = 0;
};

struct faunex_statistics_data {
    double total = 0, abms = 0, onstep = 0, mapgen = 0, activate = 0, queue_load = 0, spawn_onstep = 0;
    double user_1 = 0, user_2 = 0, user_3 = 0;
    double lastcalc = 0;
    std::map<std::string, statistics_row> data;
};
faunex_statistics_data& faunex_statistics();

// Trace channels: every channel is silent; call sites may skip building their messages.
struct trace_channel {
    template <class... A>
    void operator()(A&&...) const {}
};

// The trace channels of every component, three levels each (1 most detailed).
struct dbg_faunex_channels {
    trace_channel generic_lvl1, generic_lvl2, generic_lvl3;
    trace_channel graphics_lvl1, graphics_lvl2, graphics_lvl3;
    trace_channel spawning_lvl1, spawning_lvl2, spawning_lvl3;
    trace_channel permanent_store_lvl1, permanent_store_lvl2, permanent_store_lvl3;
    trace_channel movement_lvl1, movement_lvl2, movement_lvl3;
    trace_channel pmovement_lvl1, pmovement_lvl2, pmovement_lvl3;
    trace_channel fmovement_lvl1, fmovement_lvl2, fmovement_lvl3;
    trace_channel flmovement_lvl1, flmovement_lvl2, flmovement_lvl3;
    trace_channel path_mov_lvl1, path_mov_lvl2, path_mov_lvl3;
    trace_channel fighting_lvl1, fighting_lvl2, fighting_lvl3;
    trace_channel environment_lvl1, environment_lvl2, environment_lvl3;
    trace_channel harvesting_lvl1, harvesting_lvl2, harvesting_lvl3;
    trace_channel sound_lvl1, sound_lvl2, sound_lvl3;
    trace_channel random_drop_lvl1, random_drop_lvl2, random_drop_lvl3;
    trace_channel mob_state_lvl1, mob_state_lvl2, mob_state_lvl3;
    trace_channel faunex_core_lvl1, faunex_core_lvl2, faunex_core_lvl3;
    trace_channel mob_preserve_lvl1, mob_preserve_lvl2, mob_preserve_lvl3;
    trace_channel faunex_core_helper_lvl1, faunex_core_helper_lvl2, faunex_core_helper_lvl3;
    trace_channel trader_inv_lvl1, trader_inv_lvl2, trader_inv_lvl3;
    trace_channel ride_lvl1, ride_lvl2, ride_lvl3;
    trace_channel path_lvl1, path_lvl2, path_lvl3;
    trace_channel lifebar_lvl1, lifebar_lvl2, lifebar_lvl3;
    trace_channel attention_lvl1, attention_lvl2, attention_lvl3;
};
inline constexpr dbg_faunex_channels dbg_faunex{};
