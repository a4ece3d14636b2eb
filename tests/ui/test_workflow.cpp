#include "window_fixture.h"
#include "../support/sample_matrix.h"

#include "ioerror.h"
#include "layout.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

using namespace kelvor;
using namespace kelvor::testing_support;

namespace {

QString enabledFlags(const WindowFixture &o)
{
    QString s;
    for (const QWidget *w : {static_cast<QWidget *>(o.find<QGroupBox>("gbStroje")),
                             static_cast<QWidget *>(o.button("btnPotvrdit")),
                             static_cast<QWidget *>(o.button("btnVratit")),
                             static_cast<QWidget *>(o.button("btnUlozit")),
                             static_cast<QWidget *>(o.button("btnPrehled")),
                             static_cast<QWidget *>(o.button("btnKonec"))})
        s += w->isEnabled() ? u'1' : u'0';
    return s;
}

// "sN" select worker N, "bN" click machine box N, "p" Potvrdit, "v" Vrátit,
// "u" Uložit, "k" Konec.
void act(const WindowFixture &o, const QString &actions)
{
    for (const QString &step : actions.split(u' ', Qt::SkipEmptyParts)) {
        const int n = step.mid(1).toInt();
        switch (step.at(0).unicode()) {
        case 's': o.click(o.workers().at(n)); break;
        case 'b': o.click(o.machines().at(n)); break;
        case 'p': QTest::mouseClick(o.button("btnPotvrdit"), Qt::LeftButton); break;
        case 'v': QTest::mouseClick(o.button("btnVratit"), Qt::LeftButton); break;
        case 'u': QTest::mouseClick(o.button("btnUlozit"), Qt::LeftButton); break;
        case 'k': QTest::mouseClick(o.button("btnKonec"), Qt::LeftButton); break;
        default: QFAIL(qPrintable("unknown action " + step));
        }
    }
}

} // namespace

class TestWorkflow : public QObject {
    Q_OBJECT

private slots:
    void stateTable_data();
    void stateTable();
    void keyboardStartsOnTheFirstWorker();
    void keyboardMovesTheSelection();
    void focusGoesToTheNextStep_data();
    void focusGoesToTheNextStep();
    void enterDoesWhatAClickDoes_data();
    void enterDoesWhatAClickDoes();
    void laterActivationsRefreshWithoutLoading_data();
    void laterActivationsRefreshWithoutLoading();
    void firstInputLoadsAWindowNobodyActivated_data();
    void firstInputLoadsAWindowNobodyActivated();
    void overviewShowsStoredRowsNotTheBoxes();
    void cancelledOverviewWritesNothing();
    void boxTakesAClickAnywhereInItsPlace_data();
    void boxTakesAClickAnywhereInItsPlace();
};

// The workflow's rules are tested over a model of the controls; these rows
// check that the real widgets reach it, one or two per handler.
// Each row is a sequence of user actions (act). Enabled states are group,
// Potvrdit, Vrátit, Uložit, Přehled, Konec.
void TestWorkflow::stateTable_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("fileAfter");
    QTest::addColumn<int>("error");

    QTest::newRow("right after start only overview and end")
        << "" << false << "000011" << "0000000000" << "" << 0;
    QTest::newRow("selecting shows the row") << "s3" << false << "111011" << "1010121010" << "" << 0;
    QTest::newRow("revert restores three changes")
        << "s3 b0 b1 b2 v" << false << "111011" << "1010121010" << "" << 0;
    QTest::newRow("confirm then save disables save")
        << "s3 b2 p u" << false << "000011" << "1000121010" << "3,2=0" << 0;
    QTest::newRow("greyed box becomes checked, then toggles")
        << "s3 b5 p s4 s3 b5" << false << "111111" << "1010101010" << "" << 0;
    QTest::newRow("read-only file shows its rows, its save fails and stays enabled")
        << "s3 b2 p u" << true << "000111" << "1000121010" << "" << 5;
    QTest::newRow("end with unsaved changes keeps the old file")
        << "s3 b2 p k" << false << "000111" << "1000121010" << "" << 0;
}

void TestWorkflow::stateTable()
{
    QFETCH(QString, actions);
    QFETCH(bool, readOnly);
    QFETCH(QString, enabled);
    QFETCH(QString, boxes);
    QFETCH(QString, fileAfter);
    QFETCH(int, error);

    WindowFixture o(sampleMatrixFile());
    if (readOnly) {
        if (::geteuid() == 0)
            QSKIP("root writes read-only files; this row runs when the test runs unprivileged");
        ::chmod(SouborKvalifikace::jmeno.data(), 0444);
    }
    QVERIFY(o.showAndLoad());
    act(o, actions);

    QCOMPARE(enabledFlags(o), enabled);
    QCOMPARE(o.boxStates(), boxes);
    QCOMPARE(readBytes(SouborKvalifikace::jmeno.data()), withChanges(fileAfter.toStdString()));
    // A read-only file loads as any other; only its save fails.
    std::vector<std::string> expected;
    if (error)
        expected.push_back(ioErrorMessage(error));
    std::vector<std::string> shown;
    for (const Zprava &message : o.messages)
        shown.push_back(message.text);
    QCOMPARE(shown, expected);
    if (error) {
        QVERIFY(o.messages.back().ikona == Zprava::Ikona::Chyba);
        QCOMPARE(QString::fromStdString(o.messages.back().titulek), QStringLiteral("test_workflow")); // the executable's name
    }
    QCOMPARE(o.mainWindow->isVisible(), !actions.endsWith(u'k'));
}

