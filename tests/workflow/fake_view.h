#pragma once

#include "view.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvor::testing_support {

// A model of the window's controls: the workers, the machine boxes (ten of
// each unless a test wants other counts), the enabled flags and the
// keyboard focus, with every change the workflow makes written to a log.
// Input goes through the same rules a toolkit applies: a disabled control
// ignores clicks.
class FakeView : public MainView {
public:
    // At most ten each: the names and identifiers are the layout table's
    // first ones.
    explicit FakeView(int workers = 10, int machines = 10);

    int selectedWorker() const override { return selected; }
    std::vector<std::u16string> workerNames() const override;
    std::vector<std::string> machineIds() const override;
    std::vector<TCheckBoxState> machineStates() const override { return {boxes.begin(), boxes.end()}; }
    void setMachineStates(std::span<const TCheckBoxState> states) override;
    void setControlEnabled(Control control, bool enabled) override;
    bool controlHasFocus(Control control) const override { return focus == control; }
    void focusControl(Control control) override;
    std::filesystem::path askReportPath() override { return reportPath; }
    void showMessage(const Zprava &message) override;
    void showBusy(bool on) override { busyShown += on; busy = on; }
    void closeWindow() override { closed = true; }

    bool isEnabled(Control control) const { return enabled[static_cast<int>(control)]; }
    // Group, Potvrdit, Vrátit, Uložit as "0"/"1".
    std::string enabledFlags() const;
    // The boxes as "0"/"1"/"2".
    std::string boxStates() const;
    // A click on box c, as the check box itself handles it.
    void clickBox(int c);

    int selected = -1;
    std::vector<TCheckBoxState> boxes;
    std::array<bool, 5> enabled{true, false, false, false, false};
    std::optional<Control> focus;
    std::filesystem::path reportPath;
    std::vector<Zprava> messages;
    // What happens while a box is open, such as the window activated again
    // as the box closes.
    std::function<void()> whileMessageShown;
    std::vector<std::string> log;
    bool closed = false;
    bool busy = false;
    int busyShown = 0;

private:
    int workerCount_;
};

} // namespace kelvor::testing_support
