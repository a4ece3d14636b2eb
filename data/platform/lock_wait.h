#pragma once

#include <chrono>

// Taking an OFD lock (F_OFD_SETLKW) with a deadline: the wait is the
// kernel's own, so a waiter takes the lock the moment the holder drops it,
// instead of missing its turn between polls.
namespace kelvor::platform {

enum class LockOutcome {
    locked,
    // Another open file held a conflicting lock for the whole wait.
    busy,
    // This file system takes no locks (an NFS mount without a lock manager).
    noLocks,
};

// type is F_RDLCK or F_WRLCK, over the whole file.
LockOutcome lockUntil(int fd, short type, std::chrono::steady_clock::time_point deadline);

} // namespace kelvor::platform
