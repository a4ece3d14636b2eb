// A start as the installed program makes it, from a copy laid out as an
// install: bin/ with this test, share/kelvor/fonts with its links to Wine's
// Tahoma and fontconfig's cache of that folder (tests/e2e/font_folder.sh).
// Run once with Tahoma there and once with Wine's fonts hidden, while the
// cache still lists Tahoma: either way every caption fits its box.
#include "fonts.h"
#include "look.h"
#include "start.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QtTest>

using namespace kelvor;
using namespace kelvor::testing_support;

class TestFontFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tahomaFromTheFolder();
    void withoutTahomaAnotherFace();

private:
    void expectEveryCaptionFits(const QString &face);
};

void TestFontFolder::initTestCase()
{
    prepareApplication(*qApp);
}

void TestFontFolder::tahomaFromTheFolder()
{
    QCOMPARE(installedLayoutFace(), QStringLiteral("Tahoma"));
    expectEveryCaptionFits(installedLayoutFace());
}

void TestFontFolder::withoutTahomaAnotherFace()
{
    const QString face = installedLayoutFace();
    QVERIFY2(!isTahoma(face), "Tahoma's files are gone, yet the window is laid out in it");
    expectEveryCaptionFits(face);
}

// A caption that does not fit is cut at its box's right edge: the last
// column holds ink that the same box without its caption does not.
void TestFontFolder::expectEveryCaptionFits(const QString &face)
{
    ShownWindow shown(face);
    QVERIFY(shown.shown);
    QVERIFY(shown.selectWorker(0)); // the machines' captions drawn enabled
    QStringList cut;
    int boxes = 0;
    for (QAbstractButton *box : shown.mainWindow->findChildren<QAbstractButton *>()) {
        if (!qobject_cast<QRadioButton *>(box) && !qobject_cast<QCheckBox *>(box))
            continue;
        ++boxes;
        const QImage drawn = box->grab().toImage();
        const QString text = box->text();
        box->setText(QString());
        const QImage blank = box->grab().toImage();
        box->setText(text);
        const int edge = drawn.width() - 1;
        for (int y = 0; y < drawn.height(); ++y) {
            if (drawn.pixel(edge, y) != blank.pixel(edge, y)) {
                cut << text;
                break;
            }
        }
    }
    qInfo("%s: %d boxes", qPrintable(face), boxes);
    keepScreenshot(shown.mainWindow.get(), QStringLiteral("font-folder-") + face);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut at the edge: ") + cut.join(u", ")));
}

QTEST_MAIN(TestFontFolder)
#include "test_font_folder.moc"
