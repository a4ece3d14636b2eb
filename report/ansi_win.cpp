#include "ansi.h"

#include <windows.h>

#include <limits>
#include <stdexcept>
#include <system_error>

namespace kelvor {

// The system's own conversion with no flags, exactly what Windows programs
// get by default: a character the ANSI code page lacks takes the system's
// best-fit replacement (ā becomes a) and only then "?".
std::string toAnsi(std::u16string_view text)
{
    if (text.empty())
        return {};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long for WideCharToMultiByte");
    // wchar_t is UTF-16 on Windows, the same units as char16_t.
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int units = static_cast<int>(text.size());
    // A multi-byte ANSI code page may need more bytes than units: ask first.
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    if (size == 0 || WideCharToMultiByte(CP_ACP, 0, wide, units, out.data(), size, nullptr, nullptr) != size)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "WideCharToMultiByte");
    return out;
}

} // namespace kelvor
