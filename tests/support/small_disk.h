#pragma once

#include "nobody.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// For a forked child only: a tmpfs of a few pages in a mount namespace of its
// own, so the full disk disappears with the child and never touches the host.
namespace kelvor::testing_support {

namespace detail {

inline std::string why(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

inline bool writeProc(const char *path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

} // namespace detail

// Root needs only a new mount namespace; anyone else first becomes root of a
// new user namespace, as `unshare -rm` does. Returns why that is impossible.
inline std::string enterOwnMountNamespace()
{
    if (runningAsRoot()) {
        if (::unshare(CLONE_NEWNS) != 0)
            return detail::why("cannot create a mount namespace");
    } else {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return detail::why("neither root nor allowed to create a user namespace");
        if (!detail::writeProc("/proc/self/setgroups", "deny")
            || !detail::writeProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !detail::writeProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user into its new namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return detail::why("cannot make the mounts private");
    return {};
}

// Mounts a tmpfs of `bytes` on folder. Returns why that is impossible.
inline std::string mountSmallDisk(const std::filesystem::path &folder, std::size_t bytes)
{
    std::string skip = enterOwnMountNamespace();
    if (!skip.empty())
        return skip;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return detail::why("cannot mount a tmpfs");
    return {};
}

// Takes every free block of the file system with one file.
inline void fillUp(const std::filesystem::path &filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "create " + filler.string());
    const std::vector<char> block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0)
            continue;
        const int err = errno;
        ::close(fd);
        if (n < 0 && err == ENOSPC)
            return;
        throw std::system_error(err, std::generic_category(), "fill " + filler.string());
    }
}

} // namespace kelvor::testing_support
