#pragma once

#include "kelvor_f.h"
#include "kvalifikace.h"
#include "zpravy.h"

#include "../support/tempdir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <optional>

namespace kelvor::testing_support {

// The window in a fresh current directory, with its boxes and the report's
// path answered by the test instead of a person.
class WindowFixture {
public:
    explicit WindowFixture(const std::optional<Bytes> &file)
    {
        if (file)
            writeBytes(SouborKvalifikace::jmeno.data(), *file);
        mainWindow = std::make_unique<TfrmHlavni>();
        mainWindow->setShowMessage([this](const Zprava &message) { messages.push_back(message); });
        mainWindow->setAskReportPath([this] { return reportPath; });
    }

    bool showAndLoad()
    {
        mainWindow->show();
        if (!QTest::qWaitForWindowActive(mainWindow.get()))
            return false;
        // The activation schedules the load; run it now.
        QCoreApplication::sendPostedEvents(mainWindow.get(), QEvent::MetaCall);
        return true;
    }

    template <typename T> T *find(const char *name) const
    {
        return mainWindow->findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    QList<QRadioButton *> workers() const
    {
        return find<QGroupBox>("rgPracovnici")->findChildren<QRadioButton *>();
    }
    QList<QCheckBox *> machines() const { return find<QGroupBox>("gbStroje")->findChildren<QCheckBox *>(); }

    void click(QAbstractButton *button) const
    {
        // On the indicator or the caption's start, where a person clicks.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    QString boxStates() const
    {
        QString states;
        for (const QCheckBox *box : machines())
            states += QChar(u'0' + (box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0));
        return states;
    }

    TempCwd cwd;
    std::unique_ptr<TfrmHlavni> mainWindow;
    std::vector<Zprava> messages;
    QString reportPath;
};

} // namespace kelvor::testing_support
