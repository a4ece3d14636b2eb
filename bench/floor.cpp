// The floor of the start-up: a bare Qt window with the same controls at the
// same places, in Qt's own font, style and colours, that quits right after
// its first paint. Nothing of the program's own code is linked.
// Prints when main began and when the window was there (see wall_clock.h).
#include "wall_clock.h"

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

QPushButton *button(const char *text, QWidget *parent, const QRect &where, bool enabled)
{
    auto *button = new QPushButton(QString::fromUtf8(text), parent);
    button->setGeometry(where);
    button->setEnabled(enabled);
    return button;
}

void buildWindow(QWidget &mainWindow)
{
    mainWindow.setWindowTitle(QStringLiteral("Kvalifikace pracovníků"));
    mainWindow.resize(570, 454);
    (new QLabel(QStringLiteral("Přehled pracovníků a jejich kvalifikace"), &mainWindow))->setGeometry(104, 16, 366, 23);
    auto *pnl = new QFrame(&mainWindow);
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

    button("Potvrdit", pnl, {264, 312, 75, 25}, false);
    button("Vrátit", pnl, {345, 312, 75, 25}, false);
    button("Uložit", pnl, {426, 312, 75, 25}, false);
    button("Konec", &mainWindow, {470, 421, 75, 25}, true);
    button("Přehled", &mainWindow, {24, 421, 75, 25}, true);
}

// Marks the window as there and quits once its first paint has reached the
// screen: queued from the paint, this runs after the paint and its flush.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(WallClock &wallClock) : wallClock(wallClock) {}

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !done) {
            done = true;
            QMetaObject::invokeMethod(this, &FirstPaint::shown, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void shown()
    {
        wallClock.markShown();
        QCoreApplication::quit();
    }

    WallClock &wallClock;
    bool done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    WallClock wallClock;
    QApplication app(argc, argv);
    QWidget mainWindow;
    buildWindow(mainWindow);
    FirstPaint firstPaint(wallClock);
    mainWindow.installEventFilter(&firstPaint);
    mainWindow.show();
    const int result = app.exec();
    wallClock.print();
    return result;
}
