// Bold that looks bold, and texts that fit their controls whatever face
// the system has.
#include "fonts.h"
#include "look.h"
#include "start.h"

#include <QFontDatabase>
#include <QtTest>

#include <functional>

using namespace kelvor;
using namespace kelvor::testing_support;

namespace {

// How much darker or lighter than the blank the text makes a region.
qint64 ink(const QImage &image, const QRect &region, const std::function<QRgb(int, int)> &blank)
{
    // Each pixel adds its grey difference, so black on white counts 255 and a faint antialiased
    // edge only a little. The blank is a function so that a flat colour or a second picture can
    // serve. QRect's bottom and right are inclusive, hence the <= in both loops.
    qint64 sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(blank(x, y)));
    return sum;
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boldLooksBold_data();
    void boldLooksBold();
    void fallbackFace_data();
    void fallbackFace();
    void textsFitWithEveryFace_data();
    void textsFitWithEveryFace();
};

void TestFonts::initTestCase()
{
    prepareApplication(*qApp);
}

// Ink of the text as drawn bold against the same text drawn regular.
void TestFonts::boldLooksBold_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("control");
    for (const char *face : {"Tahoma", "DejaVu Sans"}) {
        const auto row = [face](const char *what, const char *control) {
            QTest::addRow("%s %s", face, what) << QString::fromLatin1(face) << QString::fromUtf8(control);
        };
        row("heading", "lblNadpis");
        row("group caption", "rgPracovnici");
        row("worker name", "Řezníček Tomáš");
        row("machine caption", "Horizontka");
        row("button", "btnKonec");
    }
}

void TestFonts::boldLooksBold()
{
    QFETCH(QString, face);
    QFETCH(QString, control);
    // The match is exact and sensitive to case. Without the face the system would substitute
    // another one, and the row would measure that instead.
    if (!QFontDatabase::families().contains(face))
        QSKIP("this face is not installed here");

    ShownWindow shown(face);
    QVERIFY(shown.shown);
    QWidget *w = shown.find(control);
    QVERIFY(w);
    // If the control were not bold to begin with, both measurements below would use the regular
    // weight and only show a ratio of 1.
    QVERIFY(w->font().bold());
    // Grabs the control afresh at each call, so the same function measures the bold first and the
    // regular weight after the font is changed.
    const auto textInk = [w] {
        const QImage image = w->grab().toImage();
        if (auto *group = qobject_cast<QGroupBox *>(w)) {
            // Above the frame's top line there is nothing but the caption.
            const QRgb fill = group->palette().color(QPalette::Window).rgb();
            // With a caption 20 pixels high this covers rows 0 to 8 and stays clear of a frame
            // line at row 10.
            const QRect above(0, 0, image.width(), group->fontMetrics().height() / 2 - 1);
            return ink(image, above, [fill](int, int) { return fill; });
        }
        // For the other controls the text is removed for a second picture and then put back.
        // Frame, indicator and background are the same in both and cancel out.
        const QString text = textOf(w);
        setTextOf(w, QString());
        const QImage blank = w->grab().toImage();
        setTextOf(w, text);
        return ink(image, image.rect(), [&blank](int x, int y) { return blank.pixel(x, y); });
    };
    const qint64 bold = textInk();
    QFont regular = w->font();
    regular.setBold(false);
    w->setFont(regular);
    const qint64 plain = textInk();
    // Guards the division, and catches a grab that shows no text at all.
    QVERIFY(plain > 0);
    const double ratio = double(bold) / double(plain);
    qInfo("%s: bold / regular ink %.2f", QTest::currentDataTag(), ratio);
    QVERIFY2(ratio >= 1.3, qPrintable(QString::number(ratio)));
}

void TestFonts::fallbackFace_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("face");
    // Tahoma wins although it is listed second and in lower case; the expected name has the usual
    // capital.
    QTest::newRow("Tahoma present") << QStringList{"DejaVu Sans", "tahoma"} << QStringLiteral("Tahoma");
    // The plain face comes first in the list, so the choice has to follow preference, not the
    // order given.
    QTest::newRow("condensed preferred")
        << QStringList{"DejaVu Sans", "DejaVu Sans Condensed"} << QStringLiteral("DejaVu Sans Condensed");
    QTest::newRow("narrow Liberation")
        << QStringList{"DejaVu Sans", "Liberation Sans Narrow"} << QStringLiteral("Liberation Sans Narrow");
    QTest::newRow("DejaVu only") << QStringList{"DejaVu Sans"} << QStringLiteral("DejaVu Sans");
}

void TestFonts::fallbackFace()
{
    QFETCH(QStringList, families);
    QFETCH(QString, face);
    QCOMPARE(layoutFace(families), face);
}

// Every text against its rectangle: the caption after a radio's or a
// box's indicator, a button's inside its frame and margins, a group's
// caption between its indents.
void TestFonts::textsFitWithEveryFace_data()
{
    QTest::addColumn<QString>("face");
    for (const char *face : {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"})
        QTest::newRow(face) << QString::fromLatin1(face);
    // What a system with none of the faces above gets.
    QTest::newRow("default") << layoutFace({});
}

void TestFonts::textsFitWithEveryFace()
{
    QFETCH(QString, face);
    // True for the first three rows, whose tag is the face itself. The "default" row's tag is no
    // face, so it is neither skipped nor held to an exact family.
    const bool known = QString::fromLatin1(QTest::currentDataTag()) == face;
    if (known && !QFontDatabase::families().contains(face))
        QSKIP("this face is not installed here");

    ShownWindow shown(face);
    QVERIFY(shown.shown);
    QStringList cut;
    QStringList sizes;
    for (QWidget *w : shown.mainWindow->findChildren<QWidget *>()) {
        const QString text = textOf(w);
        if (text.isEmpty())
            continue;
        // QFontInfo tells which face was really matched, while font() only repeats the request.
        // Widths measured in a substitute would say nothing about this row's face.
        if (known)
            QCOMPARE(QFontInfo(w->font()).family(), face);
        const QStyle *s = w->style();
        int needed = QFontMetrics(w->font()).horizontalAdvance(text);
        if (face == QLatin1String("Tahoma") && w->font().bold())
            needed += 1; // struck twice, a pixel apart
        // An indicator takes room on the left only, so it is added once; a button's margin and
        // frame and a group's indent of 8 count on both sides. A label needs just its text.
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            needed += captionLeft(w);
        else if (qobject_cast<QPushButton *>(w))
            needed += 2 * (s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w)
                           + s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w));
        else if (qobject_cast<QGroupBox *>(w))
            needed += 2 * 8;
        // An exact fit passes: 75 needed in a width of 75 is fine, 76 is listed. Failures are
        // collected so that one run names every text that is too wide.
        if (needed > w->width())
            cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(w->width());
        if (!qobject_cast<QRadioButton *>(w) && !qobject_cast<QCheckBox *>(w))
            sizes << QStringLiteral("%1 %2px").arg(w->objectName()).arg(w->font().pixelSize());
    }
    qInfo("%s: %s", qPrintable(face), qPrintable(sizes.join(u", ")));
    // Comes before the verdict, because a failing QVERIFY2 returns at once and would leave no
    // picture.
    keepScreenshot(shown.mainWindow.get(), QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", ")));
}

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
