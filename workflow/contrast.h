#pragma once

#include "layout.h"

#include <algorithm>
#include <cmath>

// Whether a text reads against what it is drawn on, by WCAG 2's contrast
// ratio: the window draws on colours the user's scheme chooses, and a text
// colour that does not read on them has to give way.
namespace kelvor::contrast {

// WCAG's minimum for text; a disabled control's text may be fainter, as
// long as it still reads as a control's part.
inline constexpr double text = 4.5;
inline constexpr double disabledText = 3.0;

inline constexpr layout::Rgb black{0, 0, 0};
inline constexpr layout::Rgb white{255, 255, 255};

inline double luminance(layout::Rgb colour)
{
    const auto linear = [](std::uint8_t value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// From 1 (the same) to 21 (black on white), whichever of the two is lighter.
inline double ratio(layout::Rgb a, layout::Rgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline layout::Rgb strongestOn(layout::Rgb background)
{
    return ratio(black, background) >= ratio(white, background) ? black : white;
}

// The colour a text should have, given the one it would have: that one
// where it reaches the minimum, otherwise black or white.
inline layout::Rgb readableOn(layout::Rgb background, layout::Rgb wanted, double minimum)
{
    return ratio(wanted, background) >= minimum ? wanted : strongestOn(background);
}

} // namespace kelvor::contrast
