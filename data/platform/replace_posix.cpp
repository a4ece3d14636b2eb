#include "posix_calls.h"
#include "posix_steps.h"
#include "temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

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

// Closes on the way out of a step that failed.
class Descriptor {
public:
    Descriptor(const PosixCalls &sys, int fd) : sys_(sys), fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            sys_.close(fd_);
    }
    int get() const { return fd_; }
    void close() { closeChecked(sys_, std::exchange(fd_, -1)); }

private:
    const PosixCalls &sys_;
    int fd_;
};

// A failed flush may already have dropped the dirty pages: retrying could
// report success for data that never reached the disk.
void syncChecked(const PosixCalls &sys, int fd)
{
    if (sys.fsync(fd) != 0)
        raise(errno);
}

void overwrite(const PosixCalls &sys, Descriptor &file, std::span<const std::uint8_t> bytes, bool regular)
{
    if (regular)
        writeOver(file.get(), bytes, sys);
    else
        writeAll(sys, file.get(), bytes);
    file.close();
}

bool adopt(const PosixCalls &sys, int fd, const struct stat &old)
{
    struct stat now;
    if (::fstat(fd, &now) != 0)
        raise(errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        && sys.fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno == EPERM || errno == EINVAL)
            return false;
        raise(errno);
    }
    // After the owner: a change of owner clears the set-id bits.
    if (sys.fchmod(fd, old.st_mode & 07777) != 0)
        raise(errno);
    return true;
}

// A file server carries out a rename before it answers (NFS commits it,
// SMB has no flush of a folder): the flush would only cost round trips.
void syncFolder(const PosixCalls &sys, int folder)
{
    if (shareOf(folder) != Share::none)
        return;
    const int fd = openRetrying(sys, folder, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    // The new content is already in place; a failure here cannot be undone
    // and says nothing about the file itself.
    sys.fsync(fd);
    sys.close(fd);
}

// The copy's owner, group and mode, set before any content goes in: those
// of the old file, or for a new file what creating it directly would give,
// shared with the group in a shared folder. False when the system does not
// let this user give it the old owner.
bool prepare(const PosixCalls &sys, int fd, int folder, const struct stat *old)
{
    if (old)
        return adopt(sys, fd, *old);
    // A group this user is not in leaves the copy in the user's own.
    const gid_t group = groupOfNewFile(folder);
    if (group != static_cast<gid_t>(-1))
        sys.fchown(fd, static_cast<uid_t>(-1), group);
    if (sys.fchmod(fd, modeOfNewFile(folder)) != 0)
        raise(errno);
    return true;
}

// A complete copy, owned, moded and flushed as the file it will become;
// the caller puts it in place. -1 in fd, with nothing left behind, where
// the folder lets us write the old file but not add a copy (the sticky bit
// of a shared folder), or the copy cannot keep the owner.
TempFile filledCopy(const PosixCalls &sys, int folder, const struct stat *old, std::span<const std::uint8_t> bytes)
{
    TempFile tmp = createTemp(sys, folder);
    if (tmp.fd < 0) {
        const int err = errno;
        if (old && (err == EACCES || err == EPERM))
            return {};
        // The folder went away after it was bound.
        if (err == ENOENT)
            throw EInOutError(ioPathNotFound);
        raise(err);
    }
    try {
        if (!prepare(sys, tmp.fd, folder, old)) {
            discard(sys, folder, tmp);
            sys.close(tmp.fd);
            return {};
        }
        writeAll(sys, tmp.fd, bytes);
        syncChecked(sys, tmp.fd);
    } catch (...) {
        discard(sys, folder, tmp);
        sys.close(tmp.fd);
        throw;
    }
    return tmp;
}

// Names a complete copy and closes it, removing it if that fails. The
// copy's lock stays, with the second descriptor returned, until the copy
// has its place or is gone: a clean-up leaves it alone meanwhile.
int closeNamed(const PosixCalls &sys, int folder, TempFile &tmp)
{
    Descriptor file(sys, tmp.fd);
    try {
        if (tmp.name.empty())
            nameTemp(folder, tmp);
        const int keeper = ::fcntl(tmp.fd, F_DUPFD_CLOEXEC, 0);
        if (keeper < 0)
            raise(errno);
        try {
            file.close();
        } catch (...) {
            sys.close(keeper);
            throw;
        }
        return keeper;
    } catch (...) {
        discard(sys, folder, tmp);
        throw;
    }
}

// Fills a copy and renames it over name. False, with nothing changed, where
// the folder lets us write the old file but not add a copy or replace the
// file (the sticky bit of a shared folder), or the copy cannot keep the owner.
bool replaceWithCopy(const PosixCalls &sys, int folder, const char *name, const struct stat *old,
                     std::span<const std::uint8_t> bytes)
{
    TempFile tmp = filledCopy(sys, folder, old, bytes);
    if (tmp.fd < 0)
        return false;
    const Descriptor keeper(sys, closeNamed(sys, folder, tmp));
    if (sys.renameat(folder, tmp.name.c_str(), folder, name) != 0) {
        const int err = errno;
        discard(sys, folder, tmp);
        if (old && (err == EPERM || err == EACCES))
            return false;
        raise(err);
    }
    syncFolder(sys, folder);
    return true;
}

bool unsupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM;
}

