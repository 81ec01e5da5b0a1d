// The framework's job queue and step budget, over the platform's.

#include "faunex/job_queue.hpp"

#include <cmath>
#include <memory>

#include "faunex/loglevels.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/jobs.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"

namespace faunex_job_queue {

// Passes jobs and step budget calls on to the platform, and keeps its own count of mob ticks that
// ran or were put off. Starting the step quota hooks report_put_off_ticks to the server step;
// about once a minute that logs the share put off, if there was one, and begins a new count.
void initialize() {}

void add_job(spawn_job job) {
    // Shared ownership lets the closure be copied while the callback and its data stay a single
    // object that lives as long as a copy does.
    auto shared = std::make_shared<spawn_job>(std::move(job));
    platform::job_queue().add([shared] {
        if (shared->callback) shared->callback(shared->data);
    });
}

size_t pending() { return platform::job_queue().pending(); }

}  // namespace faunex_job_queue

namespace faunex_step_quota {

namespace {

constexpr double REPORT_INTERVAL_MS = 60000;

struct tick_counts {
    int64_t ran = 0, put_off = 0;
    // NaN means no window has begun; the first report then starts one at the current time instead
    // of measuring from zero.
    double window_start_ms = NAN;
};

tick_counts& counts() { return platform::server().state<tick_counts>(); }

}  // namespace

void initialize() {
    platform::step_budget().initialize();
    platform::register_globalstep([](double) { report_put_off_ticks(); });
}

void tick_ran() { ++counts().ran; }
void tick_put_off() { ++counts().put_off; }

void report_put_off_ticks() {
    tick_counts& c = counts();
    double now = faunex_get_time_ms();
    if (std::isnan(c.window_start_ms)) c.window_start_ms = now;
    if (now - c.window_start_ms < REPORT_INTERVAL_MS) return;
    if (c.put_off > 0) {
        // The divisor cannot be 0, as put_off is above 0 here. With 1 put off and 2 run the share
        // is 33.33, logged as 33.3.
        double share = 100.0 * double(c.put_off) / double(c.put_off + c.ran);
        platform::log(LOGLEVEL_WARNING, "FAUNEX: WARNING: the server cannot keep real time: the step budget put off " +
                                            platform::format_number(std::round(share * 10) / 10) +
                                            "% of the due mob ticks in the last minute");
    }
    // Starts over even when nothing was logged, so ticks from a quiet minute do not dilute the
    // next share.
    c = {.ran = 0, .put_off = 0, .window_start_ms = now};
}
bool is_exceeded() { return platform::step_budget().is_exceeded(); }
void consume(double start_ms) { platform::step_budget().consume(start_ms); }
void consume(double start_ms, double now_ms) { platform::step_budget().consume(start_ms, now_ms); }

}  // namespace faunex_step_quota
