/*
 * Declares a window that keeps its data beside its controls: a matrix, a file object and two
 * counts from which the used region is built on request rather than stored. Button slots and
 * overridden event handlers are its entry points. Two replaceable functions supply the report's
 * path and show messages, so both can run without a user.
 */
#pragma once

#include "dlguloz.h"
#include "kompetence.h"
#include "kvalifikace.h"
#include "zpravy.h"

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelvor {

class TStrojBox;

// The program's one window: it owns the controls, the matrix and the file.
class TfrmHlavni : public QWidget {
    Q_OBJECT

public:
    explicit TfrmHlavni(QWidget *parent = nullptr);

    // Seams for tests: where the report's path and the boxes' contents go.
    void setCestaPrehledu(std::function<QString()> zeptejSe);
    void setZobrazeniZpravy(std::function<void(const Zprava &)> zobraz);

protected:
    bool event(QEvent *e) override;
    // Qt calls this only for objects on which the window was installed as a filter; returning true
    // keeps the event from its target.
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private slots:
    void FormActivate();
    void rgPracovniciClick();
    void btnPotvrditClick();
    void btnVratitClick();
    void btnUlozitClick();
    void btnPrehledClick();
    void btnKonecClick();

private:
    void createNadpis();
    void createPanel();
    void createPracovnici();
    void createStroje();
    void createTlacitka();
    void setTabOrders();
    QGroupBox *createSkupina(const QString &name, const QString &title, const QRect &geometry,
                             const QColor &barva);
    QPushButton *createButton(const QString &name, const QString &text, QWidget *parent,
                              const QRect &geometry, int pixelSize);

    void zajistiNacteni();
    void naplanujNacteni();
    // Only declared here, so a source file that calls it has to see the definition too.
    template <typename Handler> void chranene(Handler handler);
    void zobrazZpravuVBoxu(const Zprava &zprava);

    // Both counts start at zero, so until they are set this yields UsedRegion(0, 0).
    UsedRegion region() const { return UsedRegion(maxprac, maxstroj); }
    int vybranyPracovnik() const;
    std::vector<TStrojBox *> stroje() const;
    void zobrazRadek();

    // None of these pointers has an initialiser, so each must be assigned before any handler reads
    // it.
    QLabel *lblNadpis;
    QFrame *pnl;
    QGroupBox *rgPracovnici;
    QButtonGroup *rgVyber;
    QGroupBox *gbStroje;
    TStrojBox *Soustruh;
    TStrojBox *Horizontka;
    TStrojBox *Vrtacka;
    TStrojBox *Hoblovka;
    TStrojBox *Bruska;
    TStrojBox *Laser1;
    TStrojBox *Laser2;
    TStrojBox *Trumatic;
    TStrojBox *Velke_nuzky;
    TStrojBox *Male_nuzky;
    QPushButton *btnPotvrdit;
    QPushButton *btnVratit;
    QPushButton *btnUlozit;
    QPushButton *btnKonec;
    QPushButton *btnPrehled;
    DlgUloz dlgUloz;

    Kompetence CanWork{};
    KvalifikaceFile F;
    int maxprac = 0;
    int maxstroj = 0;

    bool aktivovano = false;
    bool nacteniNaplanovano = false;
    std::string titulek;
    // Calling an empty std::function throws std::bad_function_call, so both need a target before
    // their first use.
    std::function<QString()> cestaPrehledu;
    std::function<void(const Zprava &)> zobrazZpravu;
};

} // namespace kelvor
