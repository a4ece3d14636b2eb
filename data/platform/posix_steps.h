#pragma once

#include "posix_calls.h"

#include "../ioerror.h"

#include <fcntl.h>

#include <cerrno>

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

} // namespace kelvor::platform
