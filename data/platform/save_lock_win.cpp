#include "save_lock.h"

#include "file_identity_win.h"
#include "own_locks_win.h"
#include "range_lock_win.h"

#include <windows.h>

#include <utility>

// Both locks are byte-range locks (LockFileEx), which the system drops
// with the handle, and which an SMB server keeps for all its clients.
// Windows enforces them on reads and writes, so the byte locked in the data
// file lies far beyond any content a reader could ask for.
namespace kelvor::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t lockFileByte = 0;
constexpr std::uint64_t dataFileByte = std::uint64_t{1} << 62;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD oldVersionPollMs = 10;
const std::intptr_t noHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

// A lock, none (nothing could be locked), or another program's for the
// whole wait.
struct Outcome {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool busy = false;
};

Outcome lockOrGiveUp(HANDLE file, std::uint64_t byte, bool exclusive, Clock::time_point deadline)
{
    switch (lockRange(file, byte, exclusive, deadline)) {
    case RangeLock::taken:
        return {file, false};
    case RangeLock::busy:
        return {INVALID_HANDLE_VALUE, true};
    default:
        return {};
    }
}

// Reading access only: nothing is ever written. Sharing everything but
// deleting, so nobody deletes it while a Kelvor has it open. OPEN_ALWAYS
// creates it hidden the first time and never truncates it; a reparse point
// (a link somebody made) is opened as itself, never followed, and refused.
HANDLE openLockFile(const fs::path &path, bool mayCreate)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    mayCreate ? OPEN_ALWAYS : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Earlier versions held the lock by opening the lock file with no sharing
// and locked nothing, so their hold can only be polled for.
Outcome takeLockFile(const fs::path &path, bool save, Clock::time_point deadline)
{
    for (;;) {
        const HANDLE file = openLockFile(path, save);
        if (file != INVALID_HANDLE_VALUE)
            return lockOrGiveUp(file, lockFileByte, save, deadline);
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return {};
        if (Clock::now() >= deadline)
            return {INVALID_HANDLE_VALUE, true};
        Sleep(oldVersionPollMs);
    }
}

// Links are followed: the lock is on the file the save reads and replaces.
// Deleting is shared, so the save's rename can replace the file.
HANDLE openDataFile(const fs::path &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Another save may have renamed its copy over the name while this one
// waited: the lock then guards a file nobody reaches any more, and is taken
// again on the one the name leads to now.
Outcome takeDataFile(const fs::path &path, bool save, Clock::time_point deadline)
{
    for (;;) {
        const HANDLE file = openDataFile(path);
        if (file == INVALID_HANDLE_VALUE)
            return {};
        const Outcome locked = lockOrGiveUp(file, dataFileByte, save, deadline);
        if (locked.file == INVALID_HANDLE_VALUE)
            return locked;
        const auto lockedFile = identityOf(locked.file);
        if (lockedFile && lockedFile == identityOf(path))
            return locked;
        CloseHandle(locked.file);
        if (Clock::now() >= deadline)
            return {INVALID_HANDLE_VALUE, true};
    }
}

} // namespace

fs::path SaveLock::nameFor(const fs::path &dataName)
{
    return L"." + dataName.wstring() + L".lock";
}

SaveLock SaveLock::take(const Folder &folder, const fs::path &dataName, std::chrono::milliseconds wait, Use use)
{
    const auto deadline = Clock::now() + wait;
    const bool save = use == Use::save;
    const Outcome lockFile = takeLockFile(folder.path() / nameFor(dataName), save, deadline);
    if (lockFile.busy)
        return SaveLock(noHandle, noHandle, State::busy);
    const Outcome dataFile = takeDataFile(folder.path() / dataName, save, deadline);
    if (dataFile.busy) {
        if (lockFile.file != INVALID_HANDLE_VALUE)
            CloseHandle(lockFile.file);
        return SaveLock(noHandle, noHandle, State::busy);
    }
    if (lockFile.file == INVALID_HANDLE_VALUE && dataFile.file == INVALID_HANDLE_VALUE)
        return SaveLock(noHandle, noHandle, State::unavailable);
    return SaveLock(reinterpret_cast<std::intptr_t>(lockFile.file),
                    dataFile.file == INVALID_HANDLE_VALUE ? noHandle : keepLocked(dataFile.file), State::held);
}

// PLACEHOLDER: being written.
void SaveLock::replace(const Folder &folder, const fs::path &dataName, std::span<const std::uint8_t> bytes) const
{
    replaceFile(folder, dataName, bytes);
}

SaveLock::SaveLock(SaveLock &&other) noexcept
    : lockFile_(std::exchange(other.lockFile_, noHandle)), dataFile_(std::exchange(other.dataFile_, noHandle)),
      state_(other.state_)
{
}

SaveLock::~SaveLock()
{
    if (dataFile_ != noHandle)
        forgetLock(dataFile_);
    if (lockFile_ != noHandle)
        CloseHandle(reinterpret_cast<HANDLE>(lockFile_));
}

} // namespace kelvor::platform
