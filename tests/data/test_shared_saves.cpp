// Several Kelvors saving one file at the same time, and one killed while it
// holds the save's lock. The other processes are this program again, started
// with a role; the same tests run natively and under Wine.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/bytes.h"
#include "../support/io_code.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/process.h"
#include "../support/tempdir.h"

#ifndef _WIN32
#include "../support/nobody.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <list>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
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

// A program hung with the lock held: the save waits its bounded time, then
// says the file is in use and writes nothing, rather than save beside it.
// Once the holder is gone, the same save goes through and merges.
TEST(SharedSaves, HungHolderMakesTheSaveReportTheFileInUseAndWriteNothing)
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
    EXPECT_EQ(codeOf([&] { run.file.save(run.canWork); }), ioFileInUse);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, SouborKvalifikace::lockWait);
    EXPECT_LT(took, SouborKvalifikace::lockWait + 2s);
    EXPECT_EQ(readBytes(fileName), theirs);

    holder.kill();
    holder.wait();
    run.file.save(run.canWork);
    Bytes both = theirs;
    both[22] = cbChecked;
    EXPECT_EQ(readBytes(fileName), both);
}

// Before the user looks, the window refreshes its matrix; with a program
// hung in the middle of its save, it waits its short while, then leaves the
// matrix as it is rather than read what that save left.
TEST(SharedSaves, HungHolderLeavesTheRefreshWithNothing)
{
    TempCwd cwd;
    LoadedRun run(Bytes(441, 0));
    ASSERT_TRUE(run.loaded);
    Process holder({"--hold-lock", cwd.dir().string()});
    ASSERT_TRUE(appears("held", 30s));
    Bytes halfway(441, 0);
    halfway[30] = cbChecked;
    writeBytes(fileName, halfway);

    const auto start = std::chrono::steady_clock::now();
    const Kompetence folded = run.file.obnovit(run.canWork);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(folded, run.canWork);
    EXPECT_GE(took, SouborKvalifikace::refreshWait);
    EXPECT_LT(took, SouborKvalifikace::refreshWait + 2s);

    holder.kill();
    holder.wait();
    EXPECT_EQ(bytesOf(run.file.obnovit(run.canWork)), halfway) << "read once the holder is gone";
}

#ifndef _WIN32
// --- The save's read fails --------------------------------------------------

// Loads the file in folder, says so beside it and waits for the word to go
// on: 0, or the exit code that says which step failed.
int loadAndWaitForGo(const fs::path &folder, SouborKvalifikace &file, Kompetence &canWork)
{
    fs::current_path(folder);
    if (!file.load(canWork))
        return 3;
    writeBytes("loaded", {});
    return appears("go", 30s) ? 0 : 4;
}

// Once told, saves a change of its own and leaves the save's I/O code
// beside the file.
int saveWhenTold(const fs::path &folder)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    if (const int failed = loadAndWaitForGo(folder, file, canWork))
        return failed;
    canWork[2][2] = cbChecked;
    std::ofstream("code") << codeOf([&] { file.save(canWork); });
    return 0;
}

struct ReadErrorCase {
    const char *name;
    int err;
    // A disk error is reported; a file an NFS client reports replaced on
    // the server (ESTALE) is opened again by name and read.
    bool reported;
};

// B, this program in the role, in the current folder, its second read of
// the file failing with err (the load's read is the first). Once B has
// loaded, A saves the cells checked, then B is told to go on. B's exit code.
int secondReadFails(const std::string &role, const std::string &err,
                    std::initializer_list<std::pair<int, int>> cells)
{
    const fs::path here = fs::current_path();
    Process b({role, here.string()},
              {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-P",
               (here / fileName).string(), "-e", "trace=read,pread64", "-e",
               "inject=read,pread64:error=" + err + ":when=2"});
    if (!appears("loaded", 30s))
        throw std::runtime_error("B never loaded the file");
    LoadedRun a(readBytes(fileName));
    for (const auto &[r, c] : cells)
        a.canWork[r][c] = cbChecked;
    a.file.save(a.canWork);
    writeBytes("go", {});
    return b.wait();
}

class ReadErrorAtTheSave : public testing::TestWithParam<ReadErrorCase> {};

const ReadErrorCase readErrors[] = {{"EIO", EIO, true}, {"ESTALE", ESTALE, false}};

