// Several Kelvors saving one file at the same time, and one killed while it
// holds the save's lock. The other processes are this program again, started
// with a role; the same tests run natively and under Wine.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/loaded_run.h"
#include "../support/process.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <string>
#include <thread>

namespace kelvor {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int savers = 4;
// Each saver sets every cell of its own row to 1, then every cell to 2,
// saving after each cell: 42 saves a process.
constexpr int rounds = 2;

const fs::path fileName{SouborKvalifikace::jmeno};

int saveOwnRowCellByCell(const fs::path &folder, int row)
{
    fs::current_path(folder);
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!file.load(canWork))
        return 3;
    for (int round = 1; round <= rounds; ++round)
        for (int c = 0; c < MaxRozmer; ++c) {
            canWork[row][c] = static_cast<std::uint8_t>(round);
            canWork = file.save(canWork);
        }
    return 0;
}

// Saves again and again, one cell changed each time, until it is killed;
// marker says the first save is done.
int saveUntilKilled(const fs::path &folder, const fs::path &marker)
{
    fs::current_path(folder);
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!file.load(canWork))
        return 3;
    for (unsigned n = 0;; ++n) {
        canWork[n % MaxRozmer][n / MaxRozmer % MaxRozmer] ^= 1;
        canWork = file.save(canWork);
        if (n == 0)
            writeBytes(marker, {});
    }
}

// A fresh start after a kill: 0 when the whole file loads.
int loadWhole(const fs::path &folder)
{
    fs::current_path(folder);
    SouborKvalifikace file;
    Kompetence canWork{};
    try {
        return file.load(canWork) ? 0 : 3;
    } catch (const EInOutError &) {
        return 4;
    }
}

// Takes the lock, tells so with a file beside it and waits to be killed.
int holdTheLock(const fs::path &folder)
{
    fs::current_path(folder);
    const auto lock = platform::SaveLock::take(*platform::Folder::current(), fileName, 0ms);
    if (lock.state() != platform::SaveLock::State::held)
        return 3;
    writeBytes("held", {});
    for (;;)
        std::this_thread::sleep_for(1h);
}

TEST(SharedSaves, EveryChangeOfEveryProcessIsInTheFinalFile)
{
    TempCwd cwd;
    Bytes start(441, 0);
    start[440] = 1;
    writeBytes(fileName, start);
    std::list<Process> processes;
    for (int row = 0; row < savers; ++row)
        processes.emplace_back(std::vector<std::string>{"--save-row", cwd.dir().string(), std::to_string(row)});
    for (Process &process : processes)
        EXPECT_EQ(process.wait(), 0);

    Bytes expected = start;
    for (int row = 0; row < savers; ++row)
        for (int c = 0; c < MaxRozmer; ++c)
            expected[21 * row + c] = rounds;
    EXPECT_EQ(readBytes(fileName), expected);
}

bool appears(const fs::path &path, std::chrono::seconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!fs::exists(path))
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(10ms);
    return true;
}

// The system drops the lock of a process that dies holding it: nobody has
// to delete anything, and the next save does not wait.
TEST(SharedSaves, LockOfAKilledProcessIsGoneAtOnce)
{
    TempCwd cwd;
    LoadedRun run(Bytes(441, 0));
    ASSERT_TRUE(run.loaded);
    Process holder({"--hold-lock", cwd.dir().string()});
    ASSERT_TRUE(appears("held", 30s));
    const platform::Folder here = *platform::Folder::current();
    EXPECT_EQ(platform::SaveLock::take(here, fileName, 100ms).state(), platform::SaveLock::State::busy);

    holder.kill();
    EXPECT_EQ(holder.wait(), -1);
    run.canWork[2][2] = cbChecked;
    const auto start = std::chrono::steady_clock::now();
    run.file.save(run.canWork);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(platform::SaveLock::take(here, fileName, 0ms).state(), platform::SaveLock::State::held);
    EXPECT_EQ(readBytes(fileName)[21 * 2 + 2], cbChecked);
}

// A program hung with the lock held costs a save the bounded wait, no more;
// the save then tells the user the file is in use and writes nothing.
TEST(SharedSaves, HungHolderCostsTheBoundedWaitAndTheSaveFailsAsInUse)
{
    TempCwd cwd;
    LoadedRun run(Bytes(441, 0));
    ASSERT_TRUE(run.loaded);
    Bytes theirs(441, 0);
    theirs[30] = cbChecked;
    writeBytes(fileName, theirs);
    Process holder({"--hold-lock", cwd.dir().string()});
    ASSERT_TRUE(appears("held", 30s));

    run.canWork[1][1] = cbChecked;
    const auto start = std::chrono::steady_clock::now();
    try {
        run.file.save(run.canWork);
        ADD_FAILURE() << "the save must not go ahead without the lock";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), ioFileInUse);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, SouborKvalifikace::lockWait);
    EXPECT_LT(took, SouborKvalifikace::lockWait + 2s);
    EXPECT_EQ(readBytes(fileName), theirs);
}

} // namespace
} // namespace kelvor

int main(int argc, char **argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--save-row" && argc == 4)
        return kelvor::saveOwnRowCellByCell(argv[2], std::stoi(argv[3]));
    if (role == "--hold-lock" && argc == 3)
        return kelvor::holdTheLock(argv[2]);
    if (role == "--save-until-killed" && argc == 4)
        return kelvor::saveUntilKilled(argv[2], argv[3]);
    if (role == "--load" && argc == 3)
        return kelvor::loadWhole(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
