/*
 * Turns a plain Enter press on a button into click() through an event filter that the button
 * itself owns and deletes.
 */
#include "enter_key.h"

#include <QKeyEvent>
#include <QPushButton>

namespace kelvor {

namespace {

class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || !isPlainEnter(*static_cast<QKeyEvent *>(e)))
            return false;
        // A held key repeats; Space clicks once per press, and so does Enter.
        if (!static_cast<QKeyEvent *>(e)->isAutoRepeat())
            static_cast<QPushButton *>(watched)->click();
        // Repeats are swallowed too, so a held Enter does not travel on to the parent widget.
        return true;
    }

private:
    static bool isPlainEnter(const QKeyEvent &key)
    {
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, hence the mask; Ctrl+Enter keeps a modifier
        // and passes through.
        return enter && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }
};

} // namespace

void clickOnEnter(QPushButton *button)
{
    button->installEventFilter(new EnterClicks(button));
}

} // namespace kelvor
