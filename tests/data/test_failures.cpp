// Failures of the qualification file provoked for real: each case runs in a
// forked child, so identities, limits, signals and mounts stay there, and the
// child reports what it saw for this process to judge.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/posix_calls.h"

#include "failing_calls.h"
#include "failure_scene.h"

#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/named_rows.h"
#include "../support/old_or_new.h"
#include "../support/small_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const Bytes oldContent = pattern(441, 1);
const Bytes newContent = pattern(441, 2);

// --- What each case does to the machine --------------------------------

std::string readOnlyFile(Scene &scene)
{
    setMode(scene.target(), 0444);
    handOver(scene.target());
    handOver(scene.folder());
    return {};
}

std::string lockedFolder(Scene &scene)
{
    handOver(scene.folder());
    setMode(scene.folder(), 0555);
    return {};
}

std::string userOwnsEverything(Scene &scene)
{
    handOver(scene.target());
    handOver(scene.folder());
    return {};
}

// In the child: the load meets a file it may not read (as after an I/O
// error); the file is readable again by the time the user saves.
std::string unreadableAtLoad(fs::path &folder)
{
    setMode(folder / SouborKvalifikace::jmeno, 0200);
    return {};
}

void readableAgain()
{
    setMode(SouborKvalifikace::jmeno, 0644);
}

std::string immutableFile(Scene &scene)
{
    return scene.makeImmutable();
}

// In the child: the folder becomes a 16 KiB tmpfs holding the old file and
// a filler that takes every block left.
std::string fullDisk(fs::path &folder)
{
    std::string skip = mountSmallDisk(folder, 16 * 1024);
    if (!skip.empty())
        return skip;
    const fs::path disk = folder;
    folder /= "data";
    fs::create_directory(folder);
    writeBytes(folder / SouborKvalifikace::jmeno, oldContent);
    fillUp(disk / "filler");
    return {};
}

void smallFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 200;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error(failedBecause("setrlimit RLIMIT_FSIZE"));
}

// No further descriptor can be opened: the limit is the lowest free one.
void noFreeDescriptor()
{
    // UndefinedBehaviorSanitizer probes memory through a pipe the first time
    // it checks an object's dynamic type; without a free descriptor it would
    // call the error object or the system calls invalid. It sees both types
    // once while it can.
    const platform::PosixCalls calls;
    const platform::PosixCalls &viaReference = calls;
    if (viaReference.fsync(-1) == 0)
        throw std::logic_error("fsync of no descriptor succeeded");
    try {
        throw EInOutError(ioTooManyOpenFiles);
    } catch (const EInOutError &e) {
        if (e.code() != ioTooManyOpenFiles || e.what()[0] == '\0')
            throw std::logic_error("the error object lost its code");
    }
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0)
        throw std::runtime_error(failedBecause("open /dev/null"));
    ::close(lowest);
    rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error(failedBecause("setrlimit RLIMIT_NOFILE"));
}

// --- The table ------------------------------------------------------------

struct FailureCase {
    const char *name;
    int code;
    const char *message;
    bool oldFile = true;
    bool unprivileged = false;
    std::string (*prepare)(Scene &) = nullptr;       // here, before the fork
    std::string (*enter)(fs::path &folder) = nullptr; // child, before the load
    void (*limit)() = nullptr;                        // child, between load and save
    std::unique_ptr<PosixCalls> (*calls)() = nullptr; // replaces the system calls
    // Where the file is written in place (an SMB share): whether the save
    // fails only once it writes the file, which may then hold cells old
    // and new, or fails in a step such a save never takes.
    enum InPlace { untouched, written, stepNotTaken } inPlace = untouched;
    Probe needs = nullptr; // what the file system must give for it
};

// As the kernel sees it: the target could be read and written, or created
// here.
bool userMayUseTarget()
{
    const std::string name(SouborKvalifikace::jmeno);
    if (::access(name.c_str(), F_OK) == 0)
        return ::access(name.c_str(), R_OK | W_OK) == 0;
    return ::access(".", W_OK) == 0;
}

// Child side: the program's load and save as the case arranges them.
Outcome saveInChild(const FailureCase &row, fs::path folder)
{
    Outcome seen{};
    std::string skip = row.enter ? row.enter(folder) : "";
    if (skip.empty() && row.unprivileged)
        skip = enterAsUnprivileged(folder);
    else if (skip.empty() && ::chdir(folder.c_str()) != 0)
        skip = failedBecause("the folder cannot be entered");
    if (skip.empty() && row.unprivileged && userMayUseTarget())
        skip = "mode bits do not bind this user (a capability kept after the switch?)";
    if (!skip.empty()) {
        copyText(seen.skip, skip);
        return seen;
    }
    SouborKvalifikace file;
    Kompetence canWork{};
    seen.loaded = file.load(canWork);
    canWork = matrixOf(newContent);
    // Before the limits below, which may leave no descriptor to hold it.
    const auto here = platform::Folder::current();

    rlimit descriptors;
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    if (row.limit)
        row.limit();
    try {
        if (row.calls)
            platform::replaceFile(*here, SouborKvalifikace::jmeno, newContent, *row.calls());
        else
            file.save(canWork);
    } catch (const EInOutError &e) {
        seen.raised = true;
        seen.code = e.code();
        copyText(seen.message, e.what());
    }
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    observe(seen);
    return seen;
}

const Bytes nextContent = pattern(441, 3);

