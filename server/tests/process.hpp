#pragma once
// A child process with pipes on its standard streams, for the end-to-end tests.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace faunex_server::testing {

class Process {
public:
    // Starts argv[0] with the arguments; throws std::runtime_error when it cannot.
    explicit Process(const std::vector<std::string>& argv);
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void write_input(std::string_view text);
    void close_input();
    void send_signal(int sig);
    // Reads output until stdout holds the text; false at the timeout or the end of output.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout);
    // Reads to the end and reaps the child: its exit code, -signal when killed, or -1000
    // when it was still running at the timeout (it is killed then).
    int wait(std::chrono::milliseconds timeout);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads what is there within timeout; false when both outputs have ended.
    bool pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    int status_ = 0;
    bool reaped_ = false;
};

struct Run {
    int code;
    std::string out, err;
};
// Runs to the end with the input text on its standard input.
Run run(const std::vector<std::string>& argv, std::string_view input = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace faunex_server::testing