// Gives a complete named copy the name only if nothing has it: the
// kernel's no-replace rename, or where the file system has none (NFS) a
// hard link, which fails just as atomically on a name that exists. A file
// system with neither gets the plain rename, as every replace does.
bool placeIfFree(const PosixCalls &sys, int folder, const TempFile &tmp, const char *name)
{
    if (sys.renameat2(folder, tmp.name.c_str(), folder, name, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST || !unsupported(errno))
        return false;
    if (sys.linkat(folder, tmp.name.c_str(), folder, name) == 0) {
        discard(sys, folder, tmp);
        return true;
    }
    if (errno == EEXIST || !unsupported(errno))
        return false;
    return sys.renameat(folder, tmp.name.c_str(), folder, name) == 0;
}

bool existsAsName(int folder, const char *name, bool &link)
{
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        link = S_ISLNK(st.st_mode);
        return true;
    }
    if (errno != ENOENT)
        raise(errno);
    return false;
}

// The name as given, with O_CREAT: on an existing name it creates nothing,
// but makes the kernel apply its protections of shared sticky folders to
// the links, files and pipes another user planted there. O_NONBLOCK: a pipe
// without a reader refuses at once instead of waiting for one.
void replaceExisting(const PosixCalls &sys, int folder, const char *name, bool link,
                     std::span<const std::uint8_t> bytes)
{
    Descriptor file(sys, openRetrying(sys, folder, name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666));
    if (file.get() < 0)
        raise(errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        raise(errno);
    if (!S_ISREG(st.st_mode))
        return overwrite(sys, file, bytes, false);
    if (::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        raise(errno);
    // A link keeps pointing where it did and other hard links see the new
    // content: both need the file itself written. So does a file on an SMB
    // share: the server refuses a rename over a file that any client has
    // open, and the cifs client then deletes the file to rename the copy
    // in, so the name leads nowhere, and another user's open or read fails
    // until it does. Written in place it is never missing; every byte of it
    // is a cell of its own, so a save cut short leaves cells old and new.
    if (link || st.st_nlink > 1 || shareOf(file.get()) == Share::smb
        || !replaceWithCopy(sys, folder, name, &st, bytes))
        return overwrite(sys, file, bytes, true);
}

} // namespace

void writeOver(int fd, std::span<const std::uint8_t> bytes, const PosixCalls &sys)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        raise(errno);
    writeAll(sys, fd, bytes);
    if (sys.ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        raise(errno);
    syncChecked(sys, fd);
}

int PosixCalls::openat(int folder, const char *name, int flags, mode_t mode) const
{
    return ::openat(folder, name, flags, mode);
}
ssize_t PosixCalls::write(int fd, const void *data, std::size_t size) const { return ::write(fd, data, size); }
int PosixCalls::ftruncate(int fd, off_t length) const { return ::ftruncate(fd, length); }
int PosixCalls::fsync(int fd) const { return ::fsync(fd); }
int PosixCalls::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
int PosixCalls::fchown(int fd, uid_t owner, gid_t group) const { return ::fchown(fd, owner, group); }
int PosixCalls::close(int fd) const { return ::close(fd); }
int PosixCalls::renameat(int fromFolder, const char *from, int toFolder, const char *to) const
{
    return ::renameat(fromFolder, from, toFolder, to);
}
int PosixCalls::unlinkat(int folder, const char *name) const { return ::unlinkat(folder, name, 0); }
int PosixCalls::renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) const
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}
int PosixCalls::linkat(int fromFolder, const char *from, int toFolder, const char *to) const
{
    return ::linkat(fromFolder, from, toFolder, to, 0);
}
int PosixCalls::fstatat(int folder, const char *name, struct stat *st, int flags) const
{
    return ::fstatat(folder, name, st, flags);
}

void replaceFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes,
                 const PosixCalls &sys)
{
    const int dir = static_cast<int>(folder.handle());
    if (name.empty())
        raise(EISDIR);
    bool link = false;
    if (existsAsName(dir, name.c_str(), link))
        replaceExisting(sys, dir, name.c_str(), link, bytes);
    else
        replaceWithCopy(sys, dir, name.c_str(), nullptr, bytes);
    removeStaleCopies(sys, dir);
}

void replaceFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes)
{
    replaceFile(folder, name, bytes, PosixCalls{});
}

// The held file is what the name leads to (the lock checked it), so only
// what could make a copy the wrong way is looked at again: a link, other
// hard links, a sticky folder, whose protections only an open by name
// applies. On a share it is written in place, under the lock: SMB refuses
// the rename (see replaceExisting), and an NFS client renames a file it
// has open (the lock's) out of the way first, in a request of its own, so
// a save killed between the two leaves no file at the name. The write is
// one request of 441 bytes; the one flush makes it the server's.
void replaceHeld(const Folder &folder, const fs::path &name, int held, std::span<const std::uint8_t> bytes,
                 const PosixCalls &sys)
{
    const int dir = static_cast<int>(folder.handle());
    struct stat st, inFolder;
    bool link = false;
    if (::fstat(held, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 || ::fstat(dir, &inFolder) != 0
        || (inFolder.st_mode & S_ISVTX) != 0 || !existsAsName(dir, name.c_str(), link) || link)
        return replaceFile(folder, name, bytes, sys);
    if (shareOf(held) != Share::none || !replaceWithCopy(sys, dir, name.c_str(), &st, bytes))
        writeOver(held, bytes, sys);
    removeStaleCopies(sys, dir);
}

bool createFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes,
                const PosixCalls &sys)
{
    const int dir = static_cast<int>(folder.handle());
    TempFile tmp = filledCopy(sys, dir, nullptr, bytes);
    const Descriptor keeper(sys, closeNamed(sys, dir, tmp));
    if (!placeIfFree(sys, dir, tmp, name.c_str())) {
        const int err = errno;
        discard(sys, dir, tmp);
        if (err != EEXIST)
            raise(err);
        return false;
    }
    syncFolder(sys, dir);
    removeStaleCopies(sys, dir);
    return true;
}

bool createFile(const Folder &folder, const fs::path &name, std::span<const std::uint8_t> bytes)
{
    return createFile(folder, name, bytes, PosixCalls{});
}

void replaceFile(const fs::path &target, std::span<const std::uint8_t> bytes)
{
    replaceFile(Folder::holding(target), target.filename(), bytes);
}

} // namespace kelvor::platform
