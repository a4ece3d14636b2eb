#pragma once

#include "ioerror.h"

#include <functional>

namespace kelvor::testing_support {

// The I/O code the operation raised, 0 when it succeeded.
inline int codeOf(const std::function<void()> &operation)
{
    try {
        operation();
        return 0;
    } catch (const EInOutError &e) {
        return e.code();
    }
}

} // namespace kelvor::testing_support
