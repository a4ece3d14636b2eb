/*
 * Maps the program's three check states to Qt's and back, and lets afterClick, not Qt's own cycle,
 * choose the state a click leads to.
 */
#include "machine_box.h"

#include "view.h"

namespace kelvor {

Qt::CheckState toQtState(TCheckBoxState state)
{
    switch (state) {
    case cbUnchecked:
        return Qt::Unchecked;
    case cbChecked:
        return Qt::Checked;
    default:
        return Qt::PartiallyChecked;
    }
}

TCheckBoxState fromQtState(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked:
        return cbUnchecked;
    case Qt::Checked:
        return cbChecked;
    default:
        return cbGrayed;
    }
}

MachineBox::MachineBox(const QString &id, const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent)
{
    setObjectName(id);
    setTristate(true);
}

void MachineBox::nextCheckState()
{
    setState(afterClick(state()));
}

bool MachineBox::hitButton(const QPoint &pos) const
{
    // The whole rectangle takes clicks, including the empty space beside the caption.
    return rect().contains(pos);
}

} // namespace kelvor
