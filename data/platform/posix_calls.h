#pragma once

#include "../replace_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

// The system calls behind the safe replace, overridable so a test can make
// any single step fail, stall or stop the way a real system does.
namespace kelvor::platform {

class PosixCalls {
public:
    virtual ~PosixCalls() = default;
    virtual int openat(int folder, const char *name, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void *data, std::size_t size) const;
    virtual int ftruncate(int fd, off_t length) const;
    virtual int fsync(int fd) const;
    virtual int fchmod(int fd, mode_t mode) const;
    virtual int fchown(int fd, uid_t owner, gid_t group) const;
    virtual int close(int fd) const;
    virtual int renameat(int fromFolder, const char *from, int toFolder, const char *to) const;
    virtual int unlinkat(int folder, const char *name) const;
    virtual int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) const;
    virtual int linkat(int fromFolder, const char *from, int toFolder, const char *to) const;
    virtual int fstatat(int folder, const char *name, struct stat *st, int flags) const;
};

void replaceFile(const Folder &folder, const std::filesystem::path &name,
                 std::span<const std::uint8_t> bytes, const PosixCalls &sys);
bool createFile(const Folder &folder, const std::filesystem::path &name,
                std::span<const std::uint8_t> bytes, const PosixCalls &sys);
// replaceFile for a file held open, through a lock, at name: written
// through held wherever the file would be written in place.
void replaceHeld(const Folder &folder, const std::filesystem::path &name, int held,
                 std::span<const std::uint8_t> bytes, const PosixCalls &sys);

// Writes bytes over an open regular file from its start, cuts its length
// only then and flushes it, so a kill half way never leaves it emptied.
void writeOver(int fd, std::span<const std::uint8_t> bytes, const PosixCalls &sys);

} // namespace kelvor::platform
