#include "existing_file.h"
#include "windows_error.h"

#include "../ioerror.h"

#include <windows.h>

#include <string>
#include <utility>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

// Every open shares reading and writing, so another program that has the
// file open with the same generosity does not lock the user out.
constexpr DWORD shareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
const std::intptr_t noHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void raise(DWORD error)
{
    throw EInOutError(ioCodeFromWindowsError(error));
}

[[noreturn]] void raiseLast()
{
    raise(GetLastError());
}

// One ReadFile or WriteFile moves at most a DWORD's worth of bytes.
DWORD chunkOf(std::size_t size)
{
    constexpr DWORD maxChunk = 1u << 30;
    return size > maxChunk ? maxChunk : static_cast<DWORD>(size);
}

HANDLE openFile(const fs::path &path, DWORD access, DWORD disposition)
{
    return CreateFileW(path.c_str(), access, shareReadWrite, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    ~OwnedHandle() { abandon(); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void close()
    {
        if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)))
            raiseLast();
    }
    // Closes without asking how it went, on a path that already failed.
    void abandon()
    {
        if (valid())
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

void writeAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunkOf(bytes.size()), &written, nullptr))
            raiseLast();
        if (written == 0)
            raise(ERROR_DISK_FULL);
        bytes = bytes.subspan(written);
    }
}

void fillAndClose(OwnedHandle &file, std::span<const std::uint8_t> bytes)
{
    writeAll(file.get(), bytes);
    if (!FlushFileBuffers(file.get()))
        raiseLast();
    file.close();
}

// Rewrites the target itself: a device (NUL, a printer port) has nothing to
// replace and cannot be flushed; a file gets this only where the replace
// cannot work but a plain rewrite can.
void writeInPlace(const fs::path &target, std::span<const std::uint8_t> bytes, bool device)
{
    OwnedHandle file(openFile(target, GENERIC_WRITE, device ? OPEN_EXISTING : TRUNCATE_EXISTING));
    if (!file.valid())
        raiseLast();
    if (device) {
        writeAll(file.get(), bytes);
        file.close();
    } else {
        fillAndClose(file, bytes);
    }
}

enum class Target { missing, file, device };

// Opens the target for writing as a rewrite would, so the replace fails
// exactly where the rewrite would: a read-only file, a folder, or a file
// another program holds without write sharing stays as it is.
Target examine(const fs::path &target)
{
    OwnedHandle file(openFile(target, GENERIC_WRITE, OPEN_EXISTING));
    if (!file.valid()) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return Target::missing;
        raiseLast();
    }
    const bool disk = GetFileType(file.get()) == FILE_TYPE_DISK;
    file.close();
    return disk ? Target::file : Target::device;
}

fs::path besideTarget(const fs::path &target, unsigned number, const wchar_t *suffix)
{
    return target.parent_path()
           / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId())
              + L"-" + std::to_wstring(number) + suffix);
}

struct TempFile {
    fs::path path;
    fs::path backup;
};

// Returns INVALID_HANDLE_VALUE, with the cause in GetLastError, when no
// temporary file can be made.
HANDLE createTempBeside(const fs::path &target, TempFile &tmp)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned number = ++counter;
        tmp.path = besideTarget(target, number, L".tmp");
        tmp.backup = besideTarget(target, number, L".bak");
        const HANDLE file = openFile(tmp.path, GENERIC_WRITE, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// ReplaceFileW keeps the target's attributes and security. With a backup
// name its failures are recoverable: the old content is either still under
// the target's name or, after error 1177, under the backup's, which goes back.
// Returns false when another program holds the target open with read and
// write sharing but not delete sharing: the rename cannot happen, while a
// rewrite in place can.
bool replaceExisting(const fs::path &target, const TempFile &tmp)
{
    if (ReplaceFileW(target.c_str(), tmp.path.c_str(), tmp.backup.c_str(), 0, nullptr, nullptr)) {
        DeleteFileW(tmp.backup.c_str());
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        MoveFileExW(tmp.backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    DeleteFileW(tmp.path.c_str());
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return false;
    raise(error);
}

void moveIntoPlace(const fs::path &target, const TempFile &tmp)
{
    if (MoveFileExW(tmp.path.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = GetLastError();
    DeleteFileW(tmp.path.c_str());
    raise(error);
}

} // namespace

void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes)
{
    const Target kind = examine(target);
    if (kind == Target::device)
        return writeInPlace(target, bytes, true);

    TempFile tmp;
    OwnedHandle file(createTempBeside(target, tmp));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A folder that lets us write the file but not add one beside it.
        if (kind == Target::file && error == ERROR_ACCESS_DENIED)
            return writeInPlace(target, bytes, false);
        raise(error);
    }
    try {
        fillAndClose(file, bytes);
    } catch (...) {
        // An open file cannot be deleted: close the copy first.
        file.abandon();
        DeleteFileW(tmp.path.c_str());
        throw;
    }
    if (kind == Target::missing)
        return moveIntoPlace(target, tmp);
    if (!replaceExisting(target, tmp))
        writeInPlace(target, bytes, false);
}

void replaceFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes)
{
    replaceFile(folder.path() / name, bytes);
}

// Windows has no handle to a folder that a path can be opened relative to,
// so the folder is kept as its absolute path.
std::optional<Folder> Folder::current()
{
    std::error_code error;
    fs::path here = fs::current_path(error);
    // A current directory that was removed still works by the bare name.
    return Folder(-1, error ? fs::path() : std::move(here));
}

Folder Folder::holding(const fs::path &file)
{
    return Folder(-1, file.parent_path());
}

Folder::Folder(Folder &&other) noexcept : handle_(other.handle_), path_(std::move(other.path_))
{
}

Folder::~Folder() = default;

ExistingFile::Opened ExistingFile::openReadWrite(const Folder &folder, const fs::path &name)
{
    const HANDLE file = openFile(folder.path() / name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (file != INVALID_HANDLE_VALUE)
        return {ExistingFile(reinterpret_cast<std::intptr_t>(file)), OpenFailure::refused};
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {std::nullopt, missing ? OpenFailure::missing : OpenFailure::refused};
}

ExistingFile::Opened ExistingFile::openRead(const Folder &folder, const fs::path &name)
{
    const HANDLE file = CreateFileW((folder.path() / name).c_str(), GENERIC_READ,
                                    shareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (GetFileType(file) == FILE_TYPE_DISK)
            return {ExistingFile(reinterpret_cast<std::intptr_t>(file)), OpenFailure::refused};
        CloseHandle(file);
        return {std::nullopt, OpenFailure::refused};
    }
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {std::nullopt, missing ? OpenFailure::missing : OpenFailure::refused};
}

ExistingFile::ExistingFile(ExistingFile &&other) noexcept : handle_(other.handle_)
{
    other.handle_ = noHandle;
}

ExistingFile::~ExistingFile()
{
    if (handle_ != noHandle)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t ExistingFile::readUpTo(std::span<std::uint8_t> buffer)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    std::size_t got = 0;
    while (got < buffer.size()) {
        DWORD n = 0;
        if (!ReadFile(file, buffer.data() + got, chunkOf(buffer.size() - got), &n, nullptr))
            raiseLast();
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void ExistingFile::close()
{
    const HANDLE file = reinterpret_cast<HANDLE>(std::exchange(handle_, noHandle));
    if (!CloseHandle(file))
        raiseLast();
}

} // namespace kelvor::platform
