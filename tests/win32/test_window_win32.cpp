// The Win32 window in-process, for what the end-to-end probe cannot see
// from outside: the fonts the controls really got, the rescale on a DPI
// change, the load that runs once, the boxes' title and the report dialog's
// proposed name. Needs a display (tools/test-windows.sh provides Xvfb).
#include "save_dialog.h"
#include "dpi.h"
#include "ids.h"
#include "kelvor_f.h"
#include "last_error.h"
#include "layout.h"
#include "text.h"
#include "window_finder.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing_support::PrintTo;
using testing_support::byId;
using testing_support::windowOfThisThread;

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

layout::Rect rectOf(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

LOGFONTW fontOf(HWND hwnd)
{
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf;
}

std::wstring faceChosenFor(HWND hwnd)
{
    const HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return face;
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = fs::path(temp) / ("kelvor-window-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir);
        fs::current_path(dir);
        window = std::make_unique<TfrmHlavni>(GetModuleHandleW(nullptr));
        window->setShowMessage([this](const Zprava &z) { messages.push_back(z); });
        window->setAskReportPath([] { return fs::path(); });
        main = windowOfThisThread();
        ASSERT_TRUE(main);
    }
    void TearDown() override
    {
        window.reset();
        pump();
        fs::current_path(dir.parent_path());
        fs::remove_all(dir);
    }
    void showAndSettle()
    {
        window->show(SW_SHOWNORMAL);
        for (int i = 0; i < 20; ++i) {
            pump();
            Sleep(20);
        }
    }

    HWND control(std::string_view name) const { return byId(main, win32::controlId(name)); }
    HWND radio(int i) const { return byId(main, win32::radioId(i)); }
    HWND machineBox(int c) const { return byId(main, win32::machineId(c)); }

    fs::path dir;
    std::unique_ptr<TfrmHlavni> window;
    HWND main = nullptr;
    std::vector<Zprava> messages;
};

// A failed call's detail names the call, what it was for and the system's
// own code for the failure.
TEST(LastError, DetailCarriesTheSystemsCode)
{
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    try {
        win32::throwLastError("DestroyWindow", "nothing");
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "DestroyWindow failed for nothing: error 1400");
    }
}

// Every control in Tahoma at the table's pixel height (negative: the
// character height), bold where the table says, and Tahoma really chosen.
TEST_F(Win32Window, ControlsTakeTheirTahomaFromTheTable)
{
    for (const auto &entry : layout::controls) {
        SCOPED_TRACE(std::string(entry.name));
        const HWND hwnd = control(entry.name);
        ASSERT_TRUE(hwnd);
        const LOGFONTW lf = fontOf(hwnd);
        EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
        EXPECT_EQ(lf.lfHeight, -entry.font.pixelSize);
        EXPECT_EQ(lf.lfWeight, entry.font.bold ? FW_BOLD : FW_NORMAL);
        EXPECT_EQ(faceChosenFor(hwnd), L"Tahoma");
    }
    const auto &group = layout::control("gbStroje").font;
    for (std::size_t c = 0; c < layout::stroje.size(); ++c) {
        const LOGFONTW lf = fontOf(machineBox(static_cast<int>(c)));
        EXPECT_EQ(lf.lfHeight, -group.pixelSize);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
    }
    const LOGFONTW workerFont = fontOf(radio(0));
    EXPECT_EQ(workerFont.lfHeight, -layout::control("rgPracovnici").font.pixelSize);
}

// Windows tells a per-monitor aware window of a new DPI; every rectangle
// and font height follows, at 192 exactly twice the table.
TEST_F(Win32Window, DpiChangeScalesEveryRectangleAndFont)
{
    ASSERT_EQ(win32::dpiOf(main), 96);
    std::vector<layout::Rect> at96;
    std::vector<HWND> all;
    for (const auto &entry : layout::controls)
        all.push_back(control(entry.name));
    for (int i = 0; i < 10; ++i) {
        all.push_back(radio(i));
        all.push_back(machineBox(i));
    }
    for (const HWND hwnd : all)
        at96.push_back(rectOf(hwnd));

    RECT suggested{10, 10, 10 + 1200, 10 + 1000};
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 2 * layout::window.clientWidth);
    EXPECT_EQ(client.bottom, 2 * layout::window.clientHeight);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == control("lblNadpis"))
            continue; // sized to its text at the new font
        const layout::Rect r = rectOf(all[i]);
        EXPECT_EQ(r, (layout::Rect{2 * at96[i].left, 2 * at96[i].top, 2 * at96[i].width, 2 * at96[i].height}))
            << "control " << i;
    }
    for (const auto &entry : layout::controls)
        EXPECT_EQ(fontOf(control(entry.name)).lfHeight, -2 * entry.font.pixelSize) << entry.name;
    const layout::Rect label = rectOf(control("lblNadpis"));
    EXPECT_EQ(label.left, 2 * 104);
    EXPECT_EQ(label.top, 2 * 16);

    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(rectOf(all[i]), at96[i]) << "control " << i;
}

