/*
 * Checks the text report that sestavPrehled builds from a qualification matrix, a used region,
 * worker names and machine identifiers. Each table row sets some cells, derives the region from
 * the lengths of its two lists and compares the result with a whole expected file, down to the
 * trailing blanks and line ends. The expected files are glued together from string-literal macros,
 * so the column widths in those macros are the layout being tested. A separate test covers input
 * that must be refused with an exception.
 */
#include "prehled.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using testing_support::PrintTo;
using testing_support::RowName;

// Pieces of the expected files, written out by hand. Hex escapes are split
// where a letter after them would read as one more hex digit.
#define CRLF "\r\n"
// Width of the name field. Shorter names are right-aligned in it, so "Bělohrad Ota", 12
// characters, comes after 8 blanks.
#define S20 "                    "
#define E7 "       "
// A cell is seven wide, with the mark in the middle, to match a header column of six identifier
// characters and one blank.
#define X7 "   X   "
// 90 is the name field plus ten cells, 20 + 10 * 7. The length is fixed, so it matches the table's
// width only when there are ten machines.
#define RULE "=============================================================================" \
             "=============" CRLF
// A blank lost while editing these literals is hard to see, so the widths are checked at compile
// time; the 1 taken off is the terminating NUL.
static_assert(sizeof(S20) - 1 == 20 && sizeof(E7) - 1 == 7 && sizeof(X7) - 1 == 7);
static_assert(sizeof(RULE) - 1 == 90 + 2);

// Spells out machineIds in order, each cut to six characters and followed by a blank; a change to
// that list has to be made here too.
#define HEADER10 S20 "Soustr Horizo Vrtack Hoblov Bruska Laser1 Laser2 Trumat Velke_ Male_n " CRLF
#define EMPTY10 E7 E7 E7 E7 E7 E7 E7 E7 E7 E7 CRLF
// iconv makes one "?" of a character outside the 16-bit range, Windows one
// of each of its two UTF-16 units.
#ifdef _WIN32
#define PAIR "??"
#else
// The choice changes the line's length but not its padding: "Jan 😀 Novák" is 12 UTF-16 units, so 8
// blanks precede it on either platform.
#define PAIR "?"
#endif

const std::vector<std::string> machineIds{"Soustruh", "Horizontka", "Vrtacka",  "Hoblovka",    "Bruska",
                                          "Laser1",   "Laser2",     "Trumatic", "Velke_nuzky", "Male_nuzky"};
// All are shorter than 20 characters, so each one gets padded. The refusal test also relies on
// there being exactly ten.
const std::vector<std::u16string> workerNames{
    u"Bělohrad Ota", u"Cejnarová Lída", u"Čermák Vít",     u"Fikar Igor",       u"Grulich Milan",
    u"Mádlová Iva",  u"Nedbal Petr",    u"Řezníček Tomáš", u"Tichánek Oldřich", u"Vašíček Libor"};

// One matrix entry to set before the report is made. The indices are used unchecked and may lie
// outside the used region on purpose.
struct Cell {
    int r;
    int c;
    std::uint8_t value;
};

struct ReportCase {
    const char *name;
    std::vector<std::u16string> names;
    std::vector<std::string> ids;
    std::vector<Cell> cells;
    // Windows-1250 bytes, not UTF-8, so accented letters are written as hex escapes.
    std::string expected;
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, MatchesTheFileByteForByte)
{
    const ReportCase &p = GetParam();
    Kompetence canWork{};
    // Cells not listed keep the zero they were initialised with, which prints blank.
    for (const Cell &cell : p.cells)
        canWork[cell.r][cell.c] = cell.value;
    const Kompetence before = canWork;
    // Taken from the lists themselves, so a row of the table can't disagree with its region;
    // mismatches are left to the refusal test.
    const UsedRegion region(static_cast<int>(p.names.size()), static_cast<int>(p.ids.size()));
    EXPECT_EQ(sestavPrehled(canWork, region, p.names, p.ids), p.expected);
    EXPECT_EQ(canWork, before);
}

