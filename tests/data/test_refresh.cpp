// A run folds in what another Kelvor saved, without saving itself: the
// cells it changed stay its own, and what it read counts as loaded.
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/bytes.h"
#include "../support/io_code.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/tempdir.h"
#include "../support/two_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#ifndef _WIN32
#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/nobody.h"
#endif

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path fileName{SouborKvalifikace::jmeno};

// The file's bytes; nothing when something else is in its place.
Bytes contents()
{
    return fs::is_regular_file(fileName) ? readBytes(fileName) : Bytes{};
}

std::set<fs::path> listing()
{
    std::set<fs::path> names;
    for (const auto &entry : fs::directory_iterator("."))
        names.insert(entry.path().filename());
    return names;
}

struct RefreshCase {
    std::string name;
    std::function<void()> meanwhile; // after this run's load and changes
    std::function<Bytes()> folded;   // this run's matrix after the refresh
};

class Refresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(Refresh, TakesWhatOthersSavedOutsideThisRunsChanges)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    GetParam().meanwhile();
    const Bytes fileBefore = contents();
    const auto namesBefore = listing();

    const Kompetence folded = run.file.obnovit(matrixOf(thisRun(original())));

    EXPECT_EQ(bytesOf(folded), GetParam().folded());
    EXPECT_EQ(contents(), fileBefore) << "a refresh writes nothing";
    EXPECT_EQ(listing(), namesBefore) << "and makes nothing beside the file";
}

INSTANTIATE_TEST_SUITE_P(
    SouborKvalifikace, Refresh,
    testing::Values(
        RefreshCase{"nobodyElse", [] {}, [] { return thisRun(original()); }},
        RefreshCase{"otherChangedOtherCells", [] { otherKelvorSaves({{0, 0}, {25, 1}}); },
                    [] { return with(thisRun(original()), {{0, 0}, {25, 1}}); }},
        RefreshCase{"otherChangedTheSameCellsThisRunKeepsItsOwn", [] { otherKelvorSaves({{22, 2}, {3, 2}}); },
                    [] { return thisRun(original()); }},
        RefreshCase{"otherProgramWroteOutsideTheUsedRegion",
                    [] { writeBytes(fileName, with(original(), {{439, 2}, {230, 2}})); },
                    [] { return with(thisRun(original()), {{439, 2}, {230, 2}}); }},
        RefreshCase{"fileLongFoldsInItsFirstBytes",
                    [] {
                        Bytes longer = with(original(), {{7, 2}});
                        longer.resize(500, 9);
                        writeBytes(fileName, longer);
                    },
                    [] { return with(thisRun(original()), {{7, 2}}); }},
        RefreshCase{"fileDeletedChangesNothing", [] { fs::remove(fileName); }, [] { return thisRun(original()); }},
        RefreshCase{"fileShortChangesNothing", [] { writeBytes(fileName, Bytes(440, 2)); },
                    [] { return thisRun(original()); }},
        RefreshCase{"fileEmptyChangesNothing", [] { writeBytes(fileName, {}); },
                    [] { return thisRun(original()); }},
        RefreshCase{"folderInItsPlaceChangesNothing",
                    [] {
                        fs::remove(fileName);
                        fs::create_directory(fileName);
                    },
                    [] { return thisRun(original()); }}),
    RowName{});

// What the refresh read counts as loaded: a cell another Kelvor changed and
// then changed back is not this run's change, so the save leaves it alone.
TEST(Refresh, TheNextSaveWritesOnlyThisRunsChanges)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    otherKelvorSaves({{40, 1}});
    const Kompetence folded = run.file.obnovit(matrixOf(thisRun(original())));
    ASSERT_EQ(bytesOf(folded), with(thisRun(original()), {{40, 1}}));
    otherKelvorSaves({{40, 0}});
    run.file.save(folded);
    EXPECT_EQ(readBytes(fileName), thisRun(original()));
}

// A refresh that found nothing to read keeps what the load read: once the
// file is back with another's change in its first bytes, the save merges
// this run's changes onto it and keeps the other's.
TEST(Refresh, OneThatCannotReadKeepsWhatTheSaveMergesFrom)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    writeBytes(fileName, Bytes(100, 2));
    const Kompetence kept = run.file.obnovit(matrixOf(thisRun(original())));
    writeBytes(fileName, with(original(), {{30, 1}, {31, 1}}));
    run.file.save(kept);
    EXPECT_EQ(readBytes(fileName), with(thisRun(original()), {{30, 1}, {31, 1}}));
}

