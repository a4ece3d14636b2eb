#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// Root ignores mode bits, so a test of "access denied" runs its child as the
// unprivileged user that owns the files. As an ordinary user the files are
// already ours and the mode bits apply as they are.
namespace kelvor::testing_support {

inline constexpr uid_t nobodyUid = 65534;
inline constexpr gid_t nobodyGid = 65534;

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Makes path belong to the user the child will run as.
inline void handOver(const std::filesystem::path &path)
{
    if (runningAsRoot() && ::lchown(path.c_str(), nobodyUid, nobodyGid) != 0)
        throw std::system_error(errno, std::generic_category(), "lchown " + path.string());
}

inline void setMode(const std::filesystem::path &path, mode_t mode)
{
    if (::chmod(path.c_str(), mode) != 0)
        throw std::system_error(errno, std::generic_category(), "chmod " + path.string());
}

// For the forked child only. Returns why the switch is impossible, or an
// empty string once the process runs without privileges.
inline std::string becomeUnprivileged()
{
    if (!runningAsRoot())
        return {};
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobodyGid, nobodyGid, nobodyGid) != 0
        || ::setresuid(nobodyUid, nobodyUid, nobodyUid) != 0)
        return std::string("cannot switch to uid 65534: ") + std::strerror(errno);
    return {};
}

} // namespace kelvor::testing_support
