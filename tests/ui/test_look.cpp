// What a person sees: text contrast under light and dark schemes, the focus
// indicator, bold that looks bold, texts that fit with another face, and
// group captions set into the frame.
#include "kelvor_f.h"
#include "start.h"

#include "../support/tempdir.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace kelvor;
using kelvor::testing_support::TempCwd;

namespace {

// A dark scheme as qt6ct's "darker" gives it: light text on dark grey.
QPalette darkPalette()
{
    return QPalette(QColor(53, 53, 53), QColor(53, 53, 53));
}

double luminance(QColor colour)
{
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text's own colour is its strongest pixel; the rest is antialiasing.
double strongestContrast(const QImage &image, const QRect &region, QColor background)
{
    double best = 1.0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), background));
    return best;
}

// How much darker or lighter than the blank the text makes a region.
qint64 ink(const QImage &image, const QRect &region, const std::function<QRgb(int, int)> &blank)
{
    qint64 sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(blank(x, y)));
    return sum;
}

QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

void setTextOf(QWidget *w, const QString &text)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
}

// Where a radio button's or check box's caption starts.
int captionLeft(const QWidget *w)
{
    const QStyle *s = w->style();
    if (qobject_cast<const QRadioButton *>(w))
        return s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
               + s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    return s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
           + s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
}

// Kept in the build folder for a person to look at.
void keepScreenshot(QWidget *window, const QString &name)
{
    QString file = QStringLiteral(QT_TESTCASE_BUILDDIR "/look-%1.png").arg(name);
    window->grab().save(file.replace(u' ', u'-'));
}

const QColor clSkyBlue(166, 202, 240);
const QColor gradientInactiveCaption(215, 228, 242);

} // namespace

class TestLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textContrast_data();
    void textContrast();
    void focusIndicatorStandsOut_data();
    void focusIndicatorStandsOut();
    void boldLooksBold_data();
    void boldLooksBold();
    void fallbackFace_data();
    void fallbackFace();
    void textsFitWithEveryFace_data();
    void textsFitWithEveryFace();
    void groupCaptionSitsInTheFrame_data();
    void groupCaptionSitsInTheFrame();

private:
    void open(const QString &face = installedLayoutFace());
    QWidget *find(const QString &name) const;
    // Selects a worker, so the machine group is usable.
    void selectWorker(int index) const;

    QPalette light;
    std::unique_ptr<TempCwd> cwd;
    std::unique_ptr<TfrmHlavni> okno;
};

void TestLook::initTestCase()
{
    pripravAplikaci(*qApp);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    light = QApplication::style()->standardPalette();
}

void TestLook::init()
{
    QApplication::setPalette(light);
    cwd = std::make_unique<TempCwd>();
}

void TestLook::cleanup()
{
    okno.reset();
    cwd.reset();
}

void TestLook::open(const QString &face)
{
    okno = std::make_unique<TfrmHlavni>(nullptr, face);
    okno->setShowMessage([](const Zprava &) {});
    okno->show();
    QVERIFY(QTest::qWaitForWindowActive(okno.get()));
    // The activation schedules the load; run it now.
    QCoreApplication::sendPostedEvents(okno.get(), QEvent::MetaCall);
}

QWidget *TestLook::find(const QString &name) const
{
    if (auto *w = okno->findChild<QWidget *>(name))
        return w;
    for (QAbstractButton *b : okno->findChildren<QAbstractButton *>())
        if (b->text() == name)
            return b;
    return nullptr;
}

void TestLook::selectWorker(int index) const
{
    okno->findChild<QGroupBox *>(QStringLiteral("rgPracovnici"))->findChildren<QRadioButton *>().at(index)->click();
    QVERIFY(okno->findChild<QGroupBox *>(QStringLiteral("gbStroje"))->isEnabled());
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

    if (dark)
        QApplication::setPalette(darkPalette());
    open();
    selectWorker(0);
    QWidget *w = find(control);
    QVERIFY(w);
    const QImage image = w->grab().toImage();
    QRect region = image.rect();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        region = QRect(8, 0, QFontMetrics(group->font()).horizontalAdvance(group->title()), group->fontMetrics().height());
    else if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QPushButton *>(w))
        region.setLeft(captionLeft(w));
    else if (qobject_cast<QPushButton *>(w))
        region = region.adjusted(4, 4, -4, -4);
    const QColor background = fixed.isValid() ? fixed : QColor(image.pixel(4, image.height() / 2));
    if (fixed.isValid())
        QCOMPARE(QColor(image.pixel(image.width() - 2, 1)), fixed);
    const double measured = strongestContrast(image, region, background);
    qInfo("%s: %.2f:1", QTest::currentDataTag(), measured);
    keepScreenshot(okno.get(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QVERIFY2(measured >= 4.5, qPrintable(QString::number(measured)));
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

    open();
    selectWorker(0);
    QWidget *w = find(control);
    // As on Windows, the indicator shows once the keyboard has been used.
    QWidget *elsewhere = find(QStringLiteral("btnKonec"));
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(elsewhere, Qt::Key_Tab);
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    const QImage unfocused = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->hasFocus());
    const QImage focused = w->grab().toImage();

    int changed = 0;
    double best = 1.0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = captionLeft(w) - 2; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                ++changed;
                best = std::max(best, contrast(QColor(focused.pixel(x, y)), groupColour));
            }
    qInfo("%s focus: %d pixels, %.2f:1", QTest::currentDataTag(), changed, best);
    QVERIFY(changed >= 20);
    QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
}

// Ink of the text as drawn bold against the same text drawn regular.
void TestLook::boldLooksBold_data()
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

