#include "kelvor_f.h"

#include "dpi.h"
#include "text.h"

namespace kelvor {

using win32::scaled;
using win32::windowText;
using win32::widen;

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
    for (const layout::ControlSpec &entry : layout::controls)
        add(entry.font);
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
    for (const layout::ControlSpec &entry : layout::controls) {
        SendMessageW(control(entry.name), WM_SETFONT, reinterpret_cast<WPARAM>(font(entry.font)), FALSE);
        if (entry.kind == layout::Kind::Label)
            autoSize(control(entry.name), entry.rect);
        else
            place(control(entry.name), entry.rect);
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

} // namespace kelvor
