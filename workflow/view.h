#pragma once

#include "kompetence.h"
#include "layout.h"
#include "zpravy.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

// The controls the workflow reads or changes besides the always usable
// Přehled and Konec. gbStroje stands for the group and the boxes inside it.
enum class Control { rgPracovnici, gbStroje, btnPotvrdit, btnVratit, btnUlozit };

// The layout table's name of each: the one place the workflow's controls
// meet the table, where every window and the tests' model look them up.
constexpr std::string_view controlName(Control control)
{
    switch (control) {
    case Control::rgPracovnici:
        return "rgPracovnici";
    case Control::gbStroje:
        return "gbStroje";
    case Control::btnPotvrdit:
        return "btnPotvrdit";
    case Control::btnVratit:
        return "btnVratit";
    case Control::btnUlozit:
        return "btnUlozit";
    }
    return {};
}

static_assert([] {
    for (int c = 0; c <= static_cast<int>(Control::btnUlozit); ++c)
        layout::control(controlName(static_cast<Control>(c)));
    return true;
}());

// What a click does to a machine box, in every window: the user checks and
// unchecks but can never choose greyed, and a greyed box (only ever from
// the file) becomes checked.
constexpr TCheckBoxState afterClick(TCheckBoxState state)
{
    return state == cbChecked ? cbUnchecked : cbChecked;
}

// Hands each of a view's boxes its state, from the first. A state beyond
// the last box is dropped: the one bounds check every view relies on.
template <typename Boxes, typename Set>
void setEachBox(Boxes &boxes, std::span<const TCheckBoxState> states, Set set)
{
    const std::size_t count = std::min(states.size(), std::size(boxes));
    for (std::size_t c = 0; c < count; ++c)
        set(boxes[c], states[c]);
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
