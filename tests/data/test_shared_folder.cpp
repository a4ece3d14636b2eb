// Files in folders that several users share: the kernel's protections
// decide what may be followed, owners and groups survive a save, and a pipe
// in place of a file never makes the program wait. Each case runs in a
// forked child under a time limit, as the user it names.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"
#include "prehled.h"

#include "failure_scene.h"

#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/io_code.h"
#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const Bytes oldContent = pattern(441, 1);
const Bytes newContent = pattern(441, 2);

constexpr uid_t alice = 65532;    // owns the file in the group-shared folder
constexpr uid_t attacker = 65533; // plants links and pipes in the sticky folder
constexpr gid_t workshop = 65530; // the workshop's group

// Long enough for any case; a child still running then is stuck for good.
constexpr unsigned timeLimitSeconds = 10;

// What the child saw: why it could not run, the load's result and the
// save's (or report's) code, 0 when it succeeded.
struct Seen {
    char skip[200];
    bool loaded;
    int code;
};

// Child side: the program's start-up and save in the current directory.
void loadAndSave(Seen &seen)
{
    ::alarm(timeLimitSeconds);
    SouborKvalifikace file;
    Kompetence canWork{};
    seen.loaded = file.load(canWork);
    seen.code = codeOf([&] { file.save(matrixOf(newContent)); });
}

mode_t typeOf(const fs::path &path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & S_IFMT;
}

// --- Owner, group and links ------------------------------------------------

struct OwnerCase {
    const char *name;
    bool groupMember; // bob of the workshop's group saves; otherwise root
};

class GroupSharedFolder : public testing::TestWithParam<OwnerCase> {};

