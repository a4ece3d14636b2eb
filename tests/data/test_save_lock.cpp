// The save's lock between Kelvors on one file. Each take() below stands for
// another program: the locks belong to the open file, not the process, so
// two takes in one process exclude each other as two programs would. A take
// after a wait that ran out is given a moment too: on Windows the given-up
// waiter may hold the lock for an instant before it lets go.
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include "../support/named_rows.h"
#include "../support/tempdir.h"

#ifndef _WIN32
#include "../support/file_system_limits.h"
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = platform::SaveLock::State;
using Use = platform::SaveLock::Use;

const fs::path fileName{SouborKvalifikace::jmeno};
const fs::path lockName = platform::SaveLock::nameFor(fileName);

platform::SaveLock take(std::chrono::milliseconds wait, Use use = Use::save)
{
    return platform::SaveLock::take(*platform::Folder::current(), fileName, wait, use);
}

TEST(SaveLock, ReadersShareItAndASaveWaitsForThem)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    EXPECT_EQ(take(0ms).state(), State::held) << "makes the lock file";
    std::optional<platform::SaveLock> first(take(0ms, Use::read));
    std::optional<platform::SaveLock> second(take(0ms, Use::read));
    EXPECT_EQ(first->state(), State::held);
    EXPECT_EQ(second->state(), State::held);
    EXPECT_EQ(take(100ms).state(), State::busy);
    first.reset();
    second.reset();
    EXPECT_EQ(take(1s).state(), State::held);
}

// Whatever stands at the lock file's name, the data file's own lock keeps
// two saves apart.
struct UnusableCase {
    const char *name;
    void (*make)();
#ifndef _WIN32
    Probe needs = nullptr; // what the file system must give for it
#endif
};

class UnusableLockFile : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableLockFile, TheDataFilesLockStillExcludes)
{
    TempCwd cwd;
#ifndef _WIN32
    if (const std::string why = whyNotHere({GetParam().needs}); !why.empty())
        GTEST_SKIP() << why;
#endif
    writeBytes(fileName, Bytes(441, 0));
    GetParam().make();
    std::optional<platform::SaveLock> first(take(0ms));
    ASSERT_EQ(first->state(), State::held);
    EXPECT_EQ(take(150ms).state(), State::busy);
    first.reset();
    EXPECT_EQ(take(1s).state(), State::held);
}

const UnusableCase unusableCases[] = {
    {"folder", [] { fs::create_directory(lockName); }},
#ifndef _WIN32
    {"linkThatLeadsNowhere", [] { fs::create_symlink("nowhere", lockName); }, &whyNoSymbolicLinksHere},
    {"linkToAFile",
     [] {
         writeBytes("elsewhere", {});
         fs::create_symlink("elsewhere", lockName);
     },
     &whyNoSymbolicLinksHere},
    {"fileWithAnotherName",
     [] {
         writeBytes(lockName, {});
         fs::create_hard_link(lockName, "other name");
     },
     &whyNoHardLinksHere},
    {"pipe", [] { ASSERT_EQ(::mkfifo(lockName.c_str(), 0600), 0); }, &whyNoFifosHere},
#endif
};

INSTANTIATE_TEST_SUITE_P(SaveLock, UnusableLockFile, testing::ValuesIn(unusableCases), RowName{});

// Deleting the lock file during a save does no harm: the next save makes a
// new one, and the data file's lock still waits for the first.
TEST(SaveLock, DeletingTheLockFileWhileHeldLetsNoSecondSaveIn)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    std::optional<platform::SaveLock> first(take(0ms));
    ASSERT_EQ(first->state(), State::held);
    std::error_code refused; // Windows keeps an open lock file from deletion
    fs::remove(lockName, refused);
    EXPECT_EQ(take(150ms).state(), State::busy);
    first.reset();
    EXPECT_EQ(take(1s).state(), State::held);
}

#ifndef _WIN32
// Before the first save there is no data file to lock, only the lock file.
// A waiter that gets the lock of a file somebody has meanwhile replaced at
// the name takes the new one's instead, and waits for its holder.
TEST(SaveLock, AWaiterWhoseLockFileWasReplacedWaitsForTheNewOnesHolder)
{
    TempCwd cwd;
    if (const std::string why = whyNoRenameOverAnOpenFileHere(); !why.empty())
        GTEST_SKIP() << why;
    std::optional<platform::SaveLock> first(take(0ms));
    ASSERT_EQ(first->state(), State::held);
    auto waiter = std::async(std::launch::async, [] { return take(800ms).state(); });
    std::this_thread::sleep_for(100ms);
    writeBytes("replacement", {});
    fs::rename("replacement", lockName);
    const platform::SaveLock third = take(0ms);
    ASSERT_EQ(third.state(), State::held);
    first.reset();
    EXPECT_EQ(waiter.get(), State::busy);
}

