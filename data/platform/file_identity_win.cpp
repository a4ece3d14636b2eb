#include "file_identity_win.h"

#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

// As many reparse points in a row as the system follows before it gives up.
constexpr int linkDepth = 63;

// The start of a symbolic link's reparse data; the names follow it. The
// system's own declaration is in the driver kit's headers.
struct SymbolicLinkData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    DWORD flags;
};

// The path as Win32 hands it to the file system: made absolute against the
// current directory, "." and ".." resolved, trailing dots and spaces cut
// from the last name, so "kvalifikace.hid." is kvalifikace.hid.
std::optional<fs::path> fullPathOf(const fs::path &path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        const bool fits = length < full.size();
        full.resize(length);
        if (fits)
            return full;
    }
}

// "kvalifikace.hid::$DATA" is the file's own content, and writing any other
// stream of it creates the file when it is missing.
std::wstring_view fileOfStream(std::wstring_view name)
{
    return name.substr(0, name.find(L':'));
}

// The system's own comparison of file names, case folded as NTFS folds it.
bool sameName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
           == CSTR_EQUAL;
}

bool isEntry(const FileIdentity &folder, const fs::path &name, const fs::path &path)
{
    return sameName(fileOfStream(path.filename().native()), name.native())
           && identityOf(path.parent_path()) == folder;
}

std::optional<std::vector<std::byte>> reparseDataOf(const fs::path &path)
{
    const HANDLE link = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(link);
    if (!read || got < sizeof(SymbolicLinkData))
        return std::nullopt;
    data.resize(got);
    return data;
}

// Where a symbolic link leads, as it was made: relative to the link's own
// folder, or absolute in the object manager's spelling ("\??\C:\..."),
// which "\\?\" hands to it unchanged. Empty for anything but such a link.
std::optional<fs::path> linkTargetOf(const fs::path &path)
{
    const auto data = reparseDataOf(path);
    if (!data)
        return std::nullopt;
    SymbolicLinkData head;
    std::memcpy(&head, data->data(), sizeof head);
    const std::size_t start = sizeof head + head.substituteOffset;
    if (head.tag != IO_REPARSE_TAG_SYMLINK || start + head.substituteLength > data->size())
        return std::nullopt;
    std::wstring target(head.substituteLength / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data->data() + start, target.size() * sizeof(wchar_t));
    if (!(head.flags & SYMLINK_FLAG_RELATIVE) && target.starts_with(L"\\??\\"))
        target[1] = L'\\';
    return target;
}

} // namespace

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

// A link is written through, even one that leads nowhere yet: the write
// creates the file it names.
bool leadsToEntry(const Folder &folder, const fs::path &name, const fs::path &target)
{
    const auto here = identityOf(folder.path());
    if (!here)
        return false;
    auto path = fullPathOf(target);
    for (int depth = 0; path && depth <= linkDepth; ++depth) {
        if (isEntry(*here, name, *path))
            return true;
        const auto next = linkTargetOf(*path);
        if (!next)
            return false;
        path = fullPathOf(path->parent_path() / *next);
    }
    return false;
}

} // namespace kelvor::platform
