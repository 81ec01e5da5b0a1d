/*
 * Runs a child process through three pipes and collects what it prints. The constructor forks and
 * executes the program, pump is the one place that reads, and wait_for_output and wait call it in
 * slices of at most 100 ms until their condition or deadline. A descriptor of -1 means that its
 * stream has ended or was closed, which is how the loops see the end of output. reaped_ keeps the
 * pid from being signalled once the child was collected.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace faunex_server::testing {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (argv.empty() || ::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("cannot make pipes");
    // The argument array is built before the fork, so the child makes nothing but system calls up
    // to execv, which needs the closing null.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The child keeps its streams as descriptors 0 to 2; a spare write end of its own input
        // would keep it from ever seeing the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
}

Process::~Process() {
    close_fd(in_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

void Process::write_input(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
        ssize_t n = ::write(in_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

void Process::close_input() { close_fd(in_); }

// After reaping, the system may give the pid to another process, so no signal goes out then.
void Process::send_signal(int sig) {
    if (!reaped_ && pid_ > 0) ::kill(pid_, sig);
}

bool Process::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return false;
    int r = ::poll(fds, nfds_t(n), int(timeout.count()));
    // A timeout or an interrupted poll still counts as open output, so callers go on until their
    // own deadline.
    if (r <= 0) return true;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        bool is_out = fds[i].fd == out_fd_;
        if (got > 0) (is_out ? out_ : err_).append(buf, size_t(got));
        else if (got == 0 || errno != EINTR) close_fd(is_out ? out_fd_ : err_fd_);
    }
    return true;
}

// out_ is searched from its start and never trimmed, so text collected before the call matches at
// once, even with a timeout of zero.
bool Process::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(100)))) return false;
    }
    return true;
}

int Process::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && pump(std::chrono::milliseconds(100))) {
    }
    if (out_fd_ >= 0 || err_fd_ >= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
        return -1000;
    }
    // Both outputs ended; the child is on its way out: reap it, but never wait forever.
    const auto reap_deadline = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    for (pid_t r; (r = ::waitpid(pid_, &status_, WNOHANG)) == 0 || (r < 0 && errno == EINTR);) {
        if (std::chrono::steady_clock::now() >= reap_deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
            return -1000;
        }
        ::usleep(10000);
    }
    reaped_ = true;
    // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives -9.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    return -WTERMSIG(status_);
}

Run run(const std::vector<std::string>& argv, std::string_view input, std::chrono::milliseconds timeout) {
    Process p(argv);
    p.write_input(input);
    p.close_input();
    int code = p.wait(timeout);
    return {code, p.out(), p.err()};
}

}  // namespace faunex_server::testing
