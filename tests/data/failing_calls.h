#pragma once

#include "platform/posix_calls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The first 100 bytes reach the file; what the next write meets is the
// subclass's to say.
class WritesFirst100 : public PosixCalls {
public:
    ssize_t write(int fd, const void *data, std::size_t size) const override
    {
        if (written_ >= 100)
            return beyondTheLimit();
        const ssize_t n = PosixCalls::write(fd, data, std::min(size, 100 - written_));
        if (n > 0)
            written_ += static_cast<std::size_t>(n);
        return n;
    }

protected:
    virtual ssize_t beyondTheLimit() const = 0;

private:
    mutable std::size_t written_ = 0;
};

// The first 100 bytes reach the file, then the device fails.
class WriteFails : public WritesFirst100 {
protected:
    ssize_t beyondTheLimit() const override
    {
        errno = EIO;
        return -1;
    }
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
    int renameat(int, const char *, int, const char *) const override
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
    int openat(int folder, const char *name, int flags, mode_t mode) const override
    {
        if (++opens_ % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return PosixCalls::openat(folder, name, flags, mode);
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

namespace kelvor::testing_support {

// A kill that lands in the middle of the content: the first 100 bytes are
// written, then the process dies as under SIGKILL. For a forked child only.
class KilledMidWrite : public WritesFirst100 {
protected:
    ssize_t beyondTheLimit() const override
    {
        ::raise(SIGKILL);
        return -1;
    }
};

// A file system without unnamed temporary files (NFS, older kernels).
class NoUnnamedTemp : public PosixCalls {
public:
    int openat(int folder, const char *name, int flags, mode_t mode) const override
    {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return PosixCalls::openat(folder, name, flags, mode);
    }
};

// What the file being written looked like when its content began: its mode,
// whether it had a name, and what else the folder held at that moment.
struct SeenAtFirstWrite {
    mode_t mode = 0;
    nlink_t links = 0;
    std::vector<std::string> folder;
};

template <class Calls>
class WatchFirstWrite : public Calls {
public:
    explicit WatchFirstWrite(SeenAtFirstWrite &seen) : seen_(seen) {}
    ssize_t write(int fd, const void *data, std::size_t size) const override
    {
        if (!watched_) {
            watched_ = true;
            struct stat st{};
            ::fstat(fd, &st);
            seen_.mode = st.st_mode & 07777;
            seen_.links = st.st_nlink;
            for (const auto &entry : std::filesystem::directory_iterator("."))
                seen_.folder.push_back(entry.path().filename().string());
        }
        return Calls::write(fd, data, size);
    }

private:
    SeenAtFirstWrite &seen_;
    mutable bool watched_ = false;
};

} // namespace kelvor::testing_support
