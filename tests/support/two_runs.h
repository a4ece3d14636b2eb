#pragma once

#include "kvalifikace.h"

#include "bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

// Bytes for this run and another Kelvor on the same file in the current
// folder: the file both started on, this run's changes, and the other's save.
namespace kelvor::testing_support {

// Every third cell set, [20][20] outside the used region too.
inline Bytes original()
{
    Bytes bytes(441, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        bytes[i] = 1;
    return bytes;
}

inline Bytes with(Bytes bytes, std::initializer_list<std::pair<int, std::uint8_t>> cells)
{
    for (const auto &[cell, value] : cells)
        bytes.at(static_cast<std::size_t>(cell)) = value;
    return bytes;
}

// This run's change: cell 22 ([1][1]) from 0 to 1, cell 3 ([0][3]) from 1 to
// 0, and the last cell ([20][20]) from 0 to 1.
inline Bytes thisRun(Bytes bytes)
{
    return with(std::move(bytes), {{22, 1}, {3, 0}, {440, 1}});
}

// Another Kelvor that loads the file as it is now, changes cells and saves.
inline void otherKelvorSaves(std::initializer_list<std::pair<int, std::uint8_t>> cells)
{
    SouborKvalifikace other;
    Kompetence canWork{};
    ASSERT_TRUE(other.load(canWork));
    other.save(matrixOf(with(bytesOf(canWork), cells)));
}

} // namespace kelvor::testing_support
