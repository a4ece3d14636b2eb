// A save killed at any moment must leave the file whole: either the content
// before the save or the content after it.
#include "kvalifikace.h"

#include "failing_calls.h"
#include "failure_scene.h"

#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

// Child: loads like the program, says so on `ready`, then saves the two
// contents in turn until it is killed.
[[noreturn]] void saveForever(int ready, const Bytes &first, const Bytes &second)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    file.load(canWork);
    const Kompetence a = matrixOf(first);
    const Kompetence b = matrixOf(second);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(2);
    for (;;) {
        file.save(b);
        file.save(a);
    }
}

// The target itself must be whole after every kill. A killed save may leave
// its hidden temporary file beside it; nobody is left to delete it, and the
// next save does not need it.
TEST(SaveKilled, LeavesTheOldOrTheNewContentNeverAMix)
{
    TempCwd cwd;
    const Bytes first = pattern(441, 1);
    const Bytes second = pattern(441, 100);
    writeBytes(SouborKvalifikace::jmeno, first);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int seenFirst = 0;
    int seenSecond = 0;
    int leftBehind = 0;

    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            try {
                saveForever(ready[1], first, second);
            } catch (...) {
                ::_exit(3);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started)
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started) << "the saving child ended before it was killed";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child ended on its own, status " << status;

        const Bytes now = readBytes(SouborKvalifikace::jmeno);
        ASSERT_TRUE(now == first || now == second)
            << "after kill " << round << " the file holds " << now.size() << " other bytes";
        ++(now == first ? seenFirst : seenSecond);
        leftBehind = 0;
        for (const auto &entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name == SouborKvalifikace::jmeno || isLockFile(name))
                continue;
            ++leftBehind;
            EXPECT_TRUE(name.starts_with(".kelvor-")) << "unexpected " << name;
        }
    }
    RecordProperty("killedWithFirst", seenFirst);
    RecordProperty("killedWithSecond", seenSecond);
    RecordProperty("temporariesLeftByKilledSaves", leftBehind);
}

// --- A kill in the middle of the content -------------------------------------

// Forks a child that runs body until a KilledMidWrite ends it; returns why
// the case cannot run here, or an empty string once the child died as
// planned. body returns false when it cannot set the case up.
template <class Body>
std::string killedMidWrite(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::alarm(10);
        ::_exit(body() ? 0 : 77);
    }
    const int status = detail::waitFor(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return "the child cannot become the unprivileged user";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        ADD_FAILURE() << "the save was not killed mid-write: " << detail::describe(status);
    return {};
}

bool loadAndSaveUntilKilled(const fs::path &folder, bool unprivileged)
{
    if (unprivileged ? !enterAsUnprivileged(folder).empty() : ::chdir(folder.c_str()) != 0)
        return false;
    SouborKvalifikace file;
    Kompetence canWork{};
    file.load(canWork);
    platform::replaceFile(*platform::Folder::current(), SouborKvalifikace::jmeno, pattern(441, 2), KilledMidWrite{});
    return true;
}

struct InPlaceCase {
    const char *name;
    std::string_view written; // the file that holds the content, in the scene's folder
    void (*prepare)(Scene &);
    bool unprivileged;
    Probe needs = nullptr; // what the file system must give for it
};

void lockedFolder(Scene &scene)
{
    handOver(scene.target());
    handOver(scene.folder());
    setMode(scene.folder(), 0555);
}

void secondHardLink(Scene &scene)
{
    fs::create_hard_link(scene.target(), scene.folder() / "kopie.hid");
}

void symbolicLink(Scene &scene)
{
    fs::rename(scene.target(), scene.folder() / "data.hid");
    fs::create_symlink("data.hid", scene.target());
}

class KilledInPlace : public testing::TestWithParam<InPlaceCase> {};

// Where the file is written in place, a kill half way leaves it at its full
// length: the rows written so far are new, the rest old, none lost.
TEST_P(KilledInPlace, KeepsTheFullLength)
{
    Scene scene;
    if (const std::string why = whyNotHere({GetParam().needs}); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(scene.target(), pattern(441, 1));
    GetParam().prepare(scene);
    const std::string skip =
        killedMidWrite([&] { return loadAndSaveUntilKilled(scene.folder(), GetParam().unprivileged); });
    if (!skip.empty())
        GTEST_SKIP() << skip;

    Bytes expected = pattern(441, 1);
    const Bytes written = pattern(441, 2);
    std::copy_n(written.begin(), 100, expected.begin());
    EXPECT_EQ(readBytes(scene.folder() / GetParam().written), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, KilledInPlace,
    testing::Values(InPlaceCase{"lockedFolder", SouborKvalifikace::jmeno, &lockedFolder, true},
                    InPlaceCase{"hardLink", "kopie.hid", &secondHardLink, false, &whyNoHardLinksHere},
                    InPlaceCase{"symbolicLink", "data.hid", &symbolicLink, false, &whyNoSymbolicLinksHere}),
    RowName{});

// The copy has no name until it is complete, so a kill while it is written
// leaves the folder as it was.
TEST(KilledWhileCopying, LeavesTheOldFileAndNothingElse)
{
    Scene scene;
    writeBytes(scene.target(), pattern(441, 1));
    const int probe = ::open(scene.folder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system under " << scene.folder() << " has no unnamed files: "
                     << std::strerror(errno);
    ::close(probe);
    const std::string skip = killedMidWrite([&] { return loadAndSaveUntilKilled(scene.folder(), false); });
    ASSERT_EQ(skip, "");

    EXPECT_EQ(readBytes(scene.target()), pattern(441, 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(scene.folder()), fs::directory_iterator{}), 1);
}

} // namespace
} // namespace kelvor
