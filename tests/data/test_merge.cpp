// Two file objects on one folder, as two Kelvors on one shared file: the
// save merges onto what the file holds now, under a lock beside it.
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/bytes.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/tempdir.h"
#include "../support/two_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <optional>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path fileName{SouborKvalifikace::jmeno};

struct MergeCase {
    const char *name;
    void (*meanwhile)();   // after this run's load, before its save
    Bytes (*fileAfter)();  // once this run saved
};

class MergeAtSave : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeAtSave, KeepsWhatOthersWroteOutsideThisRunsChanges)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    GetParam().meanwhile();
    const Kompetence written = run.file.save(matrixOf(thisRun(bytesOf(run.canWork))));
    EXPECT_EQ(readBytes(fileName), GetParam().fileAfter());
    EXPECT_EQ(bytesOf(written), GetParam().fileAfter()) << "what the window goes on with";
}

INSTANTIATE_TEST_SUITE_P(
    SouborKvalifikace, MergeAtSave,
    testing::Values(
        MergeCase{"nobodyElse", [] {}, [] { return thisRun(original()); }},
        MergeCase{"otherChangedOtherCells", [] { otherKelvorSaves({{0, 0}, {25, 1}}); },
                  [] { return with(thisRun(original()), {{0, 0}, {25, 1}}); }},
        MergeCase{"otherChangedTheSameCellsThisSaveStands", [] { otherKelvorSaves({{22, 2}, {3, 2}}); },
                  [] { return thisRun(original()); }},
        MergeCase{"otherChangedTheLastCellThisSaveStands", [] { otherKelvorSaves({{440, 2}}); },
                  [] { return thisRun(original()); }},
        MergeCase{"otherProgramWroteOutsideTheUsedRegion",
                  [] { writeBytes(fileName, with(original(), {{439, 2}, {230, 2}})); },
                  [] { return with(thisRun(original()), {{439, 2}, {230, 2}}); }},
        MergeCase{"fileDeletedIsWrittenWhole", [] { fs::remove(fileName); },
                  [] { return thisRun(original()); }},
        MergeCase{"fileShortKeepsItsBytesThisRunFillsTheRest", [] { writeBytes(fileName, Bytes(100, 2)); },
                  [] {
                      Bytes expected = thisRun(original());
                      std::fill_n(expected.begin(), 100, 2);
                      return thisRun(expected);
                  }},
        MergeCase{"fileLongMergesOntoItsFirstBytes",
                  [] {
                      Bytes longer = with(original(), {{7, 2}});
                      longer.resize(500, 9);
                      writeBytes(fileName, longer);
                  },
                  [] { return with(thisRun(original()), {{7, 2}}); }}),
    RowName{});

// A save that fails changes nothing the next one works from: once the file
// is back, with another's change in it, this run's changes merge onto it.
TEST(MergeAtSave, AfterAFailedSaveTheNextOneMergesAgain)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    fs::remove(fileName);
    fs::create_directory(fileName);
    const Kompetence changed = matrixOf(thisRun(bytesOf(run.canWork)));
    EXPECT_ANY_THROW(run.file.save(changed));
    fs::remove(fileName);
    writeBytes(fileName, with(original(), {{30, 1}}));
    run.file.save(changed);
    EXPECT_EQ(readBytes(fileName), with(thisRun(original()), {{30, 1}}));
}

// --- The lock -----------------------------------------------------------------

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

platform::SaveLock takeHere(std::chrono::milliseconds wait)
{
    return platform::SaveLock::take(*platform::Folder::current(), fileName, wait);
}

TEST(SaveLock, OneHolderAtATimeAndTheWaitIsBounded)
{
    TempCwd cwd;
    std::optional<platform::SaveLock> first(takeHere(std::chrono::milliseconds(0)));
    ASSERT_EQ(first->state(), platform::SaveLock::State::held);
    const auto start = Clock::now();
    EXPECT_EQ(takeHere(std::chrono::milliseconds(200)).state(), platform::SaveLock::State::busy);
    EXPECT_GE(since(start).count(), 200);
    first.reset();
    // Windows' given-up waiter may hold it for an instant before it lets go.
    EXPECT_EQ(takeHere(std::chrono::milliseconds(1000)).state(), platform::SaveLock::State::held);
}

// The lock file is never written or removed: it stays empty beside the
// data file, and a save with it left over goes through as the first did.
TEST(SaveLock, LockFileStaysEmptyBesideTheFile)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    run.file.save(run.canWork);
    const fs::path lockFile = platform::SaveLock::nameFor(fileName);
    ASSERT_TRUE(fs::is_regular_file(lockFile));
    EXPECT_EQ(lockFile.string(), ".kvalifikace.hid.lock");
    EXPECT_EQ(fs::file_size(lockFile), 0u);
    run.file.save(matrixOf(thisRun(bytesOf(run.canWork))));
    EXPECT_EQ(fs::file_size(lockFile), 0u);
    EXPECT_EQ(readBytes(fileName), thisRun(original()));
}

} // namespace
} // namespace kelvor