// Not on Konec, where the first Space would end the program.
void TestWorkflow::keyboardStartsOnTheFirstWorker()
{
    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    QCOMPARE(QApplication::focusWidget(), o.workers().at(0));
}

void TestWorkflow::keyboardMovesTheSelection()
{
    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    o.click(o.workers().at(3));
    QTest::keyClick(o.workers().at(3), Qt::Key_Down);
    QVERIFY(o.workers().at(4)->isChecked());
    QCOMPARE(o.boxStates(), QStringLiteral("0101010101"));
    QCOMPARE(enabledFlags(o), QStringLiteral("111011"));
}

// Confirming and saving disable the button that has the keyboard; focus
// then goes where the user's next step is, never down the chain to Konec,
// where one Space too many would end the program with the change unsaved.
void TestWorkflow::focusGoesToTheNextStep_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("fileAfter");
    const Qt::KeyboardModifiers none;
    QTest::newRow("confirming hands on to save") << int(Qt::Key_Space) << none << 1 << QStringLiteral("Uložit") << "";
    QTest::newRow("saving hands on to the worker")
        << int(Qt::Key_Space) << none << 2 << QStringLiteral("Fikar Igor") << "3,2=0";
    QTest::newRow("one Space too many changes nothing")
        << int(Qt::Key_Space) << none << 3 << QStringLiteral("Fikar Igor") << "3,2=0";
    QTest::newRow("Enter after confirming saves")
        << int(Qt::Key_Return) << none << 2 << QStringLiteral("Fikar Igor") << "3,2=0";
    QTest::newRow("keypad Enter after confirming saves")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 2 << QStringLiteral("Fikar Igor")
        << "3,2=0";
}

void TestWorkflow::focusGoesToTheNextStep()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    QFETCH(QString, focused);
    QFETCH(QString, fileAfter);

    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    o.click(o.workers().at(3));
    o.click(o.machines().at(2));
    o.button("btnPotvrdit")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < presses; ++i) {
        QVERIFY2(QApplication::focusWidget(), "the keyboard went nowhere");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }

    auto *focusedWidget = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QVERIFY(focusedWidget);
    QCOMPARE(focusedWidget->text(), focused);
    QVERIFY(o.mainWindow->isVisible());
    QCOMPARE(readBytes(SouborKvalifikace::jmeno.data()), withChanges(fileAfter.toStdString()));
    QVERIFY(o.workers().at(3)->isChecked());
}

void TestWorkflow::enterDoesWhatAClickDoes_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Vrátit") << QStringLiteral("btnVratit");
    QTest::newRow("Přehled") << QStringLiteral("btnPrehled");
    QTest::newRow("Konec") << QStringLiteral("btnKonec");
}

namespace {

// The same steps in a window of their own, the button pressed in the given
// way; what the user can see before and after it.
QString outcomeOf(const QString &button, const std::function<void(QPushButton *)> &press)
{
    WindowFixture o(sampleMatrixFile());
    if (!o.showAndLoad())
        return QStringLiteral("the window never came up");
    o.reportPath = QString::fromStdString((o.cwd.dir() / "prehled.txt").string());
    o.click(o.workers().at(3));
    o.click(o.machines().at(2));
    const auto seen = [&o] {
        return o.boxStates() + u' ' + enabledFlags(o) + u' ' + QString::number(o.mainWindow->isVisible()) + u' '
               + QString::number(QFileInfo(o.reportPath).size()) + u' ' + QString::number(o.messages.size());
    };
    const QString before = seen();
    auto *target = o.button(button.toLatin1().constData());
    target->setFocus(Qt::TabFocusReason);
    press(target);
    return before + QStringLiteral(" -> ") + seen();
}

} // namespace

void TestWorkflow::enterDoesWhatAClickDoes()
{
    QFETCH(QString, button);
    const QString clicked = outcomeOf(button, [](QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); });
    const auto halves = clicked.split(QStringLiteral(" -> "));
    QVERIFY2(halves.size() == 2 && halves[0] != halves[1], qPrintable(clicked));
    QCOMPARE(outcomeOf(button, [](QPushButton *b) { QTest::keyClick(b, Qt::Key_Return); }), clicked);
    QCOMPARE(outcomeOf(button, [](QPushButton *b) { QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier); }),
             clicked);
}

