/*
 * Holds the main window to fixed positions, sizes, texts, fonts and colours, and checks the worker
 * list, the tab order and what a resize does. One window is built in initTestCase and shared by
 * every test, so a test that changes it has to put it back. No test selects a worker, which is why
 * the machine group and three of the buttons are expected to be disabled. Geometry is in pixels
 * relative to the parent control, and the colour samples add up those nested offsets.
 */
#include "kelvor_f.h"
#include "look.h"
#include "start.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kelvor;
using kelvor::testing_support::textOf;

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void workers();
    void colours();
    void tabOrder();
    void resizingMovesNothing();
    void noDefaultButtonsNoAccelerators();

private:
    // Empty until initTestCase fills it. QtTest runs no test when initTestCase fails, so the tests
    // use it without a null check.
    std::unique_ptr<TfrmHlavni> mainWindow_;
};

void TestLayout::initTestCase()
{
    prepareApplication(*qApp);
    mainWindow_ = std::make_unique<TfrmHlavni>();
    // Swallows the messages: a modal box would hold up the run with nobody there to close it.
    mainWindow_->setShowMessage([](const Zprava &) {});
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
}

void TestLayout::controls_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("enabled");

    // The row's name is also the object name that controls() looks up, so it must match the
    // window's own naming. The texts hold Czech letters and are read as UTF-8.
    const auto row = [](const char *name, const char *parent, QRect geometry, const char *text,
                        int pixelSize, bool bold, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(parent) << geometry << QString::fromUtf8(text)
                            << pixelSize << bold << enabled;
    };
    // The window's origin stands as 0, 0 because its place on the screen is not the program's to
    // decide; controls() compares only its size.
    row("frmHlavni", "", {0, 0, 570, 454}, "Kvalifikace pracovníků", 11, false, true);
    row("lblNadpis", "frmHlavni", {104, 16, 366, 23}, "Přehled pracovníků a jejich kvalifikace", 19, true, true);
    row("pnl", "frmHlavni", {24, 45, 521, 353}, "", 11, false, true);
    row("rgPracovnici", "pnl", {16, 16, 233, 321}, "Pracovníci", 16, true, true);
    // Being disabled passes down to children in Qt, so every machine box below is expected
    // disabled as well.
    row("gbStroje", "pnl", {264, 16, 237, 273}, "Povolené stroje", 16, true, false);
    row("btnPotvrdit", "pnl", {264, 312, 75, 25}, "Potvrdit", 11, true, false);
    row("btnVratit", "pnl", {345, 312, 75, 25}, "Vrátit", 11, true, false);
    row("btnUlozit", "pnl", {426, 312, 75, 25}, "Uložit", 11, true, false);
    row("btnKonec", "frmHlavni", {470, 421, 75, 25}, "Konec", 15, true, true);
    row("btnPrehled", "frmHlavni", {24, 421, 75, 25}, "Přehled", 15, true, true);
    row("Soustruh", "gbStroje", {16, 24, 97, 17}, "Soustruh", 16, true, false);
    row("Horizontka", "gbStroje", {16, 47, 121, 17}, "Horizontka", 16, true, false);
    row("Vrtacka", "gbStroje", {16, 70, 97, 17}, "Vrtačka", 16, true, false);
    row("Hoblovka", "gbStroje", {16, 93, 97, 17}, "Hoblovka", 16, true, false);
    row("Bruska", "gbStroje", {16, 116, 97, 17}, "Bruska", 16, true, false);
    row("Laser1", "gbStroje", {16, 139, 97, 17}, "Laser1", 16, true, false);
    row("Laser2", "gbStroje", {16, 162, 97, 17}, "Laser2", 16, true, false);
    row("Trumatic", "gbStroje", {16, 185, 97, 17}, "Trumatic", 16, true, false);
    row("Velke_nuzky", "gbStroje", {16, 208, 145, 17}, "Velké nůžky", 16, true, false);
    row("Male_nuzky", "gbStroje", {16, 231, 121, 17}, "Malé nůžky", 16, true, false);
}

