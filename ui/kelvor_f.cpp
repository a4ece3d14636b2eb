/*
 * Builds a window for ticking which machines each worker may use, and moves those ticks between
 * the check boxes, the table CanWork and a file. Choosing a worker shows that worker's row,
 * Potvrdit copies the boxes back into CanWork, Uložit writes CanWork to the file, and Přehled
 * exports a summary to a path supplied by cestaPrehledu. Widget order is the shared key: a radio
 * button's id is the row, and a machine box's place in creation order is the column. The load runs
 * once, ahead of the first input, and the slots that touch the table run inside chranene, which
 * turns exceptions into messages.
 */
#include "kelvor_f.h"

#include "ioerror.h"
#include "prehled.h"
#include "ramecek.h"
#include "strojbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <iterator>

namespace kelvor {

namespace {

const QColor clMoneyGreen(192, 220, 192);
const QColor clSkyBlue(166, 202, 240);
// What Windows 10 and 11 show for the inactive caption's gradient colour.
const QColor clGradientInactiveCaption(215, 228, 242);

// The position here becomes the radio button's id and so the row in CanWork; reordering the
// entries would attach stored rows to other workers. The strings are read as UTF-8.
const char *const jmenaPracovniku[] = {
    "Bělohrad Ota",  "Cejnarová Lída", "Čermák Vít",       "Fikar Igor",    "Grulich Milan",
    "Mádlová Iva",   "Nedbal Petr",    "Řezníček Tomáš",   "Tichánek Oldřich", "Vašíček Libor",
};

QFont tahoma(int pixelSize, bool bold)
{
    // Sizes are in pixels because the widgets are placed at fixed pixel coordinates; a point size
    // would vary with the screen's DPI.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void obarvi(QWidget *widget, const QColor &barva)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, barva);
    widget->setPalette(palette);
    // Without this a plain child widget shows its parent's background and the palette colour has
    // no effect.
    widget->setAutoFillBackground(true);
}

bool jeVstup(QEvent::Type typ)
{
    switch (typ) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

TfrmHlavni::TfrmHlavni(QWidget *parent)
    : QWidget(parent), dlgUloz(this),
      titulek(applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString())),
      cestaPrehledu([this] { return dlgUloz.execute(); }),
      zobrazZpravu([this](const Zprava &zprava) { zobrazZpravuVBoxu(zprava); })
{
    setObjectName(QStringLiteral("frmHlavni"));
    setWindowTitle(QStringLiteral("Kvalifikace pracovníků"));
    setFont(tahoma(11, false));
    resize(570, 454);

    createNadpis();
    createPanel();
    createTlacitka();
    // Has to come last, since it links widgets that the three calls above create.
    setTabOrders();

    // Until the file is loaded, no input may reach a control.
    qApp->installEventFilter(this);
}

// The function returns the target path, or an empty string to cancel the export.
void TfrmHlavni::setCestaPrehledu(std::function<QString()> zeptejSe)
{
    cestaPrehledu = std::move(zeptejSe);
}

// The function must be callable and should not throw: chranene calls it from its catch blocks,
// where nothing catches a second exception.
void TfrmHlavni::setZobrazeniZpravy(std::function<void(const Zprava &)> zobraz)
{
    zobrazZpravu = std::move(zobraz);
}

void TfrmHlavni::createNadpis()
{
    lblNadpis = new QLabel(QStringLiteral("Přehled pracovníků a jejich kvalifikace"), this);
    lblNadpis->setObjectName(QStringLiteral("lblNadpis"));
    lblNadpis->setFont(tahoma(19, true));
    lblNadpis->setGeometry(104, 16, 366, 23);
}

void TfrmHlavni::createPanel()
{
    pnl = new QFrame(this);
    pnl->setObjectName(QStringLiteral("pnl"));
    pnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl->setLineWidth(1);
    pnl->setGeometry(24, 45, 521, 353);
    obarvi(pnl, clMoneyGreen);

    createPracovnici();
    createStroje();
    // Coordinates are relative to pnl. The three buttons are 75 wide with gaps of 6, so the last
    // ends at 426 + 75 = 501, level with the right edge of gbStroje at 264 + 237.
    btnPotvrdit = createButton(QStringLiteral("btnPotvrdit"), QStringLiteral("Potvrdit"), pnl,
                               {264, 312, 75, 25}, 11);
    btnVratit = createButton(QStringLiteral("btnVratit"), QStringLiteral("Vrátit"), pnl,
                             {345, 312, 75, 25}, 11);
    btnUlozit = createButton(QStringLiteral("btnUlozit"), QStringLiteral("Uložit"), pnl,
                             {426, 312, 75, 25}, 11);
    btnPotvrdit->setEnabled(false);
    btnVratit->setEnabled(false);
    btnUlozit->setEnabled(false);
    connect(btnPotvrdit, &QPushButton::clicked, this, &TfrmHlavni::btnPotvrditClick);
    connect(btnVratit, &QPushButton::clicked, this, &TfrmHlavni::btnVratitClick);
    connect(btnUlozit, &QPushButton::clicked, this, &TfrmHlavni::btnUlozitClick);
}

void TfrmHlavni::createPracovnici()
{
    rgPracovnici = createSkupina(QStringLiteral("rgPracovnici"), QStringLiteral("Pracovníci"),
                                 {16, 16, 233, 321}, clSkyBlue);
    rgVyber = new QButtonGroup(rgPracovnici);

    // One column, the height below the caption shared evenly by the entries,
    // the remainder split above and below.
    const int pocet = static_cast<int>(std::size(jmenaPracovniku));
    // With a font height of 19, for example, volno is 321 - 19 - 5 = 297, each of the 10 rows gets
    // 29 pixels and 7 remain. The first row then starts at 19 + 1 + 3 = 23 and the last one ends
    // at 313.
    const int vyskaPisma = QFontMetrics(rgPracovnici->font()).height();
    const int volno = rgPracovnici->height() - vyskaPisma - 5;
    const int vyskaRadku = volno / pocet;
    const int horniOkraj = vyskaPisma + 1 + (volno % pocet) / 2;
    for (int i = 0; i < pocet; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf8(jmenaPracovniku[i]), rgPracovnici);
        radio->setGeometry(8, horniOkraj + i * vyskaRadku, rgPracovnici->width() - 10, vyskaRadku);
        rgVyber->addButton(radio, i);
    }
    // Only a move of the selection counts, never a click on the selected one.
    connect(rgVyber, &QButtonGroup::idToggled, this, [this](int, bool zapnuto) {
        // Moving the selection emits idToggled for the button switched off as well as for the one
        // switched on; only the second should refresh the row.
        if (zapnuto)
            rgPracovniciClick();
    });
}

void TfrmHlavni::createStroje()
{
    gbStroje = createSkupina(QStringLiteral("gbStroje"), QStringLiteral("Povolené stroje"),
                             {264, 16, 237, 273}, clGradientInactiveCaption);
    // Disabling the group also disables the boxes inside it, so nothing can be ticked until a
    // worker is chosen.
    gbStroje->setEnabled(false);

    const auto box = [this](const char *id, const char *popisek, int top, int width) {
        auto *stroj = new TStrojBox(QString::fromLatin1(id), QString::fromUtf8(popisek), gbStroje);
        stroj->setGeometry(16, top, width, 17);
        return stroj;
    };
    // The order of these calls fixes the columns of CanWork, because stroje() returns the boxes in
    // child order. The first argument becomes the object name, which the export uses as the
    // machine's identifier.
    Soustruh = box("Soustruh", "Soustruh", 24, 97);
    Horizontka = box("Horizontka", "Horizontka", 47, 121);
    Vrtacka = box("Vrtacka", "Vrtačka", 70, 97);
    Hoblovka = box("Hoblovka", "Hoblovka", 93, 97);
    Bruska = box("Bruska", "Bruska", 116, 97);
    Laser1 = box("Laser1", "Laser1", 139, 97);
    Laser2 = box("Laser2", "Laser2", 162, 97);
    Trumatic = box("Trumatic", "Trumatic", 185, 97);
    Velke_nuzky = box("Velke_nuzky", "Velké nůžky", 208, 145);
    Male_nuzky = box("Male_nuzky", "Malé nůžky", 231, 121);
}

QGroupBox *TfrmHlavni::createSkupina(const QString &name, const QString &title, const QRect &geometry,
                                     const QColor &barva)
{
    auto *skupina = new QGroupBox(title, pnl);
    skupina->setObjectName(name);
    skupina->setFont(tahoma(16, true));
    skupina->setGeometry(geometry);
    obarvi(skupina, barva);
    // The style object lives as long as the group that uses it.
    auto *styl = new TRamecekStyl;
    styl->setParent(skupina);
    skupina->setStyle(styl);
    return skupina;
}

void TfrmHlavni::createTlacitka()
{
    btnKonec = createButton(QStringLiteral("btnKonec"), QStringLiteral("Konec"), this,
                            {470, 421, 75, 25}, 15);
    btnPrehled = createButton(QStringLiteral("btnPrehled"), QStringLiteral("Přehled"), this,
                              {24, 421, 75, 25}, 15);
    connect(btnKonec, &QPushButton::clicked, this, &TfrmHlavni::btnKonecClick);
    connect(btnPrehled, &QPushButton::clicked, this, &TfrmHlavni::btnPrehledClick);
}

QPushButton *TfrmHlavni::createButton(const QString &name, const QString &text, QWidget *parent,
                                      const QRect &geometry, int pixelSize)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(tahoma(pixelSize, true));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

void TfrmHlavni::setTabOrders()
{
    QWidget *predchozi = rgVyber->button(0);
    // Each call links one widget to the one before it, so the chain must be built from front to
    // back.
    const auto dalsi = [&predchozi](QWidget *widget) {
        setTabOrder(predchozi, widget);
        predchozi = widget;
    };
    for (QAbstractButton *radio : rgVyber->buttons())
        dalsi(radio);
    for (TStrojBox *stroj : stroje())
        dalsi(stroj);
    dalsi(btnPotvrdit);
    dalsi(btnVratit);
    dalsi(btnUlozit);
    dalsi(btnKonec);
    dalsi(btnPrehled);
}

// The index in the result is the column in CanWork. Qt keeps children in creation order, but
// raising or lowering a box would move it in that list and shift the columns.
std::vector<TStrojBox *> TfrmHlavni::stroje() const
{
    const auto deti = gbStroje->findChildren<TStrojBox *>(Qt::FindDirectChildrenOnly);
    return {deti.begin(), deti.end()};
}

// Gives -1 while no worker is selected. The callers are reached only through a selection or
// through buttons that a selection enables.
int TfrmHlavni::vybranyPracovnik() const
{
    return rgVyber->checkedId();
}

// The load belongs to the first activation, but a window nobody activates
// (no window manager, focus-stealing prevention) must still load before it
// can be used: after its first paint, or at the latest on the first input.
void TfrmHlavni::zajistiNacteni()
{
    if (aktivovano)
        return;
    // Set before FormActivate, whose message box runs its own event loop: paints or input arriving
    // there must not start a second load.
    aktivovano = true;
    qApp->removeEventFilter(this);
    FormActivate();
}

// Activation and paint only schedule the load: its message box must not
// open from inside a paint or the platform's activation handling.
void TfrmHlavni::naplanujNacteni()
{
    if (aktivovano || nacteniNaplanovano)
        return;
    // Several paints may come before the queued call runs; the flag keeps them from queuing more.
    // If input triggers the load first, the queued call finds aktivovano set and does nothing.
    nacteniNaplanovano = true;
    QMetaObject::invokeMethod(this, &TfrmHlavni::zajistiNacteni, Qt::QueuedConnection);
}

bool TfrmHlavni::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        naplanujNacteni();
    return QWidget::event(e);
}

