/*
 * Looks up the newer DPI functions of user32 by name and, where one is absent or fails, answers
 * through older calls: device context capabilities for the DPI, AdjustWindowRectEx for the frame.
 * Sizes go in at 96 DPI and are scaled here.
 */
#include "dpi.h"

#include <string>

namespace kelvor::win32 {

namespace {

template <typename Function> Function user32(const char *name)
{
    // user32 is loaded in every GUI process; the handle needs no release.
    const HMODULE module = GetModuleHandleW(L"user32.dll");
    // Null when the export is absent, so callers test the pointer before calling.
    return module ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

void makeDpiAware()
{
    using SetContext = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
    // Fails harmlessly when the manifest has already set the awareness.
    if (const auto set = user32<SetContext>("SetProcessDpiAwarenessContext"))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

int dpiOf(HWND hwnd)
{
    using GetDpi = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = user32<GetDpi>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(hwnd))
            return static_cast<int>(dpi);
    }
    // Also reached when GetDpiForWindow returns 0, as for a null hwnd; GetDC(nullptr) then gives
    // the screen's context.
    const HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : defaultDpi;
    if (dc)
        ReleaseDC(hwnd, dc);
    return dpi > 0 ? dpi : defaultDpi;
}

int systemDpi()
{
    using GetDpi = UINT(WINAPI *)();
    static const auto getDpiForSystem = user32<GetDpi>("GetDpiForSystem");
    if (getDpiForSystem) {
        if (const UINT dpi = getDpiForSystem())
            return static_cast<int>(dpi);
    }
    return dpiOf(nullptr);
}

RECT windowRectFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi)
{
    using Adjust = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32<Adjust>("AdjustWindowRectExForDpi");
    // The client area is scaled before the frame is added: 400 wide at 144 DPI becomes 600. The
    // adjustment moves left and top below zero, so the window's width is right minus left.
    RECT rect{0, 0, scaled(clientWidth, dpi), scaled(clientHeight, dpi)};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return rect;
}

int textHeight96(const layout::Font &font)
{
    const std::wstring face(layout::faceName.begin(), layout::faceName.end());
    const HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading; tmHeight below
    // includes it, so the result can exceed pixelSize.
    const HFONT font96 = CreateFontW(-font.pixelSize, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    const HGDIOBJ old = SelectObject(screen, font96);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    // The font must leave the context before it is deleted.
    SelectObject(screen, old);
    DeleteObject(font96);
    ReleaseDC(nullptr, screen);
    return tm.tmHeight;
}

} // namespace kelvor::win32
