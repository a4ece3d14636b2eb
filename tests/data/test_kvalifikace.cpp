/*
 * Runs SouborKvalifikace's load and save against real files in a temporary working directory. A
 * typical case writes known bytes, loads them into the 21 x 21 matrix, edits cells, saves, and
 * compares the bytes on disk with the matrix laid out row by row, 441 in all. One object has to do
 * both steps, because a save needs a load before it and goes back to the folder that load used.
 * The cases outside Windows add permissions, links, renamed folders and very deep paths, and some
 * of them skip where the file system lacks what they need.
 */
#include "ioerror.h"
#include "kvalifikace.h"

#include "../support/bytes.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/tempdir.h"

#ifndef _WIN32
#include "../support/file_system_limits.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

TEST(SouborKvalifikace, MissingFileIsReportedAndNothingIsCreated)
{
    TempCwd cwd;
    SouborKvalifikace file;
    Kompetence canWork{};
    canWork[0][0] = 1;
    EXPECT_FALSE(file.load(canWork));
    EXPECT_EQ(canWork[0][0], 1) << "the caller clears the region, not the load";
    EXPECT_FALSE(fs::exists(SouborKvalifikace::jmeno));
}

// A directory under the file's name gives the same false as a missing file, not an EInOutError.
TEST(SouborKvalifikace, AFolderInPlaceOfTheFileCountsAsUnopenable)
{
    TempCwd cwd;
    fs::create_directory(SouborKvalifikace::jmeno);
    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_FALSE(file.load(canWork));
}

// n must not exceed bytes.size(), or the end iterator would lie past the data. The table calls it
// with 500 bytes and n = 441, which drops the last 59.
Bytes firstBytes(const Bytes &bytes, std::size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// A whole session: the file as it was (none when missing), what the load
// gives, an edit, and the file the save leaves.
struct SessionCase {
    const char *name;
    // nullopt means no file is created at all; an engaged but empty value would be an existing
    // file of zero bytes, which is a different case.
    std::optional<Bytes> file;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit)(Kompetence &);
    Bytes saved;
};

class Session : public testing::TestWithParam<SessionCase> {};

TEST_P(Session, LoadsTheFilesBytesAndSavesExactly441)
{
    const SessionCase &tc = GetParam();
    TempCwd cwd;
    if (tc.file)
        writeBytes(SouborKvalifikace::jmeno, *tc.file);
    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_EQ(file.load(canWork), tc.file.has_value());
    EXPECT_EQ(bytesOf(canWork), tc.file ? firstBytes(*tc.file, 441) : Bytes(441, 0))
        << "a missing file leaves the matrix to the caller";
    tc.edit(canWork);
    file.save(canWork);
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), tc.saved);
}

// Cell [r][c] sits at byte 21 * r + c, so the cleared block is not contiguous: row 0 clears bytes
// 0 to 9 and keeps 10 to 20, and the last byte cleared is 21 * 9 + 9 = 198.
Bytes clearedSample()
{
    Bytes bytes = pattern(441);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            bytes[21 * r + c] = 0;
    return bytes;
}

// The index must stay below 441. The table passes 21 * 3 + 2 = 65, the byte of cell [3][2] that
// its edit ticks.
Bytes oneCell(std::size_t at)
{
    Bytes bytes(441, 0);
    bytes[at] = 1;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    SouborKvalifikace, Session,
    testing::Values(
        SessionCase{"unchangedByteForByte", pattern(441), [](Kompetence &) {}, pattern(441)},
        SessionCase{"longerFileKeepsItsFirst441", pattern(500), [](Kompetence &) {},
                    firstBytes(pattern(500), 441)},
        // Row and column 20 and everything beyond the used 10 x 10 survive.
        SessionCase{"clearedRegionOnly", pattern(441),
                    [](Kompetence &m) { clearUsed(m, UsedRegion(10, 10)); }, clearedSample()},
        SessionCase{"missingFileCreatedOnFirstSave", std::nullopt,
                    [](Kompetence &m) { m[3][2] = cbChecked; }, oneCell(21 * 3 + 2)},
        SessionCase{"missingFileSavesEveryCell", std::nullopt,
                    [](Kompetence &m) { m = matrixOf(pattern(441, 9)); }, pattern(441, 9)}),
    RowName{});

// Sizes must stay below 441, since the test fails if the load returns without raising. The rows
// cover nothing at all, a partial read and a single missing byte.
struct ShortCase {
    const char *name;
    std::size_t size;
};

class ShortFile : public testing::TestWithParam<ShortCase> {};

// The bytes that were there are in the matrix; the rest keep what they had.
TEST_P(ShortFile, RaisesReadBeyondEndAfterFillingWhatItRead)
{
    TempCwd cwd;
    const std::size_t size = GetParam().size;
    writeBytes(SouborKvalifikace::jmeno, pattern(size, 3));
    SouborKvalifikace file;
    Kompetence canWork;
    // A non-zero filler shows the difference between cells the load left alone and cells it
    // cleared.
    for (auto &row : canWork)
        row.fill(0xEE);
    try {
        file.load(canWork);
        FAIL() << "a short file must raise";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), 100);
        EXPECT_STREQ(e.what(), "Read beyond end of file.");
    }
    const Bytes got = bytesOf(canWork);
    const Bytes expected = pattern(size, 3);
    // With size 100, bytes 0 to 99 come from the file and 100 to 440 are still 0xEE. The condition
    // also keeps expected[i] from being read past its end, which matters for the empty file.
    for (std::size_t i = 0; i < 441; ++i)
        EXPECT_EQ(got[i], i < size ? expected[i] : 0xEE) << "byte " << i;
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno).size(), size) << "loading never writes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortFile,
                         testing::Values(ShortCase{"empty", 0}, ShortCase{"hundred", 100},
                                         ShortCase{"oneShort", 440}),
                         RowName{});

