#include "dpi.h"

namespace kelvor::win32 {

namespace {

template <typename Function> Function user32(const char *name)
{
    // user32 is loaded in every GUI process; the handle needs no release.
    const HMODULE module = GetModuleHandleW(L"user32.dll");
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
    RECT rect{0, 0, scaled(clientWidth, dpi), scaled(clientHeight, dpi)};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return rect;
}

} // namespace kelvor::win32