// Child side: the program's next run on what a failed save left.
Outcome saveAgain(const fs::path &folder)
{
    Outcome seen{};
    if (::chdir(folder.c_str()) != 0) {
        copyText(seen.skip, failedBecause("the folder cannot be entered"));
        return seen;
    }
    SouborKvalifikace file;
    Kompetence canWork{};
    seen.loaded = file.load(canWork);
    try {
        file.save(matrixOf(nextContent));
    } catch (const EInOutError &e) {
        seen.raised = true;
        seen.code = e.code();
        copyText(seen.message, e.what());
    }
    observe(seen);
    return seen;
}

class SaveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, RaisesItsCodeAndLeavesTheOldFileWhole)
{
    const FailureCase &row = GetParam();
    Scene scene;
    if (const std::string why = whyNotHere({row.needs}); !why.empty())
        GTEST_SKIP() << why;
    if (row.oldFile)
        writeBytes(scene.target(), oldContent);
    const std::string skip = row.prepare ? row.prepare(scene) : "";
    if (!skip.empty())
        GTEST_SKIP() << skip;

    const bool inPlace
        = row.inPlace != FailureCase::untouched && (row.calls ? writtenInPlaceHere() : savedInPlaceHere());
    if (inPlace && row.inPlace == FailureCase::stepNotTaken)
        GTEST_SKIP() << writtenInPlaceReason << ": the step that fails here is never taken";

    const Outcome seen = inChild<Outcome>([&] { return saveInChild(row, scene.folder()); });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    ASSERT_TRUE(seen.raised) << "the save succeeded";
    EXPECT_EQ(seen.code, row.code);
    EXPECT_STREQ(seen.message, row.message);
    EXPECT_EQ(seen.targetExists, row.oldFile);
    if (row.oldFile && !inPlace) {
        EXPECT_EQ(contentOf(seen), oldContent) << "the old file must stay byte for byte";
    }
    EXPECT_STREQ(seen.others, "") << "nothing may be left beside the target";
    if (!inPlace)
        return;
    EXPECT_TRUE(eachByteOldOrNew(contentOf(seen), oldContent, newContent));
    const Outcome next = inChild<Outcome>([&] { return saveAgain(scene.folder()); });
    ASSERT_STREQ(next.skip, "");
    EXPECT_TRUE(next.loaded);
    EXPECT_FALSE(next.raised) << next.message;
    EXPECT_EQ(contentOf(next), nextContent) << "the next save writes the file whole";
}

INSTANTIATE_TEST_SUITE_P(
    Real, SaveFailure,
    testing::Values(
        FailureCase{.name = "readOnlyFile", .code = 5, .message = "File access denied.",
                    .unprivileged = true, .prepare = &readOnlyFile},
        FailureCase{.name = "lockedFolderNoFile", .code = 5, .message = "File access denied.",
                    .oldFile = false, .unprivileged = true, .prepare = &lockedFolder},
        FailureCase{.name = "diskFull", .code = 101, .message = "Disk full.", .enter = &fullDisk},
        FailureCase{.name = "fileSizeLimit", .code = 101, .message = "Disk full.",
                    .limit = &smallFileSizeLimit, .inPlace = FailureCase::written},
        FailureCase{.name = "tooManyOpenFiles", .code = 4, .message = "Too many open files.",
                    .limit = &noFreeDescriptor},
        // The load never filled the matrix: saving it would wipe the file.
        FailureCase{.name = "unreadableAtLoad", .code = 5, .message = "File access denied.",
                    .unprivileged = true, .prepare = &userOwnsEverything,
                    .enter = &unreadableAtLoad, .limit = &readableAgain,
                    .needs = [] { return whyModeIsNotKeptHere(0200); }},
        FailureCase{.name = "immutableFile", .code = 5, .message = "File access denied.",
                    .prepare = &immutableFile},
        FailureCase{.name = "fsyncEio", .code = ioOtherBase + EIO, .message = "I/O error 1005.",
                    .calls = &make<FsyncFails>, .inPlace = FailureCase::written},
        FailureCase{.name = "writeEioAfter100Bytes", .code = ioOtherBase + EIO,
                    .message = "I/O error 1005.", .calls = &make<WriteFails>, .inPlace = FailureCase::written},
        FailureCase{.name = "closeEio", .code = ioOtherBase + EIO, .message = "I/O error 1005.",
                    .calls = &make<CloseFails>, .inPlace = FailureCase::written},
        FailureCase{.name = "renameEio", .code = ioOtherBase + EIO, .message = "I/O error 1005.",
                    .calls = &make<RenameFails>, .inPlace = FailureCase::stepNotTaken}),
    RowName{});

// --- Short and interrupted system calls ------------------------------------

TEST(SaveThroughASlowSystem, ShortAndInterruptedCallsStillGiveTheExactFile)
{
    TempCwd cwd;
    if (const std::string why = whyModeIsNotKeptHere(0640); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(SouborKvalifikace::jmeno, oldContent);
    setMode(SouborKvalifikace::jmeno, 0640);
    TrickleCalls sys;
    platform::replaceFile(*platform::Folder::current(), SouborKvalifikace::jmeno, newContent, sys);

    EXPECT_EQ(readBytes(SouborKvalifikace::jmeno), newContent);
    EXPECT_EQ(fs::status(SouborKvalifikace::jmeno).permissions(), fs::perms(0640));
    EXPECT_GE(sys.writes(), 441 + 441 / 2) << "every byte had its own, sometimes repeated, call";
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 1);
}

} // namespace
} // namespace kelvor
