#include "kelvor_f.h"

#include "dpi.h"
#include "ids.h"
#include "last_error.h"
#include "message_box.h"
#include "stage_stamp.h"
#include "text.h"

#include <utility>

namespace kelvor {

using win32::controlId;
using win32::radioId;
using win32::showMessageBox;
using win32::machineId;
using win32::widen;

namespace {

constexpr UINT WM_APP_LOAD = WM_APP + 1;
constexpr UINT WM_APP_REFRESH = WM_APP + 2;
constexpr wchar_t panelClass[] = L"TKelvorPanel";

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

int indexOf(int id, int first, std::size_t count)
{
    const int index = id - first;
    return index >= 0 && index < static_cast<int>(count) ? index : -1;
}

} // namespace

TfrmHlavni::TfrmHlavni(HINSTANCE instance)
    : instance(instance), workflow(*this, exeTitle()),
      askReportPathSeam([this] { return dlgUloz.execute(hwnd); }),
      showMessageSeam([this](const Zprava &zprava) { showMessageBox(hwnd, zprava); })
{
    registerClasses();
    stages::stamp("classes");
    // Created at its final size for the DPI it most likely gets; the
    // controls follow at their final places, so nothing is laid out twice.
    dpi = win32::systemDpi();
    const RECT outer = win32::windowRectFor(layout::window.clientWidth, layout::window.clientHeight, windowStyle,
                                            windowExStyle, dpi);
    hwnd = CreateWindowExW(windowExStyle, win32::windowClass, widen(layout::window.caption).c_str(), windowStyle,
                           CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                           nullptr, instance, this);
    if (!hwnd)
        win32::throwLastError("CreateWindowExW", layout::window.name);
    if (const int actual = win32::dpiOf(hwnd); actual != dpi) {
        dpi = actual;
        sizeWindow();
    } else {
        fitClientArea();
    }
    stages::stamp("window");
    captionHeight96 = win32::textHeight96(layout::control("rgPracovnici").font);

    refreshColours();
    makeFonts();
    stages::stamp("fonts");
    createControls();
    stages::stamp("children");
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
    WNDCLASSEXW main{};
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    main.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    registerClass(instance, win32::windowClass, main);
    Panel::registerClass(instance, panelClass, {});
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

// Each control is born at its place with its font: moved or re-fonted later
// it would be laid out and measured again.
HWND TfrmHlavni::createWindow(const Child &child, HWND parent, int id, void *param) const
{
    const layout::Rect &r = child.rect;
    const HWND window = CreateWindowExW(child.exStyle, child.windowClass, widen(child.text).c_str(),
                                        WS_CHILD | WS_VISIBLE | child.style, r.left, r.top, r.width, r.height, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, param);
    if (!window)
        win32::throwLastError("CreateWindowExW", child.text);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(child.font), FALSE);
    return window;
}

HWND TfrmHlavni::createChild(const layout::ControlSpec &entry, const wchar_t *windowClass, DWORD style, DWORD exStyle,
                             void *param)
{
    const DWORD enabled = entry.enabled ? 0 : WS_DISABLED;
    const Child child{windowClass, entry.text, style | enabled, exStyle, rectOf(entry), font(entry.font)};
    const HWND window = createWindow(child, parentOf(entry.name), controlId(entry.name), param);
    controls[entry.name] = window;
    return window;
}

// Creation order is tab order: the dialog manager tabs through a parent's
// children in the order they were made, so they are made in the order of
// layout::tabSequence(). Controls outside it (the heading, on the window
// itself) come first.
void TfrmHlavni::createControls()
{
    for (const layout::ControlSpec &entry : layout::controls) {
        if (entry.tabOrder < 0)
            createControl(entry);
    }
    for (const std::string_view name : layout::tabSequence()) {
        if (const int c = layout::machineIndex(name); c >= 0)
            createMachineBox(c);
        else
            createControl(layout::control(name));
    }
}

void TfrmHlavni::createControl(const layout::ControlSpec &entry)
{
    switch (entry.kind) {
    case layout::Kind::Label:
        createChild(entry, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX);
        break;
    case layout::Kind::Panel:
        createChild(entry, panelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, &panel);
        break;
    case layout::Kind::RadioGroup:
    case layout::Kind::GroupBox: {
        const HWND group = createChild(entry, L"BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
        subclassGroup(group);
        if (entry.kind == layout::Kind::RadioGroup)
            createRadios(entry, group);
        break;
    }
    case layout::Kind::Button:
        // Plain push buttons: the one with the keyboard is made the
        // default (focusOn), which Enter presses.
        createChild(entry, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
        break;
    }
}

// One tab stop: the first entry until one is checked, then the checked one
// (the system moves WS_TABSTOP with the check).
void TfrmHlavni::createRadios(const layout::ControlSpec &group, HWND parent)
{
    for (std::size_t i = 0; i < radios.size(); ++i) {
        const int index = static_cast<int>(i);
        const DWORD tabStop = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
        const Child child{L"BUTTON", layout::pracovnici[i], BS_AUTORADIOBUTTON | tabStop, 0, radioRect(index),
                          font(group.font)};
        radios[i] = createWindow(child, parent, radioId(index), nullptr);
    }
}

// Three states on screen, but the program decides what a click does: the
// user never produces greyed.
void TfrmHlavni::createMachineBox(int c)
{
    const auto &group = layout::control("gbStroje");
    const auto &stroj = layout::stroje[static_cast<std::size_t>(c)];
    const DWORD first = c == 0 ? WS_GROUP : 0;
    const DWORD enabled = group.enabled ? 0 : WS_DISABLED;
    const Child child{L"BUTTON", stroj.caption, BS_3STATE | WS_TABSTOP | first | enabled, 0, screenRect(stroj.rect),
                      font(group.font)};
    stroje[static_cast<std::size_t>(c)] = createWindow(child, control(group.name), machineId(c), nullptr);
}

void TfrmHlavni::show(int showCommand)
{
    ShowWindow(hwnd, showCommand);
    stages::stamp("shown");
    UpdateWindow(hwnd);
    stages::stamp("painted");
}

bool TfrmHlavni::preTranslate(MSG &msg)
{
    // A window nobody activated still loads before its first input.
    if (isInput(msg.message) && (msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd))
        && loadOnce.input() == LoadOnce::Input::loadAndDrop) {
        FormActivate();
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

// Posted, as the load is. A box or the save dialog closing activates the
// window too; the refresh then leaves the controls the user works with alone.
void TfrmHlavni::activated()
{
    switch (loadOnce.activate()) {
    case LoadOnce::Activation::postLoad:
        PostMessageW(hwnd, WM_APP_LOAD, 0, 0);
        break;
    case LoadOnce::Activation::refresh:
        PostMessageW(hwnd, WM_APP_REFRESH, 0, 0);
        break;
    case LoadOnce::Activation::none:
        break;
    }
}

void TfrmHlavni::loadNow()
{
    if (loadOnce.claim()) {
        FormActivate();
        stages::stamp("read");
    }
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
            activated();
            // Back where the keyboard was, as a dialog does.
            if (!HIWORD(wParam)) {
                HWND target = lastFocus;
                if (!target || !IsWindow(target) || !IsWindowEnabled(target) || !IsWindowVisible(target))
                    target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
                focusOn(target ? target : hwnd);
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
    case WM_APP_REFRESH:
        FormReactivate();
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
            focusOn(target);
        return 0;
    }
    case WM_DPICHANGED: {
        dpi = HIWORD(wParam);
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
    case WM_SETTINGCHANGE:
        refreshColours();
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
        // By mouse or arrow keys; the workflow itself tells a move of the
        // selection from a click on the selected entry.
        if (SendMessageW(radio(i), BM_GETCHECK, 0, 0) == BST_CHECKED)
            rgPracovniciClick();
        return true;
    }
    if (const int c = indexOf(id, machineId(0), stroje.size()); c >= 0) {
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

// The dialog manager presses the focused push button on Enter only when it
// is the default one; as in a dialog, the default follows the keyboard and
// none is left when the keyboard is elsewhere.
void TfrmHlavni::focusOn(HWND target)
{
    SetFocus(target);
    for (const layout::ControlSpec &entry : layout::controls) {
        if (entry.kind != layout::Kind::Button)
            continue;
        const HWND button = control(entry.name);
        const LONG_PTR style = button == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) != style)
            SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
    }
}

void TfrmHlavni::FormActivate()
{
    workflow.FormActivate();
}

void TfrmHlavni::FormReactivate()
{
    workflow.FormReactivate();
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

} // namespace kelvor
