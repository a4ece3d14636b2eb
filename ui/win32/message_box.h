#pragma once

#include "zpravy.h"

#include <windows.h>

namespace kelvor::win32 {

// The system's plain or error box with one OK button, modal over owner.
void showMessageBox(HWND owner, const Zprava &zprava);

} // namespace kelvor::win32
