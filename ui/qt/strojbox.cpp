/*
 * Maps check states by name in both directions, so Qt's 2 becomes cbChecked, and lets afterClick
 * choose what a click leads to.
 */
#include "strojbox.h"

#include "view.h"

namespace kelvor {

Qt::CheckState toQtState(TCheckBoxState stav)
{
    switch (stav) {
    case cbUnchecked:
        return Qt::Unchecked;
    case cbChecked:
        return Qt::Checked;
    default:
        return Qt::PartiallyChecked;
    }
}

TCheckBoxState fromQtState(Qt::CheckState stav)
{
    switch (stav) {
    case Qt::Unchecked:
        return cbUnchecked;
    case Qt::Checked:
        return cbChecked;
    default:
        return cbGrayed;
    }
}

TStrojBox::TStrojBox(const QString &identifikator, const QString &popisek, QWidget *parent)
    : QCheckBox(popisek, parent)
{
    setObjectName(identifikator);
    setTristate(true);
}

void TStrojBox::nextCheckState()
{
    // Replaces Qt's own three-state cycle, in which a click on an unchecked box would turn it
    // grey.
    setState(afterClick(state()));
}

} // namespace kelvor