bool TfrmHlavni::eventFilter(QObject *watched, QEvent *e)
{
    // Installed on qApp, the filter sees an event before its target does. The load finishes here,
    // then the event goes on, so the first click already works with the loaded table.
    if (jeVstup(e->type()))
        zajistiNacteni();
    return QWidget::eventFilter(watched, e);
}

void TfrmHlavni::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Asks for activation only while the load is pending, so showing the window again later does
    // not request the focus.
    if (!aktivovano)
        activateWindow();
}

void TfrmHlavni::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    naplanujNacteni();
}

// Runs a slot's body and keeps exceptions from escaping into Qt's event loop, which does not
// support them. A throw skips the rest of the body, so steps that depend on success belong after
// the call that may fail.
template <typename Handler> void TfrmHlavni::chranene(Handler handler)
{
    try {
        handler();
    } catch (const EInOutError &chyba) {
        zobrazZpravu(zpravaIoChyba(titulek, chyba.code()));
    } catch (const std::exception &chyba) {
        zobrazZpravu({titulek, chyba.what(), Zprava::Ikona::Chyba});
    }
}

void TfrmHlavni::zobrazZpravuVBoxu(const Zprava &zprava)
{
    const auto ikona = zprava.ikona == Zprava::Ikona::Chyba ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(ikona, QString::fromStdString(zprava.titulek), QString::fromStdString(zprava.text),
                    QMessageBox::Ok, this);
    // A system message box's OK carries no picture; some styles add one.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    // Blocks until the box is closed, while other events are still processed.
    box.exec();
}

