#include "kelvor_f.h"

#include "accessibility.h"
#include "contrast.h"
#include "enter_key.h"
#include "fonts.h"
#include "main_view.h"
#include "message_box.h"
#include "panel.h"
#include "frame_style.h"
#include "machine_box.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

namespace kelvor {

namespace {

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QRect toQRect(const layout::Rect &r)
{
    return {r.left, r.top, r.width, r.height};
}

// What Windows 10 and 11 show for the inactive caption's gradient colour:
// Qt knows no such colour of the scheme, so it is one of the fixed ones here.
constexpr layout::Rgb clGradientInactiveCaption{215, 228, 242};
// Windows' grey text, which reads on each of the fixed colours as a
// disabled control's text should.
constexpr layout::Rgb clGrayText{109, 109, 109};

QColor toQColor(layout::Rgb rgb)
{
    return {rgb.red, rgb.green, rgb.blue};
}

layout::Rgb toRgb(const QColor &colour)
{
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

// The text on the colour goes with the colour, inherited by the controls
// inside: on the design's fixed colours black or white, whichever reads
// better, whatever the scheme's text colour (a dark scheme's light text
// was lost on them). Buttons keep the scheme's, as their faces do.
void paint(QWidget *widget, layout::Colour colour)
{
    const layout::Rgb fill = layout::fixedRgb(colour).value_or(clGradientInactiveCaption);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, toQColor(fill));
    palette.setColor(QPalette::WindowText, toQColor(contrast::strongestOn(fill)));
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     toQColor(contrast::readableOn(fill, clGrayText, contrast::disabledText)));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The window's own face is the scheme's: its text stays the scheme's as
// long as it reads there.
void keepTextReadable(QWidget *window)
{
    QPalette palette = window->palette();
    const QColor face = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const layout::Rgb readable = contrast::readableOn(toRgb(face), toRgb(text), contrast::text);
    if (toQColor(readable) != text) {
        palette.setColor(QPalette::Active, QPalette::WindowText, toQColor(readable));
        palette.setColor(QPalette::Inactive, QPalette::WindowText, toQColor(readable));
        window->setPalette(palette);
    }
}

// Shapes the widget as the table says: name, place, size, font, first state.
// A control gets its font before its text: a text set first is measured in
// the inherited font, which loads a face no control draws in.
void place(QWidget *widget, const layout::ControlSpec &entry, const QString &face)
{
    widget->setObjectName(text(entry.name));
    widget->setGeometry(toQRect(entry.rect));
    widget->setFont(layoutFont(face, entry.font));
    widget->setEnabled(entry.enabled);
    if (entry.colour != layout::Colour::Inherited)
        paint(widget, entry.colour);
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

std::string exeTitle()
{
    return applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
}

} // namespace

TfrmHlavni::Behaviour::Behaviour(TfrmHlavni &window)
    : window(window), dlgUloz(&window), workflow(*this, exeTitle()),
      askReportPathSeam([this] { return dlgUloz.execute(); }),
      showMessageSeam([&window](const Zprava &zprava) { showMessageBox(&window, zprava); })
{
}

TfrmHlavni::TfrmHlavni(QWidget *parent) : TfrmHlavni(parent, installedLayoutFace())
{
}

TfrmHlavni::TfrmHlavni(QWidget *parent, const QString &face)
    : QWidget(parent), face(face), behaviour(std::make_unique<Behaviour>(*this))
{
    setObjectName(text(layout::window.name));
    setWindowTitle(text(layout::window.caption));
    setFont(layoutFont(face, layout::window.font));
    resize(layout::window.clientWidth, layout::window.clientHeight);
    keepTextReadable(this);
    installAccessibleRoles();

    createLabel();
    createPanel();
    createButtons();
    setTabOrders();
    createStyle();
    fitTexts();

    // Until the file is loaded, no input may reach a control.
    qApp->installEventFilter(this);
}

TfrmHlavni::~TfrmHlavni() = default;

void TfrmHlavni::setAskReportPath(std::function<QString()> ask)
{
    behaviour->askReportPathSeam = std::move(ask);
}

void TfrmHlavni::setShowMessage(std::function<void(const Zprava &)> show)
{
    behaviour->showMessageSeam = std::move(show);
}

QWidget *TfrmHlavni::parentOf(std::string_view name)
{
    return layout::control(name).parent == layout::window.name ? static_cast<QWidget *>(this) : pnl;
}

void TfrmHlavni::createLabel()
{
    const auto &entry = layout::control("lblNadpis");
    lblNadpis = new QLabel(this);
    place(lblNadpis, entry, face);
    lblNadpis->setText(text(entry.text));
}

void TfrmHlavni::createPanel()
{
    pnl = new TPanel(this);
    place(pnl, layout::control("pnl"), face);
    pnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl->setLineWidth(1);

    createWorkers();
    createMachines();
    btnPotvrdit = createButton("btnPotvrdit");
    btnVratit = createButton("btnVratit");
    btnUlozit = createButton("btnUlozit");
    connect(btnPotvrdit, &QPushButton::clicked, this, &TfrmHlavni::btnPotvrditClick);
    connect(btnVratit, &QPushButton::clicked, this, &TfrmHlavni::btnVratitClick);
    connect(btnUlozit, &QPushButton::clicked, this, &TfrmHlavni::btnUlozitClick);
}

QGroupBox *TfrmHlavni::createGroup(std::string_view name)
{
    const auto &entry = layout::control(name);
    auto *group = new QGroupBox(parentOf(name));
    place(group, entry, face);
    group->setTitle(text(entry.text));
    return group;
}

void TfrmHlavni::createWorkers()
{
    rgPracovnici = createGroup("rgPracovnici");
    radioGroup = new QButtonGroup(rgPracovnici);
    const int count = static_cast<int>(layout::pracovnici.size());
    const int captionHeight = QFontMetrics(rgPracovnici->font()).height();
    for (int i = 0; i < count; ++i) {
        auto *radio = new QRadioButton(text(layout::pracovnici[i]), rgPracovnici);
        radio->setGeometry(toQRect(layout::radioRect(i, count, rgPracovnici->width(), rgPracovnici->height(),
                                                  captionHeight)));
        radioGroup->addButton(radio, i);
    }
    // The workflow itself tells a move of the selection from a click on the
    // selected entry.
    connect(radioGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgPracovniciClick();
    });
}

void TfrmHlavni::createMachines()
{
    gbStroje = createGroup("gbStroje");
    static_assert(std::tuple_size_v<decltype(stroje)> == layout::stroje.size());
    for (std::size_t c = 0; c < stroje.size(); ++c) {
        const auto &stroj = layout::stroje[c];
        stroje[c] = new MachineBox(text(stroj.id), text(stroj.caption), gbStroje);
        stroje[c]->setGeometry(toQRect(stroj.rect));
    }
}

QPushButton *TfrmHlavni::createButton(std::string_view name)
{
    const auto &entry = layout::control(name);
    auto *button = new QPushButton(parentOf(name));
    place(button, entry, face);
    button->setText(text(entry.text));
    button->setAutoDefault(false);
    clickOnEnter(button);
    return button;
}

void TfrmHlavni::createButtons()
{
    btnKonec = createButton("btnKonec");
    btnPrehled = createButton("btnPrehled");
    connect(btnKonec, &QPushButton::clicked, this, &TfrmHlavni::btnKonecClick);
    connect(btnPrehled, &QPushButton::clicked, this, &TfrmHlavni::btnPrehledClick);
}

// The worker list is one stop for the table; Qt tabs through each entry, so
// its entries stand in for it.
void TfrmHlavni::setTabOrders()
{
    QList<QWidget *> chain;
    for (const std::string_view name : layout::tabSequence()) {
        auto *widget = findChild<QWidget *>(text(name));
        if (widget == rgPracovnici) {
            for (QAbstractButton *radio : radioGroup->buttons())
                chain.append(radio);
        } else if (widget->focusPolicy() != Qt::NoFocus) {
            chain.append(widget);
        }
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    // The keyboard starts where the tab order does, as on Windows; left to
    // Qt it starts on Konec, a Space away from ending the program.
    chain.first()->setFocus();
}

// Created after every control, so it goes after them when the window goes.
void TfrmHlavni::createStyle()
{
    frameStyle = new FrameStyle(isTahoma(face));
    frameStyle->setParent(this);
    setStyle(frameStyle);
    const auto controls = findChildren<QWidget *>();
    for (QWidget *control : controls)
        control->setStyle(frameStyle);
}

// The layout was measured in Tahoma; another face may need smaller sizes.
void TfrmHlavni::fitTexts()
{
    if (!isTahoma(face)) {
        for (const auto &entry : layout::controls)
            shrinkToFit(findChild<QWidget *>(text(entry.name)), *frameStyle);
    }
    growToText(lblNadpis, *frameStyle);
}

void TfrmHlavni::scheduleLoad()
{
    if (behaviour->loadOnce.schedule())
        QMetaObject::invokeMethod(this, &TfrmHlavni::loadNow, Qt::QueuedConnection);
}

// Posted, as the load is: whatever the workflow does must not run inside
// Qt's activation handling. A box or the save dialog closing activates the
// window too; the refresh then leaves the controls the user works with alone.
void TfrmHlavni::activated()
{
    switch (behaviour->loadOnce.activate()) {
    case LoadOnce::Activation::postLoad:
        QMetaObject::invokeMethod(this, &TfrmHlavni::loadNow, Qt::QueuedConnection);
        break;
    case LoadOnce::Activation::refresh:
        QMetaObject::invokeMethod(this, &TfrmHlavni::FormReactivate, Qt::QueuedConnection);
        break;
    case LoadOnce::Activation::none:
        break;
    }
}

void TfrmHlavni::loadNow()
{
    if (behaviour->loadOnce.claim())
        runLoad();
}

void TfrmHlavni::runLoad()
{
    qApp->removeEventFilter(this);
    FormActivate();
}

bool TfrmHlavni::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        activated();
    return QWidget::event(e);
}

bool TfrmHlavni::eventFilter(QObject *watched, QEvent *e)
{
    const auto *widget = qobject_cast<QWidget *>(watched);
    const bool mine = watched == windowHandle() || (widget && widget->window() == this);
    if (mine && isInput(e->type()) && behaviour->loadOnce.input() == LoadOnce::Input::loadAndDrop) {
        runLoad();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmHlavni::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!behaviour->loadOnce.done())
        activateWindow();
}

void TfrmHlavni::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    scheduleLoad();
}

void TfrmHlavni::FormActivate()
{
    behaviour->workflow.FormActivate();
}

void TfrmHlavni::FormReactivate()
{
    behaviour->workflow.FormReactivate();
}

void TfrmHlavni::rgPracovniciClick()
{
    behaviour->workflow.rgPracovniciClick();
}

void TfrmHlavni::btnPotvrditClick()
{
    behaviour->workflow.btnPotvrditClick();
}

void TfrmHlavni::btnVratitClick()
{
    behaviour->workflow.btnVratitClick();
}

void TfrmHlavni::btnUlozitClick()
{
    behaviour->workflow.btnUlozitClick();
}

void TfrmHlavni::btnPrehledClick()
{
    behaviour->workflow.btnPrehledClick();
}

void TfrmHlavni::btnKonecClick()
{
    behaviour->workflow.btnKonecClick();
}

} // namespace kelvor
