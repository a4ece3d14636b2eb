#include "posix_calls.h"
#include "soubor.h"

#include "../ioerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise(int err)
{
    throw EInOutError(ioCodeFromErrno(err));
}

int retryOpen(const PosixCalls &sys, const std::string &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = sys.open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void writeAll(const PosixCalls &sys, int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = sys.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise(errno);
        if (n == 0)
            raise(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void closeChecked(const PosixCalls &sys, int fd)
{
    // Linux releases the descriptor even when close is interrupted.
    if (sys.close(fd) != 0 && errno != EINTR)
        raise(errno);
}

// Where a chain of symbolic links ends, so the link itself survives the
// replace and its target gets the content.
std::string followLinks(const fs::path &start)
{
    fs::path path = start;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path.string();
        std::string buf(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            raise(errno);
        buf.resize(static_cast<std::size_t>(n));
        const fs::path link(buf);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    raise(ELOOP);
}

// Only for a file that exists. Without O_CREAT the kernel's protection of
// shared sticky folders (fs.protected_regular) does not refuse another
// user's file that we may write.
void writeInPlace(const PosixCalls &sys, const std::string &path,
                  std::span<const std::uint8_t> bytes, bool flush)
{
    const int fd = retryOpen(sys, path, O_WRONLY | O_TRUNC);
    if (fd < 0)
        raise(errno);
    try {
        writeAll(sys, fd, bytes);
        if (flush && sys.fsync(fd) != 0)
            raise(errno);
    } catch (...) {
        sys.close(fd);
        throw;
    }
    closeChecked(sys, fd);
}

// The replace must fail exactly where writing the file itself would: a
// read-only or immutable file stays as it is.
void checkWritable(const PosixCalls &sys, const std::string &path)
{
    const int fd = retryOpen(sys, path, O_WRONLY);
    if (fd < 0)
        raise(errno);
    closeChecked(sys, fd);
}

struct TempFile {
    std::string path;
    int fd = -1;
};

TempFile createTempBeside(const PosixCalls &sys, const std::string &target)
{
    const fs::path t(target);
    std::string prefix(1, '.');
    prefix.append(t.filename().string()).append(1, '.').append(std::to_string(::getpid())).append(1, '-');
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempFile tmp{(t.parent_path() / (prefix + std::to_string(++counter) + ".tmp")).string()};
        tmp.fd = retryOpen(sys, tmp.path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (tmp.fd >= 0 || errno != EEXIST)
            return tmp;
    }
    raise(EEXIST);
}

void fillTemp(const PosixCalls &sys, const TempFile &tmp, std::span<const std::uint8_t> bytes,
              const struct stat *old)
{
    try {
        writeAll(sys, tmp.fd, bytes);
        if (old && sys.fchmod(tmp.fd, old->st_mode & 07777) != 0)
            raise(errno);
        // A failed flush may already have dropped the dirty pages: retrying
        // could report success for data that never reached the disk.
        if (sys.fsync(tmp.fd) != 0)
            raise(errno);
    } catch (...) {
        sys.close(tmp.fd);
        throw;
    }
    closeChecked(sys, tmp.fd);
}

void syncFolder(const PosixCalls &sys, const std::string &target)
{
    const std::string folder = fs::path(target).parent_path().string();
    const int fd = retryOpen(sys, folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    // The new content is already in place; a failure here cannot be undone
    // and says nothing about the file itself.
    sys.fsync(fd);
    sys.close(fd);
}

} // namespace

int PosixCalls::open(const char *path, int flags, mode_t mode) const { return ::open(path, flags, mode); }
ssize_t PosixCalls::write(int fd, const void *data, std::size_t size) const { return ::write(fd, data, size); }
int PosixCalls::fsync(int fd) const { return ::fsync(fd); }
int PosixCalls::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
int PosixCalls::close(int fd) const { return ::close(fd); }
int PosixCalls::rename(const char *from, const char *to) const { return ::rename(from, to); }
int PosixCalls::unlink(const char *path) const { return ::unlink(path); }

void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes, const PosixCalls &sys)
{
    const std::string path = followLinks(target);
    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        raise(errno);
    if (exists && !S_ISREG(old.st_mode))
        return writeInPlace(sys, path, bytes, false);
    if (exists)
        checkWritable(sys, path);

    TempFile tmp = createTempBeside(sys, path);
    if (tmp.fd < 0) {
        const int err = errno;
        // A folder that lets us write the file but not add one beside it.
        if (exists && (err == EACCES || err == EPERM))
            return writeInPlace(sys, path, bytes, true);
        // Creating a file can only miss a folder on the way to it, which is
        // a bad path, as Windows reports it.
        if (err == ENOENT)
            throw EInOutError(ioPathNotFound);
        raise(err);
    }
    try {
        fillTemp(sys, tmp, bytes, exists ? &old : nullptr);
    } catch (...) {
        sys.unlink(tmp.path.c_str());
        throw;
    }
    if (sys.rename(tmp.path.c_str(), path.c_str()) != 0) {
        const int err = errno;
        sys.unlink(tmp.path.c_str());
        // A shared folder with the sticky bit lets us write another user's
        // file, which checkWritable confirmed, but not replace it.
        if (exists && (err == EPERM || err == EACCES))
            return writeInPlace(sys, path, bytes, true);
        raise(err);
    }
    syncFolder(sys, path);
}

void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes)
{
    replaceFile(target, bytes, PosixCalls{});
}

std::optional<ExistingFile> ExistingFile::openReadWrite(const fs::path &path)
{
    const int fd = retryOpen(PosixCalls{}, path.string(), O_RDWR);
    if (fd < 0)
        return std::nullopt;
    return ExistingFile(fd);
}

ExistingFile::ExistingFile(ExistingFile &&other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

ExistingFile::~ExistingFile()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

std::size_t ExistingFile::readUpTo(std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void ExistingFile::close()
{
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    closeChecked(PosixCalls{}, fd);
}

} // namespace kelvor::platform
