// What the desktop and assistive technology see of the program: roles and
// names, the error box's icon, the icon and the menu entry's name.
#include "kelvor_f.h"
#include "message_box.h"
#include "start.h"

#include "../support/tempdir.h"

#include <QAccessible>
#include <QGroupBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace kelvor;

namespace {

QList<QAccessibleInterface *> descendants(QAccessibleInterface *parent)
{
    QList<QAccessibleInterface *> all;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        all << child << descendants(child);
    }
    return all;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rolesAndNames_data();
    void rolesAndNames();
    void noUnnamedPictures_data();
    void noUnnamedPictures();
    void identity();

private:
    testing_support::TempCwd cwd_;
    std::unique_ptr<TfrmHlavni> mainWindow_;
};

void TestDesktop::initTestCase()
{
    prepareApplication(*qApp);
    mainWindow_ = std::make_unique<TfrmHlavni>();
    mainWindow_->setShowMessage([](const Zprava &) {});
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
}

void TestDesktop::rolesAndNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *tag, const char *control, QAccessible::Role role, const char *name) {
        QTest::newRow(tag) << QString::fromUtf8(control) << int(role) << QString::fromUtf8(name);
    };
    // A screen reader takes a frame for a top-level window, a filler for
    // nothing worth reading.
    row("window", "frmHlavni", QAccessible::Window, "Kvalifikace pracovníků");
    row("panel", "pnl", QAccessible::Pane, "");
    row("heading", "lblNadpis", QAccessible::StaticText, "Přehled pracovníků a jejich kvalifikace");
    row("worker list", "rgPracovnici", QAccessible::Grouping, "Pracovníci");
    row("worker", "Čermák Vít", QAccessible::RadioButton, "Čermák Vít");
    row("machine group", "gbStroje", QAccessible::Grouping, "Povolené stroje");
    row("machine", "Velke_nuzky", QAccessible::CheckBox, "Velké nůžky");
    row("button", "btnUlozit", QAccessible::Button, "Uložit");
}

void TestDesktop::rolesAndNames()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);

    QObject *object = control == mainWindow_->objectName() ? mainWindow_.get() : mainWindow_->findChild<QObject *>(control);
    for (QRadioButton *radio : mainWindow_->findChildren<QRadioButton *>())
        if (radio->text() == control)
            object = radio;
    QVERIFY(object);
    QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(object);
    QVERIFY(ai);
    QCOMPARE(int(ai->role()), role);
    QCOMPARE(ai->text(QAccessible::Name), name);
}

// A picture nobody named is read out as "image" and nothing more.
void TestDesktop::noUnnamedPictures_data()
{
    QTest::addColumn<bool>("error");
    QTest::newRow("error box") << true;
    QTest::newRow("plain box") << false;
}

void TestDesktop::noUnnamedPictures()
{
    QFETCH(bool, error);

    QStringList pictures;
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        seen = true;
        for (QAccessibleInterface *ai : descendants(QAccessible::queryAccessibleInterface(box)))
            if (ai->role() == QAccessible::Graphic && !ai->state().invisible)
                pictures << ai->text(QAccessible::Name);
        box->close();
    });
    showMessageBox(mainWindow_.get(), {"Kelvor", "File access denied.", error ? Zprava::Ikona::Chyba : Zprava::Ikona::Zadna});
    QVERIFY(seen);
    QCOMPARE(pictures.size(), error ? 1 : 0);
    for (const QString &name : pictures)
        QVERIFY(!name.isEmpty());
}

// The shell matches the window to its menu entry by this name, and shows
// the icon the executable carries, installed or not.
void TestDesktop::identity()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("cz.kelvor.Kelvor"));
    const QIcon icon = mainWindow_->windowIcon();
    for (const int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The icon's blue square, not an empty or generic picture.
        QCOMPARE(QColor(image.pixel(size / 2, size * 5 / 64)), QColor(0x2f, 0x5d, 0x8a));
    }
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