void TestWorkflow::laterActivationsRefreshWithoutLoading_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("boxes");
    QTest::newRow("confirmed change beside the file's cells") << "s3 b0 p" << "0111111111";
    QTest::newRow("unconfirmed ticks stay") << "s3 b0" << "0010121010";
}

// Another program wrote the file while the user was elsewhere; coming back
// to the window shows it, with no second load: that would drop this run's
// confirmed change and show the start's box again. Nothing the user works
// with moves.
void TestWorkflow::laterActivationsRefreshWithoutLoading()
{
    QFETCH(QString, actions);
    QFETCH(QString, boxes);
    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    act(o, actions);
    writeBytes(SouborKvalifikace::jmeno.data(), Bytes(441, 1));
    const QString enabled = enabledFlags(o);
    QWidget *const focus = QApplication::focusWidget();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    o.mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(o.mainWindow.get()));
    QTRY_COMPARE(o.boxStates(), boxes);
    QCOMPARE(enabledFlags(o), enabled);
    QCOMPARE(QApplication::focusWidget(), focus);
    QVERIFY(o.messages.empty());
    o.click(o.workers().at(4));
    QCOMPARE(o.boxStates(), QStringLiteral("1111111111"));
}

void TestWorkflow::firstInputLoadsAWindowNobodyActivated_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("boxes");
    QTest::newRow("file there") << true << "1010121010";
    QTest::newRow("file missing, the start box answers") << false << "0000000000";
}

// Without a window manager nobody activates the window; the load must still
// come before the first input, which goes no further, box or no box.
void TestWorkflow::firstInputLoadsAWindowNobodyActivated()
{
    QFETCH(bool, fileThere);
    QFETCH(QString, boxes);
    WindowFixture o(fileThere ? std::optional(sampleMatrixFile()) : std::nullopt);
    const auto space = [&o] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(o.workers().at(3), &press);
        QApplication::sendEvent(o.workers().at(3), &release);
    };
    space();
    QCOMPARE(o.messages.size(), std::size_t(fileThere ? 0 : 1));
    QVERIFY(!o.workers().at(3)->isChecked());
    QCOMPARE(enabledFlags(o), QStringLiteral("000011"));
    space();
    QVERIFY(o.workers().at(3)->isChecked());
    QCOMPARE(o.boxStates(), boxes);
    QCOMPARE(o.messages.size(), std::size_t(fileThere ? 0 : 1));
}

void TestWorkflow::overviewShowsStoredRowsNotTheBoxes()
{
    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    o.reportPath = o.cwd.dir().string().c_str() + QStringLiteral("/prehled");
    o.click(o.workers().at(0));
    o.click(o.machines().at(1)); // confirmed below
    QTest::mouseClick(o.button("btnPotvrdit"), Qt::LeftButton);
    o.click(o.workers().at(1));
    o.click(o.machines().at(1)); // left unconfirmed
    const QString before = enabledFlags(o);
    QTest::mouseClick(o.button("btnPrehled"), Qt::LeftButton);

    QVERIFY(o.messages.empty());
    QCOMPARE(enabledFlags(o), before);
    QFile report(o.reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    QCOMPARE(lines.size(), 14); // 13 lines, each ending in CR LF
    const auto mark = [&lines](int r, int c) { return lines[2 + r].at(20 + 7 * c + 3); };
    QCOMPARE(mark(0, 1), ' '); // confirmed: the click took the mark away
    QCOMPARE(mark(1, 1), ' '); // unconfirmed: the click does not count
    QCOMPARE(mark(1, 0), 'X');
    QCOMPARE(mark(3, 5), ' '); // a greyed cell prints blank
}

void TestWorkflow::cancelledOverviewWritesNothing()
{
    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    const QString before = enabledFlags(o);
    QTest::mouseClick(o.button("btnPrehled"), Qt::LeftButton);
    QVERIFY(o.messages.empty());
    QCOMPARE(enabledFlags(o), before);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(o.cwd.dir()), {}), 1);
}

// As a Windows check box: the whole place the layout gives the box, not only
// its indicator and caption; two pixels in from its right end, past the
// longest caption.
void TestWorkflow::boxTakesAClickAnywhereInItsPlace_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("width");
    for (const layout::Stroj &stroj : layout::stroje)
        QTest::newRow(stroj.id.data()) << QString::fromUtf8(stroj.id.data(), static_cast<qsizetype>(stroj.id.size()))
                                       << stroj.rect.width;
}

void TestWorkflow::boxTakesAClickAnywhereInItsPlace()
{
    QFETCH(QString, id);
    QFETCH(int, width);

    WindowFixture o(sampleMatrixFile());
    QVERIFY(o.showAndLoad());
    o.click(o.workers().at(3));
    auto *box = o.mainWindow->findChild<QCheckBox *>(id);
    QVERIFY(box && box->isEnabled());
    QCOMPARE(box->width(), width);
    const Qt::CheckState before = box->checkState();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(width - 3, box->height() / 2));
    QVERIFY(box->checkState() != before);
}

QTEST_MAIN(TestWorkflow)
#include "test_workflow.moc"
