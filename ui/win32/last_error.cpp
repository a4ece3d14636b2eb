/*
 * Turns the thread's last Windows error into a std::runtime_error naming the failed call.
 */
#include "last_error.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace kelvor::win32 {

void throwLastError(std::string_view call, std::string_view what)
{
    // Read first, since building the text may overwrite it.
    const DWORD code = GetLastError();
    std::string text(call);
    text += " failed";
    if (!what.empty())
        text.append(" for ").append(what);
    throw std::runtime_error(text + ": error " + std::to_string(code));
}

} // namespace kelvor::win32