void TestLayout::controls()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, enabled);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // findChild searches descendants only, so the window's own row needs this separate case.
    QWidget *w = name == mainWindow_->objectName() ? mainWindow_.get() : mainWindow_->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // The window has no parent and yields an empty string, which matches the empty parent in its
    // row.
    QCOMPARE(w->parentWidget() ? w->parentWidget()->objectName() : QString(), parent);
    const QRect actual = w->isWindow() ? QRect(QPoint(), w->size()) : w->geometry();
    if (qobject_cast<QLabel *>(w)) {
        // A label sizes itself to its text: Qt measures Tahoma a pixel or
        // two wider than Windows did, and the bold is struck twice.
        QCOMPARE(actual.topLeft(), geometry.topLeft());
        QCOMPARE(actual.height(), geometry.height());
        // For the heading, 366 wide in the table, widths from 366 to 369 pass.
        QVERIFY2(actual.width() >= geometry.width() && actual.width() <= geometry.width() + 3,
                 qPrintable(QString::number(actual.width())));
    } else {
        QCOMPARE(actual, geometry);
    }
    QCOMPARE(textOf(w), text);
    QCOMPARE(w->font().pixelSize(), pixelSize);
    QCOMPARE(w->font().bold(), bold);
    // font() gives what was asked for, QFontInfo what the system matched. Comparing both makes a
    // substituted face, weight or size fail, so this test needs Tahoma installed and does not skip
    // without it.
    QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(QFontInfo(w->font()).bold(), bold);
    QCOMPARE(QFontInfo(w->font()).pixelSize(), pixelSize);
    QCOMPARE(w->isEnabled(), enabled);
    // The panel has no text and is left out here.
    if (!text.isEmpty()) {
        // What a screen reader announces.
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(w);
        QVERIFY(ai);
        QCOMPARE(ai->text(QAccessible::Name), text);
    }
}

void TestLayout::workers()
{
    // The order is the Czech alphabet's, with Č right after C and Ř before T. Sorted by code
    // point, Čermák and Řezníček would both come after Vašíček.
    const QStringList expected{
        QStringLiteral("Bělohrad Ota"),   QStringLiteral("Cejnarová Lída"),   QStringLiteral("Čermák Vít"),
        QStringLiteral("Fikar Igor"),     QStringLiteral("Grulich Milan"),    QStringLiteral("Mádlová Iva"),
        QStringLiteral("Nedbal Petr"),    QStringLiteral("Řezníček Tomáš"),   QStringLiteral("Tichánek Oldřich"),
        QStringLiteral("Vašíček Libor")};
    const auto radios = mainWindow_->findChild<QGroupBox *>(QStringLiteral("rgPracovnici"))->findChildren<QRadioButton *>();
    QCOMPARE(radios.size(), expected.size());
    // -1 stands for "none yet" in both: the first button has no predecessor, and the first gap
    // found becomes the step that the other gaps must equal.
    int previousTop = -1;
    int step = -1;
    for (int i = 0; i < radios.size(); ++i) {
        QCOMPARE(radios[i]->text(), expected[i]);
        QVERIFY(!radios[i]->isChecked());
        QCOMPARE(radios[i]->font().pixelSize(), 16);
        // 321 is the group's height in the table above, so no button may reach past its lower
        // edge.
        QVERIFY(radios[i]->geometry().bottom() < 321);
        if (previousTop >= 0) {
            if (step < 0)
                step = radios[i]->y() - previousTop;
            QCOMPARE(radios[i]->y() - previousTop, step); // evenly spread
        }
        previousTop = radios[i]->y();
    }
    // Also fails if no gap was ever measured, since step is then still -1.
    QVERIFY(step >= 25);
    for (QCheckBox *box : mainWindow_->findChild<QGroupBox *>(QStringLiteral("gbStroje"))->findChildren<QCheckBox *>())
        QCOMPARE(box->checkState(), Qt::Unchecked);
}

