#pragma once

#include "kelvor_f.h"
#include "load_once.h"
#include "report_dialog.h"
#include "view.h"
#include "workflow.h"

#include <functional>

namespace kelvor {

// The workflow behind the window, the window's controls as the workflow
// sees them, and the save dialog and boxes it opens.
class TfrmHlavni::Behaviour : public MainView {
public:
    explicit Behaviour(TfrmHlavni &window);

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

    TfrmHlavni &window;
    ReportDialog dlgUloz;
    Workflow workflow;
    LoadOnce loadOnce;
    std::function<QString()> askReportPathSeam;
    std::function<void(const Zprava &)> showMessageSeam;
};

} // namespace kelvor
