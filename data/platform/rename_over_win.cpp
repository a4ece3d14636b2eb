#include "rename_over_win.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

// MinGW declares it only for a _WIN32_WINNT no release has: Windows 10
// 1709 and later know it by this number.
constexpr auto fileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void takeOverAttributes(HANDLE copy, DWORD attributes)
{
    FILE_BASIC_INFO info{};
    // Zero would mean "leave them": a target with none of them gets none.
    info.FileAttributes = (attributes & keptAttributes) ? attributes & keptAttributes : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(copy, FileBasicInfo, &info, sizeof info);
}

std::vector<std::byte> securityOf(const fs::path &target, SECURITY_INFORMATION pieces)
{
    DWORD size = 0;
    GetFileSecurityW(target.c_str(), pieces, nullptr, 0, &size);
    std::vector<std::byte> descriptor(size);
    if (size == 0 || !GetFileSecurityW(target.c_str(), pieces, descriptor.data(), size, &size))
        descriptor.clear();
    return descriptor;
}

// Each piece on its own: setting another user's ownership takes a privilege
// most users lack, and must not cost the copy its access list.
void takeOverSecurity(HANDLE copy, const fs::path &target)
{
    const SECURITY_INFORMATION pieces[] = {DACL_SECURITY_INFORMATION, OWNER_SECURITY_INFORMATION,
                                          GROUP_SECURITY_INFORMATION};
    auto descriptor = securityOf(target, pieces[0] | pieces[1] | pieces[2]);
    if (descriptor.empty())
        return;
    for (const SECURITY_INFORMATION piece : pieces)
        SetKernelObjectSecurity(copy, piece, descriptor.data());
}

// FILE_RENAME_INFO with its name appended, as the call takes it.
std::vector<std::byte> renameInfo(const fs::path &target, DWORD flags)
{
    const std::wstring name = fs::absolute(target).wstring();
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->Flags = flags;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy_n(reinterpret_cast<const std::byte *>(name.data()), nameBytes,
                reinterpret_cast<std::byte *>(info->FileName));
    return buffer;
}

DWORD renameBy(HANDLE copy, FILE_INFO_BY_HANDLE_CLASS kind, std::vector<std::byte> info)
{
    return SetFileInformationByHandle(copy, kind, info.data(), static_cast<DWORD>(info.size()))
               ? ERROR_SUCCESS
               : GetLastError();
}

bool unknownToTheSystem(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

} // namespace

void takeOverLooks(HANDLE copy, const fs::path &target, DWORD attributes)
{
    takeOverSecurity(copy, target);
    takeOverAttributes(copy, attributes);
}

// POSIX semantics (Windows 10 1809 and later, on NTFS) replace a file that
// is open, this save's own lock on it included; the handles keep the old
// file. Elsewhere the classic rename refuses an open target.
DWORD renameOver(HANDLE copy, const fs::path &target, const CloseOwnHandles &closeOwn)
{
    constexpr DWORD posix = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    const DWORD error = renameBy(copy, fileRenameInfoEx, renameInfo(target, posix));
    if (!unknownToTheSystem(error))
        return error;
    if (!closeOwn())
        return ERROR_SHARING_VIOLATION;
    return renameBy(copy, FileRenameInfo, renameInfo(target, TRUE));
}

} // namespace kelvor::platform
