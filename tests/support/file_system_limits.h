#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

// What the file system of the current directory cannot do. A share mounted
// from a server (SMB through cifs above all) may lack links, pipes or mode
// bits of its own; a case that needs one of them asks here first and skips
// with the reason instead of failing for the mount. Each probe tries the
// thing for real beside the case's files and takes away what it made.
// Every one returns why it cannot be done here, empty when it can.
namespace kelvor::testing_support {

namespace probe {

// A name nothing else in the folder has: no case's file, and not a save's
// copy either, which the program's clean-up would take for its own.
inline std::string freshName(const char *what)
{
    static std::atomic<unsigned> made{0};
    return "probe-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

inline std::string because(const std::string &lack, const char *call)
{
    return "the file system here has " + lack + " (" + call + ": " + std::strerror(errno) + ")";
}

// A file of its own for a probe, gone again when the probe ends.
class ProbeFile {
public:
    explicit ProbeFile(const char *what) : name_(freshName(what))
    {
        const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        made_ = fd >= 0;
        if (made_)
            ::close(fd);
    }
    ProbeFile(const ProbeFile &) = delete;
    ProbeFile &operator=(const ProbeFile &) = delete;
    ~ProbeFile()
    {
        if (made_)
            ::unlink(name_.c_str());
    }
    bool made() const { return made_; }
    const char *name() const { return name_.c_str(); }

private:
    std::string name_;
    bool made_ = false;
};

inline std::string octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
}

// The mode a file shows after chmod to `wanted`; the reason when it cannot
// be had at all.
inline std::string modeAfterChmod(mode_t wanted, mode_t &shown)
{
    const ProbeFile file("mode");
    if (!file.made())
        return because("no room for a file", "open");
    struct stat st {};
    if (::chmod(file.name(), wanted) != 0)
        return because("no mode bits of its own", "chmod");
    if (::stat(file.name(), &st) != 0)
        return because("no way to look at a file", "stat");
    shown = st.st_mode & 07777;
    return {};
}

} // namespace probe

inline std::string whyNoSymbolicLinksHere()
{
    const std::string name = probe::freshName("symlink");
    if (::symlink("probe-nowhere", name.c_str()) != 0)
        return probe::because("no symbolic links", "symlink");
    ::unlink(name.c_str());
    return {};
}

// A link must also give one file under both names: what is written
// through the first is read through the second, and both count two links.
inline std::string whyNoHardLinksHere()
{
    const probe::ProbeFile file("hardlink");
    if (!file.made())
        return probe::because("no room for a file", "open");
    const std::string second = probe::freshName("hardlink");
    if (::link(file.name(), second.c_str()) != 0)
        return probe::because("no hard links", "link");
    const std::string written = "one file";
    std::string why;
    const int out = ::open(file.name(), O_WRONLY | O_CLOEXEC);
    if (out < 0 || ::write(out, written.data(), written.size()) != static_cast<ssize_t>(written.size()))
        why = probe::because("no room for a file", "write");
    if (out >= 0)
        ::close(out);
    char read[16] = {};
    const int in = why.empty() ? ::open(second.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const ssize_t got = in >= 0 ? ::read(in, read, sizeof read) : -1;
    if (why.empty() && got < 0)
        why = probe::because("no hard links that lead to the file", in < 0 ? "open" : "read");
    else if (why.empty() && std::string(read, static_cast<std::size_t>(got)) != written)
        why = "the file system here has no hard links: the second name reads " + std::to_string(got)
              + " bytes, not the " + std::to_string(written.size()) + " written through the first";
    if (in >= 0)
        ::close(in);
    struct stat first {}, other {};
    if (why.empty() && (::stat(file.name(), &first) != 0 || ::stat(second.c_str(), &other) != 0))
        why = probe::because("no hard links that last", "stat");
    else if (why.empty() && (first.st_ino != other.st_ino || first.st_nlink != 2 || other.st_nlink != 2))
        why = "the file system here has no hard links: the two names count " + std::to_string(first.st_nlink)
              + " and " + std::to_string(other.st_nlink) + " links";
    ::unlink(second.c_str());
    return why;
}

inline std::string whyNoFifosHere()
{
    const std::string name = probe::freshName("fifo");
    if (::mkfifo(name.c_str(), 0600) != 0)
        return probe::because("no named pipes", "mkfifo");
    ::unlink(name.c_str());
    return {};
}

inline std::string whyNoSocketsHere()
{
    const std::string name = probe::freshName("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return probe::because("no sockets to bind", "socket");
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int err = errno;
    ::close(fd);
    if (!bound) {
        errno = err;
        return probe::because("no sockets", "bind");
    }
    ::unlink(name.c_str());
    return {};
}

// A file here shows the mode chmod gives it, not one the mount fixes for
// every file (SMB's file_mode); a mount may also map a mode to what it
// has, as cifs maps one without write bits to the read-only attribute.
inline std::string whyModeIsNotKeptHere(mode_t mode)
{
    mode_t shown = 0;
    std::string why = probe::modeAfterChmod(mode, shown);
    if (why.empty() && shown != mode)
        why = "the file system here fixes the mode bits: chmod " + probe::octal(mode) + " reads back as "
              + probe::octal(shown);
    return why;
}

inline std::string whyModeBitsAreFixedHere()
{
    return whyModeIsNotKeptHere(0600);
}

inline std::string whySpecialModeBitsDropHere()
{
    mode_t shown = 0;
    std::string why = probe::modeAfterChmod(03640, shown);
    if (why.empty() && shown != 03640)
        why = "the file system here keeps no set-group-ID and sticky bits: chmod 03640 reads back as "
              + probe::octal(shown);
    return why;
}

// SMB servers refuse to rename a file over one that any client has open.
inline std::string whyNoRenameOverAnOpenFileHere()
{
    const probe::ProbeFile from("rename");
    const probe::ProbeFile onto("rename");
    if (!from.made() || !onto.made())
        return probe::because("no room for a file", "open");
    const int held = ::open(onto.name(), O_RDWR | O_CLOEXEC);
    if (held < 0)
        return probe::because("no file to hold open", "open");
    const bool renamed = ::rename(from.name(), onto.name()) == 0;
    const int err = errno;
    ::close(held);
    if (renamed)
        return {};
    errno = err;
    return probe::because("no rename over a file that is open", "rename");
}

// A folder deeper than PATH_MAX, made one step at a time relative to the
// last, as such a folder can only be made: some clients send the server
// the whole path of every file and refuse one that long.
inline std::string whyNoFoldersDeeperThanPathMaxHere()
{
    const std::string step(200, 'p');
    std::vector<int> folders{AT_FDCWD};
    std::string why;
    std::size_t depth = 0;
    while (depth <= PATH_MAX) {
        if (::mkdirat(folders.back(), step.c_str(), 0700) != 0) {
            why = probe::because("no folders deeper than " + std::to_string(depth) + " characters", "mkdir");
            break;
        }
        const int next = ::openat(folders.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            why = probe::because("no folders deeper than " + std::to_string(depth) + " characters", "open");
            ::unlinkat(folders.back(), step.c_str(), AT_REMOVEDIR);
            break;
        }
        folders.push_back(next);
        depth += step.size() + 1;
    }
    while (folders.size() > 1) {
        ::close(folders.back());
        folders.pop_back();
        ::unlinkat(folders.back(), step.c_str(), AT_REMOVEDIR);
    }
    return why;
}

// Setting a file's write time back is a change of the file, which the
// system stamps with the present as its change time (ctime). An SMB server
// reports its write time as the change time too.
inline std::string whyNoChangeTimeOfItsOwnHere()
{
    const probe::ProbeFile file("ctime");
    if (!file.made())
        return probe::because("no room for a file", "open");
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    struct stat st {};
    if (::utimensat(AT_FDCWD, file.name(), times, 0) != 0)
        return probe::because("no write times to set", "utimensat");
    // A client keeps the times it set until an open brings the server's.
    const int fd = ::open(file.name(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return probe::because("no file to open", "open");
    ::close(fd);
    if (::stat(file.name(), &st) != 0)
        return probe::because("no way to look at a file", "stat");
    if (st.st_ctime - st.st_mtime < 1800)
        return "the file system here has no change time of its own: with the write time an hour back, "
               "the change time is "
               + std::to_string(st.st_ctime - st.st_mtime) + " s after it";
    return {};
}

using Probe = std::string (*)();

// The first reason any of the probes gives (a null one asks nothing),
// empty when the file system here has all they ask for.
inline std::string whyNotHere(std::initializer_list<Probe> probes)
{
    for (const Probe probe : probes)
        if (probe)
            if (std::string why = probe(); !why.empty())
                return why;
    return {};
}

// An SMB share: the program writes the file in place under its lock there
// instead of renaming a complete copy over it, so a save cut short may
// leave cells old and new, never a missing or short file.
inline unsigned fileSystemHere()
{
    struct statfs fsInfo {};
    return ::statfs(".", &fsInfo) == 0 ? static_cast<unsigned>(fsInfo.f_type) : 0;
}

inline bool writtenInPlaceHere()
{
    constexpr unsigned smb = 0x517b, cifs = 0xff534d42, smb2 = 0xfe534d42;
    const unsigned type = fileSystemHere();
    return type == smb || type == cifs || type == smb2;
}

// The data file a save holds locked is written in place on NFS too: the
// client would rename the open file aside first.
inline bool savedInPlaceHere()
{
    constexpr unsigned nfs = 0x6969;
    return writtenInPlaceHere() || fileSystemHere() == nfs;
}

inline const char *const writtenInPlaceReason =
    "the file system here is an SMB share, where a save writes the file in place instead of renaming a copy "
    "over it";

} // namespace kelvor::testing_support
