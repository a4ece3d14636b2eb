#include "kelvor_f.h"

#include "dpi.h"
#include "ids.h"
#include "text.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelvor {

using win32::controlId;
using win32::radioId;
using win32::scaled;
using win32::strojId;
using win32::widen;

namespace {

constexpr UINT WM_APP_LOAD = WM_APP + 1;
constexpr wchar_t panelClass[] = L"TKelvorPanel";
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD windowExStyle = 0;

COLORREF colourOf(layout::Colour colour)
{
    if (const auto rgb = layout::fixedRgb(colour))
        return RGB(rgb->red, rgb->green, rgb->blue);
    switch (colour) {
    case layout::Colour::clGradientInactiveCaption:
        return GetSysColor(COLOR_GRADIENTINACTIVECAPTION);
    default:
        return GetSysColor(COLOR_BTNFACE);
    }
}

std::wstring windowText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string exeTitle()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return applicationTitle("Kelvor.exe");
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return applicationTitle(win32::narrow(slash == std::wstring::npos ? path : path.substr(slash + 1)));
}

bool isInput(UINT msg)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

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

void messageBox(HWND owner, const Zprava &zprava)
{
    const UINT icon = zprava.ikona == Zprava::Ikona::Chyba ? MB_ICONERROR : 0;
    boxOwner = owner;
    boxHook = SetWindowsHookExW(WH_CBT, centreBox, nullptr, GetCurrentThreadId());
    MessageBoxW(owner, widen(zprava.text).c_str(), widen(zprava.titulek).c_str(), MB_OK | icon);
    if (boxHook)
        UnhookWindowsHookEx(std::exchange(boxHook, nullptr));
}

int indexOf(int id, int first, std::size_t count)
{
    const int index = id - first;
    return index >= 0 && index < static_cast<int>(count) ? index : -1;
}

} // namespace

TfrmHlavni::TfrmHlavni(HINSTANCE instance)
    : instance(instance), workflow(*this, exeTitle()),
      askReportPathSeam([this] { return dlgUloz.execute(hwnd); }),
      showMessageSeam([this](const Zprava &zprava) { messageBox(hwnd, zprava); })
{
    registerClasses();
    hwnd = CreateWindowExW(windowExStyle, win32::windowClass, widen(layout::window.caption).c_str(), windowStyle,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                           this);
    if (!hwnd)
        throw std::runtime_error("CreateWindowExW failed");
    dpi_ = win32::dpiOf(hwnd);

    // The worker list's entries are placed below its caption as it is at
    // 96 DPI and then scaled like every other rectangle, so a window at
    // twice the DPI is exactly twice the layout.
    const HDC screen = GetDC(nullptr);
    const auto &rg = layout::control("rgPracovnici").font;
    const HFONT font96 = CreateFontW(-rg.pixelSize, 0, 0, 0, rg.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, widen(layout::faceName).c_str());
    const HGDIOBJ old = SelectObject(screen, font96);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    DeleteObject(font96);
    ReleaseDC(nullptr, screen);
    captionHeight96 = tm.tmHeight;

    makeBrushes();
    makeFonts();
    createControls();
    applyLayout();
}

TfrmHlavni::~TfrmHlavni()
{
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    freeFonts();
    freeBrushes();
}

void TfrmHlavni::registerClasses()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, win32::windowClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = win32::windowClass;
        if (!RegisterClassExW(&wc))
            throw std::runtime_error("RegisterClassExW failed");
    }
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, panelClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = panelProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.lpszClassName = panelClass;
        if (!RegisterClassExW(&wc))
            throw std::runtime_error("RegisterClassExW failed");
    }
}

HWND TfrmHlavni::parentOf(std::string_view name) const
{
    const auto parent = layout::control(name).parent;
    return parent == layout::window.name ? hwnd : control(parent);
}

HWND TfrmHlavni::control(std::string_view name) const
{
    if (name == layout::window.name)
        return hwnd;
    const auto it = controls.find(name);
    return it == controls.end() ? nullptr : it->second;
}

HWND TfrmHlavni::createChild(const layout::ControlSpec &spec, const wchar_t *windowClass, DWORD style, DWORD exStyle)
{
    const HWND child = CreateWindowExW(exStyle, windowClass, widen(spec.text).c_str(),
                                       WS_CHILD | WS_VISIBLE | style | (spec.enabled ? 0 : WS_DISABLED), 0, 0, 0, 0,
                                       parentOf(spec.name),
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(spec.name))), instance,
                                       this);
    if (!child)
        throw std::runtime_error("CreateWindowExW failed for " + std::string(spec.name));
    controls[spec.name] = child;
    return child;
}

