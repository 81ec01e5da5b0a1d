// The framework's job queue and step budget, over the platform's.

#include "faunex/job_queue.hpp"

#include <memory>

#include "platform/jobs.hpp"

namespace faunex_job_queue {

void initialize() {}

void add_job(spawn_job job) {
    auto shared = std::make_shared<spawn_job>(std::move(job));
    platform::job_queue().add([shared] {
        if (shared->callback) shared->callback(shared->data);
    });
}

size_t pending() { return platform::job_queue().pending(); }

}  // namespace faunex_job_queue

namespace faunex_step_quota {

void initialize() { platform::step_budget().initialize(); }
bool is_exceeded() { return platform::step_budget().is_exceeded(); }
void consume(double start_ms) { platform::step_budget().consume(start_ms); }
void consume(double start_ms, double now_ms) { platform::step_budget().consume(start_ms, now_ms); }

}  // namespace faunex_step_quota
