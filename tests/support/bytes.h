#pragma once

#include "kompetence.h"

#include "tempdir.h"

#include <cstring>
#include <string_view>

namespace kelvor::testing_support {

// The matrix as the 441 bytes the file holds, row after row.
inline Bytes bytesOf(const Kompetence &canWork)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(&canWork);
    return Bytes(p, p + sizeof canWork);
}

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The first 441 bytes as a matrix.
inline Kompetence matrixOf(const Bytes &bytes)
{
    Kompetence canWork{};
    std::memcpy(&canWork, bytes.data(), sizeof canWork);
    return canWork;
}

} // namespace kelvor::testing_support
