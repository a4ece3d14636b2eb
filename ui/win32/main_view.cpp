#include "kelvor_f.h"

namespace kelvor {

namespace {

TCheckBoxState stateOf(HWND box)
{
    switch (SendMessageW(box, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED:
        return cbChecked;
    case BST_INDETERMINATE:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void setState(HWND box, TCheckBoxState state)
{
    const WPARAM check = state == cbChecked ? BST_CHECKED : state == cbGrayed ? BST_INDETERMINATE : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(box, BM_GETCHECK, 0, 0)) != check)
        SendMessageW(box, BM_SETCHECK, check, 0);
}

} // namespace

int TfrmHlavni::selectedWorker() const
{
    for (std::size_t i = 0; i < radios.size(); ++i)
        if (SendMessageW(radios[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::u16string> TfrmHlavni::workerNames() const
{
    return layout::workerNames(radios.size());
}

std::vector<std::string> TfrmHlavni::machineIds() const
{
    return layout::machineIds(stroje.size());
}

std::vector<TCheckBoxState> TfrmHlavni::machineStates() const
{
    std::vector<TCheckBoxState> states;
    for (const HWND box : stroje)
        states.push_back(stateOf(box));
    return states;
}

void TfrmHlavni::setMachineStates(std::span<const TCheckBoxState> states)
{
    setEachBox(stroje, states, setState);
}

// The box is BS_3STATE: the system leaves its click to the program.
void TfrmHlavni::toggle(HWND box)
{
    setState(box, afterClick(stateOf(box)));
}

HWND TfrmHlavni::windowOf(Control c) const
{
    return control(controlName(c));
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
    // Through the dialog manager's message, so the default button follows.
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

std::filesystem::path TfrmHlavni::askReportPath()
{
    return askReportPathSeam();
}

void TfrmHlavni::showMessage(const Zprava &zprava)
{
    showMessageSeam(zprava);
}

// The window's next WM_SETCURSOR puts the class cursor back.
void TfrmHlavni::showBusy(bool busy)
{
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void TfrmHlavni::closeWindow()
{
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

} // namespace kelvor
