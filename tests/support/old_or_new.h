#pragma once

#include "tempdir.h"

#include <gtest/gtest.h>

namespace kelvor::testing_support {

// What a save written in place leaves when it is cut short: the file at
// its full length, every byte the old file's or the new one's at that
// place. Every byte is a cell of its own, so no cell is torn, and nothing
// is missing or short. before and after must differ in every byte for
// this to tell them apart.
inline testing::AssertionResult eachByteOldOrNew(const Bytes &got, const Bytes &before, const Bytes &after)
{
    if (got.size() != before.size() || before.size() != after.size())
        return testing::AssertionFailure() << "the file holds " << got.size() << " bytes, not " << before.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != before[i] && got[i] != after[i])
            return testing::AssertionFailure() << "byte " << i << " is " << int(got[i]) << ", neither the old "
                                               << int(before[i]) << " nor the new " << int(after[i]);
    return testing::AssertionSuccess();
}

} // namespace kelvor::testing_support
