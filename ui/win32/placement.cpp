#include "kelvor_f.h"

#include "dpi.h"
#include "text.h"

namespace kelvor {

using win32::scaled;
using win32::widen;

// Tahoma at the layout's pixel heights (character height, hence negative),
// scaled to the window's DPI.
void TfrmHlavni::makeFonts()
{
    const auto add = [this](const layout::Font &f) {
        HFONT &slot = fonts[{f.pixelSize, f.bold}];
        if (!slot)
            slot = CreateFontW(-scaled(f.pixelSize, dpi), 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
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

layout::Rect TfrmHlavni::screenRect(const layout::Rect &r) const
{
    return {scaled(r.left, dpi), scaled(r.top, dpi), scaled(r.width, dpi), scaled(r.height, dpi)};
}

// The heading sizes itself to its text, so no face cuts it off: the table's
// 366 x 23 is what Windows' Tahoma gives; another Tahoma (Wine's is 375
// pixels wide here) keeps the place and the whole text. Measured before the
// label exists, so it is made at that size.
layout::Rect TfrmHlavni::labelRect(const layout::ControlSpec &entry) const
{
    const std::wstring text = widen(entry.text);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font(entry.font));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {scaled(entry.rect.left, dpi), scaled(entry.rect.top, dpi), extent.cx, tm.tmHeight};
}

layout::Rect TfrmHlavni::rectOf(const layout::ControlSpec &entry) const
{
    return entry.kind == layout::Kind::Label ? labelRect(entry) : screenRect(entry.rect);
}

layout::Rect TfrmHlavni::radioRect(int i) const
{
    const auto &rg = layout::control("rgPracovnici");
    const int count = static_cast<int>(radios.size());
    return screenRect(layout::radioRect(i, count, rg.rect.width, rg.rect.height, captionHeight96));
}

void TfrmHlavni::place(HWND child, const layout::Rect &r, HFONT f) const
{
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    SetWindowPos(child, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmHlavni::sizeWindow()
{
    const RECT outer = win32::windowRectFor(layout::window.clientWidth, layout::window.clientHeight, windowStyle,
                                            windowExStyle, dpi);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    fitClientArea();
}

// Whatever frame the system really draws, the client area is the layout's.
void TfrmHlavni::fitClientArea()
{
    const int wantWidth = scaled(layout::window.clientWidth, dpi);
    const int wantHeight = scaled(layout::window.clientHeight, dpi);
    RECT client;
    GetClientRect(hwnd, &client);
    if (!IsZoomed(hwnd) && !IsIconic(hwnd) && (client.right != wantWidth || client.bottom != wantHeight)) {
        RECT whole;
        GetWindowRect(hwnd, &whole);
        SetWindowPos(hwnd, nullptr, 0, 0, whole.right - whole.left + wantWidth - client.right,
                     whole.bottom - whole.top + wantHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// After a change of DPI: everything again at the new one.
void TfrmHlavni::applyLayout()
{
    sizeWindow();
    for (const layout::ControlSpec &entry : layout::controls)
        place(control(entry.name), rectOf(entry), font(entry.font));
    const auto &rg = layout::control("rgPracovnici");
    for (int i = 0; i < static_cast<int>(radios.size()); ++i)
        place(radio(i), radioRect(i), font(rg.font));
    const auto &gb = layout::control("gbStroje");
    for (std::size_t c = 0; c < stroje.size(); ++c)
        place(stroje[c], screenRect(layout::stroje[c].rect), font(gb.font));
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

} // namespace kelvor
