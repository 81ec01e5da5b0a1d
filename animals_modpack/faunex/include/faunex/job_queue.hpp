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
}  // namespace faunex_step_quota
