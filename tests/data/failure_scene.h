#pragma once

#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/bytes.h"
#include "../support/nobody.h"
#include "../support/tempdir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvor::testing_support {

// What a child process found after its load or save, carried back to the
// test process as plain bytes.
struct Outcome {
    char skip[200];      // why the case cannot run on this machine
    bool loaded;         // the load's result
    bool matrixUntouched;
    bool raised;         // the operation raised EInOutError
    int code;
    char message[64];
    bool targetExists;
    mode_t targetMode;
    std::size_t targetSize;
    std::uint8_t target[512];
    char others[256];    // names in the folder besides the target
};

template <std::size_t N>
void copyText(char (&to)[N], std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

inline std::string failedBecause(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Child side: runs on as the unprivileged user inside folder. Returns why
// that is impossible here.
inline std::string enterAsUnprivileged(const std::filesystem::path &folder)
{
    std::string skip = becomeUnprivileged();
    if (skip.empty() && ::chdir(folder.c_str()) != 0)
        skip = failedBecause("the folder cannot be entered");
    return skip;
}

inline Bytes contentOf(const Outcome &seen)
{
    return Bytes(seen.target, seen.target + std::min(seen.targetSize, sizeof seen.target));
}

// Child side: records the target in the current directory and whatever
// else lies beside it.
// The save's lock file stays by design; only the lock on it means anything.
inline bool isLockFile(const std::filesystem::path &name)
{
    return name == platform::SaveLock::nameFor(SouborKvalifikace::jmeno);
}

inline void observe(Outcome &seen)
{
    const std::string name(SouborKvalifikace::jmeno);
    struct stat st;
    seen.targetExists = ::stat(name.c_str(), &st) == 0;
    if (seen.targetExists) {
        seen.targetMode = st.st_mode & 07777;
        const Bytes bytes = readBytes(name);
        seen.targetSize = bytes.size();
        std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof seen.target), seen.target);
    }
    std::string others;
    for (const auto &entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != name && !isLockFile(entry.path().filename()))
            others += entry.path().filename().string() + " ";
    copyText(seen.others, others);
}

// One case's folder inside a fresh temporary folder that the unprivileged
// user may pass through. An immutable flag set here is always cleared again,
// or nobody could remove the folder afterwards.
class Scene {
public:
    Scene() : folder_(cwd_.dir() / "scene")
    {
        std::filesystem::create_directory(folder_);
        setMode(folder_, 0755);
        setMode(cwd_.dir(), 0711);
    }
    ~Scene()
    {
        if (immutable_)
            setImmutable(false);
        ::chmod(folder_.c_str(), 0755);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    const std::filesystem::path &folder() const { return folder_; }
    std::filesystem::path target() const { return folder_ / SouborKvalifikace::jmeno; }

    // Empty on success, otherwise why this machine cannot do it.
    std::string makeImmutable()
    {
        const int err = setImmutable(true);
        if (err != 0)
            return "cannot set the immutable flag (chattr +i needs root and a file system "
                   "that supports it): "
                   + std::string(std::strerror(err));
        immutable_ = true;
        return {};
    }

private:
    int setImmutable(bool on)
    {
        const int fd = ::open(target().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        int flags = 0;
        int err = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            err = errno;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (err == 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            err = errno;
        ::close(fd);
        return err;
    }

    TempCwd cwd_;
    std::filesystem::path folder_;
    bool immutable_ = false;
};

} // namespace kelvor::testing_support
