/*
 * Turns a Windows error number into the code to show, passing on unchanged whatever the switch
 * does not single out.
 */
#include "windows_error.h"

#include "../ioerror.h"

#include <windows.h>

namespace kelvor {

int ioCodeFromWindowsError(unsigned long error)
{
    switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return ioDiskFull;
    // These labels are the program's own codes, matched against Windows numbers of equal value.
    case ioReadBeyondEof:
    case ioDiskFull:
    case ioInvalidNumericInput:
        return ioOtherBase + static_cast<int>(error);
    default:
        return static_cast<int>(error);
    }
}

} // namespace kelvor
