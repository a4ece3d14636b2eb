#pragma once

#include "kompetence.h"

#include <QCheckBox>

namespace kelvor {

// Qt numbers the states differently (1 = partially checked, 2 = checked), so
// every crossing between the two goes through these two functions.
Qt::CheckState naQt(TCheckBoxState stav);
TCheckBoxState zQt(Qt::CheckState stav);

// A machine check box: three states on screen, but a click follows the
// program's own cycle, which never makes it greyed.
class TStrojBox : public QCheckBox {
    Q_OBJECT

public:
    TStrojBox(const QString &identifikator, const QString &popisek, QWidget *parent);

    TCheckBoxState stav() const { return zQt(checkState()); }
    void setStav(TCheckBoxState stav) { setCheckState(naQt(stav)); }

protected:
    void nextCheckState() override;
};

} // namespace kelvor
