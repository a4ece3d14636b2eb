// Enter on a focused button of the window: one press, one click, and only
// the plain key; a held key's repeats and Enter with a modifier click nothing.
#include "enter_key.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestEnterKey : public QObject {
    Q_OBJECT

private slots:
    void clicksOncePerPlainPress_data();
    void clicksOncePerPlainPress();
};

void TestEnterKey::clicksOncePerPlainPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << 1;
    // Qt marks the keypad's Enter with KeypadModifier, so this row guards against a filter that
    // takes any set modifier for a reason to ignore the key.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 1;
    QTest::newRow("held Enter repeating") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << 0;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << false << 0;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0;
}

void TestEnterKey::clicksOncePerPlainPress()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, repeat);
    QFETCH(int, clicks);
    QPushButton button(QStringLiteral("Uložit"));
    kelvor::clickOnEnter(&button);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // Built by hand because the last argument sets the auto-repeat flag, which alone tells the
    // held key's row from the plain one.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
    // Sent straight to the button, which therefore needs neither a window nor the focus. No event
    // loop runs before the count is read, so a click emitted later from a timer would not be
    // counted.
    QCoreApplication::sendEvent(&button, &press);
    QCOMPARE(clicked.count(), clicks);
}

QTEST_MAIN(TestEnterKey)
#include "test_enter_key.moc"
