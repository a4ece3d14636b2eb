/*
 * Deletes the leftover copies beside a target. A wildcard search of the folder yields candidates,
 * and each must pass every test in one condition before it is deleted: not a directory, exact name
 * shape, age, then owner. The order puts the tests that need only the search result first and the
 * security queries last. A failed query counts as a no, so the file stays, and the caller is told
 * nothing.
 */
#include "stale_copies_win.h"

#include <windows.h>

#include <cstddef>
#include <cwctype>
#include <string_view>
#include <vector>

namespace kelvor::platform {

namespace fs = std::filesystem;

namespace {

// In FILETIME's 100 ns steps.
constexpr std::uint64_t oneMinute = 60ull * 10'000'000;

std::size_t digitsAt(std::wstring_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && std::iswdigit(text[end]))
        ++end;
    return end - from;
}

// ".name.<process>-<n>.tmp" or ".bak", nothing else.
bool isCopyOf(std::wstring_view candidate, const std::wstring &targetName)
{
    const std::wstring prefix = L"." + targetName + L".";
    constexpr std::size_t suffix = 4;
    // Strictly longer, so the middle is never empty and the length computed below cannot wrap. For
    // target "a", ".a.tmp" has 6 characters against 3 + 4 and is refused.
    if (candidate.size() <= prefix.size() + suffix || !candidate.starts_with(prefix)
        || !(candidate.ends_with(L".tmp") || candidate.ends_with(L".bak")))
        return false;
    // For target "a.txt", ".a.txt.12-3.tmp" leaves "12-3": dash is 2, and the one digit after it
    // equals 4 - 2 - 1, so nothing else follows.
    const std::wstring_view middle = candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix);
    const std::size_t dash = digitsAt(middle, 0);
    return dash > 0 && dash + 1 < middle.size() && middle[dash] == L'-'
           && digitsAt(middle, dash + 1) == middle.size() - dash - 1;
}

std::uint64_t ticks(const FILETIME &time)
{
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

bool untouchedForAMinute(const FILETIME &written)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The minute is added to the write time, not subtracted from now: a write time ahead of the
    // clock then counts as recent, where an unsigned difference would wrap to a huge age.
    return ticks(now) > ticks(written) + oneMinute;
}

// Returns an empty vector on failure. The SIDs in the structure point into this same buffer, so
// the caller must keep it alive while comparing them.
std::vector<std::byte> tokenInfo(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Called without a buffer, this fails by design and only reports the size needed.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<std::byte> info(size);
    if (size == 0 || !GetTokenInformation(token, kind, info.data(), size, &size))
        info.clear();
    CloseHandle(token);
    return info;
}

// The user, or the group an administrator's files get as their owner.
bool isOwnersSid(PSID owner)
{
    const auto user = tokenInfo(TokenUser);
    const auto defaultOwner = tokenInfo(TokenOwner);
    const auto *asUser = reinterpret_cast<const TOKEN_USER *>(user.data());
    const auto *asOwner = reinterpret_cast<const TOKEN_OWNER *>(defaultOwner.data());
    return (!user.empty() && EqualSid(owner, asUser->User.Sid))
           || (!defaultOwner.empty() && EqualSid(owner, asOwner->Owner));
}

bool ownedByThisUser(const fs::path &file)
{
    DWORD size = 0;
    GetFileSecurityW(file.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<std::byte> descriptor(size);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // The owner found here points into descriptor, which has to outlive the comparison.
    return size > 0 && GetFileSecurityW(file.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size)
           && GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) && owner && isOwnersSid(owner);
}

} // namespace

void removeStaleCopies(const fs::path &target)
{
    const std::wstring name = target.filename().wstring();
    const fs::path folder = target.parent_path();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW((folder / (L"." + name + L".*")).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The search has already filled found with the first match, so the body runs before the next
    // one is fetched.
    do {
        const fs::path copy = folder / found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isCopyOf(found.cFileName, name)
            && untouchedForAMinute(found.ftLastWriteTime) && ownedByThisUser(copy))
            DeleteFileW(copy.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace kelvor::platform
