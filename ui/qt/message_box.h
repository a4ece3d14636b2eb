#pragma once

#include "zpravy.h"

class QWidget;

namespace kelvor {

// The system's plain or error box with one OK button, modal over parent.
void showMessageBox(QWidget *parent, const Zprava &zprava);

} // namespace kelvor
