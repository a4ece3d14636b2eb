// Writing the report for real: what the file system refuses must give the
// right code and leave what was there untouched.
#include "ioerror.h"
#include "prehled.h"

#include "../support/bytes.h"
#include "../support/child.h"
#include "../support/io_code.h"
#include "../support/named_rows.h"
#include "../support/nobody.h"
#include "../support/small_disk.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const std::string report = "                    Soustr \r\n" "==========\r\n";

std::size_t entriesIn(const fs::path &folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

TEST(ZapisPrehled, ReplacesAnOlderLongerFileWholly)
{
    TempCwd cwd;
    writeBytes("prehled.txt", pattern(5000));
    zapisPrehled(cwd.dir() / "prehled.txt", report);
    EXPECT_EQ(readBytes("prehled.txt"), bytesOf(report));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u) << "no temporary file is left beside the report";
}

// The longest name most file systems allow, less five: the copy's name
// must not be built from it.
TEST(ZapisPrehled, WritesUnderA250ByteName)
{
    TempCwd cwd;
    const std::string name = std::string(246, 'p') + ".txt";
    writeBytes(name, pattern(100));
    zapisPrehled(cwd.dir() / name, report);
    EXPECT_EQ(readBytes(name), bytesOf(report));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u);
}

// Nobody reads the pipe: the report is refused at once, as a target that
// cannot be written, instead of waiting for a reader.
TEST(ZapisPrehled, PipeWithoutAReaderIsRefusedAtOnce)
{
    TempCwd cwd;
    ASSERT_EQ(::mkfifo("roura", 0600), 0);
    const fs::path target = cwd.dir() / "roura";
    const int code = inChild<int>([&] {
        ::alarm(10);
        return codeOf([&] { zapisPrehled(target, report); });
    });
    EXPECT_EQ(code, ioAccessDenied);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

struct FailureCase {
    const char *name;
    const char *target;
    int code;
};

class ReportWriteFails : public testing::TestWithParam<FailureCase> {};

constexpr int stillPrivileged = -1;

// One folder holds a read-only report, a folder nobody may write to and a
// folder in place of a file; each row aims at one of them.
TEST_P(ReportWriteFails, AsAnUnprivilegedUserGivesTheCodeAndChangesNothing)
{
    TempCwd cwd;
    const Bytes old = pattern(300);
    writeBytes("jen_cteni.txt", old);
    setMode("jen_cteni.txt", 0444);
    fs::create_directory("zamceno");
    setMode("zamceno", 0555);
    fs::create_directory("slozka.txt");
    for (const char *path : {".", "jen_cteni.txt", "zamceno", "slozka.txt"})
        handOver(cwd.dir() / path);

    const fs::path target = cwd.dir() / GetParam().target;
    const int code = inChild<int>([&] {
        if (!becomeUnprivileged().empty())
            return stillPrivileged;
        return codeOf([&] { zapisPrehled(target, report); });
    });
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(readBytes("jen_cteni.txt"), old);
    EXPECT_EQ(entriesIn(cwd.dir()), 3u) << "nothing is added beside the files";
    EXPECT_EQ(entriesIn("zamceno"), 0u);
    EXPECT_EQ(entriesIn("slozka.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, ReportWriteFails,
                         testing::Values(FailureCase{"readOnlyFile", "jen_cteni.txt", ioAccessDenied},
                                         FailureCase{"unwritableFolder", "zamceno/prehled.txt", ioAccessDenied},
                                         FailureCase{"folderAsTarget", "slozka.txt", ioAccessDenied},
                                         FailureCase{"missingFolder", "chybi/prehled.txt", ioPathNotFound}),
                         RowName{});

struct FullDisk {
    char skip[200]; // why there is no small disk; empty when there is one
    int code;
    bool oldKept;
    std::size_t entries;
};

TEST(ZapisPrehled, FullDiskGivesDiskFullAndKeepsTheOldReport)
{
    TempCwd cwd;
    const fs::path disk = cwd.dir() / "disk";
    fs::create_directory(disk);
    const Bytes old = pattern(1000);
    const FullDisk seen = inChild<FullDisk>([&] {
        FullDisk result{};
        const std::string skip = mountSmallDisk(disk, 64 * 1024);
        if (!skip.empty()) {
            std::strncpy(result.skip, skip.c_str(), sizeof result.skip - 1);
            return result;
        }
        writeBytes(disk / "prehled.txt", old);
        fillUp(disk / "vypln");
        result.code = codeOf([&] { zapisPrehled(disk / "prehled.txt", std::string(8000, 'r')); });
        result.oldKept = readBytes(disk / "prehled.txt") == old;
        result.entries = entriesIn(disk);
        return result;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << "no small file system to fill: " << seen.skip;
    EXPECT_EQ(seen.code, ioDiskFull);
    EXPECT_TRUE(seen.oldKept);
    EXPECT_EQ(seen.entries, 2u) << "the temporary copy is removed";
}

struct DeviceCase {
    const char *name;
    const char *path;
    int code;
};

class ReportToDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(ReportToDevice, IsWrittenInPlaceAndStaysADevice)
{
    EXPECT_EQ(codeOf([] { zapisPrehled(GetParam().path, report); }), GetParam().code);
    struct stat st;
    ASSERT_EQ(::lstat(GetParam().path, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Devices, ReportToDevice,
                         testing::Values(DeviceCase{"null", "/dev/null", 0},
                                         DeviceCase{"full", "/dev/full", ioDiskFull}),
                         RowName{});

} // namespace
} // namespace kelvor
