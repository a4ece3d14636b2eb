#include "file_identity_win.h"

namespace kelvor::platform {

std::optional<FileIdentity> identityOf(const Folder &folder, const std::filesystem::path &name)
{
    return identityOf(folder.path() / name);
}

// Opened for no access at all, sharing everything, so a file another program
// holds, or one the user may not read, still answers; a folder needs backup
// semantics to open.
std::optional<FileIdentity> identityOf(const std::filesystem::path &path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

std::optional<FileIdentity> identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// PLACEHOLDER: being written.
bool leadsToEntry(const Folder &, const std::filesystem::path &, const std::filesystem::path &)
{
    return false;
}

} // namespace kelvor::platform
