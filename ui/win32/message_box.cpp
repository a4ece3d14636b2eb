#include "message_box.h"

#include "text.h"

#include <algorithm>
#include <utility>

namespace kelvor::win32 {

namespace {
// The system's box, centred over its owner rather than in the middle of the
// screen, where the system puts it (Wine does), so it always opens over the
// window it belongs to; kept inside the owner's monitor.
HHOOK boxHook = nullptr;
HWND boxOwner = nullptr;

LRESULT CALLBACK centreBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        RECT owner, r;
        if (boxOwner && GetWindowRect(boxOwner, &owner) && GetWindowRect(box, &r)) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(boxOwner, MONITOR_DEFAULTTONEAREST), &monitor);
            const RECT &work = monitor.rcWork;
            const int width = r.right - r.left;
            const int height = r.bottom - r.top;
            int left = (owner.left + owner.right - width) / 2;
            int top = (owner.top + owner.bottom - height) / 2;
            left = std::max<int>(work.left, std::min<int>(left, work.right - width));
            top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
            SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // One box, one move: the hook goes as soon as the box is placed.
        const LRESULT next = CallNextHookEx(boxHook, code, wParam, lParam);
        UnhookWindowsHookEx(std::exchange(boxHook, nullptr));
        return next;
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

} // namespace

void showMessageBox(HWND owner, const Zprava &zprava)
{
    const UINT icon = zprava.ikona == Zprava::Ikona::Chyba ? MB_ICONERROR : 0;
    boxOwner = owner;
    boxHook = SetWindowsHookExW(WH_CBT, centreBox, nullptr, GetCurrentThreadId());
    MessageBoxW(owner, widen(zprava.text).c_str(), widen(zprava.titulek).c_str(), MB_OK | icon);
    if (boxHook)
        UnhookWindowsHookEx(std::exchange(boxHook, nullptr));
}

} // namespace kelvor::win32
