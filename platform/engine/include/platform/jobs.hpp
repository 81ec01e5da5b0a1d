#pragma once
// The job queue and the per-step time budget.

#include <cstddef>
#include <deque>
#include <functional>

namespace platform {

// Jobs run once, later: never inside the call that added them, in a later server step,
// as many per step as the budget allows but at least one.
class JobQueue {
public:
    void add(std::function<void()> job);
    size_t pending() const { return jobs_.size(); }
    // Runs jobs added before this step began, within budget_ms (at least one).
    void run(double budget_ms);

private:
    struct Job { std::function<void()> fn; unsigned long long step; };
    std::deque<Job> jobs_;
    unsigned long long step_ = 0;
};

// The time budget of one server step, charged in milliseconds.
class StepBudget {
public:
    explicit StepBudget(double limit_ms = 50) : limit_ms_(limit_ms) {}
    void initialize() { used_ms_ = 0; }
    bool is_exceeded() const { return used_ms_ >= limit_ms_; }
    // Charges the time from start_ms until now (the server's millisecond clock).
    void consume(double start_ms);
    // Charges the time from start_ms until now_ms, a clock value the caller just read.
    void consume(double start_ms, double now_ms) {
        if (now_ms > start_ms) used_ms_ += now_ms - start_ms;
    }
    double used_ms() const { return used_ms_; }
    double limit_ms() const { return limit_ms_; }
    void set_limit_ms(double ms) { limit_ms_ = ms; }

private:
    double limit_ms_;
    double used_ms_ = 0;
};

JobQueue& job_queue();
StepBudget& step_budget();

}  // namespace platform
