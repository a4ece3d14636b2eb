#include "kelvor_f.h"

#include "strojbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>

namespace kelvor {

int TfrmHlavni::selectedWorker() const
{
    return rgVyber->checkedId();
}

std::vector<std::u16string> TfrmHlavni::workerNames() const
{
    std::vector<std::u16string> names;
    for (const QAbstractButton *radio : rgVyber->buttons())
        names.push_back(radio->text().toStdU16String());
    return names;
}

std::vector<std::string> TfrmHlavni::machineIds() const
{
    std::vector<std::string> ids;
    for (const TStrojBox *box : stroje)
        ids.push_back(box->objectName().toStdString());
    return ids;
}

std::vector<TCheckBoxState> TfrmHlavni::machineStates() const
{
    std::vector<TCheckBoxState> states;
    for (const TStrojBox *box : stroje)
        states.push_back(box->stav());
    return states;
}

void TfrmHlavni::setMachineStates(std::span<const TCheckBoxState> states)
{
    for (std::size_t c = 0; c < states.size(); ++c)
        stroje[c]->setStav(states[c]);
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

void TfrmHlavni::setControlEnabled(Control control, bool enabled)
{
    widgetOf(control)->setEnabled(enabled);
}

bool TfrmHlavni::controlHasFocus(Control control) const
{
    const QWidget *focused = QApplication::focusWidget();
    const QWidget *widget = widgetOf(control);
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

void TfrmHlavni::focusControl(Control control)
{
    QWidget *target = widgetOf(control);
    if (control == Control::rgPracovnici && rgVyber->checkedButton())
        target = rgVyber->checkedButton();
    target->setFocus(Qt::OtherFocusReason);
}

std::filesystem::path TfrmHlavni::askReportPath()
{
    const QString cesta = askReportPathSeam();
    takeKeyboardBack();
    return std::filesystem::path(cesta.toStdU16String());
}

void TfrmHlavni::showMessage(const Zprava &zprava)
{
    showMessageSeam(zprava);
    takeKeyboardBack();
}

// Without a window manager nobody hands the keyboard back when a box
// closes: it stays with the root window and no key reaches a control.
void TfrmHlavni::takeKeyboardBack()
{
    activateWindow();
    raise();
}

void TfrmHlavni::showBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmHlavni::closeWindow()
{
    close();
}

} // namespace kelvor
