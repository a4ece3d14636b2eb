#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

// One byte of a file locked against other handles, in this process or any
// other, waiting in the system's queue of waiters until a deadline.
namespace kelvor::platform {

enum class RangeLock {
    taken,
    // Another handle held it until the deadline.
    busy,
    // The file or its file system takes no locks.
    failed,
};

// On anything but taken the handle is gone: closed, or left to a waiter
// that closes it once the system answers.
RangeLock lockRange(HANDLE file, std::uint64_t offset, bool exclusive,
                    std::chrono::steady_clock::time_point deadline);

} // namespace kelvor::platform
