// The save's lock on Windows: who excludes whom, what an earlier version or
// a spoilt lock file changes, and that a wait is given up cleanly.
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "files_win.h"

#include "../support/named_rows.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::SaveLock;
using Clock = std::chrono::steady_clock;

const fs::path dataName(SouborKvalifikace::jmeno);
const fs::path lockName = SaveLock::nameFor(dataName);

SaveLock take(SaveLock::Use use, std::chrono::milliseconds wait = 0ms)
{
    return SaveLock::take(*platform::Folder::current(), dataName, wait, use);
}

// Whatever another program keeps while the object lives.
using Hold = std::shared_ptr<void>;

Hold lockTakenFor(SaveLock::Use use)
{
    auto lock = std::make_shared<SaveLock>(take(use));
    EXPECT_EQ(lock->state(), SaveLock::State::held);
    return lock;
}

// Earlier versions opened the lock file with no sharing, and locked nothing.
Hold oldVersionHolding()
{
    const HANDLE file =
        CreateFileW(lockName.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    return Hold(file, CloseHandle);
}

struct ContentionCase {
    const char *name;
    std::function<void()> spoil; // what happened to the folder first
    std::function<Hold()> other;
    SaveLock::Use use;
    SaveLock::State expected;
};

void lockFileIsAFolder()
{
    ASSERT_TRUE(fs::create_directory(lockName));
}

class LockBesideAnother : public testing::TestWithParam<ContentionCase> {};

// Busy only after the whole wait; held at once.
TEST_P(LockBesideAnother, WaitsAndGetsWhatTheOtherLeaves)
{
    TempCwd cwd;
    writeBytes(dataName, Bytes(441, 1));
    if (GetParam().spoil)
        GetParam().spoil();
    const Hold other = GetParam().other();

    constexpr auto wait = 300ms;
    const auto start = Clock::now();
    const SaveLock lock = take(GetParam().use, wait);
    const auto took = Clock::now() - start;
    EXPECT_EQ(lock.state(), GetParam().expected);
    if (GetParam().expected == SaveLock::State::busy)
        EXPECT_GE(took, wait);
    else
        EXPECT_LT(took, wait);
}

const auto save = SaveLock::Use::save;
const auto read = SaveLock::Use::read;

INSTANTIATE_TEST_SUITE_P(
    Holders, LockBesideAnother,
    testing::Values(
        ContentionCase{"saveBesideASave", {}, [] { return lockTakenFor(save); }, save, SaveLock::State::busy},
        ContentionCase{"saveBesideAReader", {}, [] { return lockTakenFor(read); }, save, SaveLock::State::busy},
        ContentionCase{"readerBesideASave", {}, [] { return lockTakenFor(save); }, read, SaveLock::State::busy},
        ContentionCase{"readerBesideAReader", {}, [] { return lockTakenFor(read); }, read, SaveLock::State::held},
        ContentionCase{"saveBesideAnOldVersion", {}, oldVersionHolding, save, SaveLock::State::busy},
        ContentionCase{"readerBesideAnOldVersion", {}, oldVersionHolding, read, SaveLock::State::busy},
        // Neither can use the lock file: the data file's lock alone decides.
        ContentionCase{"lockFileIsAFolderSaveBesideASave", lockFileIsAFolder, [] { return lockTakenFor(save); },
                       save, SaveLock::State::busy},
        ContentionCase{"lockFileIsAFolderReaderBesideAReader", lockFileIsAFolder,
                       [] { return lockTakenFor(read); }, read, SaveLock::State::held},
        // Nothing at all to lock: nobody can hold anything here either.
        ContentionCase{"lockFileIsAFolderNoDataFile",
                       [] {
                           lockFileIsAFolder();
                           fs::remove(dataName);
                       },
                       [] { return Hold(); }, save, SaveLock::State::unavailable}),
    RowName{});

// A waiter blocked in the system gets the lock as soon as it is let go,
// not at the next poll or the end of its wait.
TEST(SaveLockOnWindows, WaiterGetsTheLockWhenTheHolderLetsGo)
{
    TempCwd cwd;
    writeBytes(dataName, Bytes(441, 1));
    auto holder = std::make_unique<SaveLock>(take(save));
    ASSERT_EQ(holder->state(), SaveLock::State::held);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        holder.reset();
    });
    const auto start = Clock::now();
    const SaveLock lock = take(save, 5s);
    const auto took = Clock::now() - start;
    release.join();
    EXPECT_EQ(lock.state(), SaveLock::State::held);
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 1s);
}

