#pragma once

#include <string>
#include <string_view>

namespace kelvor::win32 {

// The layout's and the messages' UTF-8 to Windows' UTF-16 and back.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

} // namespace kelvor::win32
