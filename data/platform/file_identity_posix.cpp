#include "file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvor::platform {

namespace {

std::optional<FileIdentity> identityAt(int folder, const char *name)
{
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

std::optional<FileIdentity> identityOf(const Folder &folder, const std::filesystem::path &name)
{
    return identityAt(static_cast<int>(folder.handle()), name.c_str());
}

std::optional<FileIdentity> identityOf(const std::filesystem::path &path)
{
    return identityAt(AT_FDCWD, path.c_str());
}

// PLACEHOLDER: being written.
bool leadsToEntry(const Folder &, const std::filesystem::path &, const std::filesystem::path &)
{
    return false;
}

} // namespace kelvor::platform
