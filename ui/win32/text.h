#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvor::win32 {

// The layout's and the messages' UTF-8 to Windows' UTF-16 and back.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A control's text as it stands now.
std::wstring windowText(HWND hwnd);

} // namespace kelvor::win32
