// What a person sees of the window: text contrast under light and dark
// schemes and under a dark style, the light look itself, the focus
// indicator, group captions set into the frame.
#include "layout.h"
#include "look.h"
#include "start.h"

#include <QStyleFactory>
#include <QtTest>

#include <cmath>

using namespace kelvor;
using namespace kelvor::testing_support;

namespace {

// A dark scheme as qt6ct's "darker" gives it: light text on dark grey.
QPalette darkPalette()
{
    // Given only the button and window colours, Qt works out the others, and for a window this
    // dark it picks light text.
    return QPalette(QColor(53, 53, 53), QColor(53, 53, 53));
}

double luminance(QColor colour)
{
    // Undoes the sRGB curve so that the channels can be added as light; black comes out as 0 and
    // white as 1.
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(QColor a, QColor b)
{
    // The order of the arguments does not matter. Black on white gives 1.05 / 0.05 = 21, two equal
    // colours give 1.
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text's own colour is its strongest pixel; the rest is antialiasing.
double strongestContrast(const QImage &image, const QRect &region, QColor background)
{
    // 1 is the lowest contrast there is, so a region without text stays there and fails the
    // caller's limit.
    double best = 1.0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), background));
    return best;
}

// The same fills that test_layout.cpp expects of the two groups; a change of colour has to be made
// in both places.
const QColor clSkyBlue(166, 202, 240);
const QColor gradientInactiveCaption(215, 228, 242);

} // namespace

class TestLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void textContrast_data();
    void textContrast();
    void namesReadUnderADarkStyle_data();
    void namesReadUnderADarkStyle();
    void lightLookUnchanged();
    void focusIndicatorStandsOut_data();
    void focusIndicatorStandsOut();
    void groupCaptionSitsInTheFrame_data();
    void groupCaptionSitsInTheFrame();

private:
    QPalette light_;
};

// A style given at the start (QT_STYLE_OVERRIDE) is kept: it polishes the
// application as a style set later does not.
static bool styleFromStart()
{
    return !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE");
}

void TestLook::initTestCase()
{
    prepareApplication(*qApp);
    if (!styleFromStart())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    light_ = QApplication::style()->standardPalette();
}

void TestLook::init()
{
    if (!styleFromStart())
        QApplication::setPalette(light_);
}

// Text on the fixed colours is black in any scheme; text on the system's
// colours follows the scheme. Both at least 4.5:1.
void TestLook::textContrast_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("fixed"); // invalid: the system's colour

    for (const bool dark : {false, true}) {
        const QByteArray scheme = dark ? "dark " : "light ";
        const auto row = [&](const char *what, const char *control, QColor fixed) {
            QTest::newRow(scheme + what) << dark << QString::fromUtf8(control) << fixed;
        };
        row("heading", "lblNadpis", QColor());
        // Black on this blue reaches about 12:1, white only about 1.7:1, so a caption that
        // followed the dark scheme's light text would fail.
        row("worker list caption", "rgPracovnici", clSkyBlue);
        row("worker name", "Fikar Igor", clSkyBlue);
        row("machine group caption", "gbStroje", gradientInactiveCaption);
        row("machine caption", "Vrtacka", gradientInactiveCaption);
        row("button", "btnKonec", QColor());
    }
}

