/*
 * Runs queued jobs in order within a time budget; a job added during a run waits for the next one,
 * because it carries the current step.
 */
#include "platform/jobs.hpp"

#include "impl.hpp"

namespace platform {

void JobQueue::add(std::function<void()> job) { jobs_.push_back({std::move(job), step_}); }

void JobQueue::run(double budget_ms) {
    ++step_;
    ServerImpl& s = impl();
    double start = s.clock.time_ms();
    bool first = true;
    while (!jobs_.empty() && jobs_.front().step < step_) {
        // The first job runs even with no budget, so the queue keeps moving.
        if (!first && s.clock.time_ms() - start >= budget_ms) break;
        first = false;
        auto fn = std::move(jobs_.front().fn);
        jobs_.pop_front();
        s.guarded("job", [&] { fn(); });
    }
}

void StepBudget::consume(double start_ms) { consume(start_ms, impl().clock.time_ms()); }

JobQueue& job_queue() { return impl().jobs; }
StepBudget& step_budget() { return impl().budget; }

}  // namespace platform
