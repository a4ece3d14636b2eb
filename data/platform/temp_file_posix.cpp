#include "temp_file.h"

#include "posix_steps.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace kelvor::platform {

namespace {

std::string randomName()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        raise(errno);
    std::string name = ".kelvor-";
    for (const unsigned char r : random)
        name.push_back(letters[r % (sizeof letters - 1)]);
    return name;
}

// Older kernels and some file systems (NFS, FUSE) have no unnamed files.
bool unnamedFilesLacking(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

} // namespace

TempFile createTemp(const PosixCalls &sys, int folder)
{
    // The unnamed file gets its name through /proc once it is complete.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = openRetrying(sys, folder, ".", O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0 || !unnamedFilesLacking(errno))
            return {fd, {}};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempFile tmp{-1, randomName()};
        tmp.fd = openRetrying(sys, folder, tmp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (tmp.fd >= 0 || errno != EEXIST)
            return tmp;
    }
    return {};
}

void nameTemp(int folder, TempFile &tmp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(tmp.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp.name = randomName();
        if (::linkat(AT_FDCWD, self.c_str(), folder, tmp.name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            break;
    }
    const int err = errno;
    tmp.name.clear();
    raise(err);
}

void discard(const PosixCalls &sys, int folder, const TempFile &tmp)
{
    if (!tmp.name.empty())
        sys.unlinkat(folder, tmp.name.c_str());
}

// PLACEHOLDER: being written.
void removeStaleCopies(const PosixCalls &, int) {}

} // namespace kelvor::platform
