#pragma once

class QApplication;

namespace kelvor {

// Everything the program sets up before its window: Qt's own dialogs in
// Czech, the Tahoma face the layout is drawn in, and the program's identity
// on the desktop (its menu entry's name and its icon).
void prepareApplication(QApplication &app);

} // namespace kelvor
