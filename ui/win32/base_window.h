#pragma once

#include "last_error.h"

#include <windows.h>

#include <exception>
#include <iostream>

namespace kelvor::win32 {

// The C++ object behind each window of a class, in the manner of
// Windows-classic-samples' BaseWindow: CreateWindowExW's last argument is
// the object, kept with the window from WM_NCCREATE to WM_NCDESTROY, and
// every message in between goes to its handle. What a handler raises stops
// here: an exception must not unwind through the system's code.
template <typename Derived> class BaseWindow {
public:
    // Once per process: another window of the class finds it registered.
    // wc brings what sets the class apart.
    static void registerClass(HINSTANCE instance, const wchar_t *name, WNDCLASSEXW wc)
    {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (GetClassInfoExW(instance, name, &existing))
            return;
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.lpszClassName = name;
        if (!RegisterClassExW(&wc))
            throwLastError("RegisterClassExW");
    }

protected:
    HWND hwnd = nullptr;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_NCCREATE) {
            auto *created = static_cast<Derived *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
            created->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        }
        auto *self = reinterpret_cast<Derived *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_NCDESTROY)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (!self)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        try {
            return self->handle(msg, wParam, lParam);
        } catch (const std::exception &error) {
            std::cerr << "Kelvor: " << error.what() << '\n';
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

} // namespace kelvor::win32
