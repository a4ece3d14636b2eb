#include "file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

// As many links in a row as the kernel itself follows before it gives up.
constexpr int linkDepth = 40;

std::optional<FileIdentity> identityAt(int folder, const char *name)
{
    struct stat st;
    // Flag 0 follows links, so a dangling link fails here like a missing name.
    if (::fstatat(folder, name, &st, 0) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

char folded(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// A share mounted from Windows takes names in any case for the same file.
// The data's name is ASCII: folding ASCII is enough.
bool sameName(const fs::path &a, const fs::path &b)
{
    return std::ranges::equal(a.native(), b.native(), {}, folded, folded);
}

// Whether path names the entry itself: its last name, in that folder,
// reached by whatever path its folder part takes.
bool isEntry(const FileIdentity &folder, const fs::path &name, const fs::path &path)
{
    const fs::path parent = path.parent_path();
    return sameName(path.filename(), name) && identityOf(parent.empty() ? "." : parent) == folder;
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

// A link is written through, even one that leads nowhere yet: the write
// creates the file it names, relative to the link's own folder.
bool leadsToEntry(const Folder &folder, const fs::path &name, const fs::path &target)
{
    const auto here = identityOf(folder, ".");
    if (!here)
        return false;
    fs::path path = target;
    for (int depth = 0; depth <= linkDepth; ++depth) {
        if (isEntry(*here, name, path))
            return true;
        std::error_code notALink;
        const fs::path next = fs::read_symlink(path, notALink);
        if (notALink)
            return false;
        path = path.parent_path() / next;
    }
    return false;
}

} // namespace kelvor::platform
