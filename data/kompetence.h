#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvor {

// One cell of the matrix and one machine check box. The numbers are the
// bytes of the qualification file, so they must never change.
enum TCheckBoxState : std::uint8_t {
    cbUnchecked = 0,
    cbChecked = 1,
    cbGrayed = 2,
};

inline constexpr int MaxRozmer = 21;

// Row = worker index, column = machine index; the 441 bytes are the file.
using Kompetence = std::array<std::array<std::uint8_t, MaxRozmer>, MaxRozmer>;
static_assert(sizeof(Kompetence) == 441, "the file format is 21 x 21 bytes");

// A byte read from a file may be anything; only 0 and 1 have a meaning of
// their own, everything else shows as a greyed box.
TCheckBoxState stavBunky(std::uint8_t bunka);

// The part of the matrix the window uses. Counts and rows are checked here
// once, so no operation can reach past row or column 20.
class UsedRegion {
public:
    UsedRegion(int maxprac, int maxstroj);
    int maxprac() const { return maxprac_; }
    int maxstroj() const { return maxstroj_; }
    void checkRow(int r) const;

private:
    int maxprac_;
    int maxstroj_;
};

void clearUsed(Kompetence &canWork, const UsedRegion &region);
std::vector<TCheckBoxState> showRow(const Kompetence &canWork, const UsedRegion &region, int r);
// Store row r. shown holds the cells the boxes were last given; a box that
// no longer shows its cell was clicked by the user since. Only those cells
// take their box's state: every other one keeps its value, a byte no box can
// show and a change another user saved meanwhile among them.
void storeRow(Kompetence &canWork, const UsedRegion &region, int r, std::span<const std::uint8_t> shown,
              std::span<const TCheckBoxState> boxes);
// The boxes of row r after canWork changed under them: a box the user has
// not clicked since it was shown shows the cell as it is now, and shown
// takes that cell; a clicked box keeps the user's state.
std::vector<TCheckBoxState> refreshRow(const Kompetence &canWork, const UsedRegion &region, int r,
                                       std::span<std::uint8_t> shown, std::span<const TCheckBoxState> boxes);

// What a save writes when someone else saved since the load: the file as it
// is now (naDisku), with the cells this run changed since nacteno (what the
// load or the last save found) taken from canWork.
Kompetence sloucit(const Kompetence &naDisku, const Kompetence &nacteno, const Kompetence &canWork);

} // namespace kelvor
