#pragma once

// What the Windows tests of the data file ask the system themselves: a
// handle of another program, which file a name leads to, and whether a
// rename here replaces an open file.
#include "kvalifikace.h"

#include "../support/tempdir.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvor::testing_support {

// A handle of "another program" on the qualification file.
class OtherHandle {
public:
    OtherHandle(DWORD access, DWORD share)
        : handle_(CreateFileW(std::filesystem::path(SouborKvalifikace::jmeno).c_str(), access, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OtherHandle() { close(); }
    OtherHandle(const OtherHandle &) = delete;
    OtherHandle &operator=(const OtherHandle &) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void close()
    {
        if (valid())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

inline std::uint64_t fileIndexOf(const std::filesystem::path &path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// Whether a rename here replaces a file that is open, sharing deleting:
// with POSIX semantics (Windows 10 1809 and later, on NTFS). Wine 8 and
// older systems refuse while any handle is open. Probed in the current
// directory.
inline bool renamesOverOpenFiles()
{
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    writeBytes("probe-old", Bytes(1));
    writeBytes("probe-new", Bytes(1));
    const HANDLE old = CreateFileW(L"probe-old", GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE copy = CreateFileW(L"probe-new", DELETE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::wstring target = std::filesystem::absolute("probe-old").wstring();
    std::vector<std::byte> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(info.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    const bool renamed = SetFileInformationByHandle(copy, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), rename,
                                                    static_cast<DWORD>(info.size()));
    CloseHandle(copy);
    CloseHandle(old);
    std::filesystem::remove("probe-old");
    std::filesystem::remove("probe-new");
    return renamed;
}

} // namespace kelvor::testing_support
