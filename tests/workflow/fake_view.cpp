#include "fake_view.h"

namespace kelvor::testing_support {

FakeView::FakeView(int workers, int machines) : boxes(static_cast<std::size_t>(machines)), workerCount_(workers)
{
}

std::vector<std::u16string> FakeView::workerNames() const
{
    return layout::workerNames(static_cast<std::size_t>(workerCount_));
}

std::vector<std::string> FakeView::machineIds() const
{
    return layout::machineIds(boxes.size());
}

void FakeView::setMachineStates(std::span<const TCheckBoxState> states)
{
    setEachBox(boxes, states, [](TCheckBoxState &box, TCheckBoxState state) { box = state; });
    log.push_back("boxes");
}

void FakeView::showMessage(const Zprava &message)
{
    messages.push_back(message);
    if (whileMessageShown)
        whileMessageShown();
}

// Both toolkits take the keyboard from a control they disable: Windows
// gives it to nobody, Qt to the next usable control in the tab chain
// (Konec, once the workflow's buttons are all greyed). The model gives it
// to nobody, the stricter of the two: wherever the user goes on, the
// workflow has to say so itself, before it greys the control.
void FakeView::setControlEnabled(Control control, bool on)
{
    enabled[static_cast<int>(control)] = on;
    if (!on && focus == control)
        focus.reset();
    log.push_back(std::string(on ? "+" : "-").append(controlName(control)));
}

void FakeView::focusControl(Control control)
{
    focus = control;
    log.push_back("focus " + std::string(controlName(control)));
}

std::string FakeView::enabledFlags() const
{
    std::string flags;
    for (Control c : {Control::gbStroje, Control::btnPotvrdit, Control::btnVratit, Control::btnUlozit})
        flags += isEnabled(c) ? '1' : '0';
    return flags;
}

std::string FakeView::boxStates() const
{
    std::string states;
    for (TCheckBoxState s : boxes)
        states += static_cast<char>('0' + s);
    return states;
}

void FakeView::clickBox(int c)
{
    if (!isEnabled(Control::gbStroje))
        return;
    boxes.at(c) = afterClick(boxes.at(c));
}

} // namespace kelvor::testing_support
