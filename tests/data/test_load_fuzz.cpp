// Whatever lies in the qualification file, of whatever length, loads without
// a crash or undefined behaviour and shows only states a check box can have.
#include "ioerror.h"
#include "kvalifikace.h"

#include "../support/bytes.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <random>

namespace kelvor {
namespace {

using namespace testing_support;

constexpr std::uint8_t untouched = 0xC5;

// Loads content as the program does at start-up and checks the matrix and
// every row shown from it.
void loadAndCheck(const Bytes &content)
{
    SCOPED_TRACE("file of " + std::to_string(content.size()) + " bytes");
    writeBytes(SouborKvalifikace::jmeno, content);
    Kompetence canWork;
    for (auto &row : canWork)
        row.fill(untouched);
    SouborKvalifikace file;
    bool raised = false;
    try {
        EXPECT_TRUE(file.load(canWork));
    } catch (const EInOutError &e) {
        raised = true;
        EXPECT_EQ(e.code(), ioReadBeyondEof);
    }
    EXPECT_EQ(raised, content.size() < 441);

    const std::size_t used = std::min<std::size_t>(content.size(), 441);
    Bytes expected(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(used));
    expected.resize(441, untouched);
    ASSERT_EQ(bytesOf(canWork), expected);

    // Which box a stray byte becomes is the cell table's business; here,
    // whatever it is: a state a box has, a box state that comes back from
    // the file as itself, and a row that, confirmed untouched, keeps its
    // bytes.
    const UsedRegion all(MaxRozmer, MaxRozmer);
    Kompetence confirmed = canWork;
    for (int r = 0; r < MaxRozmer; ++r) {
        const auto shown = showRow(canWork, all, r);
        ASSERT_EQ(shown.size(), 21u);
        for (int c = 0; c < MaxRozmer; ++c) {
            const std::uint8_t cell = canWork[r][c];
            ASSERT_LE(shown[c], cbGrayed) << "cell [" << r << "][" << c << "] = " << int(cell);
            if (cell <= cbGrayed) {
                ASSERT_EQ(shown[c], cell) << "cell [" << r << "][" << c << "]";
            }
        }
        storeRow(confirmed, all, r, canWork[r], shown);
        ASSERT_EQ(confirmed[r], canWork[r]) << "row " << r;
    }
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), content) << "loading never writes";
}

Bytes randomBytes(std::mt19937 &random, std::size_t size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

TEST(LoadFuzz, AnyContentOfAnyLengthLoadsSafely)
{
    TempCwd cwd;
    std::mt19937 random(441);
    for (const std::size_t size : {0, 1, 440, 441, 442, 2000, 1 << 20})
        loadAndCheck(randomBytes(random, size));
    loadAndCheck(Bytes(441, 0xFF));
    loadAndCheck(Bytes(441, 0x80));

    std::uniform_int_distribution<std::size_t> length(0, 2000);
    for (int i = 0; i < 300 && !HasFatalFailure(); ++i)
        loadAndCheck(randomBytes(random, length(random)));
}

} // namespace
} // namespace kelvor
