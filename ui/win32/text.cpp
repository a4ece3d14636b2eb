/*
 * Converts between UTF-8 and UTF-16 and reads a window's text. Each function asks for the length
 * first, then fills a string sized from the answer. A conversion that fails throws instead of
 * returning part of the text.
 */
#include "text.h"

#include "last_error.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace kelvor::win32 {

std::wstring widen(std::string_view utf8)
{
    // The system call rejects a length of zero, so empty text would otherwise end in
    // throwLastError.
    if (utf8.empty())
        return {};
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long");
    const int bytes = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    if (units == 0 || MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, out.data(), units) != units)
        throwLastError("MultiByteToWideChar");
    return out;
}

std::string narrow(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long");
    const int units = static_cast<int>(utf16.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (bytes == 0
        || WideCharToMultiByte(CP_UTF8, 0, utf16.data(), units, out.data(), bytes, nullptr, nullptr) != bytes)
        throwLastError("WideCharToMultiByte");
    return out;
}

std::wstring windowText(HWND hwnd)
{
    // The length excludes the terminating null, hence the extra unit, which the resize drops: a
    // four-letter caption takes five units and returns four.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace kelvor::win32