// B loads; A saves two cells; B's save then cannot read the file. A disk
// error is reported and B writes nothing, so A's cells stay; after a stale
// handle B reads the file again and merges its cell onto A's.
TEST_P(ReadErrorAtTheSave, IsReportedAndWritesNothingUnlessTheFileOpensAgain)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    ASSERT_EQ(secondReadFails("--save-when-told", GetParam().name, {{1, 1}, {15, 3}}), 0);
    int code = -1;
    std::ifstream("code") >> code;
    EXPECT_EQ(code, GetParam().reported ? ioCodeFromErrno(GetParam().err) : 0);
    Bytes expected(441, 0);
    expected[22] = cbChecked;
    expected[318] = cbChecked;
    if (!GetParam().reported)
        expected[2 * 21 + 2] = cbChecked;
    EXPECT_EQ(readBytes(fileName), expected);
}

INSTANTIATE_TEST_SUITE_P(SharedSaves, ReadErrorAtTheSave, testing::ValuesIn(readErrors), RowName{});

// Once told, refreshes twice and leaves beside the file the first
// refresh's I/O code, whether it left the matrix as loaded, and whether the
// file's change had come by the second.
int refreshWhenTold(const fs::path &folder)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    if (const int failed = loadAndWaitForGo(folder, file, canWork))
        return failed;
    Kompetence first{};
    const int code = codeOf([&] { first = file.obnovit(canWork); });
    const Kompetence second = file.obnovit(canWork);
    std::ofstream("seen") << code << ' ' << (first == canWork) << ' ' << (first[1][1] == cbChecked || second[1][1] == cbChecked);
    return 0;
}

class ReadErrorAtTheRefresh : public testing::TestWithParam<ReadErrorCase> {};

// B loads; A saves a cell; B's refresh then cannot read the file: nobody is
// told, B's matrix stays as it was, and B's next look reads A's cell. After
// a stale handle the refresh itself reads the file again.
TEST_P(ReadErrorAtTheRefresh, ChangesNothingAndTheNextOneReads)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    ASSERT_EQ(secondReadFails("--refresh-when-told", GetParam().name, {{1, 1}}), 0);
    int code = -1;
    bool unchanged = false;
    bool nextRead = false;
    std::ifstream("seen") >> code >> unchanged >> nextRead;
    EXPECT_EQ(code, 0) << "a refresh raises nothing";
    EXPECT_EQ(unchanged, GetParam().reported);
    EXPECT_TRUE(nextRead);
}

INSTANTIATE_TEST_SUITE_P(SharedSaves, ReadErrorAtTheRefresh, testing::ValuesIn(readErrors), RowName{});

// A share's client may fail a lock with an I/O error, as cifs does when the
// server refuses the locks it held for a file while it had a lease. That is
// no file system without locks: B's save, whose lock on the lock file fails
// so (the load's lock is the first), is told the file is in use and writes
// nothing.
TEST(SharedSaves, AnIoErrorWhileLockingWritesNothing)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    const fs::path lockFile = fs::current_path() / platform::SaveLock::nameFor(fileName);
    writeBytes(lockFile, {});
    Process b({"--save-when-told", fs::current_path().string()},
              {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-P",
               lockFile.string(), "-e", "trace=fcntl", "-e", "inject=fcntl:error=EIO:when=2"});
    ASSERT_TRUE(appears("loaded", 30s)) << "B never loaded the file";
    writeBytes("go", {});
    ASSERT_EQ(b.wait(), 0);
    int code = -1;
    std::ifstream("code") >> code;
    EXPECT_EQ(code, ioFileInUse);
    EXPECT_EQ(readBytes(fileName), Bytes(441, 0));
}
#endif

// --- Many savers, no pause ----------------------------------------------------

// Each writer owns four cells of its own row and changes one of them before
// every save. Only it ever changes them, so whenever it looks, the file must
// hold the values of its last save that it was told went through; a save
// that reports the file in use keeps its change for the next one.
constexpr int writers = 8;
constexpr int ownCells = 4;

enum WriterExit { writerDone = 0, writerLost = 2, writerNoLoad = 3, writerFailed = 4 };

struct WriterCounts {
    long saves = 0;
    long inUse = 0;
};

bool holdsWhatWasSaved(const Bytes &file, int row, const std::array<std::uint8_t, ownCells> &saved)
{
    if (file.size() != 441)
        return false;
    for (int c = 0; c < ownCells; ++c)
        if (file[static_cast<std::size_t>(21 * row + c)] != saved[static_cast<std::size_t>(c)])
            return false;
    return true;
}