// Shown, painted and activated again and again: one load, one box, titled
// after the executable (test_window_win32.exe gives "test_window_win32": the
// first character as it is, the rest in lower case).
TEST_F(Win32Window, LoadsOnceAfterShowingWithTheBoxTitledAfterTheExe)
{
    EXPECT_TRUE(messages.empty()); // nothing before the window is shown
    showAndSettle();
    ASSERT_EQ(messages.size(), 1u) << "loaded, and the file is missing";
    EXPECT_EQ(messages[0].text, "Soubor s kompetencemi neexistuje");
    EXPECT_EQ(messages[0].ikona, Zprava::Ikona::Zadna);
    EXPECT_EQ(messages[0].titulek, "test_window_win32");
    for (int i = 0; i < 3; ++i) {
        SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
        RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pump();
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "kvalifikace.hid"));
}

struct EarlyInputRow {
    std::string name;
    bool fileThere;
};

class FirstInput : public Win32Window, public ::testing::WithParamInterface<EarlyInputRow> {};

// A window that never got activated or painted loads on the first input,
// which goes no further, box or no box; later input works as usual.
TEST_P(FirstInput, LoadsAWindowNobodyActivatedAndGoesNoFurther)
{
    if (GetParam().fileThere)
        std::ofstream(dir / "kvalifikace.hid", std::ios::binary) << std::string(441, '\1');
    // Through the window's own loop step, as run() takes it.
    const auto click = [this](HWND target) {
        for (const UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
            MSG msg{target, message, WPARAM{message == WM_LBUTTONDOWN ? MK_LBUTTON : 0u}, MAKELPARAM(5, 5), 0, {}};
            if (window->preTranslate(msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        pump();
    };
    click(radio(2));
    EXPECT_EQ(messages.size(), GetParam().fileThere ? 0u : 1u);
    EXPECT_EQ(SendMessageW(radio(2), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    click(radio(2));
    EXPECT_EQ(SendMessageW(radio(2), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(machineBox(0), BM_GETCHECK, 0, 0), GetParam().fileThere ? BST_CHECKED : BST_UNCHECKED)
        << "the row shown is the loaded one";
    EXPECT_EQ(messages.size(), GetParam().fileThere ? 0u : 1u) << "the load ran once";
}

INSTANTIATE_TEST_SUITE_P(Win32Window, FirstInput,
                         ::testing::Values(EarlyInputRow{"FileThere", true},
                                           EarlyInputRow{"FileMissingTheBoxAnswers", false}),
                         testing_support::RowName{});

// The identifiers the probe finds the controls by lead to the table's
// controls, none of them IDOK or IDCANCEL.
TEST_F(Win32Window, IdentifiersComeFromTheTable)
{
    for (const auto &entry : layout::controls) {
        EXPECT_GT(win32::controlId(entry.name), IDCANCEL);
        const HWND hwnd = control(entry.name);
        ASSERT_TRUE(hwnd) << entry.name;
        EXPECT_EQ(win32::windowText(hwnd), win32::widen(entry.text)) << entry.name;
    }
    EXPECT_EQ(win32::windowText(radio(9)), win32::widen(layout::pracovnici[9]));
    EXPECT_EQ(win32::windowText(machineBox(9)), win32::widen(layout::stroje[9].caption));
}

// The report dialog's proposal is the current directory and "\kelvor.txt"
// joined as plain text: two backslashes at a drive root.
TEST(ReportSaveDialog, ProposesKelvorTxtInTheCurrentDirectoryAsPlainText)
{
    const fs::path before = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    EXPECT_EQ(win32::ReportSaveDialog::proposedName(), L"C:\\\\kelvor.txt");
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
    EXPECT_EQ(win32::ReportSaveDialog::proposedName(), L"C:\\windows\\kelvor.txt");
    fs::current_path(before);
    EXPECT_EQ(std::wstring(win32::ReportSaveDialog::title), L"Ulož přehled");
    const wchar_t *f = win32::ReportSaveDialog::filter;
    std::vector<std::wstring> parts;
    while (*f) {
        parts.emplace_back(f);
        f += parts.back().size() + 1;
    }
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"Textové soubory (*.txt)", L"*.TXT", L"Všechny soubory (*.*)", L"*.*"}));
    EXPECT_GE(win32::ReportSaveDialog::bufferSize, 32768u);
}

TEST(Text, Utf8RoundTrip)
{
    EXPECT_EQ(win32::widen("Řezníček Tomáš"), L"Řezníček Tomáš");
    EXPECT_EQ(win32::narrow(L"Uložit"), "Uložit");
    EXPECT_EQ(win32::widen(""), L"");
}

} // namespace
} // namespace kelvor
