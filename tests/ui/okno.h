#pragma once

#include "kelvor_f.h"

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
class Okno {
public:
    explicit Okno(const std::optional<Bytes> &soubor)
    {
        if (soubor)
            writeBytes("kvalifikace.hid", *soubor);
        okno = std::make_unique<TfrmHlavni>();
        okno->setShowMessage([this](const Zprava &zprava) { zpravy.push_back(zprava); });
        okno->setAskReportPath([this] { return cestaPrehledu; });
    }

    bool ukazANacti()
    {
        okno->show();
        if (!QTest::qWaitForWindowActive(okno.get()))
            return false;
        // The activation schedules the load; run it now.
        QCoreApplication::sendPostedEvents(okno.get(), QEvent::MetaCall);
        return true;
    }

    template <typename T> T *najdi(const char *jmeno) const
    {
        return okno->findChild<T *>(QString::fromLatin1(jmeno));
    }
    QPushButton *tlacitko(const char *jmeno) const { return najdi<QPushButton>(jmeno); }
    QList<QRadioButton *> pracovnici() const
    {
        return najdi<QGroupBox>("rgPracovnici")->findChildren<QRadioButton *>();
    }
    QList<QCheckBox *> stroje() const { return najdi<QGroupBox>("gbStroje")->findChildren<QCheckBox *>(); }

    void klikni(QAbstractButton *tlacitko) const
    {
        // On the indicator or the caption's start, where a person clicks.
        QTest::mouseClick(tlacitko, Qt::LeftButton, {}, QPoint(8, tlacitko->height() / 2));
    }

    QString stavyBoxu() const
    {
        QString stavy;
        for (const QCheckBox *box : stroje())
            stavy += QChar(u'0' + (box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0));
        return stavy;
    }

    TempCwd cwd;
    std::unique_ptr<TfrmHlavni> okno;
    std::vector<Zprava> zpravy;
    QString cestaPrehledu;
};

} // namespace kelvor::testing_support
