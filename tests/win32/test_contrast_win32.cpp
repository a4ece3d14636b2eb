// Every text of the Win32 window measured on the screen, under Windows'
// high-contrast schemes and in the design's own colours. Wine always says
// that high contrast is off, so the window is told through its seam; the
// scheme's colours are the system's own, set for this process's session.
#include "contrast.h"
#include "kelvor_f.h"
#include "layout.h"
#include "window_finder.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using testing_support::PrintTo;
namespace fs = std::filesystem;

void settle()
{
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}

double contrastOf(COLORREF a, COLORREF b)
{
    const auto rgb = [](COLORREF c) { return layout::Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}; };
    return contrast::ratio(rgb(a), rgb(b));
}

// The screen under the window, as the user sees it.
class Screenshot {
public:
    explicit Screenshot(HWND window)
    {
        GetWindowRect(window, &rect);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        const HDC screen = GetDC(nullptr);
        const HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        const auto *px = static_cast<const std::uint32_t *>(bits);
        pixels_.assign(px, px + static_cast<std::size_t>(width) * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    // On screen coordinates; BGRA in the bitmap, a COLORREF out.
    COLORREF at(int x, int y) const
    {
        const std::uint32_t p = pixels_[static_cast<std::size_t>(y - rect.top) * (rect.right - rect.left)
                                       + (x - rect.left)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // For the eye of whoever reads a failure: a plain 32-bit BMP.
    void save(const fs::path &file) const
    {
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        BITMAPINFOHEADER header{sizeof header, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const DWORD bytes = static_cast<DWORD>(pixels_.size() * 4);
        BITMAPFILEHEADER file_header{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + bytes), 0, 0,
                                     sizeof(BITMAPFILEHEADER) + sizeof header};
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(&file_header), sizeof file_header);
        out.write(reinterpret_cast<const char *>(&header), sizeof header);
        // The screen leaves the fourth byte 0, which viewers take for
        // transparent.
        std::vector<std::uint32_t> opaque(pixels_);
        for (std::uint32_t &p : opaque)
            p |= 0xFF000000u;
        out.write(reinterpret_cast<const char *>(opaque.data()), bytes);
    }

    RECT rect{};

private:
    std::vector<std::uint32_t> pixels_;
};

// How many pixels of the region have each colour.
std::map<COLORREF, int> coloursIn(const Screenshot &shot, const RECT &region)
{
    std::map<COLORREF, int> count;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            ++count[shot.at(x, y)];
    return count;
}

// Behind a text, the commonest colour is the background.
COLORREF commonest(const std::map<COLORREF, int> &count)
{
    return std::max_element(count.begin(), count.end(), [](const auto &a, const auto &b) {
               return a.second < b.second;
           })->first;
}

// A text's colour in a region of text: the colour of a few pixels at least
// that stands out most from the background (the edges of smoothed letters
// stand out less).
COLORREF ink(const std::map<COLORREF, int> &count)
{
    const COLORREF background = commonest(count);
    COLORREF best = background;
    for (const auto &[colour, n] : count)
        if (n >= 4 && contrastOf(colour, background) > contrastOf(best, background))
            best = colour;
    return best;
}

double textContrast(const Screenshot &shot, const RECT &region)
{
    const auto count = coloursIn(shot, region);
    return contrastOf(ink(count), commonest(count));
}

RECT onScreen(HWND control, int left, int top, int right, int bottom)
{
    RECT r;
    GetClientRect(control, &r);
    r = {r.left + left, r.top + top, right ? r.left + right : r.right - left, bottom ? r.top + bottom : r.bottom - top};
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// A group's caption: from its indent, one line high, as wide as its text.
RECT captionOf(HWND group)
{
    const HDC dc = GetDC(group);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(group, WM_GETFONT, 0, 0)));
    wchar_t text[64];
    const int length = GetWindowTextW(group, text, 64);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(group, dc);
    return onScreen(group, layout::radioLeft, 0, layout::radioLeft + extent.cx, tm.tmHeight);
}

struct SchemeRow {
    std::string name;
    bool highContrast;
    std::vector<std::pair<int, COLORREF>> colours; // the system colours of the scheme
    COLORREF workersBackground;                    // where the worker names are drawn
    COLORREF headingInk;                           // the heading's text, on the window's face
    COLORREF machinesInk;                          // the machines' names, on the group's colour
    bool disabledRead;                             // disabled texts held to 3:1
};

class HighContrast : public ::testing::TestWithParam<SchemeRow> {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = fs::path(temp) / ("kelvor-contrast-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir);
        fs::current_path(dir);
        for (const auto &[index, colour] : GetParam().colours)
            saved.emplace_back(index, GetSysColor(index));
        window = std::make_unique<TfrmHlavni>(GetModuleHandleW(nullptr));
        window->setShowMessage([](const Zprava &) {});
        window->setHighContrastQuery([this] { return GetParam().highContrast; });
        found.main = testing_support::windowOfThisThread();
        ASSERT_TRUE(found.main);
        setColours(GetParam().colours);
        window->show(SW_SHOWNORMAL);
        settle();
    }
    void TearDown() override
    {
        setColours(saved);
        window.reset();
        settle();
        fs::current_path(dir.parent_path());
        fs::remove_all(dir);
    }
    static void setColours(const std::vector<std::pair<int, COLORREF>> &colours)
    {
        std::vector<int> indices;
        std::vector<COLORREF> values;
        for (const auto &[index, colour] : colours) {
            indices.push_back(index);
            values.push_back(colour);
        }
        if (!indices.empty())
            SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data());
    }

    struct Measured {
        double ratio;
        bool enabled;
    };

    // Every text of the window in its present state, each with its ratio.
    std::map<std::string, Measured> measure(const std::string &state)
    {
        RedrawWindow(found.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        settle();
        const Screenshot shot(found.main);
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        shot.save(fs::path(exe).parent_path() / ("contrast-" + GetParam().name + "-" + state + ".bmp"));
        std::map<std::string, Measured> ratios;
        const auto add = [&](const std::string &what, HWND control, const RECT &region) {
            ratios[what] = {textContrast(shot, region), IsWindowEnabled(control) != FALSE};
        };
        const HWND label = found.control("lblNadpis");
        add("lblNadpis", label, onScreen(label, 0, 0, 0, 0));
        for (const char *group : {"rgPracovnici", "gbStroje"})
            add(group, found.control(group), captionOf(found.control(group)));
        // Past the box or circle, which is not text.
        for (int i = 0; i < static_cast<int>(layout::pracovnici.size()); ++i)
            add(std::string(layout::pracovnici[i]), found.radio(i), onScreen(found.radio(i), 18, 0, 0, 0));
        for (int c = 0; c < static_cast<int>(layout::stroje.size()); ++c)
            add(std::string(layout::stroje[c].id), found.machineBox(c), onScreen(found.machineBox(c), 18, 0, 0, 0));
        // Inside the button's bevel.
        for (const char *button : {"btnPotvrdit", "btnVratit", "btnUlozit", "btnKonec", "btnPrehled"})
            add(button, found.control(button), onScreen(found.control(button), 4, 4, 0, 0));
        return ratios;
    }

    // Every enabled text reaches 4.5:1. A disabled one in a high-contrast
    // scheme: the group captions the window draws itself in the scheme's
    // grey text reach it too; Wine draws the text of its own disabled
    // buttons and boxes embossed in the scheme's button shadow instead of
    // its grey text, which on white gives 3.95:1, so those are held to the
    // 3:1 of a control's parts, as are all disabled texts in the other
    // schemes that are not the designer's own. In the design's colours on
    // Windows' default scheme the disabled ones are the system's grey, as
    // ever (Wine's embossed boxes 2.0:1).
    void expectReadable(const std::string &state)
    {
        for (const auto &[what, measured] : measure(state)) {
            std::printf("%s %s %s%s %.2f:1\n", GetParam().name.c_str(), state.c_str(), what.c_str(),
                        measured.enabled ? "" : " (disabled)", measured.ratio);
            const bool ownCaption = what == "rgPracovnici" || what == "gbStroje";
            if (measured.enabled || (GetParam().highContrast && ownCaption)) {
                EXPECT_GE(measured.ratio, 4.5) << what << " " << state;
            } else if (GetParam().disabledRead) {
                EXPECT_GE(measured.ratio, 3.0) << what << " " << state;
            }
        }
    }

    void expectInk(HWND control, COLORREF expected, const std::string &what)
    {
        const Screenshot shot(found.main);
        const COLORREF seen = ink(coloursIn(shot, onScreen(control, 18, 0, 0, 0)));
        EXPECT_EQ(seen, expected) << what << ": " << int(GetRValue(seen)) << "," << int(GetGValue(seen)) << ","
                                  << int(GetBValue(seen));
    }

    fs::path dir;
    std::vector<std::pair<int, COLORREF>> saved;
    std::unique_ptr<TfrmHlavni> window;
    testing_support::FoundWindow found;
};

// At the start most of the window is disabled; a selected worker enables
// the boxes and two buttons; confirming enables Uložit.
TEST_P(HighContrast, EveryTextIsReadable)
{
    expectReadable("start");
    const Screenshot shot(found.main);
    const RECT names = onScreen(found.radio(3), 18, 0, 0, 0);
    EXPECT_EQ(commonest(coloursIn(shot, names)), GetParam().workersBackground);
    expectInk(found.control("lblNadpis"), GetParam().headingInk, "lblNadpis");

    SendMessageW(found.radio(3), BM_CLICK, 0, 0);
    settle();
    expectReadable("editing");
    expectInk(found.machineBox(0), GetParam().machinesInk, "Soustruh");
    SendMessageW(found.control("btnPotvrdit"), BM_CLICK, 0, 0);
    settle();
    expectReadable("confirmed");
}

// The Windows 10 schemes' colours for what the window's controls use.
const std::vector<std::pair<int, COLORREF>> highContrastBlack{
    {COLOR_WINDOW, RGB(0, 0, 0)},          {COLOR_WINDOWTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(0, 0, 0)},         {COLOR_BTNTEXT, RGB(255, 255, 255)},
    {COLOR_GRAYTEXT, RGB(63, 242, 63)},    {COLOR_HIGHLIGHT, RGB(26, 235, 255)},
    {COLOR_HIGHLIGHTTEXT, RGB(0, 0, 0)},   {COLOR_3DHILIGHT, RGB(255, 255, 255)},
    {COLOR_3DLIGHT, RGB(192, 192, 192)},   {COLOR_3DSHADOW, RGB(128, 128, 128)},
    {COLOR_3DDKSHADOW, RGB(255, 255, 255)}};
const std::vector<std::pair<int, COLORREF>> highContrastWhite{
    {COLOR_WINDOW, RGB(255, 255, 255)},    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_BTNFACE, RGB(255, 255, 255)},   {COLOR_BTNTEXT, RGB(0, 0, 0)},
    {COLOR_GRAYTEXT, RGB(96, 0, 0)},       {COLOR_HIGHLIGHT, RGB(55, 0, 110)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_3DHILIGHT, RGB(255, 255, 255)},
    {COLOR_3DLIGHT, RGB(192, 192, 192)},   {COLOR_3DSHADOW, RGB(128, 128, 128)},
    {COLOR_3DDKSHADOW, RGB(0, 0, 0)}};

// A dark scheme a user may pick without high contrast: Windows 10's other
// colours stay, its grey text among them (2.1:1 on the dark group).
const std::vector<std::pair<int, COLORREF>> darkScheme{
    {COLOR_BTNFACE, RGB(53, 53, 53)}, {COLOR_GRADIENTINACTIVECAPTION, RGB(60, 60, 60)},
    {COLOR_WINDOWTEXT, RGB(220, 220, 220)}, {COLOR_BTNTEXT, RGB(220, 220, 220)}};

constexpr COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), skyBlue = RGB(166, 202, 240);

INSTANTIATE_TEST_SUITE_P(
    Win32Window, HighContrast,
    ::testing::Values(SchemeRow{"HighContrastBlack", true, highContrastBlack, black, white, white, true},
                      SchemeRow{"HighContrastWhite", true, highContrastWhite, white, black, black, true},
                      // The design's light blue, whatever the scheme's text;
                      // white text does not read on the light face and group.
                      SchemeRow{"DesignColoursUnderAWhiteTextScheme", false, {{COLOR_WINDOWTEXT, white}},
                                skyBlue, black, black, false},
                      SchemeRow{"DesignColours", false, {}, skyBlue, black, black, false},
                      // The scheme's own light text on its dark face and group.
                      SchemeRow{"DarkWithoutTheFlag", false, darkScheme, skyBlue, RGB(220, 220, 220),
                                RGB(220, 220, 220), true},
                      // A high-contrast scheme whose flag the system does not
                      // report: its white text on its black face; its group
                      // keeps Windows 10's light caption colour, where white
                      // does not read.
                      SchemeRow{"HighContrastBlackWithoutTheFlag", false, highContrastBlack, skyBlue, white,
                                black, true}),
    testing_support::RowName{});

} // namespace
} // namespace kelvor