// A save in a new folder that its group shares gives the lock file the bits
// the group needs; an existing one of this user's that is narrower is widened.
TEST(SaveLock, LockFileOfThisUserIsWidenedToTheDataFilesBits)
{
    TempCwd cwd;
    if (const std::string why = whyModeBitsAreFixedHere(); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(fileName, Bytes(441, 0));
    fs::permissions(fileName, fs::perms(0660));
    writeBytes(lockName, {});
    fs::permissions(lockName, fs::perms(0600));
    EXPECT_EQ(take(0ms).state(), State::held);
    EXPECT_EQ(fs::status(lockName).permissions() & fs::perms(0777), fs::perms(0660));
}

// --- What the locks cover ---------------------------------------------------

// An open of its own, as another program has: OFD locks belong to it.
class OtherOpen {
public:
    explicit OtherOpen(const fs::path &file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {}
    OtherOpen(const OtherOpen &) = delete;
    OtherOpen &operator=(const OtherOpen &) = delete;
    ~OtherOpen() { ::close(fd_); }
    bool opened() const { return fd_ >= 0; }
    // Whether a write lock on [start, start + length) could be had now;
    // length 0 is the whole file, as earlier versions lock it.
    bool free(off_t start, off_t length) const
    {
        struct flock range = wanted(start, length);
        return ::fcntl(fd_, F_OFD_GETLK, &range) == 0 && range.l_type == F_UNLCK;
    }
    bool lockWhole() const
    {
        struct flock range = wanted(0, 0);
        return ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
    }

private:
    static struct flock wanted(off_t start, off_t length)
    {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        return range;
    }
    int fd_;
};

// An SMB server enforces a byte-range lock against every other open, the
// saver's own second descriptor included: a lock over the content would
// fail the save's own read and write. The data file stays readable and
// writable in every byte a reader could ask for while a save holds it.
TEST(SaveLock, LeavesTheDataFilesContentFreeWhileHeld)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    const platform::SaveLock held = take(0ms);
    ASSERT_EQ(held.state(), State::held);
    const OtherOpen other(fileName);
    ASSERT_TRUE(other.opened());
    EXPECT_TRUE(other.free(0, 441 * 1024));
    EXPECT_FALSE(other.free(0, 0)) << "held, beyond the content";
}

class LockedFile : public testing::TestWithParam<const fs::path *> {};

// Earlier versions lock both files whole: they and this version still keep
// each other out, in both directions.
TEST_P(LockedFile, ExcludesAnEarlierVersionsWholeFileLockBothWays)
{
    TempCwd cwd;
    writeBytes(fileName, Bytes(441, 0));
    EXPECT_EQ(take(0ms).state(), State::held) << "makes the lock file";
    {
        const OtherOpen earlier(*GetParam());
        ASSERT_TRUE(earlier.lockWhole());
        EXPECT_EQ(take(150ms).state(), State::busy);
        EXPECT_EQ(take(0ms, Use::read).state(), State::busy);
    }
    const platform::SaveLock held = take(0ms, Use::read);
    ASSERT_EQ(held.state(), State::held);
    EXPECT_FALSE(OtherOpen(*GetParam()).lockWhole());
}

INSTANTIATE_TEST_SUITE_P(SaveLock, LockedFile, testing::Values(&fileName, &lockName),
                         [](const auto &row) { return *row.param == fileName ? "dataFile" : "lockFile"; });

// --- Files the first save makes ---------------------------------------------

struct NewFileCase {
    const char *name;
    mode_t folderMode;
    mode_t fileMode; // under umask 022
    bool folderGroup;
};

class NewFilesInAFolder : public testing::TestWithParam<NewFileCase> {};

// A folder its group may write to, or whose files take its group, is shared:
// the data file and the lock file the first save makes there can be saved
// by the group too, or colleagues could load but never save. Root runs the
// case in a group it is not in by default, to see the group given too.
TEST_P(NewFilesInAFolder, AreSharedWithItsGroupOnlyWhenTheFolderIs)
{
    TempCwd cwd;
    // A mount that fixes every mode shows none the save chose.
    if (const std::string why = whyModeBitsAreFixedHere(); !why.empty())
        GTEST_SKIP() << why;
    const gid_t workshop = ::geteuid() == 0 ? 65530 : ::getegid();
    ASSERT_EQ(::chown(".", static_cast<uid_t>(-1), workshop), 0);
    ASSERT_EQ(::chmod(".", GetParam().folderMode), 0);
    const mode_t mask = ::umask(022);
    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_FALSE(file.load(canWork));
    file.save(canWork);
    ::umask(mask);
    for (const fs::path &made : {fileName, lockName}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, GetParam().fileMode) << made;
        if (GetParam().folderGroup)
            EXPECT_EQ(st.st_gid, workshop) << made;
        else
            EXPECT_EQ(st.st_gid, ::getegid()) << made;
    }
}

INSTANTIATE_TEST_SUITE_P(SouborKvalifikace, NewFilesInAFolder,
                         testing::Values(NewFileCase{"private", 0755, 0644, false},
                                         NewFileCase{"groupWritable", 0775, 0664, true},
                                         NewFileCase{"setgid", 02755, 0664, true}),
                         RowName{});
#endif

} // namespace
} // namespace kelvor