int writeForAWhile(const fs::path &folder, int row, double seconds)
{
    fs::current_path(folder);
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!file.load(canWork))
        return writerNoLoad;
    std::array<std::uint8_t, ownCells> saved{};
    WriterCounts counts;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
        if (!holdsWhatWasSaved(readBytes(fileName), row, saved))
            return writerLost;
        auto &cell = canWork[static_cast<std::size_t>(row)][static_cast<std::size_t>(n % ownCells)];
        cell = static_cast<std::uint8_t>(cell % 250 + 1);
        const int code = codeOf([&] { canWork = file.save(canWork); });
        if (code == ioFileInUse) {
            ++counts.inUse;
            continue;
        }
        if (code != 0)
            return writerFailed;
        ++counts.saves;
        for (int c = 0; c < ownCells; ++c)
            saved[static_cast<std::size_t>(c)] = canWork[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    }
    std::ofstream("counts-" + std::to_string(row)) << counts.saves << ' ' << counts.inUse;
    return holdsWhatWasSaved(readBytes(fileName), row, saved) ? writerDone : writerLost;
}

#ifndef _WIN32
// How long the writers run: a few seconds in the test command, longer when
// KELVOR_STRESS_SECONDS asks for it.
double stressSeconds()
{
    const char *asked = std::getenv("KELVOR_STRESS_SECONDS");
    return asked ? std::stod(asked) : 3.0;
}

std::vector<std::string> stalledInItsFourthFlush()
{
    const auto stall = std::chrono::duration_cast<std::chrono::microseconds>(SouborKvalifikace::lockWait + 2s);
    // LeakSanitizer cannot run under ptrace.
    return {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
            "-e", "inject=fsync:delay_enter=" + std::to_string(stall.count()) + ":when=4"};
}

enum class Setting {
    plain,
    lockFileIsAFolder,
    lockFileOfAnotherUser,
    oneSaveStallsInItsFlush,
    lockFileDeletedAgainAndAgain,
};

struct StressCase {
    const char *name;
    Setting setting;
};

class ManySavers : public testing::TestWithParam<StressCase> {};

TEST_P(ManySavers, NobodyIsToldSavedForAChangeThatIsNotInTheFile)
{
    const Setting setting = GetParam().setting;
    if (setting == Setting::lockFileOfAnotherUser && !runningAsRoot())
        GTEST_SKIP() << "a lock file of another user needs root to set up";
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    const fs::path lockFile = platform::SaveLock::nameFor(fileName);
    std::vector<std::string> asWriter = {"--write", cwd.dir().string(), "", std::to_string(stressSeconds())};
    if (setting == Setting::lockFileIsAFolder)
        fs::create_directory(lockFile);
    if (setting == Setting::lockFileOfAnotherUser) {
        // Made by the first saver with umask 022; the writers are the others.
        writeBytes(lockFile, {});
        setMode(lockFile, 0644);
        handOver(cwd.dir());
        handOver(fileName);
        asWriter.push_back("--unprivileged");
    }
    std::list<Process> processes;
    for (int row = 0; row < writers; ++row) {
        asWriter[2] = std::to_string(row);
        // The first writer's fourth flush takes longer than a save waits,
        // as on a slow share or a laptop that sleeps: the others are told the
        // file is in use, and none saves beside it.
        const bool stalls = setting == Setting::oneSaveStallsInItsFlush && row == 0;
        processes.emplace_back(asWriter, stalls ? stalledInItsFourthFlush() : std::vector<std::string>{});
    }
    int row = 0;
    long saves = 0;
    long inUse = 0;
    for (Process &process : processes) {
        EXPECT_EQ(process.wait(), writerDone) << "writer " << row;
        long s = 0, u = 0;
        std::ifstream("counts-" + std::to_string(row)) >> s >> u;
        saves += s;
        inUse += u;
        ++row;
    }
    std::cout << "      " << saves << " saves, " << inUse << " told the file is in use\n";
    EXPECT_GT(saves, writers);
}

INSTANTIATE_TEST_SUITE_P(SharedSaves, ManySavers,
                         testing::Values(StressCase{"plain", Setting::plain},
                                         StressCase{"lockFileIsAFolder", Setting::lockFileIsAFolder},
                                         StressCase{"lockFileOfAnotherUser", Setting::lockFileOfAnotherUser},
                                         StressCase{"oneSaveStallsInItsFlush", Setting::oneSaveStallsInItsFlush}),
                         RowName{});

// --- First saves into a folder without the file --------------------------------

