#include "existing_file.h"
#include "replace_win.h"
#include "stale_copies_win.h"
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

void flush(HANDLE file)
{
    if (!FlushFileBuffers(file))
        raiseLast();
}

void fillAndClose(OwnedHandle &file, std::span<const std::uint8_t> bytes)
{
    writeAll(file.get(), bytes);
    flush(file.get());
    file.close();
}

// Cuts off what a longer old content leaves behind the new one.
void endAt(HANDLE file, std::size_t size)
{
    LARGE_INTEGER now;
    if (!GetFileSizeEx(file, &now))
        raiseLast();
    if (static_cast<std::uint64_t>(now.QuadPart) <= size)
        return;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        raiseLast();
    flush(file);
}

// Rewrites the target itself: a device (NUL, a printer port) has nothing to
// replace and cannot be flushed; a file gets this only where the replace
// cannot work but a plain rewrite can. The file is never emptied first:
// the end moves only once every new byte is on disk, so a kill at any
// moment leaves at least the whole length, each byte old or new.
void writeInPlace(const fs::path &target, std::span<const std::uint8_t> bytes, bool device)
{
    OwnedHandle file(openFile(target, GENERIC_WRITE, OPEN_EXISTING));
    if (!file.valid())
        raiseLast();
    writeAll(file.get(), bytes);
    if (!device) {
        flush(file.get());
        endAt(file.get(), bytes.size());
    }
    file.close();
}

enum class Kind { missing, file, device };

struct Target {
    Kind kind;
    DWORD attributes;
};

// Opens the target for writing as a rewrite would, so the replace fails
// exactly where the rewrite would: a read-only file, a folder, or a file
// another program holds without write sharing stays as it is. Wine run as
// root opens a read-only file for writing and renames over it, so the
// attribute is asked as well.
Target examine(const fs::path &target)
{
    OwnedHandle file(openFile(target, GENERIC_WRITE, OPEN_EXISTING));
    if (!file.valid()) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return {Kind::missing, 0};
        raiseLast();
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.close();
        return {Kind::device, 0};
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        raiseLast();
    file.close();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        raise(ERROR_ACCESS_DENIED);
    return {Kind::file, info.dwFileAttributes};
}

fs::path besideTarget(const fs::path &target, unsigned number)
{
    return target.parent_path()
           / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-"
              + std::to_wstring(number) + L".tmp");
}

// Returns INVALID_HANDLE_VALUE, with the cause in GetLastError, when no
// temporary file can be made.
HANDLE createTempBeside(const fs::path &target, fs::path &tmp)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = besideTarget(target, ++counter);
        const HANDLE file = openFile(tmp, GENERIC_WRITE, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Setting the owner needs WRITE_OWNER, which a folder granting "Modify"
// does not give the copy's creator; the copy then keeps its own owner.
HANDLE openForRename(const fs::path &tmp)
{
    constexpr DWORD needed = DELETE | WRITE_DAC | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    for (const DWORD access : {needed | WRITE_OWNER, needed}) {
        const HANDLE copy = CreateFileW(tmp.c_str(), access, shareReadWrite | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (copy != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            return copy;
    }
    return INVALID_HANDLE_VALUE;
}

// Puts the complete copy in the target's place, dressed as the target was.
// Returns false when the target is held open so that no rename can replace
// it (without delete sharing; or at all, where the system renames over no
// open file), while a rewrite in place can.
bool putInPlace(const fs::path &target, const fs::path &tmp, const Target &old, const CloseOwnHandles &closeOwn)
{
    OwnedHandle copy(openForRename(tmp));
    DWORD error = copy.valid() ? ERROR_SUCCESS : GetLastError();
    if (copy.valid()) {
        if (old.kind == Kind::file)
            takeOverLooks(copy.get(), target, old.attributes);
        error = renameOver(copy.get(), target, closeOwn);
        copy.abandon();
    }
    if (error == ERROR_SUCCESS)
        return true;
    DeleteFileW(tmp.c_str());
    if (old.kind == Kind::file && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED))
        return false;
    raise(error);
}

void fillCopy(OwnedHandle &file, const fs::path &tmp, std::span<const std::uint8_t> bytes)
{
    try {
        fillAndClose(file, bytes);
    } catch (...) {
        // An open file cannot be deleted: close the copy first.
        file.abandon();
        DeleteFileW(tmp.c_str());
        throw;
    }
}

bool nameTaken(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes, const CloseOwnHandles &closeOwn)
{
    const Target old = examine(target);
    if (old.kind == Kind::device)
        return writeInPlace(target, bytes, true);

    fs::path tmp;
    OwnedHandle file(createTempBeside(target, tmp));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A folder that lets us write the file but not add one beside it.
        if (old.kind == Kind::file && error == ERROR_ACCESS_DENIED)
            return writeInPlace(target, bytes, false);
        raise(error);
    }
    fillCopy(file, tmp, bytes);
    if (!putInPlace(target, tmp, old, closeOwn))
        writeInPlace(target, bytes, false);
    removeStaleCopies(target);
}

// Nothing of this process's own is open on a path it did not lock.
void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes)
{
    replaceFile(target, bytes, [] { return true; });
}

void replaceFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes)
{
    replaceFile(folder.path() / name, bytes);
}

// A rename that replaces nothing: of two programs creating the name at once,
// the second one's rename finds the first one's file there.
bool createFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes)
{
    const fs::path target = folder.path() / name;
    fs::path tmp;
    OwnedHandle file(createTempBeside(target, tmp));
    if (!file.valid())
        raiseLast();
    fillCopy(file, tmp, bytes);
    if (MoveFileExW(tmp.c_str(), target.c_str(), 0)) {
        removeStaleCopies(target);
        return true;
    }
    const DWORD error = GetLastError();
    DeleteFileW(tmp.c_str());
    if (nameTaken(error))
        return false;
    raise(error);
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

namespace {

ExistingFile::Opened refusedBecause(DWORD error)
{
    return {std::nullopt, OpenFailure::refused, ioCodeFromWindowsError(error)};
}

// Missing only when the name itself is not there: a link or junction that
// leads nowhere is there, and refused.
ExistingFile::Opened notOpened(const fs::path &path, DWORD error)
{
    const bool absent = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                        && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (absent)
        return {std::nullopt, OpenFailure::missing, ioCodeFromWindowsError(error)};
    return refusedBecause(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
}

// A file another program created just after the open looked: opened on the
// next look, or a save would take it for a link that leads nowhere and
// write over it whole. A name that stays and still cannot be found is
// refused after a few looks.
bool appearedSince(const fs::path &path, DWORD error)
{
    if (error != ERROR_FILE_NOT_FOUND)
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

ExistingFile::Opened openDiskFile(const fs::path &path, DWORD access, DWORD share, ExistingFile (*adopt)(HANDLE))
{
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int look = 0; look < 4 && file == INVALID_HANDLE_VALUE; ++look) {
        file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && !appearedSince(path, error))
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return notOpened(path, error);
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return refusedBecause(ERROR_ACCESS_DENIED);
    }
    return {adopt(file), OpenFailure::refused};
}

} // namespace

ExistingFile::Opened ExistingFile::openReadWrite(const Folder &folder, const fs::path &name)
{
    return openDiskFile(folder.path() / name, GENERIC_READ | GENERIC_WRITE, shareReadWrite,
                        [](HANDLE file) { return ExistingFile(reinterpret_cast<std::intptr_t>(file)); });
}

ExistingFile::Opened ExistingFile::openRead(const Folder &folder, const fs::path &name)
{
    return openDiskFile(folder.path() / name, GENERIC_READ, shareReadWrite | FILE_SHARE_DELETE,
                        [](HANDLE file) { return ExistingFile(reinterpret_cast<std::intptr_t>(file)); });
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
