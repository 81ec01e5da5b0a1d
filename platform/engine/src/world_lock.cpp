/*
 * Holds an exclusive flock on a file in the world folder for as long as the object lives. The
 * process id in the file only serves the error message; the lock itself decides who may open the
 * world.
 */
#include "world_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/server.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {
constexpr const char* LOCK_FILE = "world.lock";
}

WorldLock::WorldLock(const std::filesystem::path& world_dir) {
    std::filesystem::path file = world_dir / LOCK_FILE;
    // The file stays: removing it at the end would let two later servers lock two different files.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw WorldError(file.string() + ": cannot open the lock of the world: " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because pread and close may change errno.
        int err = errno;
        // The holder wrote its process id into the file.
        char buf[32] = {};
        ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
        ::close(fd_);
        fd_ = -1;
        if (err != EWOULDBLOCK)
            throw WorldError(file.string() + ": cannot lock the world: " + std::strerror(err));
        // An empty or unreadable file gives no number, and the message then omits the process.
        auto pid = parse_integer(trim(std::string_view(buf, n > 0 ? size_t(n) : 0)));
        throw WorldError("world " + world_dir.string() + " is in use by another server" +
                         (pid ? " (process " + std::to_string(*pid) + ")" : std::string()) +
                         "; only one server may open a world at a time");
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    // Truncated first: 99 written over 12345 would leave 45 on a second line. A failure is
    // ignored, as the lock is already held.
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
}

WorldLock::~WorldLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
