// The copy a save writes before it takes the file's place: nobody may read
// it who may not read the file, and its name neither collides nor lingers.
#include "kvalifikace.h"
#include "platform/posix_calls.h"
#include "platform/temp_file.h"

#include "failing_calls.h"

#include "../support/bytes.h"
#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/named_rows.h"
#include "../support/nobody.h"
#include "../support/small_disk.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <system_error>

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
    if (writtenInPlaceHere())
        GTEST_SKIP() << writtenInPlaceReason;
    if (const std::string why = whyModeIsNotKeptHere(0600); !why.empty())
        GTEST_SKIP() << why;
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

// Another save of this user cleans up the folder just as this one renames
// its complete copy into place: the copy is this save's, still held.
template <class Calls>
class CleanUpBeforeTheRename : public Calls {
public:
    int renameat(int fromFolder, const char *from, int toFolder, const char *to) const override
    {
        platform::removeStaleCopies(PosixCalls{}, fromFolder);
        struct stat st;
        copyKept_ = ::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) == 0;
        return Calls::renameat(fromFolder, from, toFolder, to);
    }
    bool copyKept() const { return copyKept_; }

private:
    mutable bool copyKept_ = false;
};

class CopyOfARunningSave : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyOfARunningSave, IsNotTakenByAnotherSavesCleanUp)
{
    TempCwd cwd;
    if (writtenInPlaceHere())
        GTEST_SKIP() << writtenInPlaceReason;
    writeBytes(SouborKvalifikace::jmeno, pattern(441, 1));
    const auto here = platform::Folder::current();
    bool kept = false;
    if (GetParam().named) {
        const CleanUpBeforeTheRename<NoUnnamedTemp> calls;
        platform::replaceFile(*here, SouborKvalifikace::jmeno, pattern(441, 2), calls);
        kept = calls.copyKept();
    } else {
        const CleanUpBeforeTheRename<PosixCalls> calls;
        platform::replaceFile(*here, SouborKvalifikace::jmeno, pattern(441, 2), calls);
        kept = calls.copyKept();
    }
    EXPECT_TRUE(kept);
    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), pattern(441, 2));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CopyOfARunningSave,
                         testing::Values(CopyCase{"unnamed", false}, CopyCase{"named", true}), RowName{});

// The kernel stamps a file's ctime with the present and nothing sets it
// back, so the clean-up is shown the folder as it will look `seconds`
// later: every time in it lies that much further back. It also keeps what
// the clean-up removed.
class SeenLater : public PosixCalls {
public:
    explicit SeenLater(std::time_t seconds) : seconds_(seconds) {}
    int fstatat(int folder, const char *name, struct stat *st, int flags) const override
    {
        const int result = PosixCalls::fstatat(folder, name, st, flags);
        st->st_mtim.tv_sec -= seconds_;
        st->st_ctim.tv_sec -= seconds_;
        return result;
    }
    int unlinkat(int folder, const char *name) const override
    {
        removed_.emplace_back(name);
        return PosixCalls::unlinkat(folder, name);
    }
    const std::vector<std::string> &removed() const { return removed_; }

private:
    std::time_t seconds_;
    mutable std::vector<std::string> removed_;
};

// An open of the copy with its lock, as the save that made it holds it
// until the copy has its place.
class RunningSave {
public:
    explicit RunningSave(const char *copy) : fd_(::open(copy, O_WRONLY | O_NOFOLLOW | O_CLOEXEC))
    {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &whole) != 0)
            throw std::system_error(errno, std::generic_category(), "lock the copy");
    }
    RunningSave(const RunningSave &) = delete;
    RunningSave &operator=(const RunningSave &) = delete;
    ~RunningSave() { ::close(fd_); }

private:
    int fd_;
};

enum class Entry { file, link, folder };

struct LeftoverCase {
    const char *name;
    const char *entry;
    Entry kind;
    bool othersFile;
    std::time_t writtenAhead; // the write time moved by this against the present
    std::time_t later;        // how long after the entry is made the clean-up looks
    bool held;                // by the save that made it, still running
    bool removed;
    Probe needs = nullptr;    // what the file system must give for it
};

constexpr std::time_t twoMinutes = 120;

