#pragma once

// A window shown for a look at its pixels, and what such looks share.
#include "fonts.h"
#include "kelvor_f.h"

#include "../support/tempdir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include <memory>

namespace kelvor::testing_support {

inline QString textOf(const QWidget *w)
{
    if (w->isWindow())
        return w->windowTitle();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

inline void setTextOf(QWidget *w, const QString &text)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
}

// Where a radio button's or check box's caption starts.
inline int captionLeft(const QWidget *w)
{
    const QStyle *s = w->style();
    if (qobject_cast<const QRadioButton *>(w))
        return s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
               + s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    return s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
           + s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
}

// Kept in the build folder for a person to look at.
inline void keepScreenshot(QWidget *window, const QString &name)
{
    QString file = QStringLiteral(QT_TESTCASE_BUILDDIR "/look-%1.png").arg(name);
    window->grab().save(file.replace(u' ', u'-'));
}

// The window in a fresh current directory, its boxes answered by nobody.
class ShownWindow {
public:
    explicit ShownWindow(const QString &face = installedLayoutFace())
    {
        mainWindow = std::make_unique<TfrmHlavni>(nullptr, face);
        mainWindow->setShowMessage([](const Zprava &) {});
        mainWindow->show();
        shown = QTest::qWaitForWindowActive(mainWindow.get());
        // The activation schedules the load; run it now.
        QCoreApplication::sendPostedEvents(mainWindow.get(), QEvent::MetaCall);
    }

    // By object name, or by text for the workers, who have no names.
    QWidget *find(const QString &name) const
    {
        if (auto *w = mainWindow->findChild<QWidget *>(name))
            return w;
        for (QAbstractButton *b : mainWindow->findChildren<QAbstractButton *>())
            if (b->text() == name)
                return b;
        return nullptr;
    }

    // Selecting a worker makes the machine group usable.
    bool selectWorker(int index) const
    {
        mainWindow->findChild<QGroupBox *>(QStringLiteral("rgPracovnici"))->findChildren<QRadioButton *>().at(index)->click();
        return mainWindow->findChild<QGroupBox *>(QStringLiteral("gbStroje"))->isEnabled();
    }

    TempCwd cwd;
    std::unique_ptr<TfrmHlavni> mainWindow;
    bool shown = false;
};

} // namespace kelvor::testing_support
