#include "lock_wait.h"
#include "posix_calls.h"
#include "posix_steps.h"
#include "save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

// Open-file-description locks (F_OFD_SETLK): unlike classic fcntl locks
// they stay while the save opens and closes the data file, and each belongs
// to its one descriptor, so the end of the process drops it. NFS clients
// take them as ordinary locks on the server (lockd or NFSv4), SMB clients
// as byte-range locks on the server, so other machines see them too. Each
// lock covers the one byte the Windows build locks in the same file, which
// in the data file lies beyond any content: an SMB server enforces byte
// ranges against every other open, this process's own included. Earlier
// versions' whole-file locks cover those bytes too.
namespace kelvor::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr off_t lockFileByte = 0;
constexpr off_t turnstileByte = 1;
constexpr off_t dataFileByte = off_t{1} << 62;
constexpr off_t dataTurnstileByte = dataFileByte + 1;

void closeIfOpen(std::intptr_t fd)
{
    if (fd >= 0)
        ::close(static_cast<int>(fd));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One of the two files the save locks: its name, how it is looked up, and
// the bytes its lock and turnstile take.
struct Locked {
    const char *name;
    int followFlags;
    off_t byte;
    off_t turnstile;
    Turn turn;
    // Whether the name's file must be the one the server has now. The
    // lock file, which no Kelvor replaces, may be checked as the client
    // last saw it: if somebody did replace it, the data file's lock still
    // keeps every save out.
    bool asServerHasIt;
};

// Whether the name leads, now, to the file fd has open. A share's client
// answers from what it last saw of the folder, for seconds: a file another
// machine renamed over the name would still seem to be there, and its lock
// would exclude nobody. There the name is looked up afresh: cifs checks the
// name itself with the server; an NFS client only where it sees that the
// folder changed, so the folder is asked for again first.
bool stillNamed(int folder, const Locked &file, int fd)
{
    struct stat held;
    if (::fstat(fd, &held) != 0)
        return false;
    const Share share = file.asServerHasIt ? shareOf(fd) : Share::none;
    if (share == Share::none) {
        struct stat named;
        return ::fstatat(folder, file.name, &named, file.followFlags) == 0 && sameFile(named, held);
    }
    struct statx now {};
    if (share == Share::nfs && ::statx(folder, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_CTIME, &now) != 0)
        return false;
    if (::statx(folder, file.name, file.followFlags | AT_STATX_FORCE_SYNC, STATX_INO, &now) != 0)
        return false;
    return makedev(now.stx_dev_major, now.stx_dev_minor) == held.st_dev && now.stx_ino == held.st_ino;
}

// The bits and group a lock file needs so that everybody who may save the
// data file may lock it too: the data file's, or where there is none yet
// what a new data file in this folder gets.
struct Sharing {
    mode_t bits;
    gid_t group;
};

Sharing sharingFor(int folder, const char *dataName)
{
    struct stat data;
    if (::fstatat(folder, dataName, &data, 0) == 0 && S_ISREG(data.st_mode))
        return {static_cast<mode_t>(data.st_mode & 0666), data.st_gid};
    return {modeOfNewFile(folder), groupOfNewFile(folder)};
}

// A new lock file takes exactly those; one of this user's that is narrower
// is widened, never narrowed. A group this user is not in stays as it is:
// the lock still works for the user's own programs, and the data file's
// lock covers everybody.
void share(int fd, const struct stat &st, const Sharing &wanted, bool created)
{
    if (st.st_uid != ::geteuid())
        return;
    if (st.st_gid != wanted.group && wanted.group != static_cast<gid_t>(-1)
        && ::fchown(fd, static_cast<uid_t>(-1), wanted.group) != 0) {
        // A group this user is not in: the file keeps the user's own.
    }
    if (created)
        ::fchmod(fd, wanted.bits);
    else if ((st.st_mode & wanted.bits) != wanted.bits)
        ::fchmod(fd, (st.st_mode | wanted.bits) & 07777);
}

// Closes fd unless it is open on a regular file; errno stays ESTALE where
// the file was replaced on the server since the open (NFS).
bool regularOrClosed(int fd, struct stat &st)
{
    const bool stated = ::fstat(fd, &st) == 0;
    if (stated && S_ISREG(st.st_mode))
        return true;
    const int err = stated ? EACCES : errno;
    ::close(fd);
    errno = err;
    return false;
}

// A lock file is used only when it is a plain file with no other name: a
// link, a pipe or a device is never opened through.
int usableLockFile(int fd, int folder, const char *dataName, SaveLock::Use use, bool created = false)
{
    struct stat st;
    if (fd >= 0 && !regularOrClosed(fd, st))
        return -1;
    if (fd >= 0 && st.st_nlink != 1) {
        ::close(fd);
        errno = EMLINK;
        return -1;
    }
    if (fd >= 0 && use == SaveLock::Use::save)
        share(fd, st, sharingFor(folder, dataName), created);
    return fd;
}

// Nothing is ever written: a write lock only needs write access. O_EXCL
// creates the file here and nowhere else: never through a planted link,
// never over somebody's file, nothing truncated. -1 when there is no lock
// file this user can lock.
int openLockFile(int folder, const char *name, const char *dataName, SaveLock::Use use)
{
    const PosixCalls sys;
    const int access = use == SaveLock::Use::save ? O_WRONLY : O_RDONLY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openRetrying(sys, folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 || errno != ENOENT || use == SaveLock::Use::read)
            return usableLockFile(fd, folder, dataName, use);
        const int created = openRetrying(sys, folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (created >= 0)
            return usableLockFile(created, folder, dataName, use, true);
        // Somebody else made it in between: open theirs.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The data file as the save will read and write it: through a link, as
// the kernel's protections allow. Only a regular file is locked.
int openDataFile(int folder, const char *name, SaveLock::Use use)
{
    const int flags = O_NONBLOCK | O_NOCTTY;
    int fd = openRetrying(PosixCalls{}, folder, name, (use == SaveLock::Use::save ? O_RDWR : O_RDONLY) | flags);
    // Writing is what the save's lock needs; its read then opens the name.
    if (fd < 0 && errno == EACCES && use == SaveLock::Use::save)
        fd = openRetrying(PosixCalls{}, folder, name, O_WRONLY | flags);
    struct stat st;
    return fd >= 0 && !regularOrClosed(fd, st) ? -1 : fd;
}

enum class Taken { locked, none, busy };

// Opens, locks and checks that the name still leads to the locked file,
// until it does; fd is the locked descriptor. Every save replaces the data
// file by rename, so its waiters often get the lock of a file just
// replaced, and queue again on the new one. An NFS client may hand out a
// file another client just replaced (ESTALE): that is opened again, never
// taken for a file with no lock to take.
template <class Open>
Taken lockNamed(Open open, int folder, const Locked &file, short type, Clock::time_point deadline,
                std::intptr_t &fd)
{
    for (;;) {
        const int candidate = open();
        if (candidate < 0 && errno == ESTALE && Clock::now() < deadline)
            continue;
        if (candidate < 0)
            return errno == ESTALE ? Taken::busy : Taken::none;
        const LockOutcome outcome = lockInTurn(candidate, type, file.byte, file.turnstile, file.turn, deadline);
        if (outcome == LockOutcome::locked && stillNamed(folder, file, candidate)) {
            fd = candidate;
            return Taken::locked;
        }
        ::close(candidate);
        if (outcome == LockOutcome::busy)
            return Taken::busy;
        if (outcome == LockOutcome::noLocks)
            return Taken::none;
        if (Clock::now() >= deadline)
            return Taken::busy;
    }
}

} // namespace

fs::path SaveLock::nameFor(const fs::path &dataName)
{
    // Appended, not added up: GCC 12 warns falsely on "." + string.
    return std::string(".").append(dataName.string()).append(".lock");
}

SaveLock SaveLock::take(const Folder &folder, const fs::path &dataName, std::chrono::milliseconds wait,
                        Use use)
{
    const int dir = static_cast<int>(folder.handle());
    const fs::path lockName = nameFor(dataName);
    const short type = use == Use::save ? F_WRLCK : F_RDLCK;
    const auto deadline = Clock::now() + wait;
    SaveLock lock(-1, -1, State::busy);
    const auto openLock = [&] { return openLockFile(dir, lockName.c_str(), dataName.c_str(), use); };
    const Locked lockFile{lockName.c_str(), AT_SYMLINK_NOFOLLOW, lockFileByte, turnstileByte, Turn::whenTaken,
                          false};
    if (lockNamed(openLock, dir, lockFile, type, deadline, lock.lockFile_) == Taken::busy)
        return lock;
    const auto openData = [&] {
        const int fd = openDataFile(dir, dataName.c_str(), use);
        lock.missedDataFile_ = fd < 0 && errno == ENOENT;
        return fd;
    };
    // Without the lock file, the data file's lock is all that orders the
    // saves, and a saver who just let go of it would take every turn.
    const Turn turn = lock.lockFile_ >= 0 ? Turn::whenTaken : Turn::always;
    const Locked dataFile{dataName.c_str(), 0, dataFileByte, dataTurnstileByte, turn, true};
    if (lockNamed(openData, dir, dataFile, type, deadline, lock.dataFile_) == Taken::busy) {
        closeIfOpen(std::exchange(lock.lockFile_, -1));
        return lock;
    }
    lock.state_ = lock.lockFile_ >= 0 || lock.dataFile_ >= 0 ? State::held : State::unavailable;
    return lock;
}

std::optional<std::size_t> SaveLock::read(std::span<std::uint8_t> buffer) const
{
    if (dataFile_ < 0 || (::fcntl(static_cast<int>(dataFile_), F_GETFL) & O_ACCMODE) == O_WRONLY)
        return std::nullopt;
    const ssize_t got = readFromStart(static_cast<int>(dataFile_), buffer);
    // Replaced on the server after all (NFS): the caller opens the name.
    if (got < 0 && errno == ESTALE)
        return std::nullopt;
    if (got < 0)
        raise(errno);
    return static_cast<std::size_t>(got);
}

// A rename replaces a file that is open, this lock's own included, so the
// lock stays held across the replace, and a write in place goes through
// the lock's own open: on a share, one open and close fewer.
void SaveLock::replace(const Folder &folder, const fs::path &dataName, std::span<const std::uint8_t> bytes)
{
    if (dataFile_ >= 0)
        replaceHeld(folder, dataName, static_cast<int>(dataFile_), bytes, PosixCalls{});
    else
        replaceFile(folder, dataName, bytes);
}

SaveLock::SaveLock(SaveLock &&other) noexcept
    : lockFile_(std::exchange(other.lockFile_, -1)), dataFile_(std::exchange(other.dataFile_, -1)),
      state_(other.state_), missedDataFile_(other.missedDataFile_)
{
}

// Closing the only descriptor of an open file description drops its lock.
SaveLock::~SaveLock()
{
    closeIfOpen(dataFile_);
    closeIfOpen(lockFile_);
}

} // namespace kelvor::platform
