#include "save_lock.h"

#include "file_identity_win.h"
#include "range_lock_win.h"
#include "replace_win.h"
#include "windows_error.h"

#include "../ioerror.h"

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

// A lock, none (nothing could be locked, or nothing there), or another
// program's for the whole wait.
struct Outcome {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool busy = false;
    bool missing = false;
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
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return {INVALID_HANDLE_VALUE, false, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND};
        }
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
    const bool none = lockFile.file == INVALID_HANDLE_VALUE && dataFile.file == INVALID_HANDLE_VALUE;
    SaveLock lock(reinterpret_cast<std::intptr_t>(lockFile.file), reinterpret_cast<std::intptr_t>(dataFile.file),
                  none ? State::unavailable : State::held);
    lock.missedDataFile_ = dataFile.missing;
    return lock;
}

std::optional<std::size_t> SaveLock::read(std::span<std::uint8_t> buffer) const
{
    if (dataFile_ == noHandle)
        return std::nullopt;
    std::size_t got = 0;
    while (got < buffer.size()) {
        OVERLAPPED from{};
        from.Offset = static_cast<DWORD>(got);
        DWORD n = 0;
        const auto want = static_cast<DWORD>(buffer.size() - got);
        if (!ReadFile(reinterpret_cast<HANDLE>(dataFile_), buffer.data() + got, want, &n, &from)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw EInOutError(ioCodeFromWindowsError(GetLastError()));
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Where the system has no rename that replaces an open file, the rename
// needs the data file's lock let go first. Held, the lock file still keeps
// every other save out until this one ends, and the rename keeps a killed
// save from leaving anything but the old file or the new one. Without it
// the data file's lock is all that excludes the others: it stays, and the
// bytes are written in place under it (the locked byte lies beyond them).
void SaveLock::replace(const Folder &folder, const fs::path &dataName, std::span<const std::uint8_t> bytes)
{
    replaceFile(folder.path() / dataName, bytes, [this] {
        if (dataFile_ == noHandle)
            return true;
        if (lockFile_ == noHandle)
            return false;
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(dataFile_, noHandle)));
        return true;
    });
}

SaveLock::SaveLock(SaveLock &&other) noexcept
    : lockFile_(std::exchange(other.lockFile_, noHandle)), dataFile_(std::exchange(other.dataFile_, noHandle)),
      state_(other.state_), missedDataFile_(other.missedDataFile_)
{
}

SaveLock::~SaveLock()
{
    if (dataFile_ != noHandle)
        CloseHandle(reinterpret_cast<HANDLE>(dataFile_));
    if (lockFile_ != noHandle)
        CloseHandle(reinterpret_cast<HANDLE>(lockFile_));
}

} // namespace kelvor::platform
