#include "okno.h"

#include "ioerror.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using namespace kelvor;
using namespace kelvor::testing_support;

namespace {

// Row r, column c holds (r + c) % 2 in the used region; cell [3][5] is
// greyed and [20][20], which no control shows, is set.
Bytes puvodni()
{
    Bytes bytes(441, 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            bytes[21 * r + c] = static_cast<std::uint8_t>((r + c) % 2);
    bytes[21 * 3 + 5] = 2;
    bytes[440] = 1;
    return bytes;
}

// "r,c=v r,c=v" applied to the original file.
Bytes sUpravami(const QString &upravy)
{
    Bytes bytes = puvodni();
    for (const QString &uprava : upravy.split(u' ', Qt::SkipEmptyParts)) {
        const auto casti = uprava.split(QRegularExpression(QStringLiteral("[,=]")));
        bytes[21 * casti[0].toInt() + casti[1].toInt()] = static_cast<std::uint8_t>(casti[2].toInt());
    }
    return bytes;
}

QString povoleni(const Okno &o)
{
    QString s;
    for (const QWidget *w : {static_cast<QWidget *>(o.najdi<QGroupBox>("gbStroje")),
                             static_cast<QWidget *>(o.tlacitko("btnPotvrdit")),
                             static_cast<QWidget *>(o.tlacitko("btnVratit")),
                             static_cast<QWidget *>(o.tlacitko("btnUlozit")),
                             static_cast<QWidget *>(o.tlacitko("btnPrehled")),
                             static_cast<QWidget *>(o.tlacitko("btnKonec"))})
        s += w->isEnabled() ? u'1' : u'0';
    return s;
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
    void loadsOnlyOnTheFirstActivation();
    void firstInputLoadsAWindowNobodyActivated();
    void overviewShowsStoredRowsNotTheBoxes();
    void cancelledOverviewWritesNothing();
};

// The workflow's rules are tested over a model of the controls; these rows
// check that the real widgets reach it, one or two per handler.
// Each row is a sequence of user actions: "sN" select worker N, "bN" click
// machine box N, "p" Potvrdit, "v" Vrátit, "u" Uložit, "k" Konec. Enabled
// states are group, Potvrdit, Vrátit, Uložit, Přehled, Konec.
void TestWorkflow::stateTable_data()
{
    QTest::addColumn<QString>("akce");
    QTest::addColumn<bool>("jenProCteni");
    QTest::addColumn<QString>("povoleno");
    QTest::addColumn<QString>("boxy");
    QTest::addColumn<QString>("souborPo");
    QTest::addColumn<int>("chyba");

    QTest::newRow("right after start only overview and end")
        << "" << false << "000011" << "0000000000" << "" << 0;
    QTest::newRow("selecting shows the row") << "s3" << false << "111011" << "1010121010" << "" << 0;
    QTest::newRow("revert restores three changes")
        << "s3 b0 b1 b2 v" << false << "111011" << "1010121010" << "" << 0;
    QTest::newRow("confirm then save disables save")
        << "s3 b2 p u" << false << "000011" << "1000121010" << "3,2=0" << 0;
    QTest::newRow("greyed box becomes checked, then toggles")
        << "s3 b5 p s4 s3 b5" << false << "111111" << "1010101010" << "" << 0;
    QTest::newRow("failed save leaves save enabled")
        << "s3 b2 p u" << true << "000111" << "0010000000" << "" << 5;
    QTest::newRow("end with unsaved changes keeps the old file")
        << "s3 b2 p k" << false << "000111" << "1000121010" << "" << 0;
}

void TestWorkflow::stateTable()
{
    QFETCH(QString, akce);
    QFETCH(bool, jenProCteni);
    QFETCH(QString, povoleno);
    QFETCH(QString, boxy);
    QFETCH(QString, souborPo);
    QFETCH(int, chyba);

    Okno o(puvodni());
    if (jenProCteni) {
        if (::geteuid() == 0)
            QSKIP("root writes read-only files; this row runs when the test runs unprivileged");
        ::chmod("kvalifikace.hid", 0444);
    }
    QVERIFY(o.ukazANacti());
    for (const QString &krok : akce.split(u' ', Qt::SkipEmptyParts)) {
        const int n = krok.mid(1).toInt();
        switch (krok.at(0).unicode()) {
        case 's': o.klikni(o.pracovnici().at(n)); break;
        case 'b': o.klikni(o.stroje().at(n)); break;
        case 'p': QTest::mouseClick(o.tlacitko("btnPotvrdit"), Qt::LeftButton); break;
        case 'v': QTest::mouseClick(o.tlacitko("btnVratit"), Qt::LeftButton); break;
        case 'u': QTest::mouseClick(o.tlacitko("btnUlozit"), Qt::LeftButton); break;
        case 'k': QTest::mouseClick(o.tlacitko("btnKonec"), Qt::LeftButton); break;
        default: QFAIL(qPrintable("unknown action " + krok));
        }
    }

    QCOMPARE(povoleni(o), povoleno);
    QCOMPARE(o.stavyBoxu(), boxy);
    QCOMPARE(readBytes("kvalifikace.hid"), sUpravami(souborPo));
    // A read-only file cannot be opened for writing, so it starts like a
    // missing one; the save then fails on it.
    std::vector<std::string> ocekavane;
    if (jenProCteni)
        ocekavane.push_back("Soubor s kompetencemi neexistuje");
    if (chyba)
        ocekavane.push_back(ioErrorMessage(chyba));
    std::vector<std::string> zobrazene;
    for (const Zprava &zprava : o.zpravy)
        zobrazene.push_back(zprava.text);
    QCOMPARE(zobrazene, ocekavane);
    if (chyba) {
        QVERIFY(o.zpravy.back().ikona == Zprava::Ikona::Chyba);
        QCOMPARE(QString::fromStdString(o.zpravy.back().titulek), QStringLiteral("test_workflow")); // the executable's name
    }
    QCOMPARE(o.okno->isVisible(), !akce.endsWith(u'k'));
}

// Not on Konec, where the first Space would end the program.
void TestWorkflow::keyboardStartsOnTheFirstWorker()
{
    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    QCOMPARE(QApplication::focusWidget(), o.pracovnici().at(0));
}

void TestWorkflow::keyboardMovesTheSelection()
{
    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    o.klikni(o.pracovnici().at(3));
    QTest::keyClick(o.pracovnici().at(3), Qt::Key_Down);
    QVERIFY(o.pracovnici().at(4)->isChecked());
    QCOMPARE(o.stavyBoxu(), QStringLiteral("0101010101"));
    QCOMPARE(povoleni(o), QStringLiteral("111011"));
}

// Confirming and saving disable the button that has the keyboard; focus
// then goes where the user's next step is, never down the chain to Konec,
// where one Space too many would end the program with the change unsaved.
void TestWorkflow::focusGoesToTheNextStep_data()
{
    QTest::addColumn<int>("spaces");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("souborPo");
    QTest::newRow("confirming hands on to save") << 1 << QStringLiteral("Uložit") << "";
    QTest::newRow("saving hands on to the worker") << 2 << QStringLiteral("Fikar Igor") << "3,2=0";
    QTest::newRow("one Space too many changes nothing") << 3 << QStringLiteral("Fikar Igor") << "3,2=0";
}

void TestWorkflow::focusGoesToTheNextStep()
{
    QFETCH(int, spaces);
    QFETCH(QString, focused);
    QFETCH(QString, souborPo);

    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    o.klikni(o.pracovnici().at(3));
    o.klikni(o.stroje().at(2));
    o.tlacitko("btnPotvrdit")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < spaces; ++i) {
        QVERIFY2(QApplication::focusWidget(), "the keyboard went nowhere");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }

    auto *naFokusu = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QVERIFY(naFokusu);
    QCOMPARE(naFokusu->text(), focused);
    QVERIFY(o.okno->isVisible());
    QCOMPARE(readBytes("kvalifikace.hid"), sUpravami(souborPo));
    QVERIFY(o.pracovnici().at(3)->isChecked());
}

void TestWorkflow::loadsOnlyOnTheFirstActivation()
{
    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    writeBytes("kvalifikace.hid", Bytes(441, 1));
    QWidget jine;
    jine.show();
    jine.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&jine));
    o.okno->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(o.okno.get()));
    QCoreApplication::sendPostedEvents(o.okno.get(), QEvent::MetaCall);
    o.klikni(o.pracovnici().at(3));
    QCOMPARE(o.stavyBoxu(), QStringLiteral("1010121010"));
}

