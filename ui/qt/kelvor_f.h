#pragma once

#include "dlguloz.h"
#include "fonts.h"
#include "layout.h"
#include "load_once.h"
#include "view.h"
#include "workflow.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string_view>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelvor {

class TPanel;
class TRamecekStyl;
class TStrojBox;

// The program's one window: its controls, built from the layout table, and
// the workflow they drive.
class TfrmHlavni : public QWidget, private MainView {
    Q_OBJECT

public:
    // face: the one the layout is drawn in; tests choose another.
    explicit TfrmHlavni(QWidget *parent = nullptr, const QString &face = installedLayoutFace());

    // Seams for tests: who answers the report's save dialog and the boxes.
    void setAskReportPath(std::function<QString()> ask);
    void setShowMessage(std::function<void(const Zprava &)> show);

protected:
    bool event(QEvent *e) override;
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
    void createLabel();
    void createPanel();
    void createWorkers();
    void createMachines();
    void createButtons();
    void setTabOrders();
    void createStyle();
    void fitTexts();
    QGroupBox *createGroup(std::string_view name);
    QPushButton *createButton(std::string_view name);
    QWidget *parentOf(std::string_view name);
    QWidget *widgetOf(Control control) const;

    void scheduleLoad();
    void loadNow();
    void takeKeyboardBack();

    // The workflow's view of the controls.
    int selectedWorker() const override;
    std::vector<std::u16string> workerNames() const override;
    std::vector<std::string> machineIds() const override;
    std::vector<TCheckBoxState> machineStates() const override;
    void setMachineStates(std::span<const TCheckBoxState> states) override;
    void setControlEnabled(Control control, bool enabled) override;
    bool controlHasFocus(Control control) const override;
    void focusControl(Control control) override;
    std::filesystem::path askReportPath() override;
    void showMessage(const Zprava &zprava) override;
    void showBusy(bool busy) override;
    void closeWindow() override;

    QString face;
    TRamecekStyl *styl;
    QLabel *lblNadpis;
    TPanel *pnl;
    QGroupBox *rgPracovnici;
    QButtonGroup *rgVyber;
    QGroupBox *gbStroje;
    std::array<TStrojBox *, layout::stroje.size()> stroje;
    QPushButton *btnPotvrdit;
    QPushButton *btnVratit;
    QPushButton *btnUlozit;
    QPushButton *btnKonec;
    QPushButton *btnPrehled;
    DlgUloz dlgUloz;

    Workflow workflow;
    LoadOnce loadOnce;
    std::function<QString()> askReportPathSeam;
    std::function<void(const Zprava &)> showMessageSeam;
};

} // namespace kelvor