TEST(SouborKvalifikace, SaveRefusesToRunBeforeALoad)
{
    TempCwd cwd;
    writeBytes(SouborKvalifikace::jmeno, pattern(441));
    SouborKvalifikace file;
    // The matrix passed here is all zeros, so a save that went through would show up as a wiped
    // file in the next check.
    EXPECT_THROW(file.save(Kompetence{}), std::logic_error);
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), pattern(441));
}

// The report dialog may move the current directory; the data stays where it
// was loaded from.
TEST(SouborKvalifikace, SaveWritesWhereTheLoadFoundTheFile)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    run.canWork[0][0] = 0;
    run.file.save(run.canWork);
    EXPECT_FALSE(fs::exists(SouborKvalifikace::jmeno));
    // The full path is needed because the current directory is now "elsewhere", where the bare
    // name must not exist.
    EXPECT_EQ(readBytes(cwd.dir() / SouborKvalifikace::jmeno), bytesOf(run.canWork));
}

// Mode bits and symbolic links are POSIX's; Windows attributes are tested
// with the Windows side.
#ifndef _WIN32
TEST(SouborKvalifikace, SaveKeepsPermissionsAndSymbolicLinks)
{
    TempCwd cwd;
    if (const std::string why = whyNotHere({whyNoSymbolicLinksHere, [] { return whyModeIsNotKeptHere(0640); }});
        !why.empty())
        GTEST_SKIP() << why;
    fs::create_directory("real");
    writeBytes("real/data.hid", pattern(441));
    fs::permissions("real/data.hid", fs::perms(0640));
    fs::create_symlink("real/data.hid", SouborKvalifikace::jmeno);

    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_TRUE(file.load(canWork));
    canWork[1][1] = 1;
    file.save(canWork);

    // Renaming a new file over the link's own name would turn the link into a regular file, so the
    // save has to act on what the link points to.
    EXPECT_TRUE(fs::is_symlink(SouborKvalifikace::jmeno));
    EXPECT_EQ(readBytes("real/data.hid"), bytesOf(canWork));
    EXPECT_EQ(fs::status("real/data.hid").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator{}), 1)
        << "no temporary file is left beside the target";
}

// Every name of the file sees the saved content; it stays one file.
TEST(SouborKvalifikace, SaveKeepsHardLinks)
{
    TempCwd cwd;
    if (const std::string why = whyNoHardLinksHere(); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(SouborKvalifikace::jmeno, pattern(441));
    // Replacing the file by a rename would leave this second name on the old bytes and drop the
    // link count to 1. The checks below therefore require the content to reach the existing file.
    fs::create_hard_link(SouborKvalifikace::jmeno, "kopie.hid");
    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_TRUE(file.load(canWork));
    canWork[4][4] = cbChecked;
    file.save(canWork);

    EXPECT_EQ(readBytes("kopie.hid"), bytesOf(canWork));
    EXPECT_EQ(fs::hard_link_count(SouborKvalifikace::jmeno), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 3)
        << "the two names and the save's lock file";
}

// The save follows the folder the file was loaded from, not its old name;
// a new folder under that name gets nothing.
TEST(SouborKvalifikace, SaveFollowsTheFolderWhenItIsRenamed)
{
    TempCwd cwd;
    fs::create_directory("dilna");
    writeBytes(fs::path("dilna") / SouborKvalifikace::jmeno, pattern(441));
    fs::current_path("dilna");
    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_TRUE(file.load(canWork));
    // Stepping out first means the save cannot find the right folder merely through the current
    // directory.
    fs::current_path(cwd.dir());
    fs::rename("dilna", "dilna-2026");
    // A save that remembered the path as text would write into this decoy, which must stay empty.
    fs::create_directory("dilna");

    canWork[0][0] = cbGrayed;
    file.save(canWork);

    EXPECT_EQ(readBytes(fs::path("dilna-2026") / SouborKvalifikace::jmeno), bytesOf(canWork));
    EXPECT_TRUE(fs::is_empty("dilna"));
}

// A folder deeper than PATH_MAX: built, entered and removed one step at a
// time, since no path names it whole.
class DeepFolder {
public:
    DeepFolder()
    {
        for (int i = 0; i < depth_; ++i) {
            fs::create_directory(step_);
            fs::current_path(step_);
        }
    }
    // Expects the current directory to be the innermost folder still. The data file goes first
    // because remove only deletes empty directories; then each pass climbs one level and deletes
    // the folder just left. The error_code overloads keep file system errors from throwing out of
    // the destructor.
    ~DeepFolder()
    {
        std::error_code ignored;
        fs::remove(SouborKvalifikace::jmeno, ignored);
        for (int i = 0; i < depth_; ++i) {
            fs::current_path("..", ignored);
            fs::remove(step_, ignored);
        }
    }

private:
    // 24 steps of 200 characters plus a separator make 4824, beyond Linux's PATH_MAX of 4096,
    // while each single name stays under the usual limit of 255.
    static constexpr int depth_ = 24;
    const std::string step_ = std::string(200, 'd');
};

TEST(SouborKvalifikace, LoadsAndSavesInAFolderDeeperThanPathMax)
{
    TempCwd cwd;
    if (const std::string why = whyNoFoldersDeeperThanPathMaxHere(); !why.empty())
        GTEST_SKIP() << why;
    // Declared after cwd so that it is destroyed first and climbs back out before the temporary
    // directory is cleaned up.
    DeepFolder deep;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(bytesOf(run.canWork), pattern(441));
    run.canWork[1][2] = cbUnchecked;
    run.file.save(run.canWork);
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), bytesOf(run.canWork));
}
#endif

} // namespace
} // namespace kelvor