// Loads a folder without the file, says so, waits for the word and saves
// its one cell: 0 when told saved, 5 when told the file is in use.
int firstSave(const fs::path &folder, int row)
{
    fs::current_path(folder);
    SouborKvalifikace file;
    Kompetence canWork{};
    if (file.load(canWork))
        return 3;
    writeBytes("ready-" + std::to_string(row), {});
    if (!appears("go", 30s))
        return 4;
    canWork[static_cast<std::size_t>(row)][0] = cbChecked;
    const int code = codeOf([&] { file.save(canWork); });
    return code == 0 ? 0 : code == ioFileInUse ? 5 : 4;
}

struct FirstSaveCase {
    const char *name;
    Setting setting;
};

// How many rounds of first saves: a few in the test command, more when
// KELVOR_STRESS_TRIALS asks for them.
int firstSaveTrials()
{
    const char *asked = std::getenv("KELVOR_STRESS_TRIALS");
    return asked ? std::stoi(asked) : 5;
}

class FirstSaves : public testing::TestWithParam<FirstSaveCase> {};

// Eight people save into a folder where nobody saved yet, at once. Whoever
// is told saved finds their cell in the file, however the lock file is:
// usable, another user's that these users cannot lock, or deleted again and
// again; with no data file there is no data-file lock to fall back on.
TEST_P(FirstSaves, EachOneToldSavedIsInTheFile)
{
    const Setting setting = GetParam().setting;
    if (setting == Setting::lockFileOfAnotherUser && !runningAsRoot())
        GTEST_SKIP() << "a lock file of another user needs root to set up";
    const fs::path lockFile = platform::SaveLock::nameFor(fileName);
    long told = 0;
    long lost = 0;
    for (int trial = 0; trial < firstSaveTrials(); ++trial) {
        TempCwd cwd;
        std::vector<std::string> role = {"--first-save", cwd.dir().string(), ""};
        if (setting == Setting::lockFileIsAFolder)
            fs::create_directory(lockFile);
        if (setting == Setting::lockFileOfAnotherUser) {
            writeBytes(lockFile, {});
            setMode(lockFile, 0644);
            handOver(cwd.dir());
            role.push_back("--unprivileged");
        }
        std::list<Process> savers;
        for (int row = 0; row < writers; ++row) {
            role[2] = std::to_string(row);
            savers.emplace_back(role);
        }
        for (int row = 0; row < writers; ++row)
            ASSERT_TRUE(appears("ready-" + std::to_string(row), 30s)) << "saver " << row;
        std::atomic<bool> saving{true};
        std::thread deleter([&] {
            while (setting == Setting::lockFileDeletedAgainAndAgain && saving)
                fs::remove(lockFile);
        });
        writeBytes("go", {});
        std::vector<int> codes;
        for (Process &saver : savers)
            codes.push_back(saver.wait());
        saving = false;
        deleter.join();
        const Bytes file = readBytes(fileName);
        ASSERT_EQ(file.size(), 441u);
        for (int row = 0; row < writers; ++row) {
            ASSERT_TRUE(codes[row] == 0 || codes[row] == 5) << "saver " << row << " exit " << codes[row];
            told += codes[row] == 0;
            lost += codes[row] == 0 && file[21 * row] != cbChecked;
        }
    }
    std::cout << "      " << told << " told saved, " << lost << " of them lost\n";
    EXPECT_EQ(lost, 0);
    EXPECT_GT(told, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SharedSaves, FirstSaves,
    testing::Values(FirstSaveCase{"lockFileUsable", Setting::plain},
                    FirstSaveCase{"lockFileIsAFolder", Setting::lockFileIsAFolder},
                    FirstSaveCase{"lockFileOfAnotherUser", Setting::lockFileOfAnotherUser},
                    FirstSaveCase{"lockFileDeletedAgainAndAgain", Setting::lockFileDeletedAgainAndAgain}),
    RowName{});
#endif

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
#ifndef _WIN32
    if (role == "--save-when-told" && argc == 3)
        return kelvor::saveWhenTold(argv[2]);
    if (role == "--refresh-when-told" && argc == 3)
        return kelvor::refreshWhenTold(argv[2]);
    if (role == "--first-save" && (argc == 4 || argc == 5)) {
        if (argc == 5 && !kelvor::testing_support::becomeUnprivileged().empty())
            return 4;
        return kelvor::firstSave(argv[2], std::stoi(argv[3]));
    }
#endif
    if (role == "--write" && (argc == 5 || argc == 6)) {
#ifndef _WIN32
        if (argc == 6 && !kelvor::testing_support::becomeUnprivileged().empty())
            return kelvor::writerFailed;
#endif
        return kelvor::writeForAWhile(argv[2], std::stoi(argv[3]), std::stod(argv[4]));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