void TestLook::textContrast()
{
    QFETCH(bool, dark);
    QFETCH(QString, control);
    QFETCH(QColor, fixed);

    // Set before the window is built, so the window starts out in the dark scheme.
    if (dark)
        QApplication::setPalette(darkPalette());
    ShownWindow shown;
    QVERIFY(shown.shown);
    // Enables the machine boxes; otherwise their greyed text would be measured.
    QVERIFY(shown.selectWorker(0));
    QWidget *w = shown.find(control);
    QVERIFY(w);
    const QImage image = w->grab().toImage();
    // Narrowed below to where the text is, because the strongest pixel counts and a dark frame or
    // indicator could pass for text. A label keeps its whole picture.
    QRect region = image.rect();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        region = QRect(8, 0, QFontMetrics(group->font()).horizontalAdvance(group->title()), group->fontMetrics().height());
    else if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QPushButton *>(w))
        region.setLeft(captionLeft(w));
    else if (qobject_cast<QPushButton *>(w))
        region = region.adjusted(4, 4, -4, -4);
    // The scheme decides the system's colour, so it is read from the picture near the left edge at
    // half height.
    const QColor background = fixed.isValid() ? fixed : QColor(image.pixel(4, image.height() / 2));
    // Makes sure the fixed colour was really painted, in a corner away from the caption, before
    // contrast is worked out against it.
    if (fixed.isValid())
        QCOMPARE(QColor(image.pixel(image.width() - 2, 1)), fixed);
    const double measured = strongestContrast(image, region, background);
    qInfo("%s: %.2f:1", QTest::currentDataTag(), measured);
    keepScreenshot(shown.mainWindow.get(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QVERIFY2(measured >= 4.5, qPrintable(QString::number(measured)));
}

// adwaita-qt's dark style writes a box's caption in its light text colour
// (seen only when the program starts with it, QT_STYLE_OVERRIDE),
// which Fusion does not: on the fixed colours every name is still black or
// white, whichever reads.
void TestLook::namesReadUnderADarkStyle_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("fixed");
    for (const std::string_view name : layout::pracovnici)
        QTest::newRow(name.data()) << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) << clSkyBlue;
    for (const layout::Stroj &stroj : layout::stroje)
        QTest::newRow(stroj.id.data()) << QString::fromUtf8(stroj.id.data(), static_cast<qsizetype>(stroj.id.size()))
                                       << gradientInactiveCaption;
}

void TestLook::namesReadUnderADarkStyle()
{
    QFETCH(QString, control);
    QFETCH(QColor, fixed);

    if (!styleFromStart())
        QSKIP("run by test_look_adwaita_dark, which starts with the style");
    QCOMPARE(QApplication::style()->name(), QStringLiteral("adwaita-dark"));
    ShownWindow shown;
    QVERIFY(shown.shown);
    QVERIFY(shown.selectWorker(0));
    QWidget *w = shown.find(control);
    QVERIFY(w);
    const QImage image = w->grab().toImage();
    QCOMPARE(QColor(image.pixel(image.width() - 2, 1)), fixed);
    const double measured = strongestContrast(image, image.rect().adjusted(captionLeft(w), 0, 0, 0), fixed);
    qInfo("%s: %.2f:1", QTest::currentDataTag(), measured);
    keepScreenshot(shown.mainWindow.get(), QStringLiteral("adwaita-dark"));
    QVERIFY2(measured >= 4.5, qPrintable(QString::number(measured)));
}

// The default look, as the design has it, to the pixel.
void TestLook::lightLookUnchanged()
{
    ShownWindow shown;
    QVERIFY(shown.shown);
    QVERIFY(shown.selectWorker(0));
    const QImage image = shown.mainWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = QImage(QFINDTESTDATA("look-light.png")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());
    QCOMPARE(image.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != expected.pixel(x, y);
    keepScreenshot(shown.mainWindow.get(), QStringLiteral("light-window"));
    QCOMPARE(differing, 0);
}

void TestLook::focusIndicatorStandsOut_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("groupColour");
    QTest::newRow("worker") << QStringLiteral("Fikar Igor") << clSkyBlue;
    QTest::newRow("machine") << QStringLiteral("Vrtacka") << gradientInactiveCaption;
}

