#pragma once

#include "layout.h"

#include <cstddef>
#include <string_view>

// The control identifiers of the Win32 window, derived from the layout
// table, so the window and the programs that inspect it from outside (the
// end-to-end probe) agree on them without a list of their own. None is 1
// (IDOK) or 2 (IDCANCEL): the dialog manager sends those for Enter and Esc.
namespace kelvor::win32 {

// layout::controls[i] has 100 + i.
constexpr int controlId(std::string_view name)
{
    for (std::size_t i = 0; i < layout::controls.size(); ++i)
        if (layout::controls[i].name == name)
            return 100 + static_cast<int>(i);
    return 0;
}

// Worker entry i of rgPracovnici and machine box c of gbStroje.
constexpr int radioId(int i) { return 200 + i; }
constexpr int machineId(int c) { return 300 + c; }

// The main window's class, which the probe looks for.
inline constexpr wchar_t windowClass[] = L"TfrmHlavni";

} // namespace kelvor::win32