void TfrmHlavni::zobrazRadek()
{
    // One state comes back per column, and there must be at least as many boxes as states. The row
    // is read from CanWork, so ticks not yet confirmed are overwritten.
    const auto stavy = showRow(CanWork, region(), vybranyPracovnik());
    const auto boxy = stroje();
    for (std::size_t c = 0; c < stavy.size(); ++c)
        boxy[c]->setStav(stavy[c]);
}

void TfrmHlavni::FormActivate()
{
    chranene([this] {
        // Both counts come from the widgets, 10 workers and 10 machines here, and are set before
        // the table is filled.
        maxprac = static_cast<int>(rgVyber->buttons().size());
        maxstroj = static_cast<int>(stroje().size());
        // A false result leads to a message and a cleared table; an exception goes to chranene
        // instead.
        if (!F.load(CanWork)) {
            zobrazZpravu(zpravaChybiSoubor(titulek));
            clearUsed(CanWork, region());
        }
    });
}

void TfrmHlavni::rgPracovniciClick()
{
    chranene([this] {
        zobrazRadek();
        gbStroje->setEnabled(true);
        btnPotvrdit->setEnabled(true);
        btnVratit->setEnabled(true);
    });
}

void TfrmHlavni::btnPotvrditClick()
{
    chranene([this] {
        std::vector<TCheckBoxState> stavy;
        for (const TStrojBox *stroj : stroje())
            stavy.push_back(stroj->stav());
        // Changes only the table in memory; the file stays as it was until Uložit. Editing is then
        // locked until the selection moves to another worker.
        storeRow(CanWork, region(), vybranyPracovnik(), stavy);
        btnPotvrdit->setEnabled(false);
        btnVratit->setEnabled(false);
        btnUlozit->setEnabled(true);
        gbStroje->setEnabled(false);
    });
}

