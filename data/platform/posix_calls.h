#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

// The system calls behind the safe replace, overridable so a test can make
// any single step fail the way a real system does.
namespace kelvor::platform {

class PosixCalls {
public:
    virtual ~PosixCalls() = default;
    virtual int open(const char *path, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void *data, std::size_t size) const;
    virtual int fsync(int fd) const;
    virtual int fchmod(int fd, mode_t mode) const;
    virtual int close(int fd) const;
    virtual int rename(const char *from, const char *to) const;
    virtual int unlink(const char *path) const;
};

void replaceFile(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                 const PosixCalls &sys);

} // namespace kelvor::platform
