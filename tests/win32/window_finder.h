#pragma once

// The window under test as any program finds it from outside: by its class
// among this thread's windows, its controls by the identifiers the probe
// uses too. The window keeps its handles to itself.
#include "ids.h"

#include <windows.h>

#include <string_view>

namespace kelvor::testing_support {

inline HWND windowOfThisThread()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (std::wstring_view(name) != win32::windowClass)
                return TRUE;
            *reinterpret_cast<HWND *>(out) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A control anywhere inside the window.
inline HWND byId(HWND window, int id)
{
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM out) -> BOOL {
            auto *s = reinterpret_cast<Search *>(out);
            if (GetDlgCtrlID(hwnd) != s->id)
                return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct FoundWindow {
    HWND main = nullptr;

    HWND control(std::string_view name) const { return byId(main, win32::controlId(name)); }
    HWND radio(int i) const { return byId(main, win32::radioId(i)); }
    HWND machineBox(int c) const { return byId(main, win32::machineId(c)); }
};

} // namespace kelvor::testing_support