void TestLayout::colours()
{
    const auto backdrop = [this](const char *name) {
        // A palette colour is painted as the backdrop only when autoFillBackground is on. Without
        // it an invalid colour is returned, which equals none of the expected ones.
        auto *w = mainWindow_->findChild<QWidget *>(QString::fromLatin1(name));
        return w->autoFillBackground() ? w->palette().color(QPalette::Window) : QColor();
    };
    QCOMPARE(backdrop("pnl"), QColor(192, 220, 192));
    QCOMPARE(backdrop("rgPracovnici"), QColor(166, 202, 240));
    QCOMPARE(backdrop("gbStroje"), QColor(215, 228, 242));
    auto *pnl = mainWindow_->findChild<QFrame *>(QStringLiteral("pnl"));
    QCOMPARE(pnl->frameShape(), QFrame::Panel);
    QCOMPARE(pnl->frameShadow(), QFrame::Raised);

    // What a person sees: grab the window and sample each colour's middle.
    const QImage shot = mainWindow_->grab().toImage();
    // The panel starts at 24, 45. The point 255, 345 inside it lies between the two groups, which
    // meet x at 249 and 264, and below their content and the buttons, which end at 337.
    QCOMPARE(QColor(shot.pixel(24 + 255, 45 + 345)), QColor(192, 220, 192));
    QCOMPARE(QColor(shot.pixel(24 + 16 + 200, 45 + 16 + 310)), QColor(166, 202, 240));
    // Row 260 of the group is below its last box, which ends at 231 + 17 = 248, so only the fill
    // is there.
    QCOMPARE(QColor(shot.pixel(24 + 264 + 200, 45 + 16 + 260)), QColor(215, 228, 242));
}

void TestLayout::tabOrder()
{
    QStringList order;
    // The focus chain is a ring through all the window's widgets, so the walk ends when it is back
    // at its start. The do-while is needed because w equals start on entry.
    QWidget *start = mainWindow_->findChild<QWidget *>(QStringLiteral("Soustruh"));
    QWidget *w = start;
    do {
        // Looks at the focus policy, not at whether the control is enabled, so the disabled
        // machine boxes are listed too. Radio buttons are left out, and their place in the order
        // is not checked.
        if (w->focusPolicy() & Qt::TabFocus && !qobject_cast<QRadioButton *>(w))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(order.join(u' '),
             QStringLiteral("Soustruh Horizontka Vrtacka Hoblovka Bruska Laser1 Laser2 Trumatic Velke_nuzky "
                            "Male_nuzky btnPotvrdit btnVratit btnUlozit btnKonec btnPrehled"));
}

void TestLayout::resizingMovesNothing()
{
    const QRect btnKonec = mainWindow_->findChild<QWidget *>(QStringLiteral("btnKonec"))->geometry();
    const QRect pnl = mainWindow_->findChild<QWidget *>(QStringLiteral("pnl"))->geometry();
    mainWindow_->resize(900, 700);
    // A window manager may apply the new size later. Comparing the controls before that would
    // prove nothing.
    QTRY_COMPARE(mainWindow_->size(), QSize(900, 700));
    QCOMPARE(mainWindow_->findChild<QWidget *>(QStringLiteral("btnKonec"))->geometry(), btnKonec);
    QCOMPARE(mainWindow_->findChild<QWidget *>(QStringLiteral("pnl"))->geometry(), pnl);
    // Back to the table's size for whatever uses the shared window next.
    mainWindow_->resize(570, 454);
}

void TestLayout::noDefaultButtonsNoAccelerators()
{
    for (QPushButton *b : mainWindow_->findChildren<QPushButton *>()) {
        // In a dialog, Qt lets Enter trigger such a button while another control has the focus.
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
        // Qt turns the letter after an ampersand into an Alt shortcut.
        QVERIFY2(!b->text().contains(u'&'), qPrintable(b->objectName()));
    }
    // Repeats the check for radio buttons and check boxes, and names the culprit by its text.
    for (QAbstractButton *b : mainWindow_->findChildren<QAbstractButton *>())
        QVERIFY2(!b->text().contains(u'&'), qPrintable(b->text()));
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