// Without a window manager nobody activates the window; the load must still
// come before the first input is handled.
void TestWorkflow::firstInputLoadsAWindowNobodyActivated()
{
    Okno o(std::nullopt);
    QVERIFY(o.zpravy.empty());
    QKeyEvent stisk(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(o.pracovnici().at(0), &stisk);
    QCOMPARE(o.zpravy.size(), std::size_t(1));
    QCOMPARE(o.zpravy[0].text, std::string("Soubor s kompetencemi neexistuje"));
    QApplication::sendEvent(o.pracovnici().at(0), &stisk);
    QCOMPARE(o.zpravy.size(), std::size_t(1));
}

void TestWorkflow::overviewShowsStoredRowsNotTheBoxes()
{
    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    o.cestaPrehledu = o.cwd.dir().string().c_str() + QStringLiteral("/prehled");
    o.klikni(o.pracovnici().at(0));
    o.klikni(o.stroje().at(1)); // confirmed below
    QTest::mouseClick(o.tlacitko("btnPotvrdit"), Qt::LeftButton);
    o.klikni(o.pracovnici().at(1));
    o.klikni(o.stroje().at(1)); // left unconfirmed
    const QString predtim = povoleni(o);
    QTest::mouseClick(o.tlacitko("btnPrehled"), Qt::LeftButton);

    QVERIFY(o.zpravy.empty());
    QCOMPARE(povoleni(o), predtim);
    QFile prehled(o.cestaPrehledu);
    QVERIFY(prehled.open(QIODevice::ReadOnly));
    const QList<QByteArray> radky = prehled.readAll().split('\n');
    QCOMPARE(radky.size(), 14); // 13 lines, each ending in CR LF
    const auto znacka = [&radky](int r, int c) { return radky[2 + r].at(20 + 7 * c + 3); };
    QCOMPARE(znacka(0, 1), ' '); // confirmed: the click took the mark away
    QCOMPARE(znacka(1, 1), ' '); // unconfirmed: the click does not count
    QCOMPARE(znacka(1, 0), 'X');
    QCOMPARE(znacka(3, 5), ' '); // a greyed cell prints blank
}

void TestWorkflow::cancelledOverviewWritesNothing()
{
    Okno o(puvodni());
    QVERIFY(o.ukazANacti());
    const QString predtim = povoleni(o);
    QTest::mouseClick(o.tlacitko("btnPrehled"), Qt::LeftButton);
    QVERIFY(o.zpravy.empty());
    QCOMPARE(povoleni(o), predtim);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(o.cwd.dir()), {}), 1);
}

QTEST_MAIN(TestWorkflow)
#include "test_workflow.moc"