void TestLook::focusIndicatorStandsOut()
{
    QFETCH(QString, control);
    QFETCH(QColor, groupColour);

    ShownWindow shown;
    QVERIFY(shown.shown);
    QVERIFY(shown.selectWorker(0));
    QWidget *w = shown.find(control);
    // As on Windows, the indicator shows once the keyboard has been used.
    QWidget *elsewhere = shown.find(QStringLiteral("btnKonec"));
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(elsewhere, Qt::Key_Tab);
    // The Tab moved the focus on from btnKonec. It is put back so that the control under test is
    // surely without focus in the first picture.
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    const QImage unfocused = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->hasFocus());
    const QImage focused = w->grab().toImage();

    int changed = 0;
    double best = 1.0;
    // Starts two pixels left of the caption, so a highlight on the round or square indicator
    // itself does not count as the focus mark.
    for (int y = 0; y < focused.height(); ++y)
        for (int x = captionLeft(w) - 2; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                ++changed;
                best = std::max(best, contrast(QColor(focused.pixel(x, y)), groupColour));
            }
    qInfo("%s focus: %d pixels, %.2f:1", QTest::currentDataTag(), changed, best);
    // A few stray pixels are not enough, however strong their contrast.
    QVERIFY(changed >= 20);
    QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
}

// As Windows draws a group box: the top line runs through the caption's
// middle, broken where the caption is, which starts a few pixels in.
void TestLook::groupCaptionSitsInTheFrame_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("workers") << QStringLiteral("rgPracovnici");
    QTest::newRow("machines") << QStringLiteral("gbStroje");
}

void TestLook::groupCaptionSitsInTheFrame()
{
    QFETCH(QString, control);

    ShownWindow shown;
    QVERIFY(shown.shown);
    QVERIFY(shown.selectWorker(0));
    auto *group = shown.mainWindow->findChild<QGroupBox *>(control);
    const QImage image = group->grab().toImage();
    const QRgb fill = group->palette().color(QPalette::Window).rgb();
    const int captionHeight = group->fontMetrics().height();
    const int captionWidth = group->fontMetrics().horizontalAdvance(group->title());

    int lineY = 0;
    // Column 3 lies left of the caption, so the first pixel that differs from the fill is the
    // frame's top line. If there is none, lineY ends at the image height and the next check fails
    // before that row is read.
    while (lineY < image.height() && image.pixel(3, lineY) == fill)
        ++lineY;
    // A caption 20 pixels high puts the line at row 9, 10 or 11.
    QVERIFY2(std::abs(lineY - captionHeight / 2) <= 1, qPrintable(QString::number(lineY)));
    const QRgb line = image.pixel(3, lineY);
    QCOMPARE(image.pixel(image.width() - 4, lineY), line);

    // Where the caption is, the line is not.
    int lineUnderCaption = 0;
    for (int x = 8; x < 8 + captionWidth; ++x)
        lineUnderCaption += image.pixel(x, lineY) == line;
    // Some caption pixels may happen to share the line's colour. With a caption 90 wide up to 29
    // are let through, while an unbroken line would give 90.
    QVERIFY2(lineUnderCaption < captionWidth / 3, qPrintable(QString::number(lineUnderCaption)));

    // The caption's first stroke, above the line and below it.
    int firstAbove = image.width();
    // The image width stands for "no stroke found" and fails the upper limit below.
    int firstBelow = image.width();
    for (int x = 3; x < 20; ++x)
        for (int y = 0; y < captionHeight; ++y) {
            // Skips the line and one row on either side of it, so the frame left of the caption is
            // not taken for a letter.
            if (image.pixel(x, y) == fill || std::abs(y - lineY) <= 1)
                continue;
            int &first = y < lineY ? firstAbove : firstBelow;
            first = std::min(first, x);
        }
    // Both captions start with P, whose upright stroke runs above and below the line. The limits
    // allow for an indent of 8 and the letter's own side space.
    QVERIFY2(firstAbove >= 7 && firstAbove <= 11, qPrintable(QString::number(firstAbove)));
    QVERIFY2(firstBelow >= 7 && firstBelow <= 11, qPrintable(QString::number(firstBelow)));
}

QTEST_MAIN(TestLook)
#include "test_look.moc"
