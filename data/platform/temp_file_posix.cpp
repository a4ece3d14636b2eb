#include "temp_file.h"

#include "posix_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string_view>

namespace kelvor::platform {

namespace {

constexpr std::string_view copyPrefix = ".kelvor-";
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t randomLetters = 6;

std::string randomName()
{
    unsigned char random[randomLetters];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        raise(errno);
    std::string name(copyPrefix);
    for (const unsigned char r : random)
        name.push_back(letters[r % letters.size()]);
    return name;
}

// Exactly what randomName makes: no file of the user's own is ever taken
// for a copy.
bool isCopyName(std::string_view name)
{
    return name.size() == copyPrefix.size() + randomLetters && name.starts_with(copyPrefix)
           && std::all_of(name.begin() + copyPrefix.size(), name.end(),
                          [](char ch) { return letters.find(ch) != std::string_view::npos; });
}

// A save names its copy only when the copy is complete and renames it at
// once, and naming touches the copy's ctime: a minute on both times is far
// beyond any save still running, even on a slow share.
bool untouchedForAMinute(const struct stat &st, std::time_t now)
{
    constexpr std::time_t oneMinute = 60;
    return now - st.st_mtime > oneMinute && now - st.st_ctime > oneMinute;
}

// Every save holds a lock on its copy from the moment it is made until it
// has its place or is gone, so a kill leaves a copy nobody holds.
bool lockCopy(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Whether no running save holds the copy: false too where the file system
// takes no locks, which leaves the copy to the minute.
bool heldByNobody(const PosixCalls &sys, int folder, const char *name)
{
    const int fd = openRetrying(sys, folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool free = lockCopy(fd);
    sys.close(fd);
    return free;
}

// A link is judged as itself, so a link of a copy's name never leads the
// removal to a file of another name.
bool isStaleCopy(const PosixCalls &sys, int folder, const char *name, std::time_t now)
{
    struct stat st;
    return isCopyName(name) && sys.fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
           && st.st_uid == ::geteuid() && (untouchedForAMinute(st, now) || heldByNobody(sys, folder, name));
}

// The named copy, locked, as long as the name still leads to it: another
// save's clean-up may have found it in the moment before the lock.
bool lockedUnderItsName(int folder, const TempFile &tmp)
{
    struct stat named, held;
    if (!lockCopy(tmp.fd))
        return true;
    return ::fstatat(folder, tmp.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(tmp.fd, &held) == 0
           && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Older kernels and some file systems (NFS, FUSE) have no unnamed files.
bool unnamedFilesLacking(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

} // namespace

TempFile createTemp(const PosixCalls &sys, int folder)
{
    // The unnamed file gets its name through /proc once it is complete.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = openRetrying(sys, folder, ".", O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0)
            lockCopy(fd);
        if (fd >= 0 || !unnamedFilesLacking(errno))
            return {fd, {}};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempFile tmp{-1, randomName()};
        tmp.fd = openRetrying(sys, folder, tmp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (tmp.fd < 0 && errno != EEXIST)
            return tmp;
        if (tmp.fd >= 0 && lockedUnderItsName(folder, tmp))
            return tmp;
        if (tmp.fd >= 0)
            sys.close(tmp.fd);
    }
    return {};
}

void nameTemp(int folder, TempFile &tmp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(tmp.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp.name = randomName();
        // AT_SYMLINK_FOLLOW makes the link lead to the open file and not to the /proc entry.
        if (::linkat(AT_FDCWD, self.c_str(), folder, tmp.name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            break;
    }
    // Saved before the name is cleared; a name left here would make discard unlink a file that is
    // not this copy.
    const int err = errno;
    tmp.name.clear();
    raise(err);
}

void discard(const PosixCalls &sys, int folder, const TempFile &tmp)
{
    if (!tmp.name.empty())
        sys.unlinkat(folder, tmp.name.c_str());
}

// The folder may be bound for the path alone (O_PATH), which cannot be
// listed; a folder that cannot be listed keeps its copies, as the save that
// cleans up has already succeeded.
void removeStaleCopies(const PosixCalls &sys, int folder)
{
    const int fd = openRetrying(sys, folder, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        sys.close(fd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(listing))
        if (isStaleCopy(sys, folder, entry->d_name, now))
            sys.unlinkat(folder, entry->d_name);
    ::closedir(listing);
}

} // namespace kelvor::platform
