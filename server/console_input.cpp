/*
 * Hands lines from a blocking stream to the thread that steps the server. The reader thread
 * appends to a queue guarded by a mutex; the owner waits for a line, takes the batch and then asks
 * whether the input is finished. Both sides hold the queue through a shared_ptr, so it lives as
 * long as either needs it.
 */
#include "console_input.hpp"

#include <csignal>

#include <pthread.h>

namespace faunex_server {

ConsoleInput::ConsoleInput(std::istream& in) : shared_(std::make_shared<Shared>()) {
    // The reader takes no signals: they belong to the main loop.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    // A new thread inherits its creator's signal mask, so the block must come before the thread
    // starts.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    reader_ = std::thread([shared = shared_, &in] {
        std::string line;
        while (std::getline(in, line)) {
            std::lock_guard lock(shared->mutex);
            shared->lines.push_back(std::move(line));
            shared->ready.notify_all();
        }
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->ready.notify_all();
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ConsoleInput::~ConsoleInput() {
    bool ended;
    {
        std::lock_guard lock(shared_->mutex);
        ended = shared_->ended;
    }
    // Joining a reader still blocked in getline would hang here until the next line arrives.
    if (ended) reader_.join();
    else reader_.detach();
}

void ConsoleInput::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_until(lock, deadline, [&] { return !shared_->lines.empty() || shared_->ended; });
}

std::vector<std::string> ConsoleInput::take_lines() {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> out(std::make_move_iterator(shared_->lines.begin()),
                                 std::make_move_iterator(shared_->lines.end()));
    shared_->lines.clear();
    return out;
}

bool ConsoleInput::finished() {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended && shared_->lines.empty();
}

}  // namespace faunex_server
