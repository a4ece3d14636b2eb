#include "kompetence.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace kelvor {
namespace {

using testing_support::PrintTo;
using testing_support::RowName;

// Every cell differs from its neighbours in row and column, so a row read
// transposed, shifted or from its neighbour shows up, over the whole 21 x 21.
TEST(Kompetence, EachRowShowsAndStoresItsOwnCells)
{
    const UsedRegion all(MaxRozmer, MaxRozmer);
    Kompetence canWork{};
    for (int r = 0; r < MaxRozmer; ++r)
        for (int c = 0; c < MaxRozmer; ++c)
            canWork[r][c] = static_cast<std::uint8_t>((r + 2 * c) % 3);

    Kompetence copy{};
    for (int r = 0; r < MaxRozmer; ++r) {
        const auto boxes = showRow(canWork, all, r);
        ASSERT_EQ(boxes.size(), 21u);
        for (int c = 0; c < MaxRozmer; ++c)
            EXPECT_EQ(boxes[c], canWork[r][c]) << "cell " << r << "," << c;
        // Boxes of another row put over an empty one: every box that differs
        // from what the empty row showed counts as clicked.
        storeRow(copy, all, r, Kompetence{}[r], boxes);
    }
    EXPECT_EQ(copy, canWork);
}

TEST(Kompetence, ClearTouchesExactlyTheUsedRegion)
{
    Kompetence canWork;
    // A non-zero fill tells a cleared cell from one left alone.
    for (auto &row : canWork)
        row.fill(7);
    clearUsed(canWork, UsedRegion(10, 10));
    for (int r = 0; r < MaxRozmer; ++r)
        for (int c = 0; c < MaxRozmer; ++c)
            EXPECT_EQ(canWork[r][c], (r < 10 && c < 10) ? 0 : 7) << "cell " << r << "," << c;
    EXPECT_EQ(canWork[15][3], 7);
}

struct CellCase {
    const char *name;
    std::uint8_t stored;
    TCheckBoxState shown;
};

class ShowStoreRow : public testing::TestWithParam<CellCase> {};

// A row goes to the boxes and back untouched: 0, 1 and 2 as they are, any
// other byte as a greyed box that, confirmed without a click, keeps its
// byte. A click stores what the box then shows.
TEST_P(ShowStoreRow, RoundTripsThroughTheBoxes)
{
    const CellCase &tc = GetParam();
    const UsedRegion region(10, 10);
    Kompetence canWork{};
    canWork[4][2] = tc.stored;
    canWork[4][9] = cbChecked;
    canWork[4][10] = 0x55; // outside the region, never shown

    const auto boxes = showRow(canWork, region, 4);
    ASSERT_EQ(boxes.size(), 10u);
    EXPECT_EQ(boxes[2], tc.shown);
    EXPECT_EQ(boxes[9], cbChecked);
    EXPECT_EQ(boxes[0], cbUnchecked);

    Kompetence stored = canWork;
    storeRow(stored, region, 4, canWork[4], boxes);
    EXPECT_EQ(stored, canWork);

    auto clicked = boxes;
    clicked[2] = tc.shown == cbChecked ? cbUnchecked : cbChecked;
    storeRow(stored, region, 4, canWork[4], clicked);
    EXPECT_EQ(stored[4][2], clicked[2]);
    stored[4][2] = tc.stored;
    EXPECT_EQ(stored, canWork) << "no other cell changed";
}

INSTANTIATE_TEST_SUITE_P(Cells, ShowStoreRow,
                         testing::Values(CellCase{"unchecked", 0, cbUnchecked},
                                         CellCase{"checked", 1, cbChecked},
                                         CellCase{"greyed", 2, cbGrayed},
                                         CellCase{"byte3", 3, cbGrayed},
                                         CellCase{"byte255", 255, cbGrayed}),
                         RowName{});

// Row 2 was shown as {5, 1, 2, 0}; since then the user unticked box 1 and
// another user's save, folded in, set cell [2][2] to 1 under the greyed
// box. Only the clicked cell changes.
TEST(Kompetence, StoreTakesOnlyTheClickedBoxesIntoItsRow)
{
    Kompetence canWork{};
    canWork[2] = {5, 1, 1, 0};
    canWork[1][1] = 9;
    canWork[3][1] = 9;
    const std::array<std::uint8_t, MaxRozmer> shown{5, 1, 2, 0};
    const std::vector<TCheckBoxState> boxes{cbGrayed, cbUnchecked, cbGrayed, cbUnchecked};
    Kompetence expected = canWork;
    expected[2][1] = cbUnchecked;
    storeRow(canWork, UsedRegion(5, 4), 2, shown, boxes);
    EXPECT_EQ(canWork, expected);
}

// Row 0 was shown as {0, 0, 5, 1, 0}; the user ticked box 0 and box 4, and
// unticked and ticked box 3 again; then another save brought {0, 1, 7, 0, 1}.
TEST(Kompetence, RefreshShowsTheNewCellsUnderEveryBoxNotClicked)
{
    Kompetence canWork{};
    canWork[0] = {0, 1, 7, 0, 1};
    std::array<std::uint8_t, MaxRozmer> shown{0, 0, 5, 1, 0};
    const std::vector<TCheckBoxState> boxes{cbChecked, cbUnchecked, cbGrayed, cbChecked, cbChecked};
    const auto refreshed = refreshRow(canWork, UsedRegion(3, 5), 0, shown, boxes);
    EXPECT_EQ(refreshed, (std::vector<TCheckBoxState>{cbChecked, cbChecked, cbGrayed, cbUnchecked, cbChecked}));
    EXPECT_EQ(shown, (std::array<std::uint8_t, MaxRozmer>{0, 1, 7, 0, 0}))
        << "the clicked boxes keep what they were shown, so they still count as clicked";
}

TEST(Kompetence, FullMatrixRegionReachesRowAndColumn20)
{
    Kompetence canWork{};
    canWork[20][20] = cbChecked;
    const UsedRegion all(21, 21);
    EXPECT_EQ(showRow(canWork, all, 20).at(20), cbChecked);
    clearUsed(canWork, all);
    EXPECT_EQ(canWork[20][20], 0);
}

TEST(Kompetence, RefusesAnythingOutsideTheMatrix)
{
    EXPECT_THROW(UsedRegion(22, 10), std::out_of_range);
    EXPECT_THROW(UsedRegion(10, 22), std::out_of_range);
    EXPECT_THROW(UsedRegion(-1, 10), std::out_of_range);

    Kompetence canWork{};
    const UsedRegion region(10, 10);
    const std::vector<TCheckBoxState> ten(10, cbChecked);
    EXPECT_THROW(showRow(canWork, region, -1), std::out_of_range);
    EXPECT_THROW(showRow(canWork, region, 10), std::out_of_range);
    auto shown = canWork[0];
    EXPECT_THROW(storeRow(canWork, region, 10, shown, ten), std::out_of_range);
    EXPECT_THROW(storeRow(canWork, region, 0, shown, std::vector<TCheckBoxState>(11, cbChecked)),
                 std::invalid_argument);
    EXPECT_THROW(storeRow(canWork, region, 0, std::span(shown).first(9), ten), std::invalid_argument);
    EXPECT_THROW(refreshRow(canWork, region, 10, shown, ten), std::out_of_range);
    EXPECT_EQ(canWork, Kompetence{});
}

} // namespace
} // namespace kelvor
