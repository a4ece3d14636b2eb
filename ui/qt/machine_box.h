#pragma once

#include "kompetence.h"

#include <QCheckBox>

namespace kelvor {

// Qt numbers the states differently (1 = partially checked, 2 = checked), so
// every crossing between the two goes through these two functions.
Qt::CheckState toQtState(TCheckBoxState state);
TCheckBoxState fromQtState(Qt::CheckState state);

// A machine check box: three states on screen, but a click follows the
// program's own cycle, which never makes it greyed.
class MachineBox : public QCheckBox {
    Q_OBJECT

public:
    MachineBox(const QString &id, const QString &caption, QWidget *parent);

    TCheckBoxState state() const { return fromQtState(checkState()); }
    void setState(TCheckBoxState state) { setCheckState(toQtState(state)); }

protected:
    void nextCheckState() override;
};

} // namespace kelvor
