/*
 * Registers a copy of the system's VFS with its own xOpen. Each opened file is a small wrapper
 * with the system's file right behind it in memory, and its methods forward to that file. The lock
 * methods first ask the living instance, found through current(), whether to fail. So only one
 * instance may live at a time, and it must outlive the connections opened through it.
 */
#pragma once
// A file layer for SQLite that passes everything to the system's, except that it can be told
// to fail taking locks (of the file and of the shared memory of its log): every later
// statement then fails as if the disk had gone away.

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace platform::testing {

class FaultyVfs {
public:
    // Installed as the default for every connection opened while it lives.
    FaultyVfs() {
        // Looked up before registering; afterwards the default would be this layer itself.
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "faulty";
        // SQLite allocates this many bytes for each file, so it must cover the wrapper and the
        // system's file together.
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = open;
        vfs_.pAppData = this;
        sqlite3_vfs_register(&vfs_, 1);
        current() = this;
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&vfs_);
        current() = nullptr;
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Also affects files already open, since the flag is read at each lock call.
    void fail_locks(bool on) { fail_locks_ = on; }

private:
    // base must stay the first member: SQLite holds a pointer to it, which real() and open() cast
    // back to File.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    // The file methods are given no VFS pointer, so this is how they reach the flag.
    static FaultyVfs*& current() {
        static FaultyVfs* v = nullptr;
        return v;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
        auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // Zeroed so that pMethods reads as null if xOpen fails before setting it.
        std::memset(file->real, 0, size_t(self->real_->szOsFile));
        // The system's xOpen gets its own VFS, not this copy, whose pAppData points to this
        // object.
        int rc = self->real_->xOpen(self->real_, name, file->real, flags, out_flags);
        // SQLite calls xClose whenever pMethods is set, even after a failed open. Mirroring the
        // system's choice closes its file exactly when it needs closing.
        file->base.pMethods = file->real->pMethods ? &methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods x{};
            // Version 3 announces the shared memory and fetch methods below. They forward without
            // a check, so the system's file must have them too.
            x.iVersion = 3;
            x.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            x.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
            x.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                return real(f)->pMethods->xWrite(real(f), b, n, o);
            };
            x.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
            x.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            x.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
            x.xLock = [](sqlite3_file* f, int level) {
                // Only taking a lock fails; xUnlock still passes through, so locks already held
                // can be released.
                if (current() && current()->fail_locks_) return SQLITE_IOERR_LOCK;
                return real(f)->pMethods->xLock(real(f), level);
            };
            x.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            x.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
            x.xFileControl = [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
            x.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            x.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            x.xShmMap = [](sqlite3_file* f, int i, int size, int extend, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), i, size, extend, p);
            };
            x.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                // The same call takes and releases shared memory locks, so the flag is tested to
                // let releases through.
                if (current() && current()->fail_locks_ && (flags & SQLITE_SHM_LOCK)) return SQLITE_IOERR_SHMLOCK;
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            };
            x.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            x.xShmUnmap = [](sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); };
            x.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
            x.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
            return x;
        }();
        return m;
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    // Atomic, so a test may switch it while another thread is using the database.
    std::atomic<bool> fail_locks_{false};
};

}  // namespace platform::testing
