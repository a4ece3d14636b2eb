#pragma once

#include "kompetence.h"

#include <QCheckBox>

namespace kelvor {

// Qt numbers the states differently (1 = partially checked, 2 = checked), so
// every crossing between the two goes through these two functions.
Qt::CheckState toQtState(TCheckBoxState state);
TCheckBoxState fromQtState(Qt::CheckState state);

// A machine check box: three states on screen, but a click follows the
// program's own cycle, which never makes it greyed; and it takes a click
// anywhere in the place the layout gives it, as a Windows check box does,
// not only on its indicator and caption.
class MachineBox : public QCheckBox {
    Q_OBJECT

public:
    MachineBox(const QString &id, const QString &caption, QWidget *parent);

    TCheckBoxState state() const { return fromQtState(checkState()); }
    void setState(TCheckBoxState state) { setCheckState(toQtState(state)); }

protected:
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace kelvor