void TestLook::boldLooksBold()
{
    QFETCH(QString, face);
    QFETCH(QString, control);
    if (!QFontDatabase::families().contains(face))
        QSKIP("this face is not installed here");

    open(face);
    QWidget *w = find(control);
    QVERIFY(w);
    QVERIFY(w->font().bold());
    const auto textInk = [w] {
        const QImage image = w->grab().toImage();
        if (auto *group = qobject_cast<QGroupBox *>(w)) {
            // Above the frame's top line there is nothing but the caption.
            const QRgb fill = group->palette().color(QPalette::Window).rgb();
            const QRect above(0, 0, image.width(), group->fontMetrics().height() / 2 - 1);
            return ink(image, above, [fill](int, int) { return fill; });
        }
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
    QVERIFY(plain > 0);
    const double ratio = double(bold) / double(plain);
    qInfo("%s: bold / regular ink %.2f", QTest::currentDataTag(), ratio);
    QVERIFY2(ratio >= 1.3, qPrintable(QString::number(ratio)));
}

void TestLook::fallbackFace_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("face");
    QTest::newRow("Tahoma present") << QStringList{"DejaVu Sans", "tahoma"} << QStringLiteral("Tahoma");
    QTest::newRow("condensed preferred")
        << QStringList{"DejaVu Sans", "DejaVu Sans Condensed"} << QStringLiteral("DejaVu Sans Condensed");
    QTest::newRow("narrow Liberation")
        << QStringList{"DejaVu Sans", "Liberation Sans Narrow"} << QStringLiteral("Liberation Sans Narrow");
    QTest::newRow("DejaVu only") << QStringList{"DejaVu Sans"} << QStringLiteral("DejaVu Sans");
}

void TestLook::fallbackFace()
{
    QFETCH(QStringList, families);
    QFETCH(QString, face);
    QCOMPARE(layoutFace(families), face);
}

// Every text against its rectangle: the caption after a radio's or a
// box's indicator, a button's inside its frame and margins, a group's
// caption between its indents.
void TestLook::textsFitWithEveryFace_data()
{
    QTest::addColumn<QString>("face");
    for (const char *face : {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"})
        QTest::newRow(face) << QString::fromLatin1(face);
    // What a system with none of the faces above gets.
    QTest::newRow("default") << layoutFace({});
}

void TestLook::textsFitWithEveryFace()
{
    QFETCH(QString, face);
    const bool known = QString::fromLatin1(QTest::currentDataTag()) == face;
    if (known && !QFontDatabase::families().contains(face))
        QSKIP("this face is not installed here");

    open(face);
    QStringList cut;
    QStringList sizes;
    for (QWidget *w : okno->findChildren<QWidget *>()) {
        const QString text = textOf(w);
        if (text.isEmpty())
            continue;
        if (known)
            QCOMPARE(QFontInfo(w->font()).family(), face);
        const QStyle *s = w->style();
        int needed = QFontMetrics(w->font()).horizontalAdvance(text);
        if (face == QLatin1String("Tahoma") && w->font().bold())
            needed += 1; // struck twice, a pixel apart
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            needed += captionLeft(w);
        else if (qobject_cast<QPushButton *>(w))
            needed += 2 * (s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w)
                           + s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w));
        else if (qobject_cast<QGroupBox *>(w))
            needed += 2 * 8;
        if (needed > w->width())
            cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(w->width());
        if (!qobject_cast<QRadioButton *>(w) && !qobject_cast<QCheckBox *>(w))
            sizes << QStringLiteral("%1 %2px").arg(w->objectName()).arg(w->font().pixelSize());
    }
    qInfo("%s: %s", qPrintable(face), qPrintable(sizes.join(u", ")));
    keepScreenshot(okno.get(), QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", ")));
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

    open();
    selectWorker(0);
    auto *group = okno->findChild<QGroupBox *>(control);
    const QImage image = group->grab().toImage();
    const QRgb fill = group->palette().color(QPalette::Window).rgb();
    const int captionHeight = group->fontMetrics().height();
    const int captionWidth = group->fontMetrics().horizontalAdvance(group->title());

    int lineY = 0;
    while (lineY < image.height() && image.pixel(3, lineY) == fill)
        ++lineY;
    QVERIFY2(std::abs(lineY - captionHeight / 2) <= 1, qPrintable(QString::number(lineY)));
    const QRgb line = image.pixel(3, lineY);
    QCOMPARE(image.pixel(image.width() - 4, lineY), line);

    // Where the caption is, the line is not.
    int lineUnderCaption = 0;
    for (int x = 8; x < 8 + captionWidth; ++x)
        lineUnderCaption += image.pixel(x, lineY) == line;
    QVERIFY2(lineUnderCaption < captionWidth / 3, qPrintable(QString::number(lineUnderCaption)));

    // The caption's first stroke, above the line and below it.
    int firstAbove = image.width();
    int firstBelow = image.width();
    for (int x = 3; x < 20; ++x)
        for (int y = 0; y < captionHeight; ++y) {
            if (image.pixel(x, y) == fill || std::abs(y - lineY) <= 1)
                continue;
            int &first = y < lineY ? firstAbove : firstBelow;
            first = std::min(first, x);
        }
    QVERIFY2(firstAbove >= 7 && firstAbove <= 11, qPrintable(QString::number(firstAbove)));
    QVERIFY2(firstBelow >= 7 && firstBelow <= 11, qPrintable(QString::number(firstBelow)));
}

QTEST_MAIN(TestLook)
#include "test_look.moc"
