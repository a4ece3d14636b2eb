#pragma once

class QApplication;

namespace kelvor {

// Everything the program sets up before its window: Qt's own dialogs in
// Czech and the Tahoma face the layout is drawn in.
void pripravAplikaci(QApplication &app);

} // namespace kelvor
