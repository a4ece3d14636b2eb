#include "workflow.h"

#include "ioerror.h"
#include "prehled.h"

#include <iostream>
#include <utility>

namespace kelvor {

namespace {

// Shown for the whole save, so it is there when the save waits for the
// lock; a failed save takes it away too.
class BusyCursor {
public:
    explicit BusyCursor(MainView &view) : view(view) { view.showBusy(true); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
    ~BusyCursor() { view.showBusy(false); }

private:
    MainView &view;
};

} // namespace

Workflow::Workflow(MainView &view, std::string titulek) : view(view), titulek(std::move(titulek))
{
}

template <typename Handler> void Workflow::guarded(Handler handler)
{
    try {
        handler();
    } catch (const EInOutError &chyba) {
        view.showMessage(zpravaChyby(titulek, chyba.code()));
    } catch (const std::exception &chyba) {
        std::cerr << titulek << ": " << chyba.what() << '\n';
        view.showMessage(zpravaNeocekavaneChyby(titulek));
    }
}

void Workflow::showSelectedRow()
{
    const int r = view.selectedWorker();
    view.setMachineStates(showRow(CanWork, region(), r));
    shownRow = CanWork[r];
}

// The boxes the user clicked hold ticks not yet confirmed: the user's, left
// as they are. Every other box shows its cell as merged.
void Workflow::foldIn(const Kompetence &merged)
{
    CanWork = merged;
    if (shownWorker < 0)
        return;
    const auto boxes = view.machineStates();
    const auto refreshed = refreshRow(CanWork, region(), shownWorker, shownRow, boxes);
    if (refreshed != boxes)
        view.setMachineStates(refreshed);
}

void Workflow::FormActivate()
{
    guarded([this] {
        maxprac = static_cast<int>(view.workerNames().size());
        maxstroj = static_cast<int>(view.machineIds().size());
        // Cleared before the box: closing it activates the window again,
        // and that refresh must find the matrix as this run goes on with it.
        if (!F.load(CanWork)) {
            clearUsed(CanWork, region());
            view.showMessage(zpravaChybiSoubor(titulek));
        }
    });
}

void Workflow::FormReactivate()
{
    guarded([this] { foldIn(F.obnovit(CanWork)); });
}

void Workflow::rgPracovniciClick()
{
    guarded([this] {
        const int r = view.selectedWorker();
        if (r < 0 || r == shownWorker)
            return;
        CanWork = F.obnovit(CanWork);
        showSelectedRow();
        shownWorker = r;
        view.setControlEnabled(Control::gbStroje, true);
        view.setControlEnabled(Control::btnPotvrdit, true);
        view.setControlEnabled(Control::btnVratit, true);
    });
}

void Workflow::btnPotvrditClick()
{
    guarded([this] {
        storeRow(CanWork, region(), shownWorker, shownRow, view.machineStates());
        shownRow = CanWork[shownWorker];
        // Whatever held the keyboard is about to be disabled; the toolkit
        // would pass it on down the tab chain to Konec, where a second
        // Space would end the program with the change unsaved.
        const bool focusLost = view.controlHasFocus(Control::btnPotvrdit) || view.controlHasFocus(Control::btnVratit)
                               || view.controlHasFocus(Control::gbStroje);
        view.setControlEnabled(Control::btnPotvrdit, false);
        view.setControlEnabled(Control::btnVratit, false);
        view.setControlEnabled(Control::btnUlozit, true);
        view.setControlEnabled(Control::gbStroje, false);
        if (focusLost)
            view.focusControl(Control::btnUlozit);
    });
}

void Workflow::btnVratitClick()
{
    guarded([this] {
        CanWork = F.obnovit(CanWork);
        showSelectedRow();
    });
}

void Workflow::btnUlozitClick()
{
    guarded([this] {
        const Kompetence merged = [this] {
            const BusyCursor busy(view);
            return F.save(CanWork);
        }();
        foldIn(merged);
        const bool focusLost = view.controlHasFocus(Control::btnUlozit);
        view.setControlEnabled(Control::btnUlozit, false);
        if (focusLost)
            view.focusControl(Control::rgPracovnici);
    });
}

void Workflow::btnPrehledClick()
{
    guarded([this] {
        const auto cesta = view.askReportPath();
        if (cesta.empty())
            return;
        // The report's replace would put its text in place of the data.
        if (F.reachedBy(cesta))
            throw EInOutError(ioAccessDenied);
        foldIn(F.obnovit(CanWork));
        zapisPrehled(cesta, sestavPrehled(CanWork, region(), view.workerNames(), view.machineIds()));
    });
}

void Workflow::btnKonecClick()
{
    view.closeWindow();
}

} // namespace kelvor
