#pragma once

#include "kompetence.h"
#include "zpravy.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

// The controls the workflow reads or changes besides the always usable
// Přehled and Konec. gbStroje stands for the group and the boxes inside it.
enum class Control { rgPracovnici, gbStroje, btnPotvrdit, btnVratit, btnUlozit };

// What a click does to a machine box, in every window: the user checks and
// unchecks but can never choose greyed, and a greyed box (only ever from
// the file) becomes checked.
constexpr TCheckBoxState afterClick(TCheckBoxState state)
{
    return state == cbChecked ? cbUnchecked : cbChecked;
}

// What the workflow needs of a window; each toolkit's window answers it with
// its real controls, the tests with a model of them.
class MainView {
public:
    virtual ~MainView() = default;

    // Zero-based index in the worker list, -1 while nobody is selected.
    virtual int selectedWorker() const = 0;
    virtual std::vector<std::u16string> workerNames() const = 0;
    // The machines' identifiers (not captions), in the boxes' creation order.
    virtual std::vector<std::string> machineIds() const = 0;
    virtual std::vector<TCheckBoxState> machineStates() const = 0;
    virtual void setMachineStates(std::span<const TCheckBoxState> states) = 0;

    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual bool controlHasFocus(Control control) const = 0;
    // For rgPracovnici: the selected worker's entry.
    virtual void focusControl(Control control) = 0;

    // The report's target from the save dialog; empty when the user cancels.
    virtual std::filesystem::path askReportPath() = 0;
    // Modal: returns when the user has dismissed the box.
    virtual void showMessage(const Zprava &zprava) = 0;
    // The wait cursor while a save may wait for another program's.
    virtual void showBusy(bool busy) = 0;
    virtual void closeWindow() = 0;
};

} // namespace kelvor
