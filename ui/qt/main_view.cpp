/*
 * Answers the workflow's questions about the window and carries out its orders on the controls. A
 * control is named by a Control value, which widgetOf turns into the widget to act on. Once the
 * save dialog or a message box closes, the window takes the keyboard back before the workflow goes
 * on.
 */
#include "main_view.h"

#include "machine_box.h"

#include <QApplication>
#include <QButtonGroup>

namespace kelvor {

int TfrmHlavni::Behaviour::selectedWorker() const
{
    // The result is -1 while no worker is chosen.
    return window.radioGroup->checkedId();
}

std::vector<std::u16string> TfrmHlavni::Behaviour::workerNames() const
{
    return layout::workerNames(static_cast<std::size_t>(window.radioGroup->buttons().size()));
}

std::vector<std::string> TfrmHlavni::Behaviour::machineIds() const
{
    return layout::machineIds(window.stroje.size());
}

std::vector<TCheckBoxState> TfrmHlavni::Behaviour::machineStates() const
{
    std::vector<TCheckBoxState> states;
    for (const MachineBox *box : window.stroje)
        states.push_back(box->state());
    return states;
}

void TfrmHlavni::Behaviour::setMachineStates(std::span<const TCheckBoxState> states)
{
    setEachBox(window.stroje, states, [](MachineBox *box, TCheckBoxState state) { box->setState(state); });
}

QWidget *TfrmHlavni::widgetOf(Control control) const
{
    const std::string_view name = controlName(control);
    // The search reaches nested children. Callers use the result unchecked, so a Control passed
    // here needs a widget whose object name matches.
    return findChild<QWidget *>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void TfrmHlavni::Behaviour::setControlEnabled(Control control, bool enabled)
{
    window.widgetOf(control)->setEnabled(enabled);
}

bool TfrmHlavni::Behaviour::controlHasFocus(Control control) const
{
    const QWidget *focused = QApplication::focusWidget();
    const QWidget *widget = window.widgetOf(control);
    // A group counts as focused while a widget inside it holds the focus.
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

void TfrmHlavni::Behaviour::focusControl(Control control)
{
    QWidget *target = window.widgetOf(control);
    // With no worker checked, the group itself is asked to take the focus.
    if (control == Control::rgPracovnici && window.radioGroup->checkedButton())
        target = window.radioGroup->checkedButton();
    target->setFocus(Qt::OtherFocusReason);
}

std::filesystem::path TfrmHlavni::Behaviour::askReportPath()
{
    const QString chosen = askReportPathSeam();
    // Runs after a cancel too, when the path returned is empty.
    window.takeKeyboardBack();
    return std::filesystem::path(chosen.toStdU16String());
}

void TfrmHlavni::Behaviour::showMessage(const Zprava &zprava)
{
    showMessageSeam(zprava);
    window.takeKeyboardBack();
}

// Without a window manager nobody hands the keyboard back when a box
// closes: it stays with the root window and no key reaches a control.
void TfrmHlavni::takeKeyboardBack()
{
    activateWindow();
    raise();
}

void TfrmHlavni::Behaviour::showBusy(bool busy)
{
    // Qt stacks override cursors, so each true must be matched by one false.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmHlavni::Behaviour::closeWindow()
{
    window.close();
}

} // namespace kelvor
