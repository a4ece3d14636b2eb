// A save killed at any moment must leave the file whole: either the content
// before the save or the content after it.
#include "kvalifikace.h"

#include "failure_scene.h"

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
namespace fs = std::filesystem;

// Child: loads like the program, says so on `ready`, then saves the two
// contents in turn until it is killed.
[[noreturn]] void saveForever(int ready, const Bytes &first, const Bytes &second)
{
    KvalifikaceFile file;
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
    writeBytes(KvalifikaceFile::jmeno, first);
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

        const Bytes now = readBytes(KvalifikaceFile::jmeno);
        ASSERT_TRUE(now == first || now == second)
            << "after kill " << round << " the file holds " << now.size() << " other bytes";
        ++(now == first ? seenFirst : seenSecond);
        leftBehind = 0;
        for (const auto &entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name == KvalifikaceFile::jmeno)
                continue;
            ++leftBehind;
            EXPECT_TRUE(name.starts_with(".kvalifikace.hid.")) << "unexpected " << name;
        }
    }
    RecordProperty("killedWithFirst", seenFirst);
    RecordProperty("killedWithSecond", seenSecond);
    RecordProperty("temporariesLeftByKilledSaves", leftBehind);
}

} // namespace
} // namespace kelvor
