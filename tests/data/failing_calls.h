#pragma once

#include "platform/posix_calls.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

// System calls that fail or stall the way real devices and signals make them,
// for the steps no test can make fail for real on demand.
namespace kelvor::testing_support {

using platform::PosixCalls;

// A device that reports a write-back error when the data is flushed.
class FsyncFails : public PosixCalls {
public:
    int fsync(int) const override
    {
        errno = EIO;
        return -1;
    }
};

// The first 100 bytes reach the file, then the device fails.
class WriteFails : public PosixCalls {
public:
    ssize_t write(int fd, const void *data, std::size_t size) const override
    {
        if (written_ >= 100) {
            errno = EIO;
            return -1;
        }
        const ssize_t n = PosixCalls::write(fd, data, std::min(size, 100 - written_));
        if (n > 0)
            written_ += static_cast<std::size_t>(n);
        return n;
    }

private:
    mutable std::size_t written_ = 0;
};

// Closing a written file reports a deferred write error, as network file
// systems do; the descriptor is released all the same.
class CloseFails : public PosixCalls {
public:
    ssize_t write(int fd, const void *data, std::size_t size) const override
    {
        written_.insert(fd);
        return PosixCalls::write(fd, data, size);
    }
    int close(int fd) const override
    {
        const bool wasWritten = written_.erase(fd) > 0;
        const int result = PosixCalls::close(fd);
        if (!wasWritten)
            return result;
        errno = EIO;
        return -1;
    }

private:
    mutable std::set<int> written_;
};

class RenameFails : public PosixCalls {
public:
    int rename(const char *, const char *) const override
    {
        errno = EIO;
        return -1;
    }
};

template <class Calls>
std::unique_ptr<PosixCalls> make()
{
    return std::make_unique<Calls>();
}

// Writes one byte per call and is interrupted every third call, and every
// other open is interrupted too, as under a stream of signals.
class TrickleCalls : public PosixCalls {
public:
    int open(const char *path, int flags, mode_t mode) const override
    {
        if (++opens_ % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return PosixCalls::open(path, flags, mode);
    }
    ssize_t write(int fd, const void *data, std::size_t) const override
    {
        ++writes_;
        if (writes_ % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return PosixCalls::write(fd, data, 1);
    }
    int writes() const { return writes_; }

private:
    mutable int opens_ = 0;
    mutable int writes_ = 0;
};

} // namespace kelvor::testing_support
