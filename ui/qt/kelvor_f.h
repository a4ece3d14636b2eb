#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelvor {

class TPanel;
class FrameStyle;
class MachineBox;
enum class Control;
struct Zprava;

// The program's one window: its controls, built from the layout table, and
// the workflow they drive. The window owns its controls; the workflow and
// what it opens live behind it, so whoever only creates the window does
// not compile them.
class TfrmHlavni : public QWidget {
    Q_OBJECT

public:
    explicit TfrmHlavni(QWidget *parent = nullptr);
    // face: the one the layout is drawn in; tests choose another.
    TfrmHlavni(QWidget *parent, const QString &face);
    ~TfrmHlavni() override;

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
    void FormReactivate();
    void rgPracovniciClick();
    void btnPotvrditClick();
    void btnVratitClick();
    void btnUlozitClick();
    void btnPrehledClick();
    void btnKonecClick();

private:
    // The workflow with the window's answers to it (main_view.h).
    class Behaviour;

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
    void activated();
    void loadNow();
    void runLoad();
    void takeKeyboardBack();

    QString face;
    FrameStyle *frameStyle;
    QLabel *lblNadpis;
    TPanel *pnl;
    QGroupBox *rgPracovnici;
    QButtonGroup *radioGroup;
    QGroupBox *gbStroje;
    // One per machine of the layout table, which is checked where they are
    // made: the table is not included here.
    std::array<MachineBox *, 10> stroje;
    QPushButton *btnPotvrdit;
    QPushButton *btnVratit;
    QPushButton *btnUlozit;
    QPushButton *btnKonec;
    QPushButton *btnPrehled;

    std::unique_ptr<Behaviour> behaviour;
};

} // namespace kelvor
