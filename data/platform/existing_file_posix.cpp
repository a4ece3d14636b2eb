#include "existing_file.h"
#include "posix_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

int descriptorOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

std::optional<Folder> Folder::current()
{
    // O_PATH holds a folder the user may pass through but not list.
    const int fd = openRetrying(PosixCalls{}, AT_FDCWD, ".", O_PATH | O_DIRECTORY);
    if (fd < 0)
        return std::nullopt;
    return Folder(fd, {});
}

Folder Folder::holding(const fs::path &file)
{
    const fs::path parent = file.parent_path();
    const char *name = parent.empty() ? "." : parent.c_str();
    const int fd = openRetrying(PosixCalls{}, AT_FDCWD, name, O_PATH | O_DIRECTORY);
    if (fd >= 0)
        return Folder(fd, {});
    // Windows reports a missing folder on the way to a file as a bad path.
    if (errno == ENOENT)
        throw EInOutError(ioPathNotFound);
    raise(errno);
}

Folder::Folder(Folder &&other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_))
{
}

Folder::~Folder()
{
    if (handle_ >= 0)
        ::close(descriptorOf(handle_));
}

namespace {

ExistingFile::Opened refusedBecause(int err)
{
    return {std::nullopt, OpenFailure::refused, ioCodeFromErrno(err)};
}

// What the name is after an open failed: gone, a link that leads nowhere,
// or a file another program put there just after the open looked.
enum class Named { nothing, link, appeared };

Named namedAfter(int folder, const fs::path &name)
{
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Named::nothing;
    return S_ISLNK(st.st_mode) ? Named::link : Named::appeared;
}

// Only a regular file is taken, and read as usual.
ExistingFile::Opened adoptRegular(int fd, bool regular, ExistingFile (*adopt)(int))
{
    if (!regular || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // Anything but a plain file is refused as Windows refuses a folder.
        const int err = regular ? errno : EACCES;
        ::close(fd);
        return refusedBecause(err);
    }
    return {adopt(fd), OpenFailure::refused};
}

// O_NONBLOCK, so a pipe or device in place of the file cannot stall the
// start-up. Missing only when the name itself is gone, not a link that
// leads nowhere; a file that appears just after the open looked is opened,
// or a save would take it for a link and write over it whole. An NFS
// client may open a file another client has just replaced (ESTALE): the
// name leads to the new file, which the next look opens.
ExistingFile::Opened openRegular(const Folder &folder, const fs::path &name, int access,
                                 ExistingFile (*adopt)(int))
{
    const int dir = descriptorOf(folder.handle());
    // A name that stays there and still cannot be found (a stale cache of a
    // share) is refused after a few looks.
    for (int look = 0;; ++look) {
        const int fd = openRetrying(PosixCalls{}, dir, name.c_str(), access | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        const bool stated = fd >= 0 && ::fstat(fd, &st) == 0;
        const int err = fd < 0 || !stated ? errno : 0;
        if (err == ESTALE && look < 3) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        if (fd >= 0)
            return adoptRegular(fd, stated && S_ISREG(st.st_mode), adopt);
        const Named named = err == ENOENT ? namedAfter(dir, name) : Named::link;
        if (named == Named::nothing)
            return {std::nullopt, OpenFailure::missing, ioFileNotFound};
        if (named == Named::link || look == 3)
            return refusedBecause(err);
    }
}

} // namespace

ExistingFile::Opened ExistingFile::openReadWrite(const Folder &folder, const fs::path &name)
{
    return openRegular(folder, name, O_RDWR, [](int fd) { return ExistingFile(fd); });
}

ExistingFile::Opened ExistingFile::openRead(const Folder &folder, const fs::path &name)
{
    return openRegular(folder, name, O_RDONLY, [](int fd) { return ExistingFile(fd); });
}

ExistingFile::ExistingFile(ExistingFile &&other) noexcept : handle_(std::exchange(other.handle_, -1))
{
}

ExistingFile::~ExistingFile()
{
    if (handle_ >= 0)
        ::close(descriptorOf(handle_));
}

std::size_t ExistingFile::readUpTo(std::span<std::uint8_t> buffer)
{
    const ssize_t got = readFromStart(descriptorOf(handle_), buffer);
    if (got < 0)
        raise(errno);
    return static_cast<std::size_t>(got);
}

void ExistingFile::close()
{
    // Linux releases the descriptor even when close is interrupted.
    if (::close(descriptorOf(std::exchange(handle_, -1))) != 0 && errno != EINTR)
        raise(errno);
}

} // namespace kelvor::platform