// A wait that ran out leaves a waiter behind in the system; once it is
// served it must let go at once, or the next save would find the lock busy.
TEST(SaveLockOnWindows, AWaitGivenUpHoldsNothingLater)
{
    TempCwd cwd;
    writeBytes(dataName, Bytes(441, 1));
    auto holder = std::make_unique<SaveLock>(take(save));
    ASSERT_EQ(take(save, 100ms).state(), SaveLock::State::busy);
    ASSERT_EQ(take(read, 100ms).state(), SaveLock::State::busy);
    holder.reset();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(take(save).state(), SaveLock::State::held);
}

struct ReplaceCase {
    const char *name;
    bool lockFileIsAFolder;
    bool heldElsewhere; // by another program, without sharing deleting
    std::size_t oldSize;
};

class ReplaceUnderTheLock : public testing::TestWithParam<ReplaceCase> {};

// Until the save ends, the next save is kept out, by the lock file or by
// the data file's lock on the file the name leads to; only a rename that
// replaces an open file (Windows 10 on NTFS) leaves the old file locked and
// the new one free, holding all this save wrote.
TEST_P(ReplaceUnderTheLock, WritesTheWholeFileAndKeepsTheNextSaveOut)
{
    TempCwd cwd;
    writeBytes(dataName, pattern(GetParam().oldSize, 5));
    if (GetParam().lockFileIsAFolder)
        lockFileIsAFolder();
    std::optional<OtherHandle> other;
    if (GetParam().heldElsewhere)
        other.emplace(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const bool renamedAway = GetParam().lockFileIsAFolder && !GetParam().heldElsewhere && renamesOverOpenFiles();

    SaveLock lock = take(save);
    ASSERT_EQ(lock.state(), SaveLock::State::held);
    lock.replace(*platform::Folder::current(), dataName, pattern(441, 9));
    EXPECT_EQ(take(save).state(), renamedAway ? SaveLock::State::held : SaveLock::State::busy);
    other.reset();
    EXPECT_EQ(readBytes(dataName), pattern(441, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReplaceUnderTheLock,
    testing::Values(ReplaceCase{"lockFileHeld", false, false, 441},
                    ReplaceCase{"lockFileHeldDataFileHeldElsewhere", false, true, 441},
                    ReplaceCase{"lockFileIsAFolder", true, false, 441},
                    ReplaceCase{"lockFileIsAFolderLongerFileBefore", true, false, 1000},
                    ReplaceCase{"lockFileIsAFolderDataFileHeldElsewhere", true, true, 441}),
    RowName{});

struct MissedCase {
    const char *name;
    std::function<void()> folder; // what the folder holds at the take
    bool missed;
};

class LockWithoutTheDataFile : public testing::TestWithParam<MissedCase> {};

// A file that appears after the take is not locked by it: the save must
// know, or it would merge onto a file whose creator may still be saving.
TEST_P(LockWithoutTheDataFile, SaysItMissedIt)
{
    TempCwd cwd;
    GetParam().folder();
    SaveLock lock = take(save);
    const SaveLock moved(std::move(lock));
    EXPECT_EQ(moved.missedDataFile(), GetParam().missed) << "after a move, as the save holds it";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LockWithoutTheDataFile,
    testing::Values(MissedCase{"dataFileThere", [] { writeBytes(dataName, Bytes(441, 1)); }, false},
                    MissedCase{"noDataFile", [] {}, true},
                    MissedCase{"noDataFileNorLockFile", lockFileIsAFolder, true},
                    MissedCase{"folderInPlace", [] { fs::create_directory(dataName); }, false}),
    RowName{});

} // namespace
} // namespace kelvor
