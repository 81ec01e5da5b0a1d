/*
 * Replaces a file as a whole: the text is written to a neighbouring temporary file, flushed, and
 * then renamed over the target, so a failure before the rename leaves the old content in place.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(int fd, std::string_view text) {
    // A write may take only part of the text, so the accepted part is cut off and the rest is
    // tried again.
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace

// An empty result means success.
std::string replace_file(const std::filesystem::path& file, std::string_view text) {
    // Staying in the same folder keeps the rename within one file system, where it replaces the
    // target in one step.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_text("cannot create the temporary file");
    std::string error;
    if (!write_all(fd, text)) error = errno_text("cannot write");
    else if (::fsync(fd) != 0) error = errno_text("cannot flush to the disk");
    if (::close(fd) != 0 && error.empty()) error = errno_text("cannot close");
    if (error.empty() && ::rename(tmp.c_str(), file.c_str()) != 0) error = errno_text("cannot rename into place");
    if (!error.empty()) {
        ::unlink(tmp.c_str());
        return error;
    }
    // The rename itself lasts only once the folder is on the disk.
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on an error means that the new text is already in place but may not survive a
    // power loss.
    if (dfd < 0) return errno_text("cannot open the folder to flush it");
    if (::fsync(dfd) != 0) error = errno_text("cannot flush the folder to the disk");
    ::close(dfd);
    return error;
}

}  // namespace platform
