#pragma once

#include "tempdir.h"

#include <sstream>
#include <string>

namespace kelvor::testing_support {

// A qualification file that shows every kind of cell: row r, column c holds
// (r + c) % 2 in the used region; cell [3][5] is greyed and [20][20], which
// no control shows, is set.
inline Bytes sampleMatrixFile()
{
    Bytes bytes(441, 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            bytes[21 * r + c] = static_cast<std::uint8_t>((r + c) % 2);
    bytes[21 * 3 + 5] = 2;
    bytes[440] = 1;
    return bytes;
}

// "r,c=v r,c=v": the sample file with those cells changed.
inline Bytes withChanges(const std::string &changes)
{
    Bytes bytes = sampleMatrixFile();
    std::istringstream in(changes);
    int r = 0, c = 0, v = 0;
    char comma = 0, equals = 0;
    while (in >> r >> comma >> c >> equals >> v)
        bytes.at(21 * r + c) = static_cast<std::uint8_t>(v);
    return bytes;
}

} // namespace kelvor::testing_support
