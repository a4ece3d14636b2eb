#pragma once

namespace kelvor {

// Tells assistive technology what the window and its panel are: a plain
// QWidget as a top-level window reads as a filler, a QFrame as the frame of
// a window of its own. Installing it more than once does no harm.
void installAccessibleRoles();

} // namespace kelvor
