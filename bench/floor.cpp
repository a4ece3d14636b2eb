// The floor of the start-up: a bare Qt window with the same controls at the
// same places, in Qt's own font, style and colours, that quits right after
// its first paint. Nothing of the program's own code is linked.
// Prints when main began and when the window was there (see hodiny.h).
#include "hodiny.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

const char *const pracovnici[] = {
    "Bělohrad Ota", "Cejnarová Lída", "Čermák Vít",     "Fikar Igor",       "Grulich Milan",
    "Mádlová Iva",  "Nedbal Petr",    "Řezníček Tomáš", "Tichánek Oldřich", "Vašíček Libor",
};

struct Stroj {
    const char *popisek;
    int top;
    int width;
};

const Stroj stroje[] = {
    {"Soustruh", 24, 97}, {"Horizontka", 47, 121}, {"Vrtačka", 70, 97},      {"Hoblovka", 93, 97},
    {"Bruska", 116, 97},  {"Laser1", 139, 97},     {"Laser2", 162, 97},      {"Trumatic", 185, 97},
    {"Velké nůžky", 208, 145}, {"Malé nůžky", 231, 121},
};

QPushButton *tlacitko(const char *text, QWidget *rodic, const QRect &kde, bool povoleno)
{
    auto *button = new QPushButton(QString::fromUtf8(text), rodic);
    button->setGeometry(kde);
    button->setEnabled(povoleno);
    return button;
}

void postavOkno(QWidget &okno)
{
    okno.setWindowTitle(QStringLiteral("Kvalifikace pracovníků"));
    okno.resize(570, 454);
    (new QLabel(QStringLiteral("Přehled pracovníků a jejich kvalifikace"), &okno))->setGeometry(104, 16, 366, 23);
    auto *pnl = new QFrame(&okno);
    pnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl->setGeometry(24, 45, 521, 353);

    auto *rg = new QGroupBox(QStringLiteral("Pracovníci"), pnl);
    rg->setGeometry(16, 16, 233, 321);
    for (int i = 0; i < 10; ++i)
        (new QRadioButton(QString::fromUtf8(pracovnici[i]), rg))->setGeometry(8, 22 + i * 29, 223, 29);

    auto *gb = new QGroupBox(QStringLiteral("Povolené stroje"), pnl);
    gb->setGeometry(264, 16, 237, 273);
    gb->setEnabled(false);
    for (const Stroj &stroj : stroje)
        (new QCheckBox(QString::fromUtf8(stroj.popisek), gb))->setGeometry(16, stroj.top, stroj.width, 17);

    tlacitko("Potvrdit", pnl, {264, 312, 75, 25}, false);
    tlacitko("Vrátit", pnl, {345, 312, 75, 25}, false);
    tlacitko("Uložit", pnl, {426, 312, 75, 25}, false);
    tlacitko("Konec", &okno, {470, 421, 75, 25}, true);
    tlacitko("Přehled", &okno, {24, 421, 75, 25}, true);
}

// Quits once the first paint of the window has reached the screen: the quit
// is queued from the paint, so it runs after the paint and its flush.
class PrvniMalba : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !hotovo) {
            hotovo = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool hotovo = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const Hodiny hodiny;
    QApplication app(argc, argv);
    QWidget okno;
    postavOkno(okno);
    PrvniMalba prvniMalba;
    okno.installEventFilter(&prvniMalba);
    okno.show();
    const int vysledek = app.exec();
    hodiny.vypis();
    return vysledek;
}
