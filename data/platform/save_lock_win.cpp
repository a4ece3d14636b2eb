#include "save_lock.h"

#include <windows.h>

#include <utility>

// The lock is the lock file opened with no sharing at all: while one Kelvor
// has it open, every other open of it fails with a sharing violation, on a
// local disk and on an SMB share alike (the server enforces share modes).
// The system closes the handle when the process ends, however it ends.
namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD pollEveryMs = 10;
const std::intptr_t noHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

// Reading access only: nothing is ever written. OPEN_ALWAYS creates the
// file hidden the first time and never truncates it; a reparse point
// (a link somebody made) is opened as itself, never followed, and refused.
HANDLE openLockFile(const fs::path &path, bool mayCreate)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, mayCreate ? OPEN_ALWAYS : OPEN_EXISTING,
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

} // namespace

fs::path SaveLock::nameFor(const fs::path &dataName)
{
    return L"." + dataName.wstring() + L".lock";
}

SaveLock SaveLock::take(const Folder &folder, const fs::path &dataName, std::chrono::milliseconds wait,
                        bool mayCreate)
{
    const fs::path path = folder.path() / nameFor(dataName);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const HANDLE file = openLockFile(path, mayCreate);
        if (file != INVALID_HANDLE_VALUE)
            return SaveLock(reinterpret_cast<std::intptr_t>(file), State::held);
        // Anything but another holder (a read-only folder, no access) means
        // there is no lock to be had here.
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return SaveLock(noHandle, State::unavailable);
        if (std::chrono::steady_clock::now() >= deadline)
            return SaveLock(noHandle, State::busy);
        Sleep(pollEveryMs);
    }
}

SaveLock::SaveLock(SaveLock &&other) noexcept
    : handle_(std::exchange(other.handle_, noHandle)), state_(other.state_)
{
}

SaveLock::~SaveLock()
{
    if (handle_ != noHandle)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

} // namespace kelvor::platform
