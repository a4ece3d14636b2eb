#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

TEST(Layout, TabSequenceFollowsTheWindowThenEachContainer)
{
    const std::vector<std::string_view> expected{
        "pnl",        "rgPracovnici", "gbStroje",    "Soustruh",    "Horizontka", "Vrtacka",
        "Hoblovka",   "Bruska",       "Laser1",      "Laser2",      "Trumatic",   "Velke_nuzky",
        "Male_nuzky", "btnPotvrdit",  "btnVratit",   "btnUlozit",   "btnKonec",   "btnPrehled"};
    EXPECT_EQ(layout::tabSequence(), expected);
}

// The worker list of 233 x 321 with a 19-pixel caption: 297 pixels for ten
// entries of 29, the 7 left over split 3 above and 4 below.
TEST(Layout, RadioEntriesShareTheGroupBelowItsCaption)
{
    EXPECT_EQ(layout::radioRect(0, 10, 233, 321, 19), (layout::Rect{8, 23, 223, 29}));
    EXPECT_EQ(layout::radioRect(9, 10, 233, 321, 19), (layout::Rect{8, 284, 223, 29}));
    EXPECT_EQ(layout::radioRect(1, 2, 100, 50, 10), (layout::Rect{8, 28, 90, 17}));
}

// What a window creating the tab sequence in order looks the boxes up by.
TEST(Layout, MachineBoxesAreFoundByTheirIdOnly)
{
    EXPECT_EQ(layout::machineIndex("Soustruh"), 0);
    EXPECT_EQ(layout::machineIndex("Velke_nuzky"), 8);
    EXPECT_EQ(layout::machineIndex("Male_nuzky"), 9);
    EXPECT_EQ(layout::machineIndex("Velké nůžky"), -1); // a caption, not an id
    EXPECT_EQ(layout::machineIndex("gbStroje"), -1);
}

// What the workflow and the report take from the table: the names in
// UTF-16, the first ones of each list only.
TEST(Layout, WorkersAndMachinesAsTheWorkflowTakesThem)
{
    const std::vector<std::u16string> names = layout::workerNames(10);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], u"Bělohrad Ota");
    EXPECT_EQ(names[7], u"Řezníček Tomáš");
    EXPECT_EQ(layout::workerNames(2), (std::vector<std::u16string>{u"Bělohrad Ota", u"Cejnarová Lída"}));
    EXPECT_EQ(layout::machineIds(3), (std::vector<std::string>{"Soustruh", "Horizontka", "Vrtacka"}));
}

TEST(Layout, UnknownControlIsRefused)
{
    EXPECT_EQ(layout::control("btnUlozit").text, "Uložit");
    EXPECT_THROW(layout::control("btnSmazat"), std::invalid_argument);
}

} // namespace
} // namespace kelvor