// With no workers nothing separates the two rules, yet the header is still written in full.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Report,
    testing::Values(
        // Right after a start without a qualification file.
        ReportCase{"startWithoutFile", workerNames, machineIds, {},
                   HEADER10 RULE
                   "        B\xEClohrad Ota" EMPTY10
                   "      Cejnarov\xE1 L\xED" "da" EMPTY10
                   "          \xC8" "erm\xE1k V\xEDt" EMPTY10
                   "          Fikar Igor" EMPTY10
                   "       Grulich Milan" EMPTY10
                   "         M\xE1" "dlov\xE1 Iva" EMPTY10
                   "         Nedbal Petr" EMPTY10
                   "      \xD8" "ezn\xED\xE8" "ek Tom\xE1\x9A" EMPTY10
                   "    Tich\xE1nek Old\xF8ich" EMPTY10
                   "       Va\x9A\xED\xE8" "ek Libor" EMPTY10
                   RULE},
        // Only 1 prints; 2 and any other byte print blank; cells outside the
        // used region never show.
        ReportCase{"mixedCells",
                   {u"Bělohrad Ota", u"Fikar Igor", u"Nedbal Petr"},
                   machineIds,
                   {{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {0, 9, 1}, {0, 10, 1},
                    {1, 3, 0xFF}, {1, 4, 1}, {1, 5, 3},
                    {2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {2, 4, 1}, {2, 5, 1}, {2, 6, 1},
                    {2, 7, 1}, {2, 8, 2}, {2, 9, 1}, {3, 0, 1}, {20, 20, 1}},
                   HEADER10 RULE
                   "        B\xEClohrad Ota" X7 E7 X7 E7 E7 E7 E7 E7 E7 X7 CRLF
                   "          Fikar Igor" E7 E7 E7 E7 X7 E7 E7 E7 E7 E7 CRLF
                   "         Nedbal Petr" X7 X7 X7 X7 X7 X7 X7 X7 E7 X7 CRLF
                   RULE},
        // 19, 20, 25 and 0 characters: 20 or more is written whole.
        ReportCase{"longAndEmptyNames",
                   {u"Abcdefghij Klmnopqrs", u"Abcdefghijklm Nopqrstuvwx", u"Abcdefghi Klmnopqrs", u""},
                   {"Soustruh"},
                   {{0, 0, 1}, {1, 0, 1}},
                   S20 "Soustr " CRLF RULE
                   "Abcdefghij Klmnopqrs" X7 CRLF
                   "Abcdefghijklm Nopqrstuvwx" X7 CRLF
                   " Abcdefghi Klmnopqrs" E7 CRLF
                   S20 E7 CRLF
                   RULE},
        // The field counts UTF-16 units: the pair of the emoji takes two
        // places whatever it becomes.
        ReportCase{"outsideTheCodePage",
                   {u"Nguyễn Văn An", u"Jan 😀 Novák"},
                   {"Laser1"},
                   {{1, 0, 1}},
                   S20 "Laser1 " CRLF RULE
                   "       Nguy?n V\xE3n An" E7 CRLF
                   "        Jan " PAIR " Nov\xE1k" X7 CRLF
                   RULE},
        // The header follows the machines (a short identifier is not
        // padded); the rules stay 90.
        ReportCase{"threeMachines",
                   {u"Fikar Igor", u"Nedbal Petr"},
                   {"Bruska", "Lis", "Velke_nuzky"},
                   {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}},
                   S20 "Bruska Lis Velke_ " CRLF RULE
                   "          Fikar Igor" E7 X7 E7 CRLF
                   "         Nedbal Petr" E7 E7 X7 CRLF
                   RULE},
        ReportCase{"twelveMachines",
                   {u"Fikar Igor"},
                   {"Soustruh", "Horizontka", "Vrtacka", "Hoblovka", "Bruska", "Laser1", "Laser2",
                    "Trumatic", "Velke_nuzky", "Male_nuzky", "Laser3", "Ohybacka"},
                   {{0, 11, 1}},
                   S20 "Soustr Horizo Vrtack Hoblov Bruska Laser1 Laser2 Trumat Velke_ Male_n Laser3 Ohybac " CRLF
                   RULE
                   "          Fikar Igor" E7 E7 E7 E7 E7 E7 E7 E7 E7 E7 E7 X7 CRLF
                   RULE},
        ReportCase{"noWorkers", {}, machineIds, {{0, 0, 1}}, HEADER10 RULE RULE}),
    RowName{});

// A plain test, listed under "Report", while the table's rows run under "Fixtures/Report"; a
// filter on one name prefix misses the other.
TEST(Report, RefusesInputsThatDoNotFitTheRegion)
{
    const Kompetence canWork{};
    // One short of the region's ten; each list is paired with a complete other one, so each call
    // has a single mismatch.
    const std::vector<std::u16string> nineNames(workerNames.begin(), workerNames.end() - 1);
    const std::vector<std::string> nineIds(machineIds.begin(), machineIds.end() - 1);
    const UsedRegion region(10, 10);
    EXPECT_THROW(sestavPrehled(canWork, region, nineNames, machineIds), std::invalid_argument);
    EXPECT_THROW(sestavPrehled(canWork, region, workerNames, nineIds), std::invalid_argument);

    // Both counts fit the region here, so the refusal has to come from the text itself, which
    // unlike the accepted identifiers has a letter outside ASCII.
    const std::vector<std::string> caption{"Vrtačka"};
    EXPECT_THROW(sestavPrehled(canWork, UsedRegion(10, 1), workerNames, caption), std::invalid_argument);
}

} // namespace
} // namespace kelvor
