// Kelvors on Windows saving one file at once where the system renames over
// no open file (Wine, older Windows, shares): a save that must let go of a
// lock for its rename must not let another save read in between. The
// savers are this program again, started with a role; each leaves what it
// saw in a file, since Wine's exit codes are not to be trusted.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/io_code.h"
#include "../support/named_rows.h"
#include "../support/process.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <list>
#include <string>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const fs::path fileName{SouborKvalifikace::jmeno};

// Each saver owns four cells of its own row and changes one of them before
// every save. Only it ever changes them, so whenever it looks, the file must
// hold the values of its last save that it was told went through.
constexpr int savers = 8;
constexpr int ownCells = 4;
using OwnCells = std::array<int, ownCells>;

struct SaverResult {
    long saves = 0;
    long inUse = 0;
    long lost = 0; // looks that found a change told saved gone
    int failed = 0; // the I/O code of a save that failed otherwise
    OwnCells saved{};
};

fs::path resultFile(int row)
{
    return "result-" + std::to_string(row);
}

OwnCells ownCellsIn(const Bytes &file, int row)
{
    OwnCells cells{-1, -1, -1, -1};
    for (int c = 0; c < ownCells && file.size() == 441; ++c)
        cells[static_cast<std::size_t>(c)] = file[static_cast<std::size_t>(21 * row + c)];
    return cells;
}

OwnCells ownCellsIn(const Kompetence &canWork, int row)
{
    OwnCells cells{};
    for (int c = 0; c < ownCells; ++c)
        cells[static_cast<std::size_t>(c)] = canWork[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    return cells;
}

// A look that finds its change gone counts once: from then on the file's
// values are what the saver expects to find.
void look(SaverResult &result, int row)
{
    const OwnCells there = ownCellsIn(readBytes(fileName), row);
    if (there != result.saved) {
        ++result.lost;
        result.saved = there;
    }
}

SaverResult saveForAWhile(int row, double seconds)
{
    SaverResult result;
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!file.load(canWork)) {
        result.failed = -1;
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
        look(result, row);
        auto &cell = canWork[static_cast<std::size_t>(row)][static_cast<std::size_t>(n % ownCells)];
        cell = static_cast<std::uint8_t>(cell % 250 + 1);
        const int code = codeOf([&] { canWork = file.save(canWork); });
        if (code == ioFileInUse) {
            ++result.inUse;
            continue;
        }
        if (code != 0) {
            result.failed = code;
            break;
        }
        ++result.saves;
        result.saved = ownCellsIn(canWork, row);
    }
    look(result, row);
    return result;
}

int runSaver(const fs::path &folder, int row, double seconds)
{
    fs::current_path(folder);
    const SaverResult result = saveForAWhile(row, seconds);
    std::ofstream out(resultFile(row));
    out << result.saves << ' ' << result.inUse << ' ' << result.lost << ' ' << result.failed;
    for (const int cell : result.saved)
        out << ' ' << cell;
    return 0;
}

// Holds the named files open as another program would, sharing reading and
// writing but not deleting, says so with marker and waits to be killed.
int holdOpen(const fs::path &marker, char **files, int count)
{
    for (int n = 0; n < count; ++n)
        if (CreateFileW(fs::path(files[n]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
            == INVALID_HANDLE_VALUE)
            return 3;
    writeBytes(marker, {});
    Sleep(INFINITE);
    return 0;
}

// A few trials in the test command, KELVOR_STRESS_TRIALS of them when asked.
int trials()
{
    const char *asked = std::getenv("KELVOR_STRESS_TRIALS");
    return asked ? std::atoi(asked) : 2;
}

struct Totals {
    int trialsWithLosses = 0;
    long lost = 0;
    long saves = 0;
    long inUse = 0;
};

struct SaversCase {
    const char *name;
    bool lockFileIsAFolder;
};

class ManySaversOnWindows : public testing::TestWithParam<SaversCase> {};

// One trial: the savers at once on a fresh file, then the file checked
// against what each was last told it saved.
void runTrial(bool lockFileIsAFolder, Totals &totals)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    if (lockFileIsAFolder) {
        ASSERT_TRUE(fs::create_directory(platform::SaveLock::nameFor(fileName)));
    }
    std::list<Process> processes;
    for (int row = 0; row < savers; ++row)
        processes.emplace_back(std::vector<std::string>{"--save", cwd.dir().string(), std::to_string(row), "1.5"});
    for (Process &process : processes)
        process.wait();

    const Bytes final = readBytes(fileName);
    long lost = 0;
    for (int row = 0; row < savers; ++row) {
        std::ifstream in(resultFile(row));
        SaverResult result;
        in >> result.saves >> result.inUse >> result.lost >> result.failed;
        for (int &cell : result.saved)
            in >> cell;
        ASSERT_TRUE(in) << "saver " << row << " left no result";
        EXPECT_EQ(result.failed, 0) << "saver " << row;
        lost += result.lost + (ownCellsIn(final, row) != result.saved);
        totals.saves += result.saves;
        totals.inUse += result.inUse;
    }
    totals.lost += lost;
    totals.trialsWithLosses += lost > 0;
}

TEST_P(ManySaversOnWindows, NoChangeToldSavedIsLost)
{
    Totals totals;
    const int count = trials();
    for (int trial = 0; trial < count && !HasFatalFailure(); ++trial)
        runTrial(GetParam().lockFileIsAFolder, totals);
    std::cout << "      " << count << " trials, " << totals.trialsWithLosses << " with changes lost, " << totals.lost
              << " changes lost; " << totals.saves << " saves, " << totals.inUse << " told the file is in use\n";
    EXPECT_EQ(totals.lost, 0);
    EXPECT_GT(totals.saves, savers * count) << "the savers hardly saved: nothing was tried";
}

INSTANTIATE_TEST_SUITE_P(Settings, ManySaversOnWindows,
                         testing::Values(SaversCase{"lockFileIsAFolder", true}, SaversCase{"plain", false}),
                         RowName{});

} // namespace
} // namespace kelvor

int main(int argc, char **argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--save" && argc == 5)
        return kelvor::runSaver(argv[2], std::stoi(argv[3]), std::stod(argv[4]));
    if (role == "--hold-open" && argc >= 4)
        return kelvor::holdOpen(argv[2], argv + 3, argc - 3);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
