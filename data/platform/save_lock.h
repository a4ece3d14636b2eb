#pragma once

#include "../replace_file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// What makes a save's read, merge and replace one step for every Kelvor
// saving the same file. Two locks, always taken in this order:
// - the lock file beside the data file, which also covers a data file that
//   does not exist yet and is what earlier versions of Kelvor take; it is
//   never written and never deleted;
// - the data file itself, which every user who may save it can lock, so the
//   saves of a user who cannot use the lock file still exclude everybody's.
// The save replaces the data file by rename (on a file server it writes
// it in place, under the lock), and anybody may delete or replace the lock
// file: each lock is checked after it is taken to be on the file the name
// leads to now, and taken again otherwise. The system drops both when the
// process ends, however it ends.
namespace kelvor::platform {

class SaveLock {
public:
    enum class State {
        held,
        // Neither lock could be had (no usable lock file and no data file
        // to lock, or a file system without locks): nobody can hold one.
        unavailable,
        // Another program held one for the whole wait; this one holds none.
        busy,
    };
    // A save takes the locks alone and makes a missing lock file. Reading
    // (the load) shares them with other readers, still waits for a save,
    // and makes nothing: nobody saved with a lock here yet.
    enum class Use { save, read };

    // Waits at most wait, in all, for another program's save to end: on a
    // local disk blocked in the system's queue of waiters, so waiters take
    // turns; on a share asking the server at a short, even pace.
    static SaveLock take(const Folder &folder, const std::filesystem::path &dataName,
                         std::chrono::milliseconds wait, Use use = Use::save);
    // ".kvalifikace.hid.lock" beside "kvalifikace.hid": hidden on both systems.
    static std::filesystem::path nameFor(const std::filesystem::path &dataName);

    SaveLock(SaveLock &&other) noexcept;
    SaveLock &operator=(SaveLock &&) = delete;
    ~SaveLock();

    State state() const { return state_; }
    // The data file's name led nowhere when the lock was taken: a file
    // that appeared since is not locked, and whoever made it may be saving.
    bool missedDataFile() const { return missedDataFile_; }

    // The locked data file's first bytes, up to the buffer's size, read
    // through the lock's own open: on a share, one open and one identity
    // check fewer. Nothing where no data file is locked; the caller then
    // opens the name itself.
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) const;

    // Writes bytes as the data file's whole new content before the lock is
    // let go, so no other save reads between this one's read and its write.
    // On Windows it may let go of the data file's lock just before a rename
    // that needs the file closed.
    void replace(const Folder &folder, const std::filesystem::path &dataName,
                 std::span<const std::uint8_t> bytes);

private:
    SaveLock(std::intptr_t lockFile, std::intptr_t dataFile, State state)
        : lockFile_(lockFile), dataFile_(dataFile), state_(state)
    {
    }
    std::intptr_t lockFile_;
    std::intptr_t dataFile_;
    State state_;
    bool missedDataFile_ = false;
};

} // namespace kelvor::platform