// Folder root:workshop 0775, file alice:workshop 0660. Whoever saves,
// alice and the group can still load and save the file afterwards.
TEST_P(GroupSharedFolder, SaveKeepsOwnerGroupAndMode)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "files of other users need root to set up";
    Scene scene;
    ASSERT_EQ(::chown(scene.folder().c_str(), 0, workshop), 0);
    setMode(scene.folder(), 0775);
    writeBytes(scene.target(), oldContent);
    ASSERT_EQ(::chown(scene.target().c_str(), alice, workshop), 0);
    setMode(scene.target(), 0660);

    const Seen seen = inChild<Seen>([&] {
        Seen out{};
        if (GetParam().groupMember
            && (::setgroups(1, &workshop) != 0 || ::setresgid(nobodyGid, nobodyGid, nobodyGid) != 0
                || ::setresuid(nobodyUid, nobodyUid, nobodyUid) != 0))
            copyText(out.skip, failedBecause("cannot become a member of the group"));
        else if (::chdir(scene.folder().c_str()) != 0)
            copyText(out.skip, failedBecause("cannot enter the folder"));
        else
            loadAndSave(out);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    EXPECT_TRUE(seen.loaded);
    EXPECT_EQ(seen.code, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(scene.target().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, alice);
    EXPECT_EQ(st.st_gid, workshop);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // Everybody who may save the file may take the save's lock.
    const fs::path lockFile = scene.folder() / platform::SaveLock::nameFor(SouborKvalifikace::jmeno);
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, workshop);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(readBytes(scene.target()), newContent);
    EXPECT_EQ(std::distance(fs::directory_iterator(scene.folder()), fs::directory_iterator{}), 2)
        << "the file and the save's lock file";
}

INSTANTIATE_TEST_SUITE_P(Savers, GroupSharedFolder,
                         testing::Values(OwnerCase{"groupMember", true}, OwnerCase{"root", false}),
                         RowName{});

// --- Pipes and sockets -----------------------------------------------------

enum class Node { fifo, socket };

void makeNode(const fs::path &path, Node node)
{
    if (node == Node::fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

struct NodeCase {
    const char *name;
    Node node;
    Probe needs; // what the file system must give for it
};

class PipeAsQualificationFile : public testing::TestWithParam<NodeCase> {};

// Nothing to read from and nothing to replace: the start-up goes on as for
// any file it cannot open, and the save refuses rather than put a file in
// its place.
TEST_P(PipeAsQualificationFile, LoadsAsUnopenableAndTheSaveRefuses)
{
    TempCwd cwd;
    if (const std::string why = whyNotHere({GetParam().needs}); !why.empty())
        GTEST_SKIP() << why;
    makeNode(SouborKvalifikace::jmeno, GetParam().node);
    const mode_t type = typeOf(SouborKvalifikace::jmeno);

    const Seen seen = inChild<Seen>([] {
        Seen out{};
        loadAndSave(out);
        return out;
    });

    EXPECT_FALSE(seen.loaded);
    EXPECT_EQ(seen.code, ioAccessDenied);
    EXPECT_EQ(typeOf(SouborKvalifikace::jmeno), type);
}

INSTANTIATE_TEST_SUITE_P(Nodes, PipeAsQualificationFile,
                         testing::Values(NodeCase{"fifo", Node::fifo, &whyNoFifosHere},
                                         NodeCase{"socket", Node::socket, &whyNoSocketsHere}),
                         RowName{});

// --- What another user plants in a sticky shared folder --------------------

enum class Plant { link, fifo, file };

struct PlantedCase {
    const char *name;
    Plant plant;
    const char *protection; // the sysctl that makes the kernel refuse, if one must
    bool report;            // the report is written there; otherwise the program starts there
};

// -1 when the setting cannot be read.
int sysctlValue(const char *name)
{
    std::ifstream in(std::string("/proc/sys/fs/") + name);
    int value = -1;
    in >> value;
    return value;
}

class PlantedInStickyFolder : public testing::TestWithParam<PlantedCase> {};

// A world-writable sticky folder owned by root; the attacker's link points
// at a file of the victim (nobody), the attacker's own file and pipe wait
// for the victim's data. The victim's report or save must be refused and
// touch nothing. The protections are the kernel's, global and not set per
// namespace, so a machine without them skips the cases that need them.
TEST_P(PlantedInStickyFolder, IsRefusedAndNothingIsTouched)
{
    const PlantedCase &row = GetParam();
    if (!runningAsRoot())
        GTEST_SKIP() << "another user's planted files need root to set up";
    if (row.protection && sysctlValue(row.protection) < 1)
        GTEST_SKIP() << "fs." << row.protection << " is off on this machine, so the kernel lets "
                     << "any user follow it; the program must then do as the kernel does";
    Scene scene;
    setMode(scene.folder(), 01777);
    const fs::path victims = scene.folder().parent_path() / "victim.txt";
    writeBytes(victims, oldContent);
    handOver(victims);
    const fs::path planted = scene.folder() / (row.report ? "kelvor.txt" : SouborKvalifikace::jmeno);
    if (row.plant == Plant::link)
        fs::create_symlink(victims, planted);
    else if (row.plant == Plant::fifo)
        ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    else
        writeBytes(planted, pattern(300, 7));
    // Open to everyone, so only the kernel's protections or the program's
    // care can refuse the victim.
    if (row.plant != Plant::link)
        setMode(planted, 0666);
    ASSERT_EQ(::lchown(planted.c_str(), attacker, attacker), 0);
    const mode_t type = typeOf(planted);

    const Seen seen = inChild<Seen>([&] {
        Seen out{};
        copyText(out.skip, enterAsUnprivileged(scene.folder()));
        if (out.skip[0] != '\0')
            return out;
        if (!row.report)
            return loadAndSave(out), out;
        ::alarm(timeLimitSeconds);
        out.code = codeOf([&] { zapisPrehled(planted, std::string(500, 'r')); });
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    EXPECT_EQ(seen.code, ioAccessDenied);
    EXPECT_EQ(readBytes(victims), oldContent);
    EXPECT_EQ(typeOf(planted), type);
    if (row.plant == Plant::file) {
        EXPECT_EQ(readBytes(planted), pattern(300, 7));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedInStickyFolder,
    testing::Values(PlantedCase{"linkAsReport", Plant::link, "protected_symlinks", true},
                    PlantedCase{"linkAsQualificationFile", Plant::link, "protected_symlinks", false},
                    PlantedCase{"fileAsReport", Plant::file, "protected_regular", true},
                    // Without a reader the pipe refuses even where the kernel
                    // would let the victim open it.
                    PlantedCase{"fifoAsReport", Plant::fifo, nullptr, true}),
    RowName{});

// --- A folder that allows no new files --------------------------------------

// The user may write the file but not create one beside it: no lock file and
// no copy can be made, so the save writes in place, and the data file's own
// lock still keeps a second save out meanwhile.
TEST(FolderWithoutNewFiles, SavesInPlaceUnderTheDataFilesLock)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "a folder of another user needs root to set up";
    Scene scene;
    setMode(scene.folder(), 0755);
    writeBytes(scene.target(), oldContent);
    handOver(scene.target());
    setMode(scene.target(), 0666);
    struct Held {
        Seen save;
        platform::SaveLock::State first, second;
    };
    const Held seen = inChild<Held>([&] {
        Held out{};
        copyText(out.save.skip, enterAsUnprivileged(scene.folder()));
        if (out.save.skip[0] != '\0')
            return out;
        {
            const platform::Folder here = *platform::Folder::current();
            const auto first = platform::SaveLock::take(here, SouborKvalifikace::jmeno, std::chrono::milliseconds(0));
            out.first = first.state();
            out.second =
                platform::SaveLock::take(here, SouborKvalifikace::jmeno, std::chrono::milliseconds(100)).state();
        }
        loadAndSave(out.save);
        return out;
    });
    if (seen.save.skip[0] != '\0')
        GTEST_SKIP() << seen.save.skip;
    EXPECT_EQ(seen.first, platform::SaveLock::State::held);
    EXPECT_EQ(seen.second, platform::SaveLock::State::busy);
    EXPECT_TRUE(seen.save.loaded);
    EXPECT_EQ(seen.save.code, 0);
    EXPECT_EQ(readBytes(scene.target()), newContent);
    EXPECT_FALSE(fs::exists(scene.folder() / platform::SaveLock::nameFor(SouborKvalifikace::jmeno)));
}

// --- What another user plants as the save's lock file ----------------------

enum class LockPlant { linkToVictimsFile, danglingLink, fifo, folder, openFile, readOnlyFile };

struct LockPlantCase {
    const char *name;
    LockPlant plant;
};

class PlantedLockFile : public testing::TestWithParam<LockPlantCase> {};

// Whatever the attacker put under the lock file's name in the sticky
// folder, the victim's save goes through (with that lock, or without one)
// and nothing is created, written or truncated through it.
TEST_P(PlantedLockFile, SaveGoesThroughAndTouchesNothingThroughIt)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "another user's planted files need root to set up";
    Scene scene;
    setMode(scene.folder(), 01777);
    writeBytes(scene.target(), oldContent);
    handOver(scene.target());
    const fs::path victims = scene.folder().parent_path() / "victim.txt";
    writeBytes(victims, oldContent);
    handOver(victims);
    const fs::path dangling = scene.folder().parent_path() / "created-through-link";
    const fs::path planted = scene.folder() / platform::SaveLock::nameFor(SouborKvalifikace::jmeno);
    switch (GetParam().plant) {
    case LockPlant::linkToVictimsFile: fs::create_symlink(victims, planted); break;
    case LockPlant::danglingLink: fs::create_symlink(dangling, planted); break;
    case LockPlant::fifo: ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0); break;
    case LockPlant::folder: fs::create_directory(planted); break;
    case LockPlant::openFile: writeBytes(planted, pattern(30, 5)); setMode(planted, 0666); break;
    case LockPlant::readOnlyFile: writeBytes(planted, pattern(30, 5)); setMode(planted, 0644); break;
    }
    ASSERT_EQ(::lchown(planted.c_str(), attacker, attacker), 0);
    const mode_t type = typeOf(planted);

    const Seen seen = inChild<Seen>([&] {
        Seen out{};
        copyText(out.skip, enterAsUnprivileged(scene.folder()));
        if (out.skip[0] == '\0')
            loadAndSave(out);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    EXPECT_TRUE(seen.loaded);
    EXPECT_EQ(seen.code, 0);
    EXPECT_EQ(readBytes(scene.target()), newContent);
    EXPECT_EQ(readBytes(victims), oldContent);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    EXPECT_EQ(typeOf(planted), type);
    if (type == S_IFREG) {
        EXPECT_EQ(readBytes(planted), pattern(30, 5));
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedLockFile,
                         testing::Values(LockPlantCase{"linkToVictimsFile", LockPlant::linkToVictimsFile},
                                         LockPlantCase{"danglingLink", LockPlant::danglingLink},
                                         LockPlantCase{"fifo", LockPlant::fifo},
                                         LockPlantCase{"folder", LockPlant::folder},
                                         LockPlantCase{"openFile", LockPlant::openFile},
                                         LockPlantCase{"readOnlyFile", LockPlant::readOnlyFile}),
                         RowName{});

} // namespace
} // namespace kelvor
