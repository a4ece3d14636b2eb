// The floor of the start-up on Windows: a bare Win32 window with the same
// controls at the same places, in the system's dialog font and colours, with
// the program's manifest, that reads kvalifikace.hid as the program does.
// Nothing of the program's own code is linked. It runs until closed; the
// launcher (launch_win32.cpp) decides when it is up.
#include "stage_stamp.h"

#include <windows.h>

#include <commctrl.h>

namespace {

const wchar_t *const pracovnici[] = {
    L"Bělohrad Ota", L"Cejnarová Lída", L"Čermák Vít",      L"Fikar Igor",       L"Grulich Milan",
    L"Mádlová Iva",  L"Nedbal Petr",    L"Řezníček Tomáš", L"Tichánek Oldřich", L"Vašíček Libor",
};

// One check box: only top and width vary, while left (16) and height (17) are fixed where the
// boxes are created.
struct Stroj {
    const wchar_t *popisek;
    int top;
    int width;
};

// Tops are 23 pixels apart, from 24 to 24 + 9 * 23 = 231, relative to the group box.
const Stroj stroje[] = {
    {L"Soustruh", 24, 97},       {L"Horizontka", 47, 121}, {L"Vrtačka", 70, 97}, {L"Hoblovka", 93, 97},
    {L"Bruska", 116, 97},        {L"Laser1", 139, 97},     {L"Laser2", 162, 97}, {L"Trumatic", 185, 97},
    {L"Velké nůžky", 208, 145}, {L"Malé nůžky", 231, 121},
};

const wchar_t mainClass[] = L"KelvorFloor";
const wchar_t panelClass[] = L"KelvorFloorPanel";

// Here right and bottom hold a width and a height, not edges: {104, 16, 366, 23} is 366 wide and
// 23 high, placed at 104, 16 in the parent's client area.
HWND createChild(const wchar_t *className, const wchar_t *text, DWORD style, DWORD exStyle, RECT where, HWND parent)
{
    const HWND window = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, where.left,
                                        where.top, where.right, where.bottom, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // Controls start out in the old system font, so each one is told its font. The stock object is
    // shared and needs no deletion.
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return window;
}

void buildWindow(HWND window)
{
    createChild(L"STATIC", L"Přehled pracovníků a jejich kvalifikace", SS_LEFTNOWORDWRAP, 0, {104, 16, 366, 23},
                window);
    // WS_EX_CONTROLPARENT lets IsDialogMessageW step into nested windows, so Tab reaches the
    // controls inside the panel and the groups.
    const HWND pnl = createChild(panelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, {24, 45, 521, 353}, window);
    const HWND rg = createChild(L"BUTTON", L"Pracovníci", BS_GROUPBOX, WS_EX_CONTROLPARENT, {16, 16, 233, 321}, pnl);
    // Only the first button has WS_GROUP, so all ten form one group in which checking one clears
    // the others. Rows are 29 high: the last starts at 22 + 9 * 29 = 283 and ends at 312, inside
    // the group's 321.
    for (int i = 0; i < 10; ++i)
        createChild(L"BUTTON", pracovnici[i], BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), 0,
                    {8, 22 + i * 29, 223, 29}, rg);
    const HWND gb = createChild(L"BUTTON", L"Povolené stroje", BS_GROUPBOX | WS_DISABLED, WS_EX_CONTROLPARENT,
                                {264, 16, 237, 273}, pnl);
    // Disabling the group box blocks input to its children but does not grey them, so each box is
    // disabled itself.
    for (const Stroj &stroj : stroje)
        createChild(L"BUTTON", stroj.popisek, BS_3STATE | WS_TABSTOP | WS_DISABLED, 0,
                    {16, stroj.top, stroj.width, 17}, gb);
    createChild(L"BUTTON", L"Potvrdit", WS_TABSTOP | WS_DISABLED, 0, {264, 312, 75, 25}, pnl);
    createChild(L"BUTTON", L"Vrátit", WS_TABSTOP | WS_DISABLED, 0, {345, 312, 75, 25}, pnl);
    createChild(L"BUTTON", L"Uložit", WS_TABSTOP | WS_DISABLED, 0, {426, 312, 75, 25}, pnl);
    createChild(L"BUTTON", L"Konec", WS_TABSTOP, 0, {470, 421, 75, 25}, window);
    createChild(L"BUTTON", L"Přehled", WS_TABSTOP, 0, {24, 421, 75, 25}, window);
}

// The name is relative, so the file is looked for in the current folder; if it cannot be opened,
// the window comes up all the same.
void readFile()
{
    const HANDLE file = CreateFileW(L"kvalifikace.hid", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char data[441];
    DWORD bytesRead = 0;
    ReadFile(file, data, sizeof data, &bytesRead, nullptr);
    CloseHandle(file);
}

// Closing the window destroys it by default, and WM_DESTROY then posts the quit message that ends
// the loop in wWinMain.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass(const wchar_t *name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // A system colour passed as a brush must be its index plus one, so that index 0 differs from a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    using kelvor::stages::stamp;
    stamp("main");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    stamp("commctrl");
    registerClass(mainClass, windowProc);
    // The panel goes straight to the default procedure, so its destruction posts no quit message.
    // Both classes must exist before their windows are created.
    registerClass(panelClass, DefWindowProcW);
    stamp("classes");
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, 570, 454};
    // Grows the 570 by 454 client area to the outer size. Left and top turn negative, hence the
    // subtractions below.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const HWND window = CreateWindowExW(0, mainClass, L"Kvalifikace pracovníků", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    stamp("window");
    buildWindow(window);
    stamp("children");
    readFile();
    stamp("read");
    ShowWindow(window, showCommand);
    stamp("shown");
    // Paints now rather than from the message loop, so the next stamp comes after the window's
    // WM_PAINT.
    UpdateWindow(window);
    stamp("painted");
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab and arrow keys as a dialog would; messages it has processed must not be
        // dispatched again.
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
