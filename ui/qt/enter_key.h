#pragma once

class QPushButton;

namespace kelvor {

// Enter and the keypad's Enter press a focused button of the window as
// Space does. Qt leaves them to a dialog's default button, and the main
// window is no dialog: after Potvrdit moved the keyboard to Uložit, Enter
// did nothing and the change stayed unsaved.
void clickOnEnter(QPushButton *button);

} // namespace kelvor