// Makes the entry beside a file of this user of another name, the one the
// link leads to.
void make(const LeftoverCase &row)
{
    writeBytes("matrix-backup", pattern(441, 3));
    if (row.kind == Entry::folder)
        fs::create_directory(row.entry);
    else if (row.kind == Entry::link)
        fs::create_symlink("matrix-backup", row.entry);
    else
        writeBytes(row.entry, pattern(441, 3));
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + row.writtenAhead, 0}};
    if (row.writtenAhead != 0 && ::utimensat(AT_FDCWD, row.entry, times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat");
    if (row.othersFile)
        handOver(row.entry);
}

class LeftoverCopy : public testing::TestWithParam<LeftoverCase> {};

// Only this user's own copies that no running save holds go, or that no
// save has touched for a minute; a name, owner, age or kind that could be
// anything else stays.
TEST_P(LeftoverCopy, IsRemovedOnlyWhenItIsThisUsersOldCopy)
{
    const LeftoverCase &row = GetParam();
    if (row.othersFile && !runningAsRoot())
        GTEST_SKIP() << "only root can give a file to another user";
    TempCwd cwd;
    if (const std::string why = whyNotHere({row.needs}); !why.empty())
        GTEST_SKIP() << why;
    make(row);
    const auto here = platform::Folder::current();
    const SeenLater calls(row.later);
    std::optional<RunningSave> save;
    if (row.held)
        save.emplace(row.entry);

    platform::removeStaleCopies(calls, static_cast<int>(here->handle()));

    EXPECT_EQ(calls.removed(), row.removed ? std::vector<std::string>{row.entry} : std::vector<std::string>{});
    EXPECT_EQ(fs::exists(fs::symlink_status(row.entry)), !row.removed);
    EXPECT_EQ(readBytes("matrix-backup"), pattern(441, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Folder, LeftoverCopy,
    testing::Values(
        LeftoverCase{"own_copy_untouched_for_two_minutes", ".kelvor-aZ09bY", Entry::file, false, 0, twoMinutes, true,
                     true},
        LeftoverCase{"own_copy_a_killed_save_left_just_now", ".kelvor-aZ09bY", Entry::file, false, 0, 0, false,
                     true},
        LeftoverCase{"own_copy_a_running_save_just_made", ".kelvor-aZ09bY", Entry::file, false, 0, 0, true, false},
        LeftoverCase{"held_not_yet_a_minute_old", ".kelvor-aZ09bY", Entry::file, false, 0, 55, true, false},
        // Only the write time can be set back: the change time the kernel
        // stamps at once must stay apart from it.
        LeftoverCase{"held_written_long_ago_named_just_now", ".kelvor-aZ09bY", Entry::file, false, -twoMinutes, 0,
                     true, false, &whyNoChangeTimeOfItsOwnHere},
        LeftoverCase{"held_named_long_ago_written_just_now", ".kelvor-aZ09bY", Entry::file, false, twoMinutes,
                     twoMinutes, true, false, &whyNoChangeTimeOfItsOwnHere},
        LeftoverCase{"another_users_old_copy", ".kelvor-aZ09bY", Entry::file, true, 0, twoMinutes, false, false},
        LeftoverCase{"three_random_letters", ".kelvor-abc", Entry::file, false, 0, twoMinutes, false, false},
        LeftoverCase{"seven_random_letters", ".kelvor-abcdefg", Entry::file, false, 0, twoMinutes, false, false},
        LeftoverCase{"without_the_dot", "kelvor-abcdef", Entry::file, false, 0, twoMinutes, false, false},
        LeftoverCase{"another_start_as_long", "_kelvor-abcdef", Entry::file, false, 0, twoMinutes, false, false},
        LeftoverCase{"a_letter_randomName_never_makes", ".kelvor-abc_ef", Entry::file, false, 0, twoMinutes, false,
                     false},
        LeftoverCase{"link_of_a_copys_name", ".kelvor-aZ09bY", Entry::link, false, 0, twoMinutes, false, false,
                     &whyNoSymbolicLinksHere},
        LeftoverCase{"folder_of_a_copys_name", ".kelvor-aZ09bY", Entry::folder, false, 0, twoMinutes, false, false}),
    RowName{});

// Clean-up comes after the save is complete: a folder the user may write
// in but not list keeps the new content and raises nothing.
TEST(LeftoverCopy, FolderThatCannotBeListedSavesAllTheSame)
{
    TempCwd cwd;
    // Where chmod cannot take the read bits the folder stays listable.
    if (const std::string why = whyModeIsNotKeptHere(0333); !why.empty())
        GTEST_SKIP() << why;
    fs::create_directory("box");
    writeBytes("box/kvalifikace.hid", pattern(441, 1));
    handOver("box");
    handOver("box/kvalifikace.hid");
    setMode("box", 0333);

    struct Outcome {
        char skip[128];
        bool saved;
    };
    const Outcome outcome = inChild<Outcome>([] {
        Outcome result{};
        const std::string why = becomeUnprivileged();
        std::snprintf(result.skip, sizeof result.skip, "%s", why.c_str());
        if (why.empty()) {
            platform::replaceFile("box/kvalifikace.hid", pattern(441, 2));
            result.saved = true;
        }
        return result;
    });

    if (outcome.skip[0] != '\0')
        GTEST_SKIP() << outcome.skip;
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(readBytes("box/kvalifikace.hid"), pattern(441, 2));
}

// A file system of its own, written before it is mounted, is the one place
// a file's ctime can lie an hour back for real. Returns why it cannot be.
std::string mountWithOldLeftover(const char *leftover)
{
    fs::create_directories("image/source");
    fs::create_directory("disk");
    writeBytes("image/source/kvalifikace.hid", pattern(441, 1));
    writeBytes(fs::path("image/source") / leftover, pattern(441, 9));
    writeBytes("image/source/.kelvor-Young1", pattern(441, 9));
    const std::string at = "@" + std::to_string(std::time(nullptr) - 3600);
    const std::string build
        = "mke2fs -q -t ext4 -O ^has_journal -d image/source image/disk.img 1M >/dev/null"
          " && debugfs -w -R 'sif /" + std::string(leftover) + " ctime " + at + "' image/disk.img 2>/dev/null"
          " && debugfs -w -R 'sif /" + std::string(leftover) + " mtime " + at + "' image/disk.img 2>/dev/null";
    if (std::system(build.c_str()) != 0)
        return "cannot build a file system image (e2fsprogs)";
    const std::string skip = enterOwnMountNamespace();
    if (!skip.empty())
        return skip;
    if (std::system("mount -o loop image/disk.img disk 2>/dev/null") != 0)
        return "cannot mount a file system image";
    return {};
}

// A save through the program's own file removes what a killed save of this
// user left an hour ago, keeps the copy a running save holds, and writes
// the file.
TEST(LeftoverCopy, SaveRemovesAnHourOldLeftoverOfThisUser)
{
    TempCwd cwd;
    struct Outcome {
        char skip[128];
        bool leftoverGone;
        bool youngKept;
        std::array<std::uint8_t, 441> file;
    };
    const Outcome outcome = inChild<Outcome>([] {
        Outcome result{};
        const std::string why = mountWithOldLeftover(".kelvor-0ld9Xq");
        std::snprintf(result.skip, sizeof result.skip, "%s", why.c_str());
        if (!why.empty())
            return result;
        fs::current_path("disk");
        SouborKvalifikace soubor;
        Kompetence canWork{};
        if (!soubor.load(canWork))
            return result;
        canWork = matrixOf(pattern(441, 2));
        const RunningSave running(".kelvor-Young1");
        soubor.save(canWork);
        result.leftoverGone = !fs::exists(fs::symlink_status(".kelvor-0ld9Xq"));
        result.youngKept = fs::exists(".kelvor-Young1");
        const Bytes file = readBytes(SouborKvalifikace::jmeno);
        std::copy_n(file.begin(), std::min(file.size(), result.file.size()), result.file.begin());
        return result;
    });

    if (outcome.skip[0] != '\0')
        GTEST_SKIP() << outcome.skip;
    EXPECT_TRUE(outcome.leftoverGone);
    EXPECT_TRUE(outcome.youngKept);
    EXPECT_EQ(Bytes(outcome.file.begin(), outcome.file.end()), pattern(441, 2));
}

} // namespace
} // namespace kelvor