// Another Kelvor made the file after this run found none: the refresh
// takes it whole, and this run's save is a merge onto it from then on.
TEST(Refresh, FileOthersMadeAfterALoadFoundNone)
{
    TempCwd cwd;
    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_FALSE(file.load(canWork));
    writeBytes(fileName, original());
    canWork = file.obnovit(canWork);
    EXPECT_EQ(bytesOf(canWork), original());
    canWork[1][1] = cbChecked;
    otherKelvorSaves({{0, 0}});
    file.save(canWork);
    EXPECT_EQ(readBytes(fileName), with(original(), {{22, 1}, {0, 0}}));
}

#ifndef _WIN32
// Once a refresh read a file through the link, a link that then leads
// nowhere is that file gone elsewhere (a share not mounted), not a file to
// make anew: the save refuses, as after a load that read it.
TEST(Refresh, ALinkThatLeadsNowhereAfterItWasReadIsNotANewFile)
{
    TempCwd cwd;
    if (const std::string why = whyNoSymbolicLinksHere(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path target = "data.hid";
    fs::create_symlink(target, fileName);
    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_FALSE(file.load(canWork));
    writeBytes(target, original());
    canWork = file.obnovit(canWork);
    ASSERT_EQ(bytesOf(canWork), original());
    fs::rename(target, "jinam.hid");
    canWork[1][1] = cbChecked;
    EXPECT_EQ(codeOf([&] { file.save(canWork); }), ioFileNotFound);
    EXPECT_FALSE(fs::exists(target));
}
#endif

TEST(Refresh, BeforeTheLoadReadsNothing)
{
    TempCwd cwd;
    writeBytes(fileName, original());
    SouborKvalifikace file;
    const Kompetence canWork = matrixOf(Bytes(441, 2));
    EXPECT_EQ(file.obnovit(canWork), canWork);
}

// A save in progress holds the lock; the refresh waits for it and then
// reads the file that save wrote, never the one it replaces.
TEST(Refresh, WaitsForASaveInProgress)
{
    TempCwd cwd;
    LoadedRun run(original());
    ASSERT_TRUE(run.loaded);
    auto lock = std::make_optional(platform::SaveLock::take(*platform::Folder::current(), fileName, 0ms));
    ASSERT_EQ(lock->state(), platform::SaveLock::State::held);
    std::thread saver([&lock] {
        std::this_thread::sleep_for(200ms);
        writeBytes(fileName, with(original(), {{50, 1}}));
        lock.reset();
    });
    const Kompetence folded = run.file.obnovit(run.canWork);
    saver.join();
    EXPECT_EQ(bytesOf(folded), with(original(), {{50, 1}}));
}

#ifndef _WIN32
// The file is there but this user may not read it any more. Root reads
// anything, so the run is an unprivileged user's in a child.
TEST(Refresh, UnreadableFileChangesNothing)
{
    TempCwd cwd;
    // Where chmod cannot take the read bits the file stays readable, and
    // the refresh would pass without meeting an unreadable file.
    if (const std::string why = whyModeIsNotKeptHere(0200); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(fileName, original());
    handOver(cwd.dir());
    handOver(fileName);
    struct Seen {
        char skip[160];
        bool loaded;
        std::uint8_t folded[441];
    };
    const Seen seen = inChild<Seen>([] {
        Seen out{};
        const std::string skip = becomeUnprivileged();
        std::snprintf(out.skip, sizeof out.skip, "%s", skip.c_str());
        if (!skip.empty())
            return out;
        SouborKvalifikace file;
        Kompetence canWork{};
        out.loaded = file.load(canWork);
        setMode(fileName, 0200);
        const Kompetence folded = file.obnovit(matrixOf(thisRun(bytesOf(canWork))));
        std::memcpy(out.folded, &folded, sizeof out.folded);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;
    ASSERT_TRUE(seen.loaded);
    EXPECT_EQ(Bytes(std::begin(seen.folded), std::end(seen.folded)), thisRun(original()));
}
#endif

} // namespace
} // namespace kelvor
