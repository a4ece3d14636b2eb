#pragma once

#include <string_view>

namespace kelvor::win32 {

// Raises the failure of a system call with GetLastError's code in its text,
// for whoever reads the detail. The code is read first, before anything the
// raising does could change it. what: the object the call was for, if any.
[[noreturn]] void throwLastError(std::string_view call, std::string_view what = {});

} // namespace kelvor::win32
