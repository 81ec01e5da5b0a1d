/*
 * Advances game time and time of day together, and gives a wall time that can run ahead of the
 * real or manually set one by the game time passed.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <cmath>

namespace platform {

void Clock::set_time_of_day(double t) {
    t = std::fmod(t, 1.0);
    // fmod keeps the sign: 1.25 becomes 0.25, but -0.25 stays and is lifted to 0.75.
    if (t < 0) t += 1.0;
    time_of_day_ = t;
}

void Clock::advance(double dtime, double time_speed) {
    game_time_ += dtime;
    if (wall_follows_game_ && dtime > 0) wall_lead_ += dtime;
    // At speed 72, 1200 seconds make 1200 * 72 / 86400 = 1 whole day; at speed 0 the time of day
    // stands still.
    if (time_speed > 0) set_time_of_day(time_of_day_ + dtime * time_speed / 86400.0);
}

int64_t Clock::wall_seconds() const {
    if (manual_wall_) return *manual_wall_ + int64_t(std::floor(wall_lead_));
    using namespace std::chrono;
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    return int64_t(std::floor(now + wall_lead_));
}

}  // namespace platform
