#pragma once

#include "layout.h"

#include <windows.h>

// Per-monitor DPI awareness (version 2) where Windows has it: Windows 10
// 1703 and later. The functions are looked up at run time, so the program
// still starts on an older Windows, where it falls back to the system DPI.
namespace kelvor::win32 {

inline constexpr int defaultDpi = 96;

// Asks for per-monitor awareness v2 unless the manifest already gave it.
void makeDpiAware();
// The DPI a window is drawn at.
int dpiOf(HWND hwnd);
// The DPI of the primary monitor, where a new window most likely opens.
int systemDpi();
// The whole window size for a client area at dpi.
RECT windowRectFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);
// Pixels at 96 DPI to pixels at dpi.
inline int scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, defaultDpi); }
// The character height of a layout font at 96 DPI. The worker list's
// entries are placed below its caption by it and then scaled like every
// other rectangle, so a window at twice the DPI is exactly twice the layout.
int textHeight96(const layout::Font &font);

} // namespace kelvor::win32
