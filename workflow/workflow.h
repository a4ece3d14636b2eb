#pragma once

#include "kompetence.h"
#include "kvalifikace.h"
#include "view.h"

#include <string>

namespace kelvor {

// The behaviour behind the main window's controls, one operation per
// handled event, whatever toolkit draws the window. It owns the matrix and
// the qualification file for the whole run.
class Workflow {
public:
    // titulek: the application title every box carries.
    Workflow(MainView &view, std::string titulek);

    void FormActivate();
    // Every activation after the first, which loads: the user looks at the
    // window again, maybe after another program saved the file.
    void FormReactivate();
    void rgPracovniciClick();
    void btnPotvrditClick();
    void btnVratitClick();
    void btnUlozitClick();
    void btnPrehledClick();
    void btnKonecClick();

private:
    // A raised error ends the handler and shows the error box; nothing
    // escapes into the toolkit's event dispatch.
    template <typename Handler> void guarded(Handler handler);
    UsedRegion region() const { return UsedRegion(maxprac, maxstroj); }
    void showSelectedRow();
    void foldIn(const Kompetence &merged);

    MainView &view;
    std::string titulek;
    // The worker whose row the boxes show: the windows report every click
    // on the list, and one that does not move the selection counts for
    // nothing.
    int shownWorker = -1;
    // That row's cells as the boxes were last given them: a box that shows
    // something else now is one the user clicked.
    Kompetence::value_type shownRow{};
    Kompetence CanWork{};
    SouborKvalifikace F;
    int maxprac = 0;
    int maxstroj = 0;
};

} // namespace kelvor
