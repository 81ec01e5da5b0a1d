#pragma once
// The framework's job queue and per-step time budget, over the platform's.

#include <any>
#include <functional>

struct spawn_job {
    std::function<void(std::any& data)> callback;
    std::any data;
};

namespace faunex_job_queue {
void initialize();
void add_job(spawn_job job);
size_t pending();
}  // namespace faunex_job_queue

namespace faunex_step_quota {
void initialize();
bool is_exceeded();
void consume(double start_ms);
// The same with a clock value just read.
void consume(double start_ms, double now_ms);
// Counts due mob ticks that ran and that the budget put off; once a minute (of the
// millisecond clock) a WARNING line tells the share put off, when there was any.
void tick_ran();
void tick_put_off();
void report_put_off_ticks();
}  // namespace faunex_step_quota
