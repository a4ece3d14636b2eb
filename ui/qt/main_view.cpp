#include "main_view.h"

#include "strojbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>

namespace kelvor {

int TfrmHlavni::Behaviour::selectedWorker() const
{
    return window.radioGroup->checkedId();
}

std::vector<std::u16string> TfrmHlavni::Behaviour::workerNames() const
{
    std::vector<std::u16string> names;
    for (const QAbstractButton *radio : window.radioGroup->buttons())
        names.push_back(radio->text().toStdU16String());
    return names;
}

std::vector<std::string> TfrmHlavni::Behaviour::machineIds() const
{
    std::vector<std::string> ids;
    for (const TStrojBox *box : window.stroje)
        ids.push_back(box->objectName().toStdString());
    return ids;
}

std::vector<TCheckBoxState> TfrmHlavni::Behaviour::machineStates() const
{
    std::vector<TCheckBoxState> states;
    for (const TStrojBox *box : window.stroje)
        states.push_back(box->state());
    return states;
}

void TfrmHlavni::Behaviour::setMachineStates(std::span<const TCheckBoxState> states)
{
    for (std::size_t c = 0; c < states.size(); ++c)
        window.stroje[c]->setState(states[c]);
}

QWidget *TfrmHlavni::widgetOf(Control control) const
{
    switch (control) {
    case Control::rgPracovnici:
        return rgPracovnici;
    case Control::gbStroje:
        return gbStroje;
    case Control::btnPotvrdit:
        return btnPotvrdit;
    case Control::btnVratit:
        return btnVratit;
    case Control::btnUlozit:
        return btnUlozit;
    }
    return nullptr;
}

void TfrmHlavni::Behaviour::setControlEnabled(Control control, bool enabled)
{
    window.widgetOf(control)->setEnabled(enabled);
}

bool TfrmHlavni::Behaviour::controlHasFocus(Control control) const
{
    const QWidget *focused = QApplication::focusWidget();
    const QWidget *widget = window.widgetOf(control);
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

void TfrmHlavni::Behaviour::focusControl(Control control)
{
    QWidget *target = window.widgetOf(control);
    if (control == Control::rgPracovnici && window.radioGroup->checkedButton())
        target = window.radioGroup->checkedButton();
    target->setFocus(Qt::OtherFocusReason);
}

std::filesystem::path TfrmHlavni::Behaviour::askReportPath()
{
    const QString chosen = askReportPathSeam();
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
