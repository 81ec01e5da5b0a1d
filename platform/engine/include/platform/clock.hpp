#pragma once
// Clocks of the server. Game time and time of day advance with the server steps; the wall
// clock and the millisecond clock read the system unless a test installs manual values.

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

class Clock {
public:
    // Seconds of game time since the world began; kept across restarts.
    double game_time() const { return game_time_; }
    // 0 = midnight, 0.25 = sunrise, 0.5 = noon, 0.75 = sunset.
    double time_of_day() const { return time_of_day_; }
    void set_time_of_day(double t);
    // Advances game time and time of day; time_speed is the day's speed-up (72: 20 min days).
    void advance(double dtime, double time_speed);
    void set_game_time(double t) { game_time_ = t; }

    // Whole seconds of the system clock (epoch), or the manual value.
    int64_t wall_seconds() const;
    // Milliseconds of a monotonic clock, or the manual value.
    double time_ms() const { return manual_ms_ ? *manual_ms_ : monotonic_ms(); }
    // Milliseconds of the system's monotonic clock, as std::chrono::steady_clock gives them:
    // its read without its call, whole nanoseconds, then milliseconds.
    static double monotonic_ms() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(int64_t(ts.tv_sec) * 1000000000 + int64_t(ts.tv_nsec)) / 1e6;
    }

    void set_manual_wall_seconds(std::optional<int64_t> s) { manual_wall_ = s; }
    void set_manual_ms(std::optional<double> ms) { manual_ms_ = ms; }
    void advance_manual_ms(double ms) { if (manual_ms_) *manual_ms_ += ms; }
    void advance_manual_wall(int64_t s) { if (manual_wall_) *manual_wall_ += s; }
    // While set, the wall clock also runs ahead by every second of game time that advance()
    // adds (a console's fast-forward lets the system clock pass too). The lead stays when
    // it is cleared.
    void set_wall_follows_game(bool on) { wall_follows_game_ = on; }
    bool wall_follows_game() const { return wall_follows_game_; }
    double wall_lead() const { return wall_lead_; }

private:
    double game_time_ = 0;
    double time_of_day_ = 0.25;
    std::optional<int64_t> manual_wall_;
    std::optional<double> manual_ms_;
    bool wall_follows_game_ = false;
    double wall_lead_ = 0;  // seconds the wall clock runs ahead of the system's (or the manual value)
};

}  // namespace platform
