/*
 * Moves tick-box states in and out of a 21 x 21 matrix of bytes, one row per worker and one column
 * per machine. A row is shown with showRow, brought up to date with refreshRow and written back
 * with storeRow; the last two compare the boxes with the bytes they were shown from, so only
 * clicked boxes count as edits. sloucit applies the same idea to whole matrices.
 */
#include "kompetence.h"

#include <stdexcept>
#include <string>

namespace kelvor {

TCheckBoxState stavBunky(std::uint8_t bunka)
{
    switch (bunka) {
    case cbUnchecked:
        return cbUnchecked;
    case cbChecked:
        return cbChecked;
    default:
        // Any other byte shows as grayed, so no cell value is refused.
        return cbGrayed;
    }
}

UsedRegion::UsedRegion(int maxprac, int maxstroj) : maxprac_(maxprac), maxstroj_(maxstroj)
{
    if (maxprac < 0 || maxprac > MaxRozmer || maxstroj < 0 || maxstroj > MaxRozmer)
        throw std::out_of_range("used region " + std::to_string(maxprac) + " x "
                                + std::to_string(maxstroj) + " does not fit the 21 x 21 matrix");
}

void UsedRegion::checkRow(int r) const
{
    // With 10 rows, 0 to 9 pass; -1 and 10 throw. With no rows, every index throws.
    if (r < 0 || r >= maxprac_)
        throw std::out_of_range("worker row " + std::to_string(r) + " outside 0 .. "
                                + std::to_string(maxprac_ - 1));
}

void clearUsed(Kompetence &canWork, const UsedRegion &region)
{
    for (int r = 0; r < region.maxprac(); ++r)
        for (int c = 0; c < region.maxstroj(); ++c)
            canWork[r][c] = cbUnchecked;
}

std::vector<TCheckBoxState> showRow(const Kompetence &canWork, const UsedRegion &region, int r)
{
    region.checkRow(r);
    std::vector<TCheckBoxState> boxes;
    boxes.reserve(region.maxstroj());
    for (int c = 0; c < region.maxstroj(); ++c)
        boxes.push_back(stavBunky(canWork[r][c]));
    return boxes;
}

namespace {

void checkBoxes(const UsedRegion &region, std::size_t shown, std::size_t boxes)
{
    const auto wanted = static_cast<std::size_t>(region.maxstroj());
    // The shown cells may run past the used columns, but the boxes must match them exactly.
    if (shown < wanted || boxes != wanted)
        throw std::invalid_argument("expected " + std::to_string(wanted) + " machine states, got "
                                    + std::to_string(boxes) + " boxes and " + std::to_string(shown) + " cells");
}

// Compares states, not bytes: an odd byte shown grayed and left grayed is no click, so storeRow
// keeps it as it was.
bool clicked(std::uint8_t shown, TCheckBoxState box)
{
    return box != stavBunky(shown);
}

} // namespace

void storeRow(Kompetence &canWork, const UsedRegion &region, int r, std::span<const std::uint8_t> shown,
              std::span<const TCheckBoxState> boxes)
{
    region.checkRow(r);
    checkBoxes(region, shown.size(), boxes.size());
    for (int c = 0; c < region.maxstroj(); ++c)
        if (clicked(shown[c], boxes[c]))
            canWork[r][c] = boxes[c];
}

std::vector<TCheckBoxState> refreshRow(const Kompetence &canWork, const UsedRegion &region, int r,
                                       std::span<std::uint8_t> shown, std::span<const TCheckBoxState> boxes)
{
    region.checkRow(r);
    checkBoxes(region, shown.size(), boxes.size());
    std::vector<TCheckBoxState> refreshed(boxes.begin(), boxes.end());
    for (int c = 0; c < region.maxstroj(); ++c)
        if (!clicked(shown[c], boxes[c])) {
            // The baseline moves along with the box, or the new state would pass for a click
            // later. A clicked box keeps its old baseline and stays an edit.
            shown[c] = canWork[r][c];
            refreshed[c] = stavBunky(canWork[r][c]);
        }
    return refreshed;
}

Kompetence sloucit(const Kompetence &naDisku, const Kompetence &nacteno, const Kompetence &canWork)
{
    // Starts from the disk, so cells unchanged since loading keep what others saved; where both
    // changed a cell, canWork wins.
    Kompetence sloucena = naDisku;
    for (int r = 0; r < MaxRozmer; ++r)
        for (int c = 0; c < MaxRozmer; ++c)
            if (canWork[r][c] != nacteno[r][c])
                sloucena[r][c] = canWork[r][c];
    return sloucena;
}

} // namespace kelvor
