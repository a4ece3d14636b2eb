// The save's read of the file is its basis, as the load is the window's: a
// file that is there but cannot be read whole is never saved over, since
// the save would wipe what others saved in it.
#include "kvalifikace.h"

#include "../support/bytes.h"
#include "../support/io_code.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/tempdir.h"

#ifndef _WIN32
#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/nobody.h"

#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const fs::path fileName{SouborKvalifikace::jmeno};
const fs::path aside{"elsewhere.hid"};

// Another program's save since this run's load: cells [1][1] and [15][3].
Bytes othersSaved()
{
    Bytes bytes = pattern(441, 1);
    bytes[22] = 9;
    bytes[318] = 9;
    return bytes;
}

struct RereadCase {
    const char *name;
    int code;
    // Puts something unreadable at the name; the file others saved is
    // moved aside, to be put back once the save failed.
    void (*unreadable)();
#ifndef _WIN32
    Probe needs = nullptr; // what the file system must give for it
#endif
};

class FailedReread : public testing::TestWithParam<RereadCase> {};

TEST_P(FailedReread, RaisesItsCodeWritesNothingAndTheNextSaveMerges)
{
    TempCwd cwd;
#ifndef _WIN32
    if (const std::string why = whyNotHere({GetParam().needs}); !why.empty())
        GTEST_SKIP() << why;
#endif
    LoadedRun run(pattern(441, 1));
    ASSERT_TRUE(run.loaded);
    writeBytes(aside, othersSaved());
    GetParam().unreadable();
    const fs::file_type before = fs::symlink_status(fileName).type();
    const fs::file_type reached = fs::status(fileName).type();
    run.canWork[2][2] = 7;

    EXPECT_EQ(codeOf([&] { run.file.save(run.canWork); }), GetParam().code);
    EXPECT_EQ(fs::symlink_status(fileName).type(), before);
    EXPECT_EQ(fs::status(fileName).type(), reached) << "nothing made behind the name";
    EXPECT_EQ(readBytes(aside), othersSaved()) << "nothing written through the name";

    fs::remove(fileName);
    fs::rename(aside, fileName);
    run.file.save(run.canWork);
    Bytes expected = othersSaved();
    expected[44] = 7;
    EXPECT_EQ(readBytes(fileName), expected);
}

const RereadCase rereadCases[] = {
    {"folderInItsPlace", ioAccessDenied,
     [] {
         fs::remove(fileName);
         fs::create_directory(fileName);
     }},
#ifndef _WIN32
    // Into a share that is not mounted: its empty mount point is there.
    {"linkThatLeadsNowhere", ioFileNotFound,
     [] {
         fs::remove(fileName);
         fs::create_directory("share");
         fs::create_symlink("share/kvalifikace.hid", fileName);
     },
     &whyNoSymbolicLinksHere},
    {"pipeInItsPlace", ioAccessDenied,
     [] {
         fs::remove(fileName);
         ASSERT_EQ(::mkfifo(fileName.c_str(), 0600), 0);
     },
     &whyNoFifosHere},
#endif
};

INSTANTIATE_TEST_SUITE_P(SouborKvalifikace, FailedReread, testing::ValuesIn(rereadCases), RowName{});

#ifndef _WIN32
// The file became write-only for this user after the load (chmod 620 for
// a group that may save but no longer read): the save cannot see what
// others saved, so it must not write. Root reads anything, so the run is
// a child as an unprivileged user.
TEST(FailedReread, WriteOnlyFileIsNotSavedOver)
{
    TempCwd cwd;
    if (const std::string why = whyModeIsNotKeptHere(0200); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(fileName, pattern(441, 1));
    handOver(cwd.dir());
    handOver(fileName);
    struct Seen {
        char skip[160];
        bool loaded;
        int code;
    };
    const Seen seen = inChild<Seen>([] {
        Seen out{};
        std::snprintf(out.skip, sizeof out.skip, "%s", becomeUnprivileged().c_str());
        if (out.skip[0] != '\0')
            return out;
        SouborKvalifikace file;
        Kompetence canWork{};
        out.loaded = file.load(canWork);
        setMode(fileName, 0200);
        canWork[2][2] = 7;
        out.code = codeOf([&] { file.save(canWork); });
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;
    EXPECT_TRUE(seen.loaded);
    EXPECT_EQ(seen.code, ioAccessDenied);
    setMode(fileName, 0600);
    EXPECT_EQ(readBytes(fileName), pattern(441, 1));
}
#endif

// A link that leads nowhere at the start is where the file is to be made:
// the first save creates it behind the link.
TEST(FailedReread, LinkThatLedNowhereAtTheLoadIsWhereTheFirstSaveWrites)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    TempCwd cwd;
    if (const std::string why = whyNoSymbolicLinksHere(); !why.empty())
        GTEST_SKIP() << why;
    fs::create_symlink(aside, fileName);
    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_FALSE(file.load(canWork));
    canWork[2][2] = 7;
    file.save(canWork);
    EXPECT_EQ(readBytes(aside)[44], 7);
    EXPECT_TRUE(fs::is_symlink(fileName));
#endif
}

} // namespace
} // namespace kelvor
