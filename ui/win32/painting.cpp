#include "kelvor_f.h"

#include "contrast.h"
#include "dpi.h"
#include "last_error.h"
#include "text.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <iostream>

namespace kelvor {

using win32::scaled;
using win32::windowText;

namespace {

COLORREF colorref(layout::Rgb rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

layout::Rgb rgbOf(COLORREF colour)
{
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

COLORREF colourOf(layout::Colour colour)
{
    if (const auto rgb = layout::fixedRgb(colour))
        return colorref(*rgb);
    switch (colour) {
    case layout::Colour::clGradientInactiveCaption:
        return GetSysColor(COLOR_GRADIENTINACTIVECAPTION);
    default:
        return GetSysColor(COLOR_BTNFACE);
    }
}

// The two lists sit on the scheme's window colour, the rest on its face.
bool isList(std::string_view area)
{
    return area == "rgPracovnici" || area == "gbStroje";
}

layout::Colour designColour(std::string_view area)
{
    return area == layout::window.name ? layout::window.colour : layout::control(area).colour;
}

// A system text colour where it reads on the background, otherwise black
// or white: a scheme may pair a dark face with the default black text.
COLORREF readable(COLORREF background, int textIndex, double minimum)
{
    return colorref(contrast::readableOn(rgbOf(background), rgbOf(GetSysColor(textIndex)), minimum));
}

// A disabled caption in the scheme's grey; a high-contrast scheme's grey is
// its own choice, another scheme's has to read as well.
COLORREF disabledText(bool highContrast, COLORREF background)
{
    return highContrast ? GetSysColor(COLOR_GRAYTEXT) : readable(background, COLOR_GRAYTEXT, contrast::disabledText);
}

} // namespace

bool TfrmHlavni::systemHighContrast()
{
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

void TfrmHlavni::setHighContrastQuery(std::function<bool()> query)
{
    highContrastQuery = std::move(query);
    refreshColours();
}

// A high-contrast scheme asks every program to draw in the scheme's colours
// alone: the design's fixed light colours under its white text were
// unreadable. Otherwise the design keeps its colours, and each text is
// chosen for what it is drawn on: on the design's fixed colours, black or
// white, whatever the scheme's text colour; on the system's colours, the
// scheme's own text colour, as long as it reads there (a dark scheme
// without the high-contrast flag still gives black text elsewhere).
void TfrmHlavni::refreshColours()
{
    highContrast = highContrastQuery();
    makeBrushes();
    if (hwnd)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

COLORREF TfrmHlavni::backgroundOf(std::string_view area) const
{
    if (highContrast)
        return GetSysColor(isList(area) ? COLOR_WINDOW : COLOR_BTNFACE);
    return colourOf(designColour(area));
}

COLORREF TfrmHlavni::textOn(std::string_view area) const
{
    if (highContrast)
        return GetSysColor(isList(area) ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
    const COLORREF background = backgroundOf(area);
    if (layout::fixedRgb(designColour(area)))
        return colorref(contrast::strongestOn(rgbOf(background)));
    return readable(background, COLOR_WINDOWTEXT, contrast::text);
}

std::string_view TfrmHlavni::areaOf(HWND parent) const
{
    for (const std::string_view area : {"pnl", "rgPracovnici", "gbStroje"})
        if (parent == control(area))
            return area;
    return layout::window.name;
}

void TfrmHlavni::makeBrushes()
{
    freeBrushes();
    brushFace = CreateSolidBrush(backgroundOf(layout::window.name));
    brushPanel = CreateSolidBrush(backgroundOf("pnl"));
    brushWorkers = CreateSolidBrush(backgroundOf("rgPracovnici"));
    brushMachines = CreateSolidBrush(backgroundOf("gbStroje"));
}

void TfrmHlavni::freeBrushes()
{
    for (HBRUSH *brush : {&brushFace, &brushPanel, &brushWorkers, &brushMachines}) {
        if (*brush)
            DeleteObject(*brush);
        *brush = nullptr;
    }
}

HBRUSH TfrmHlavni::colourFor(HWND parent, HDC dc)
{
    const std::string_view area = areaOf(parent);
    const HBRUSH brush = area == "pnl"            ? brushPanel
                         : area == "rgPracovnici" ? brushWorkers
                         : area == "gbStroje"     ? brushMachines
                                                  : brushFace;
    SetTextColor(dc, textOn(area));
    SetBkColor(dc, backgroundOf(area));
    SetBkMode(dc, TRANSPARENT);
    return brush;
}

LRESULT TfrmHlavni::Panel::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        return SendMessageW(owner.hwnd, msg, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(owner.colourFor(hwnd, reinterpret_cast<HDC>(wParam)));
    case WM_SETFONT:
        return 0;
    case WM_GETFONT:
        // The panel has no text; it answers with the table's font like any control.
        return reinterpret_cast<LRESULT>(owner.fonts.empty() ? nullptr : owner.font(layout::control("pnl").font));
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, owner.brushPanel);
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
//
// Their own procedure goes in front of the system's by hand, not by
// SetWindowSubclass: comctl32 looks its subclass data up with GetProp at
// every message, and under Wine each GetProp is a call to the wineserver,
// over 300 of them before the first paint for what the boxes' children
// send. A button leaves its window's user data to the program: it holds
// the form.
void TfrmHlavni::subclassGroup(HWND group)
{
    SetWindowLongPtrW(group, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const LONG_PTR previous = SetWindowLongPtrW(group, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(groupProc));
    if (!previous)
        win32::throwLastError("SetWindowLongPtrW", "GWLP_WNDPROC");
    buttonProc = reinterpret_cast<WNDPROC>(previous);
}

LRESULT CALLBACK TfrmHlavni::groupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *frm = reinterpret_cast<TfrmHlavni *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    try {
        return frm->groupMessage(hwnd, msg, wParam, lParam);
    } catch (const std::exception &error) {
        std::cerr << "Kelvor: " << error.what() << '\n';
        return CallWindowProcW(frm->buttonProc, hwnd, msg, wParam, lParam);
    }
}

LRESULT TfrmHlavni::groupMessage(HWND group, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        return SendMessageW(hwnd, msg, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(colourFor(group, reinterpret_cast<HDC>(wParam)));
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(group, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, colourFor(group, reinterpret_cast<HDC>(wParam)));
        return 0;
    }
    case WM_PAINT:
        return paintGroup(group);
    case WM_ENABLE:
        InvalidateRect(group, nullptr, TRUE);
        break;
    default:
        break;
    }
    return CallWindowProcW(buttonProc, group, msg, wParam, lParam);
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
    const int indent = scaled(layout::radioLeft, dpi);
    RECT caption{indent, 0, indent + extent.cx, tm.tmHeight};
    RECT frame = client;
    frame.top += tm.tmHeight / 2;
    const bool enabled = IsWindowEnabled(group);

    const int saved = SaveDC(dc);
    if (!text.empty())
        ExcludeClipRect(dc, caption.left - scaled(2, dpi), caption.top, caption.right + scaled(2, dpi),
                        caption.bottom);
    if (const HTHEME theme = OpenThemeData(group, L"BUTTON")) {
        DrawThemeBackground(theme, dc, BP_GROUPBOX, enabled ? GBS_NORMAL : GBS_DISABLED, &frame, nullptr);
        CloseThemeData(theme);
    } else {
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    }
    RestoreDC(dc, saved);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? textOn(areaOf(group)) : disabledText(highContrast, backgroundOf(areaOf(group))));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, oldFont);
    EndPaint(group, &ps);
    return 0;
}

} // namespace kelvor