void TfrmHlavni::btnVratitClick()
{
    chranene([this] { zobrazRadek(); });
}

void TfrmHlavni::btnUlozitClick()
{
    chranene([this] {
        F.save(CanWork);
        // Reached only if save did not throw, so after a failure the button stays enabled for
        // another try.
        btnUlozit->setEnabled(false);
    });
}

void TfrmHlavni::btnPrehledClick()
{
    chranene([this] {
        const QString cesta = cestaPrehledu();
        if (cesta.isEmpty())
            return;
        // Names follow the row order and identifiers the column order, matching the table passed
        // along with them. The export reads CanWork, so it includes rows confirmed but not yet
        // saved.
        std::vector<std::u16string> jmena;
        for (const QAbstractButton *radio : rgVyber->buttons())
            jmena.push_back(radio->text().toStdU16String());
        std::vector<std::string> identifikatory;
        for (const TStrojBox *stroj : stroje())
            identifikatory.push_back(stroj->objectName().toStdString());
        // Building the path from UTF-16 keeps accented characters intact whatever the system's
        // narrow encoding is.
        zapisPrehled(std::filesystem::path(cesta.toStdU16String()),
                     sestavPrehled(CanWork, region(), jmena, identifikatory));
    });
}

void TfrmHlavni::btnKonecClick()
{
    close();
}

} // namespace kelvor
