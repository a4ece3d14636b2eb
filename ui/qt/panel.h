#pragma once

#include <QFrame>

namespace kelvor {

// The window's raised panel. A class of its own so that assistive
// technology can be told it is a pane, not the frame of another window.
class TPanel : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;
};

} // namespace kelvor
