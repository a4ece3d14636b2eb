// Steps of the POSIX replace that only show in what the file looks like
// afterwards: its length where it is written in place, the mode bits a copy
// takes over, and a copy that could not be flushed never taking the file's
// place.
#include "kvalifikace.h"
#include "platform/posix_calls.h"

#include "failing_calls.h"

#include "../support/bytes.h"
#include "../support/file_system_limits.h"
#include "../support/io_code.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/old_or_new.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const fs::path fileName{SouborKvalifikace::jmeno};
const fs::path real{"real.hid"};

struct InPlaceCase {
    const char *name;
    void (*reach)(); // makes fileName lead to real
    Probe needs;     // what the file system must give for it
};

class LongerFileWrittenInPlace : public testing::TestWithParam<InPlaceCase> {};

// Where the file is written in place (behind a link, or with other names),
// bytes beyond the 441 another tool left there must go.
TEST_P(LongerFileWrittenInPlace, EndsAtItsNewLength)
{
    TempCwd cwd;
    if (const std::string why = whyNotHere({GetParam().needs}); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(real, pattern(500));
    GetParam().reach();
    LoadedRun run(readBytes(real));
    ASSERT_TRUE(run.loaded);
    run.canWork[1][1] = cbChecked;
    run.file.save(run.canWork);
    EXPECT_EQ(readBytes(real), bytesOf(run.canWork));
}

INSTANTIATE_TEST_SUITE_P(SouborKvalifikace, LongerFileWrittenInPlace,
                         testing::Values(InPlaceCase{"throughALink", [] { fs::create_symlink(real, fileName); },
                                                     &whyNoSymbolicLinksHere},
                                         InPlaceCase{"withAnotherName", [] { fs::create_hard_link(real, fileName); },
                                                     &whyNoHardLinksHere}),
                         RowName{});

// The copy takes over every mode bit, set-group-ID and sticky included.
TEST(SouborKvalifikace, SaveKeepsSpecialModeBits)
{
    TempCwd cwd;
    if (const std::string why = whySpecialModeBitsDropHere(); !why.empty())
        GTEST_SKIP() << why;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    ASSERT_EQ(::chmod(fileName.c_str(), 03640), 0);
    run.canWork[1][1] = cbChecked;
    run.file.save(run.canWork);
    struct stat st {};
    ASSERT_EQ(::stat(fileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 03640u);
}

// A copy whose flush failed may never have reached the disk: it must not
// take the old file's place. Where the file itself is written (an SMB
// share) there is no copy: the failed flush leaves the file whole, each
// byte old or new, and the next save writes it.
TEST(ReplaceFile, CopyThatCannotBeFlushedLeavesTheOldFile)
{
    TempCwd cwd;
    writeBytes(fileName, pattern(441, 1));
    const Bytes fresh = pattern(441, 2);
    const int code = codeOf([&] {
        platform::replaceFile(*platform::Folder::current(), fileName, fresh, testing_support::FsyncFails{});
    });
    EXPECT_EQ(code, ioCodeFromErrno(EIO));
    if (!writtenInPlaceHere()) {
        EXPECT_EQ(readBytes(fileName), pattern(441, 1));
        return;
    }
    EXPECT_TRUE(eachByteOldOrNew(readBytes(fileName), pattern(441, 1), fresh));
    const Bytes next = pattern(441, 3);
    platform::replaceFile(*platform::Folder::current(), fileName, next);
    EXPECT_EQ(readBytes(fileName), next);
}

} // namespace
} // namespace kelvor
