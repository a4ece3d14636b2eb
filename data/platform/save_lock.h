#pragma once

#include "../replace_file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

// What makes a save's read, merge and replace one step for every Kelvor
// saving the same file. The lock lives on a file beside the data file, not
// on the data file itself, whose replace by rename would take the lock away
// with the old file. That lock file is never deleted and never written: a
// leftover one means nothing, only the lock on it does, and the system drops
// the lock when the process ends, however it ends.
namespace kelvor::platform {

class SaveLock {
public:
    enum class State {
        held,
        // No lock file could be made or opened (a read-only folder, a
        // planted link, a file system without locks): the save goes on
        // without it.
        unavailable,
        // Another program held it for the whole wait.
        busy,
    };

    // Waits at most wait for another program's save to end. Without
    // mayCreate a missing lock file is not made: nobody saved with a lock
    // here yet.
    static SaveLock take(const Folder &folder, const std::filesystem::path &dataName,
                         std::chrono::milliseconds wait, bool mayCreate = true);
    // ".kvalifikace.hid.lock" beside "kvalifikace.hid": hidden on both systems.
    static std::filesystem::path nameFor(const std::filesystem::path &dataName);

    SaveLock(SaveLock &&other) noexcept;
    SaveLock &operator=(SaveLock &&) = delete;
    ~SaveLock();

    State state() const { return state_; }

private:
    SaveLock(std::intptr_t handle, State state) : handle_(handle), state_(state) {}
    std::intptr_t handle_;
    State state_;
};

} // namespace kelvor::platform
