#pragma once

#include "posix_calls.h"

#include "../ioerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

// Small steps that every part of the POSIX replace takes the same way.
namespace kelvor::platform {

[[noreturn]] inline void raise(int err)
{
    throw EInOutError(ioCodeFromErrno(err));
}

// Opens relative to folder, never leaking the descriptor into a child
// process, and tries again when a signal interrupts the open.
inline int openRetrying(const PosixCalls &sys, int folder, const char *name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = sys.openat(folder, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads from the file's start until the buffer is full or the file ends:
// the count, or -1 with errno.
inline ssize_t readFromStart(int fd, std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// A folder its group may write to, or whose new files take its group
// (setgid), is shared: a file made there is readable and writable by the
// group, as git's shared repositories make theirs, so that colleagues can
// save it too. Elsewhere the umask stands.
inline bool sharedFolder(int folder, struct stat &st)
{
    return ::fstat(folder, &st) == 0 && (st.st_mode & (S_IWGRP | S_ISGID)) != 0;
}

inline mode_t modeOfNewFile(int folder)
{
    // The mask can only be read by setting it back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st;
    return (0666 & ~mask) | (sharedFolder(folder, st) ? 0660 : 0);
}

// The folder's group in a shared folder, the user's own elsewhere; -1
// leaves the group as creating the file made it.
inline gid_t groupOfNewFile(int folder)
{
    struct stat st;
    return sharedFolder(folder, st) ? st.st_gid : static_cast<gid_t>(-1);
}

// The file servers whose clients need a step of their own: an NFS or SMB
// (cifs, or the older smbfs) mount, or neither. On a share the answer is a
// request to the server, so it is asked only where the answer is needed.
enum class Share { none, nfs, smb };

inline Share shareOf(int fd)
{
    constexpr unsigned nfs = 0x6969, smb = 0x517b, cifs = 0xff534d42, smb2 = 0xfe534d42;
    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) != 0)
        return Share::none;
    const auto type = static_cast<unsigned>(fsInfo.f_type);
    if (type == nfs)
        return Share::nfs;
    return type == smb || type == cifs || type == smb2 ? Share::smb : Share::none;
}

} // namespace kelvor::platform
