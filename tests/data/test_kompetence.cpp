/*
 * Checks how the 21 x 21 matrix of bytes passes to rows of check boxes and back. A UsedRegion sets
 * how many rows and columns are in play; showRow reads one row of it as box states, storeRow
 * writes such a row back, and clearUsed zeroes the region. The tests plant marker values in and
 * around the region, so a write outside it shows up. Bad sizes and rows must be refused by
 * exceptions.
 */
#include "kompetence.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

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
    // The values stay within 0 to 2, the states a box can show, so the copy can match exactly.
    // Cell (1,2) holds 5 % 3 = 2 and cell (2,1) holds 4 % 3 = 1, which exposes a swap of row and
    // column.
    for (int r = 0; r < MaxRozmer; ++r)
        for (int c = 0; c < MaxRozmer; ++c)
            canWork[r][c] = static_cast<std::uint8_t>((r + 2 * c) % 3);

    Kompetence copy{};
    for (int r = 0; r < MaxRozmer; ++r) {
        const auto boxes = showRow(canWork, all, r);
        ASSERT_EQ(boxes.size(), 21u);
        for (int c = 0; c < MaxRozmer; ++c)
            EXPECT_EQ(boxes[c], canWork[r][c]) << "cell " << r << "," << c;
        storeRow(copy, all, r, boxes);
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
// other byte as a greyed box (and so as 2 once its row is confirmed).
TEST_P(ShowStoreRow, RoundTripsThroughTheBoxes)
{
    const CellCase &tc = GetParam();
    const UsedRegion region(10, 10);
    Kompetence canWork{};
    canWork[4][2] = tc.stored;
    // Column 9 is the last one of the region and column 10 the first beyond it, so an error of one
    // at the edge is caught.
    canWork[4][9] = cbChecked;
    canWork[4][10] = 0x55; // outside the region, never shown

    const auto boxes = showRow(canWork, region, 4);
    ASSERT_EQ(boxes.size(), 10u);
    EXPECT_EQ(boxes[2], tc.shown);
    EXPECT_EQ(boxes[9], cbChecked);
    EXPECT_EQ(boxes[0], cbUnchecked);

    Kompetence stored{};
    // The marker is set before the store, so writing even an unchecked box past the region would
    // be noticed.
    stored[4][10] = 0x55;
    storeRow(stored, region, 4, boxes);
    EXPECT_EQ(stored[4][2], tc.shown);
    EXPECT_EQ(stored[4][9], cbChecked);
    EXPECT_EQ(stored[4][10], 0x55);
}

INSTANTIATE_TEST_SUITE_P(Cells, ShowStoreRow,
                         testing::Values(CellCase{"unchecked", 0, cbUnchecked},
                                         CellCase{"checked", 1, cbChecked},
                                         CellCase{"greyed", 2, cbGrayed},
                                         CellCase{"byte3", 3, cbGrayed},
                                         CellCase{"byte255", 255, cbGrayed}),
                         RowName{});

TEST(Kompetence, StoreCopiesTheBoxesExactlyIntoItsRowOnly)
{
    Kompetence canWork{};
    const std::vector<TCheckBoxState> boxes{cbChecked, cbUnchecked, cbGrayed};
    // The region has 5 rows and 3 columns, so a row takes three boxes; column 3 and rows 1 and 3
    // border the stored cells.
    storeRow(canWork, UsedRegion(5, 3), 2, boxes);
    EXPECT_EQ(canWork[2][0], 1);
    EXPECT_EQ(canWork[2][1], 0);
    EXPECT_EQ(canWork[2][2], 2);
    EXPECT_EQ(canWork[2][3], 0);
    EXPECT_EQ(canWork[1][0], 0);
    EXPECT_EQ(canWork[3][0], 0);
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
    // The size is checked when the region is built; 21 is the largest count accepted in either
    // direction.
    EXPECT_THROW(UsedRegion(22, 10), std::out_of_range);
    EXPECT_THROW(UsedRegion(10, 22), std::out_of_range);
    EXPECT_THROW(UsedRegion(-1, 10), std::out_of_range);

    Kompetence canWork{};
    const UsedRegion region(10, 10);
    const std::vector<TCheckBoxState> ten(10, cbChecked);
    EXPECT_THROW(showRow(canWork, region, -1), std::out_of_range);
    EXPECT_THROW(showRow(canWork, region, 10), std::out_of_range);
    EXPECT_THROW(storeRow(canWork, region, 10, ten), std::out_of_range);
    // A row outside the region and a wrong number of boxes raise different exceptions: here row 0
    // is valid, but 11 boxes do not fit 10 columns.
    EXPECT_THROW(storeRow(canWork, region, 0, std::vector<TCheckBoxState>(11, cbChecked)),
                 std::invalid_argument);
    // A refused store must not have written part of its row.
    EXPECT_EQ(canWork, Kompetence{});
}

} // namespace
} // namespace kelvor