// Creation order is tab order: each container's children right after it,
// as layout::tabSequence() lists them.
void TfrmHlavni::createControls()
{
    for (const layout::ControlSpec &spec : layout::controls) {
        switch (spec.kind) {
        case layout::Kind::Label:
            createChild(spec, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX);
            break;
        case layout::Kind::Panel:
            createChild(spec, panelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
            break;
        case layout::Kind::RadioGroup:
        case layout::Kind::GroupBox: {
            const HWND group = createChild(spec, L"BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
            SetWindowSubclass(group, groupProc, 1, reinterpret_cast<DWORD_PTR>(this));
            if (spec.kind == layout::Kind::RadioGroup) {
                // One tab stop: the first entry until one is checked, then
                // the checked one (the system moves WS_TABSTOP with the check).
                for (std::size_t i = 0; i < radios.size(); ++i) {
                    radios[i] = CreateWindowExW(
                        0, L"BUTTON", widen(layout::pracovnici[i]).c_str(),
                        WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), 0, 0, 0,
                        0, group, reinterpret_cast<HMENU>(static_cast<INT_PTR>(radioId(static_cast<int>(i)))),
                        instance, nullptr);
                }
            } else {
                // Three states on screen, but the program decides what a
                // click does: the user never produces greyed.
                for (std::size_t c = 0; c < stroje.size(); ++c) {
                    stroje[c] = CreateWindowExW(
                        0, L"BUTTON", widen(layout::stroje[c].caption).c_str(),
                        WS_CHILD | WS_VISIBLE | BS_3STATE | WS_TABSTOP | (c == 0 ? WS_GROUP : 0)
                            | (spec.enabled ? 0 : WS_DISABLED),
                        0, 0, 0, 0, group, reinterpret_cast<HMENU>(static_cast<INT_PTR>(strojId(static_cast<int>(c)))),
                        instance, nullptr);
                }
            }
            break;
        }
        case layout::Kind::Button:
            // Plain push buttons: none is the default, Enter presses none.
            createChild(spec, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
            break;
        }
    }
}

void TfrmHlavni::makeBrushes()
{
    freeBrushes();
    brushFace = CreateSolidBrush(colourOf(layout::window.colour));
    brushPanel = CreateSolidBrush(colourOf(layout::control("pnl").colour));
    brushWorkers = CreateSolidBrush(colourOf(layout::control("rgPracovnici").colour));
    brushMachines = CreateSolidBrush(colourOf(layout::control("gbStroje").colour));
}

void TfrmHlavni::freeBrushes()
{
    for (HBRUSH *brush : {&brushFace, &brushPanel, &brushWorkers, &brushMachines}) {
        if (*brush)
            DeleteObject(*brush);
        *brush = nullptr;
    }
}

// Tahoma at the layout's pixel heights (character height, hence negative),
// scaled to the window's DPI.
void TfrmHlavni::makeFonts()
{
    const auto add = [this](const layout::Font &f) {
        HFONT &slot = fonts[{f.pixelSize, f.bold}];
        if (!slot)
            slot = CreateFontW(-scaled(f.pixelSize, dpi_), 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, widen(layout::faceName).c_str());
    };
    add(layout::window.font);
    for (const layout::ControlSpec &spec : layout::controls)
        add(spec.font);
}

void TfrmHlavni::freeFonts()
{
    for (auto &[key, f] : fonts)
        DeleteObject(f);
    fonts.clear();
}

HFONT TfrmHlavni::font(const layout::Font &f) const
{
    return fonts.at({f.pixelSize, f.bold});
}

void TfrmHlavni::place(HWND child, const layout::Rect &r) const
{
    SetWindowPos(child, nullptr, scaled(r.left, dpi_), scaled(r.top, dpi_), scaled(r.width, dpi_),
                 scaled(r.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The label sizes itself to its text, as the original's did: the table's
// 366 x 23 is what Windows' Tahoma gives; another Tahoma (Wine's is 375
// pixels wide here) keeps the place and the whole text.
void TfrmHlavni::autoSize(HWND label, const layout::Rect &r) const
{
    const std::wstring text = windowText(label);
    const HDC dc = GetDC(label);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, scaled(r.left, dpi_), scaled(r.top, dpi_), extent.cx, tm.tmHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmHlavni::applyLayout()
{
    const RECT outer = win32::windowRectFor(layout::window.clientWidth, layout::window.clientHeight, windowStyle,
                                            windowExStyle, dpi_);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Whatever frame the system really draws, the client area is the layout's.
    const int wantWidth = scaled(layout::window.clientWidth, dpi_);
    const int wantHeight = scaled(layout::window.clientHeight, dpi_);
    RECT client;
    GetClientRect(hwnd, &client);
    if (!IsZoomed(hwnd) && !IsIconic(hwnd) && (client.right != wantWidth || client.bottom != wantHeight)) {
        RECT whole;
        GetWindowRect(hwnd, &whole);
        SetWindowPos(hwnd, nullptr, 0, 0, whole.right - whole.left + wantWidth - client.right,
                     whole.bottom - whole.top + wantHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font(layout::window.font)), FALSE);
    for (const layout::ControlSpec &spec : layout::controls) {
        SendMessageW(control(spec.name), WM_SETFONT, reinterpret_cast<WPARAM>(font(spec.font)), FALSE);
        if (spec.kind == layout::Kind::Label)
            autoSize(control(spec.name), spec.rect);
        else
            place(control(spec.name), spec.rect);
    }
    const auto &rg = layout::control("rgPracovnici");
    const int count = static_cast<int>(radios.size());
    for (int i = 0; i < count; ++i) {
        place(radio(i), layout::radioRect(i, count, rg.rect.width, rg.rect.height, captionHeight96));
        SendMessageW(radio(i), WM_SETFONT, reinterpret_cast<WPARAM>(font(rg.font)), FALSE);
    }
    const auto &gb = layout::control("gbStroje");
    for (std::size_t c = 0; c < stroje.size(); ++c) {
        place(stroje[c], layout::stroje[c].rect);
        SendMessageW(stroje[c], WM_SETFONT, reinterpret_cast<WPARAM>(font(gb.font)), FALSE);
    }
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TfrmHlavni::show(int showCommand)
{
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
}

bool TfrmHlavni::preTranslate(MSG &msg)
{
    // A window nobody activated still loads before its first input; the
    // input that a message box then answered is not passed on.
    if (!loadOnce.done() && isInput(msg.message) && (msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd))) {
        const int before = messagesShown;
        loadNow();
        if (messagesShown != before)
            return false;
    }
    return !IsDialogMessageW(hwnd, &msg);
}

int TfrmHlavni::run()
{
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        if (preTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

void TfrmHlavni::setAskReportPath(std::function<std::filesystem::path()> ask)
{
    askReportPathSeam = std::move(ask);
}

void TfrmHlavni::setShowMessage(std::function<void(const Zprava &)> show)
{
    showMessageSeam = std::move(show);
}

// Activation and paint only post the load: its message box must not open
// from inside either.
void TfrmHlavni::scheduleLoad()
{
    if (loadOnce.schedule())
        PostMessageW(hwnd, WM_APP_LOAD, 0, 0);
}

void TfrmHlavni::loadNow()
{
    if (loadOnce.claim())
        FormActivate();
}

LRESULT CALLBACK TfrmHlavni::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto *self = static_cast<TfrmHlavni *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<TfrmHlavni *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self ? self->handle(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT TfrmHlavni::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus))
                lastFocus = focus;
        } else {
            scheduleLoad();
            // Back where the keyboard was, as a dialog does.
            if (!HIWORD(wParam)) {
                HWND target = lastFocus;
                if (!target || !IsWindow(target) || !IsWindowEnabled(target) || !IsWindowVisible(target))
                    target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
                SetFocus(target ? target : hwnd);
            }
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        scheduleLoad();
        return 0;
    }
    case WM_APP_LOAD:
        loadNow();
        return 0;
    case WM_COMMAND:
        if (command(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam)))
            return 0;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(colourFor(hwnd, reinterpret_cast<HDC>(wParam)));
    case WM_NEXTDLGCTL: {
        // The dialog manager asks for this on the arrow keys over boxes.
        HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                             : GetNextDlgTabItem(hwnd, GetFocus(), static_cast<BOOL>(wParam != 0));
        if (target)
            SetFocus(target);
        return 0;
    }
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        auto old = std::exchange(fonts, {});
        makeFonts();
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        applyLayout();
        for (auto &[key, f] : old)
            DeleteObject(f);
        return 0;
    }
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        makeBrushes();
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool TfrmHlavni::command(HWND from, int id, int code)
{
    if (code != BN_CLICKED || !from)
        return false;
    if (const int i = indexOf(id, radioId(0), radios.size()); i >= 0) {
        // Only a move of the selection counts, by mouse or arrow keys.
        if (i != shownWorker && SendMessageW(radio(i), BM_GETCHECK, 0, 0) == BST_CHECKED) {
            shownWorker = i;
            rgPracovniciClick();
        }
        return true;
    }
    if (const int c = indexOf(id, strojId(0), stroje.size()); c >= 0) {
        toggle(stroj(c));
        return true;
    }
    if (id == controlId("btnPotvrdit"))
        btnPotvrditClick();
    else if (id == controlId("btnVratit"))
        btnVratitClick();
    else if (id == controlId("btnUlozit"))
        btnUlozitClick();
    else if (id == controlId("btnPrehled"))
        btnPrehledClick();
    else if (id == controlId("btnKonec"))
        btnKonecClick();
    else
        return false;
    return true;
}

// Unchecked becomes checked, checked unchecked, greyed checked.
void TfrmHlavni::toggle(HWND box)
{
    const LRESULT state = SendMessageW(box, BM_GETCHECK, 0, 0);
    SendMessageW(box, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
}

HBRUSH TfrmHlavni::colourFor(HWND parent, HDC dc)
{
    HBRUSH brush = brushFace;
    COLORREF colour = colourOf(layout::window.colour);
    if (parent == control("pnl")) {
        brush = brushPanel;
        colour = colourOf(layout::control("pnl").colour);
    } else if (parent == control("rgPracovnici")) {
        brush = brushWorkers;
        colour = colourOf(layout::control("rgPracovnici").colour);
    } else if (parent == control("gbStroje")) {
        brush = brushMachines;
        colour = colourOf(layout::control("gbStroje").colour);
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    return brush;
}

LRESULT CALLBACK TfrmHlavni::panelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<TfrmHlavni *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_COMMAND:
        return SendMessageW(self->hwnd, msg, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(self->colourFor(hwnd, reinterpret_cast<HDC>(wParam)));
    case WM_SETFONT:
        return 0;
    case WM_GETFONT:
        // The panel has no text; it answers with the table's font like any control.
        return reinterpret_cast<LRESULT>(self->fonts.empty() ? nullptr : self->font(layout::control("pnl").font));
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, self->brushPanel);
        if (msg == WM_PRINTCLIENT)
            DrawEdge(reinterpret_cast<HDC>(wParam), &client, BDR_RAISEDINNER, BF_RECT);
        return 1;
    }
    case WM_PAINT: {
        // A raised outer bevel, one pixel wide at 96 DPI.
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The groups are the system's group boxes, but they paint themselves whole:
// their colour first, then the frame and the caption. Answering the
// children's colour messages alone would leave the inside of the frame in
// the parent's colour under the themed controls.
LRESULT CALLBACK TfrmHlavni::groupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    auto *frm = reinterpret_cast<TfrmHlavni *>(self);
    switch (msg) {
    case WM_COMMAND:
        return SendMessageW(frm->hwnd, msg, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(frm->colourFor(hwnd, reinterpret_cast<HDC>(wParam)));
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, frm->colourFor(hwnd, reinterpret_cast<HDC>(wParam)));
        return 0;
    }
    case WM_PAINT:
        return frm->paintGroup(hwnd);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, groupProc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT TfrmHlavni::paintGroup(HWND group)
{
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(group, &ps);
    RECT client;
    GetClientRect(group, &client);
    FillRect(dc, &client, colourFor(group, dc));

    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(group, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const std::wstring text = windowText(group);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const int indent = scaled(layout::radioLeft, dpi_);
    RECT caption{indent, 0, indent + extent.cx, tm.tmHeight};
    RECT frame = client;
    frame.top += tm.tmHeight / 2;
    const bool enabled = IsWindowEnabled(group);

    const int saved = SaveDC(dc);
    if (!text.empty())
        ExcludeClipRect(dc, caption.left - scaled(2, dpi_), caption.top, caption.right + scaled(2, dpi_),
                        caption.bottom);
    if (const HTHEME theme = OpenThemeData(group, L"BUTTON")) {
        DrawThemeBackground(theme, dc, BP_GROUPBOX, enabled ? GBS_NORMAL : GBS_DISABLED, &frame, nullptr);
        CloseThemeData(theme);
    } else {
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    }
    RestoreDC(dc, saved);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, oldFont);
    EndPaint(group, &ps);
    return 0;
}

void TfrmHlavni::FormActivate()
{
    workflow.FormActivate();
}

void TfrmHlavni::rgPracovniciClick()
{
    workflow.rgPracovniciClick();
}

void TfrmHlavni::btnPotvrditClick()
{
    workflow.btnPotvrditClick();
}

void TfrmHlavni::btnVratitClick()
{
    workflow.btnVratitClick();
}

void TfrmHlavni::btnUlozitClick()
{
    workflow.btnUlozitClick();
}

void TfrmHlavni::btnPrehledClick()
{
    workflow.btnPrehledClick();
}

void TfrmHlavni::btnKonecClick()
{
    workflow.btnKonecClick();
}

int TfrmHlavni::selectedWorker() const
{
    for (std::size_t i = 0; i < radios.size(); ++i)
        if (SendMessageW(radios[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::u16string> TfrmHlavni::workerNames() const
{
    std::vector<std::u16string> names;
    for (const HWND r : radios) {
        const std::wstring text = windowText(r);
        names.emplace_back(text.begin(), text.end());
    }
    return names;
}

std::vector<std::string> TfrmHlavni::machineIds() const
{
    std::vector<std::string> ids;
    for (const layout::Stroj &s : layout::stroje)
        ids.emplace_back(s.id);
    return ids;
}

std::vector<TCheckBoxState> TfrmHlavni::machineStates() const
{
    std::vector<TCheckBoxState> states;
    for (const HWND box : stroje) {
        switch (SendMessageW(box, BM_GETCHECK, 0, 0)) {
        case BST_CHECKED:
            states.push_back(cbChecked);
            break;
        case BST_INDETERMINATE:
            states.push_back(cbGrayed);
            break;
        default:
            states.push_back(cbUnchecked);
            break;
        }
    }
    return states;
}

void TfrmHlavni::setMachineStates(std::span<const TCheckBoxState> states)
{
    for (std::size_t c = 0; c < states.size() && c < stroje.size(); ++c) {
        const WPARAM state = states[c] == cbChecked ? BST_CHECKED
                             : states[c] == cbGrayed ? BST_INDETERMINATE
                                                     : BST_UNCHECKED;
        if (static_cast<WPARAM>(SendMessageW(stroje[c], BM_GETCHECK, 0, 0)) != state)
            SendMessageW(stroje[c], BM_SETCHECK, state, 0);
    }
}

HWND TfrmHlavni::windowOf(Control c) const
{
    switch (c) {
    case Control::rgPracovnici:
        return control("rgPracovnici");
    case Control::gbStroje:
        return control("gbStroje");
    case Control::btnPotvrdit:
        return control("btnPotvrdit");
    case Control::btnVratit:
        return control("btnVratit");
    case Control::btnUlozit:
        return control("btnUlozit");
    }
    return nullptr;
}

// Disabling the group locks the boxes inside it; they are greyed with it so
// the lock shows, as the Qt window shows it.
void TfrmHlavni::setControlEnabled(Control c, bool enabled)
{
    EnableWindow(windowOf(c), enabled);
    if (c == Control::gbStroje)
        for (const HWND box : stroje)
            EnableWindow(box, enabled);
}

bool TfrmHlavni::controlHasFocus(Control c) const
{
    const HWND focus = GetFocus();
    const HWND window = windowOf(c);
    return focus && (focus == window || IsChild(window, focus));
}

void TfrmHlavni::focusControl(Control c)
{
    HWND target = windowOf(c);
    if (c == Control::rgPracovnici) {
        const int selected = selectedWorker();
        target = radio(selected >= 0 ? selected : 0);
    }
    SetFocus(target);
}

std::filesystem::path TfrmHlavni::askReportPath()
{
    return askReportPathSeam();
}

void TfrmHlavni::showMessage(const Zprava &zprava)
{
    ++messagesShown;
    showMessageSeam(zprava);
}

void TfrmHlavni::closeWindow()
{
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

} // namespace kelvor
