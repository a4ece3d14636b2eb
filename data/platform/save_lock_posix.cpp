#include "posix_steps.h"
#include "save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

// An open-file-description lock (F_OFD_SETLK) on the lock file: unlike a
// classic fcntl lock it stays while the save opens and closes the data file,
// and it belongs to this one descriptor, so the end of the process drops
// it. NFS clients take it as an ordinary lock on the server (lockd or
// NFSv4), SMB clients as a byte-range lock on the server, so other machines
// see it too.
namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds pollEvery{10};

// A new lock file takes the data file's group and permission bits, so
// everybody who may save the data file may lock it too. A group this user
// is not in stays the folder's: the lock still works for the user's own
// programs.
void shareLikeData(int fd, int folder, const char *dataName)
{
    struct stat data;
    if (::fstatat(folder, dataName, &data, 0) != 0 || !S_ISREG(data.st_mode))
        return;
    if (::fchown(fd, static_cast<uid_t>(-1), data.st_gid) != 0)
        return;
    ::fchmod(fd, data.st_mode & 0666);
}

// A lock file someone put there is used only when it is a plain file with
// no other name: a link, a pipe or a device is never opened through.
int checkedExisting(int fd)
{
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Read and write access only because a write lock needs it; nothing is
// ever written. O_EXCL creates the file here and nowhere else: never
// through a planted link, never over somebody's file, nothing truncated.
int openLockFile(int folder, const char *name, const char *dataName, bool mayCreate)
{
    const PosixCalls sys;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openRetrying(sys, folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 || errno != ENOENT || !mayCreate)
            return checkedExisting(fd);
        const int created = openRetrying(sys, folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (created >= 0) {
            shareLikeData(created, folder, dataName);
            return created;
        }
        // Somebody else made it in between: open theirs.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

fs::path SaveLock::nameFor(const fs::path &dataName)
{
    return "." + dataName.string() + ".lock";
}

SaveLock SaveLock::take(const Folder &folder, const fs::path &dataName, std::chrono::milliseconds wait,
                        bool mayCreate)
{
    const int dir = static_cast<int>(folder.handle());
    const int fd = openLockFile(dir, nameFor(dataName).c_str(), dataName.c_str(), mayCreate);
    if (fd < 0)
        return SaveLock(-1, State::unavailable);
    SaveLock lock(fd, State::held);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EINTR)
            continue;
        // No locks here (ENOLCK: an NFS mount without a lock manager).
        if (errno != EAGAIN && errno != EACCES)
            return SaveLock(-1, State::unavailable);
        if (std::chrono::steady_clock::now() >= deadline)
            return SaveLock(-1, State::busy);
        std::this_thread::sleep_for(pollEvery);
    }
    return lock;
}

SaveLock::SaveLock(SaveLock &&other) noexcept
    : handle_(std::exchange(other.handle_, -1)), state_(other.state_)
{
}

// Closing the only descriptor of the open file description drops its lock.
SaveLock::~SaveLock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

} // namespace kelvor::platform
