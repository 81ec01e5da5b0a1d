#pragma once
// One server per world: a lock on "world.lock" in the world folder, held while the server runs.

#include <filesystem>

namespace platform {

class WorldLock {
public:
    // Takes the lock; throws WorldError naming the world when another server holds it. The
    // system drops the lock of a process that ends in any way, a killed one too.
    explicit WorldLock(const std::filesystem::path& world_dir);
    ~WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace platform
