// Reads the state of the running Kelvor.exe from outside, over plain window
// messages, as a person would see it: which controls are checked, usable,
// focused, where they are, what the boxes and dialogs say. Under Wine
// neither UI Automation nor the accessibility proxies report check states.
//
// Usage: kelvor_probe COMMAND
//   wait SECONDS     until the main window is visible (exit 1 if not)
//   state            every control: check, enabled, focus, rectangle, text
//   boxes            the message boxes and dialogs the program has open
//   layout DPI       the live rectangles against the layout table at DPI
//   tahoma           which face the system gives for Tahoma, each size
//   hold             stays on Wine's desktop until ended, so the desktop
//                    is not shut down and started again (10-20 s under
//                    Wine) between the tests' programs
//   serve            answers the commands above, one a line on standard
//                    input, each answer ended by a line "end EXIT_CODE"
// Output is UTF-8, one "key value..." line each.
#include "dpi.h"
#include "ids.h"
#include "layout.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kelvor;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
    return out;
}

void say(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// WM_GETTEXT is marshalled between processes, so the control answers itself.
std::wstring textOf(HWND hwnd)
{
    const auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring classOf(HWND hwnd)
{
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

HWND mainWindow()
{
    return FindWindowW(win32::windowClass, wide(layout::window.caption).c_str());
}

// Relative to the parent's client area, as the layout gives it.
layout::Rect rectOf(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Where a person would click: the middle of the control on the screen.
std::string centreOf(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return std::to_string((r.left + r.right) / 2) + "," + std::to_string((r.top + r.bottom) / 2);
}

std::string screenRect(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + ","
           + std::to_string(r.bottom - r.top);
}

std::string str(const layout::Rect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) + ","
           + std::to_string(r.height);
}

struct Named {
    std::string name;
    HWND hwnd;
};

// Every control of the window by its layout name; entries of the worker list
// as rgPracovnici[i], machine boxes by their identifiers.
std::vector<Named> controlsOf(HWND main)
{
    std::vector<Named> all;
    const auto find = [main](int id) {
        HWND found = nullptr;
        struct Search {
            int id;
            HWND *found;
        } search{id, &found};
        EnumChildWindows(
            main,
            [](HWND child, LPARAM p) -> BOOL {
                auto *s = reinterpret_cast<Search *>(p);
                if (GetDlgCtrlID(child) == s->id) {
                    *s->found = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return found;
    };
    for (const auto &entry : layout::controls)
        all.push_back({std::string(entry.name), find(win32::controlId(entry.name))});
    for (std::size_t i = 0; i < layout::pracovnici.size(); ++i)
        all.push_back({"rgPracovnici[" + std::to_string(i) + "]", find(win32::radioId(static_cast<int>(i)))});
    for (std::size_t c = 0; c < layout::stroje.size(); ++c)
        all.push_back({std::string(layout::stroje[c].id), find(win32::machineId(static_cast<int>(c)))});
    return all;
}

HWND focusOf(HWND main)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

int dpiOf(HWND hwnd)
{
    using GetDpi = UINT(WINAPI *)(HWND);
    const auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return get ? static_cast<int>(get(hwnd)) : 0;
}

std::string awarenessOf(HWND hwnd)
{
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI *)(HWND);
    using GetAwareness = DPI_AWARENESS(WINAPI *)(DPI_AWARENESS_CONTEXT);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (!context || !awareness)
        return "unknown";
    switch (awareness(context(hwnd))) {
    case DPI_AWARENESS_UNAWARE:
        return "unaware";
    case DPI_AWARENESS_SYSTEM_AWARE:
        return "system";
    case DPI_AWARENESS_PER_MONITOR_AWARE:
        return "per-monitor";
    default:
        return "invalid";
    }
}

int state()
{
    const HWND main = mainWindow();
    if (!main) {
        say("window none");
        return 1;
    }
    RECT client;
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    say("window visible=" + std::to_string(IsWindowVisible(main) ? 1 : 0) + " enabled="
        + std::to_string(IsWindowEnabled(main) ? 1 : 0) + " client=" + std::to_string(client.right) + "x"
        + std::to_string(client.bottom) + " dpi=" + std::to_string(dpiOf(main)) + " awareness=" + awarenessOf(main)
        + " foreground=" + std::to_string(GetForegroundWindow() == main ? 1 : 0) + " origin="
        + std::to_string(origin.x) + "," + std::to_string(origin.y) + " screen=" + screenRect(main));
    const HWND focus = focusOf(main);
    std::string focusName = focus == main ? "frmHlavni" : focus ? "other" : "none";
    for (const Named &c : controlsOf(main)) {
        if (!c.hwnd) {
            say("control " + c.name + " missing");
            continue;
        }
        if (c.hwnd == focus)
            focusName = c.name;
        const LONG style = GetWindowLongW(c.hwnd, GWL_STYLE);
        std::string line = "control " + c.name + " enabled=" + std::to_string(IsWindowEnabled(c.hwnd) ? 1 : 0)
                           + " visible=" + std::to_string(IsWindowVisible(c.hwnd) ? 1 : 0) + " rect="
                           + str(rectOf(c.hwnd)) + " centre=" + centreOf(c.hwnd);
        if (classOf(c.hwnd) == L"Button") {
            const LONG type = style & BS_TYPEMASK;
            line += " type=" + std::to_string(type);
            if (type != BS_GROUPBOX && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
                line += " check=" + std::to_string(SendMessageW(c.hwnd, BM_GETCHECK, 0, 0));
        }
        line += std::string(" tabstop=") + ((style & WS_TABSTOP) ? "1" : "0") + " group="
                + ((style & WS_GROUP) ? "1" : "0");
        line += " text=" + utf8(textOf(c.hwnd));
        say(line);
    }
    say("focus " + focusName);
    return 0;
}

// The program's other top-level windows: message boxes and dialogs, with
// every child they hold.
int boxes()
{
    const HWND main = mainWindow();
    if (!main) {
        say("window none");
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    struct Ctx {
        DWORD process;
        HWND main;
    } ctx{process, main};
    EnumWindows(
        [](HWND top, LPARAM p) -> BOOL {
            const auto *ctx = reinterpret_cast<const Ctx *>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(top, &owner);
            if (owner != ctx->process || top == ctx->main || !IsWindowVisible(top))
                return TRUE;
            RECT r;
            GetWindowRect(top, &r);
            say("dialog class=" + utf8(classOf(top)) + " owner=" + (GetWindow(top, GW_OWNER) == ctx->main ? "main" : "other")
                + " rect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left)
                + "," + std::to_string(r.bottom - r.top) + " title=" + utf8(textOf(top)));
            EnumChildWindows(
                top,
                [](HWND child, LPARAM) -> BOOL {
                    const std::wstring cls = classOf(child);
                    const LONG style = GetWindowLongW(child, GWL_STYLE);
                    std::string line = "  child id=" + std::to_string(GetDlgCtrlID(child)) + " class=" + utf8(cls)
                                       + " visible=" + std::to_string(IsWindowVisible(child) ? 1 : 0)
                                       + " centre=" + centreOf(child);
                    if (cls == L"Static" && (style & SS_TYPEMASK) == SS_ICON)
                        line += " icon=" + std::to_string(SendMessageW(child, STM_GETICON, 0, 0) ? 1 : 0);
                    line += " text=" + utf8(textOf(child));
                    say(line);
                    if (cls == L"ComboBox") {
                        const auto count = SendMessageW(child, CB_GETCOUNT, 0, 0);
                        const auto selected = SendMessageW(child, CB_GETCURSEL, 0, 0);
                        for (LRESULT i = 0; i < count; ++i) {
                            std::wstring item(static_cast<std::size_t>(SendMessageW(child, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
                            item.resize(static_cast<std::size_t>(
                                SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
                            say("    item " + std::to_string(i) + (i == selected ? " selected" : "") + " text=" + utf8(item));
                        }
                    }
                    return TRUE;
                },
                0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return 0;
}

// Every rectangle of the window at DPI against the layout table scaled to
// it; the worker list's entries against layout::radioRect with the caption
// height of the list's font at 96 DPI.
int compareLayout(int dpi)
{
    const HWND main = mainWindow();
    if (!main) {
        say("window none");
        return 1;
    }
    const auto scale = [dpi](const layout::Rect &r) {
        return layout::Rect{MulDiv(r.left, dpi, 96), MulDiv(r.top, dpi, 96), MulDiv(r.width, dpi, 96),
                            MulDiv(r.height, dpi, 96)};
    };
    int wrong = 0;
    const auto check = [&wrong](const std::string &name, const layout::Rect &live, const layout::Rect &expected) {
        const bool same = live == expected;
        wrong += same ? 0 : 1;
        say(std::string(same ? "ok " : "WRONG ") + name + " live=" + str(live) + " layout=" + str(expected));
    };
    RECT client;
    GetClientRect(main, &client);
    check("frmHlavni", {0, 0, client.right, client.bottom},
          scale({0, 0, layout::window.clientWidth, layout::window.clientHeight}));

    const auto &rg = layout::control("rgPracovnici");
    const int captionHeight = win32::textHeight96(rg.font);

    const auto all = controlsOf(main);
    for (const Named &c : all) {
        if (!c.hwnd) {
            ++wrong;
            say("WRONG " + c.name + " missing");
            continue;
        }
        layout::Rect expected{};
        if (c.name.starts_with("rgPracovnici[")) {
            const int i = std::atoi(c.name.c_str() + 13);
            expected = layout::radioRect(i, static_cast<int>(layout::pracovnici.size()), rg.rect.width,
                                         rg.rect.height, captionHeight);
        } else {
            bool found = false;
            for (const auto &entry : layout::controls)
                if (entry.name == c.name) {
                    expected = entry.rect;
                    found = true;
                }
            for (const auto &machine : layout::stroje)
                if (!found && machine.id == c.name)
                    expected = machine.rect;
        }
        if (c.name == "lblNadpis") {
            // It sizes itself to its text: the table's size is what Windows'
            // Tahoma gives, so the size is checked against this system's.
            const auto &entry = layout::control("lblNadpis");
            const HDC dc = GetDC(nullptr);
            const HFONT f = CreateFontW(-MulDiv(entry.font.pixelSize, dpi, 96), 0, 0, 0,
                                        entry.font.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                        L"Tahoma");
            const HGDIOBJ was = SelectObject(dc, f);
            const std::wstring text = wide(entry.text);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            TEXTMETRICW labelTm{};
            GetTextMetricsW(dc, &labelTm);
            SelectObject(dc, was);
            DeleteObject(f);
            ReleaseDC(nullptr, dc);
            const layout::Rect place = scale(expected);
            check(c.name + " (sized to its text; table " + str(place) + ")", rectOf(c.hwnd),
                  {place.left, place.top, extent.cx, labelTm.tmHeight});
            continue;
        }
        check(c.name, rectOf(c.hwnd), scale(expected));
    }
    say("dpi " + std::to_string(dpiOf(main)) + " awareness " + awarenessOf(main));
    return wrong == 0 ? 0 : 1;
}

int tahoma()
{
    int wrong = 0;
    const HDC screen = GetDC(nullptr);
    std::vector<layout::Font> fonts{layout::window.font};
    for (const auto &entry : layout::controls)
        fonts.push_back(entry.font);
    for (const layout::Font &f : fonts) {
        const HFONT font = CreateFontW(-f.pixelSize, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                       0, 0, 0, 0, L"Tahoma");
        const HGDIOBJ old = SelectObject(screen, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(screen, LF_FACESIZE, face);
        TEXTMETRICW tm{};
        GetTextMetricsW(screen, &tm);
        const std::wstring sample = wide(layout::control("lblNadpis").text);
        SIZE extent{};
        GetTextExtentPoint32W(screen, sample.c_str(), static_cast<int>(sample.size()), &extent);
        SelectObject(screen, old);
        DeleteObject(font);
        const bool ok = std::wstring(face) == L"Tahoma" && (tm.tmWeight >= FW_BOLD) == f.bold;
        wrong += ok ? 0 : 1;
        say(std::string(ok ? "ok" : "WRONG") + " size=" + std::to_string(f.pixelSize) + " bold=" + (f.bold ? "1" : "0")
            + " face=" + utf8(face) + " weight=" + std::to_string(tm.tmWeight) + " height=" + std::to_string(tm.tmHeight) + " heading-width=" + std::to_string(extent.cx));
    }
    ReleaseDC(nullptr, screen);
    return wrong == 0 ? 0 : 1;
}

// One question: the command and its arguments.
int answer(const std::vector<std::wstring> &args)
{
    const std::wstring command = args.empty() ? L"" : args[0];
    if (command == L"wait") {
        const int seconds = args.size() > 1 ? _wtoi(args[1].c_str()) : 20;
        for (int i = 0; i < seconds * 10; ++i) {
            const HWND main = mainWindow();
            if (main && IsWindowVisible(main))
                return 0;
            Sleep(100);
        }
        return 1;
    }
    if (command == L"state")
        return state();
    if (command == L"boxes")
        return boxes();
    if (command == L"layout")
        return compareLayout(args.size() > 1 ? _wtoi(args[1].c_str()) : 96);
    if (command == L"tahoma")
        return tahoma();
    std::fputs("usage: kelvor_probe wait|state|boxes|layout DPI|tahoma|hold|serve\n", stderr);
    return 2;
}

// The questions of a whole test, one a line on standard input, each answer
// ended by "end CODE": a Wine start costs a quarter of a second and more
// processor time than most answers.
int serve()
{
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::vector<std::wstring> args;
        std::string line(buffer);
        std::size_t at = 0;
        while ((at = line.find_first_not_of(" \r\n", at)) != std::string::npos) {
            const std::size_t end = line.find_first_of(" \r\n", at);
            args.push_back(wide(std::string_view(line).substr(at, end - at)));
            at = end;
        }
        say("end " + std::to_string(answer(args)));
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Real pixels, whatever the DPI, as the program itself sees them.
    using SetContext = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
    if (const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // Plain LF lines for the shell that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == L"serve")
        return serve();
    if (!args.empty() && args[0] == L"hold") {
        GetDesktopWindow();
        for (;;)
            Sleep(60 * 1000);
    }
    return answer(args);
}
