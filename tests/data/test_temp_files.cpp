// The copy a save writes before it takes the file's place: nobody may read
// it who may not read the file, and its name neither collides nor lingers.
#include "kvalifikace.h"
#include "platform/posix_calls.h"

#include "failing_calls.h"

#include "../support/named_rows.h"
#include "../support/nobody.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

struct CopyCase {
    const char *name;
    bool named; // the file system has no unnamed files
};

SeenAtFirstWrite saveWatched(bool named)
{
    SeenAtFirstWrite seen;
    const auto here = platform::Folder::current();
    if (named)
        platform::replaceFile(*here, SouborKvalifikace::jmeno, pattern(441, 2), WatchFirstWrite<NoUnnamedTemp>(seen));
    else
        platform::replaceFile(*here, SouborKvalifikace::jmeno, pattern(441, 2), WatchFirstWrite<PosixCalls>(seen));
    return seen;
}

bool unnamedFilesIn(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

class CopyWhileWritten : public testing::TestWithParam<CopyCase> {};

// A file only its owner may read gets a copy only its owner may read before
// the first byte goes in; a named copy is short and random, so a long file
// name fits beside it and nobody can take its name ahead.
TEST_P(CopyWhileWritten, HasTheFinalModeAndAShortRandomName)
{
    TempCwd cwd;
    if (!GetParam().named && !unnamedFilesIn(cwd.dir()))
        GTEST_SKIP() << "the file system under " << cwd.dir() << " has no unnamed files";
    writeBytes(SouborKvalifikace::jmeno, pattern(441, 1));
    setMode(SouborKvalifikace::jmeno, 0600);

    const SeenAtFirstWrite seen = saveWatched(GetParam().named);

    EXPECT_EQ(seen.mode, 0600u);
    std::vector<std::string> others = seen.folder;
    std::erase(others, std::string(SouborKvalifikace::jmeno));
    if (GetParam().named) {
        ASSERT_EQ(others.size(), 1u);
        EXPECT_TRUE(std::regex_match(others[0], std::regex(R"(\.kelvor-[A-Za-z0-9]{6})"))) << others[0];
        EXPECT_EQ(seen.links, 1u);
    } else {
        EXPECT_EQ(others, std::vector<std::string>{});
        EXPECT_EQ(seen.links, 0u) << "the copy has no name while it is written";
    }
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), pattern(441, 2));
    EXPECT_EQ(fs::status(SouborKvalifikace::jmeno).permissions(), fs::perms(0600));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 1);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CopyWhileWritten,
                         testing::Values(CopyCase{"unnamed", false}, CopyCase{"named", true}),
                         RowName{});

} // namespace
} // namespace kelvor
