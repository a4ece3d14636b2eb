#pragma once

#include "kompetence.h"

#include <QCheckBox>

namespace kelvor {

// Qt numbers the states differently (1 = partially checked, 2 = checked), so
// every crossing between the two goes through these two functions.
Qt::CheckState toQtState(TCheckBoxState stav);
TCheckBoxState fromQtState(Qt::CheckState stav);

// A machine check box: three states on screen, but a click follows the
// program's own cycle, which never makes it greyed.
class TStrojBox : public QCheckBox {
    Q_OBJECT

public:
    TStrojBox(const QString &identifikator, const QString &popisek, QWidget *parent);

    TCheckBoxState state() const { return fromQtState(checkState()); }
    void setState(TCheckBoxState stav) { setCheckState(toQtState(stav)); }

protected:
    void nextCheckState() override;
};

} // namespace kelvor
