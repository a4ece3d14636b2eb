#pragma once

#include <cstddef>

namespace kelvor {

// One of the icon's small sizes as premultiplied RGBA bytes, size x size,
// made at build time by ui/qt/tools/icon_pixels.cpp from the icon's PNG.
struct IconPixels {
    int size;
    const unsigned char *rgba;
};

extern const IconPixels iconPixels[];
extern const std::size_t iconPixelsCount;

} // namespace kelvor
