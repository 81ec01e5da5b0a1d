#pragma once
// Console lines read from a stream on a thread of their own, so that the server keeps
// stepping while it waits for input.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace faunex_server {

class ConsoleInput {
public:
    // Starts reading in. The stream must outlive the reader (std::cin does).
    explicit ConsoleInput(std::istream& in);
    // A reader still waiting for a line is left behind; the process ends without it.
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // Waits until a line is there, the input has ended, or the deadline has passed.
    void wait_until(std::chrono::steady_clock::time_point deadline);
    // Every line read so far, oldest first.
    std::vector<std::string> take_lines();
    // True when the input has ended and every line was taken.
    bool finished();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<Shared> shared_;
    std::thread reader_;
};

}  // namespace faunex_server
