#pragma once

#include <QIcon>

namespace kelvor {

// The program's icon, built into the executable so that an uninstalled
// program has it too.
QIcon programIcon();

} // namespace kelvor
