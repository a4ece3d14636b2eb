#include "ioerror.h"
#include "prehled.h"

#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>

namespace kelvor {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
const std::string report = "                    Soustr " "\r\n" "==========" "\r\n";

Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

std::size_t entriesIn(const fs::path &folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

// Root ignores mode bits, so the writer runs as nobody; the unprivileged
// user must own what it is meant to own.
void giveToTester(const fs::path &path)
{
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), nobody, nobody), 0) << std::strerror(errno);
    }
}

// Runs the body in a forked child and returns the one line it reports back.
std::string inChild(const std::function<std::string()> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::string line;
        try {
            line = body();
        } catch (const std::exception &e) {
            line = std::string("unexpected: ") + e.what();
        }
        [[maybe_unused]] const ssize_t n = ::write(channel[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string line;
    char buf[256];
    ssize_t n;
    while ((n = ::read(channel[0], buf, sizeof buf)) > 0)
        line.append(buf, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : "the child ended abnormally";
}

std::string codeOf(const std::function<void()> &action)
{
    try {
        action();
        return "success";
    } catch (const EInOutError &e) {
        return "code " + std::to_string(e.code());
    }
}

// The same as setpriv --reuid=65534 --regid=65534 --clear-groups.
std::string dropPrivileges()
{
    if (::geteuid() != 0)
        return {};
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
        || ::setresuid(nobody, nobody, nobody) != 0)
        return std::string("cannot drop privileges: ") + std::strerror(errno);
    return {};
}

TEST(ZapisPrehled, ReplacesAnOlderLongerFileWholly)
{
    TempCwd cwd;
    writeBytes("prehled.txt", pattern(5000));
    zapisPrehled(cwd.dir() / "prehled.txt", report);
    EXPECT_EQ(readBytes("prehled.txt"), bytesOf(report));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u) << "no temporary file is left beside the report";
}

struct FailureCase {
    const char *name;
    const char *target;
    int code;
};

class ZapisFails : public testing::TestWithParam<FailureCase> {};

// Each folder holds an old report, a read-only report, a folder nobody may
// write to and a folder in place of a file.
TEST_P(ZapisFails, AsAnUnprivilegedUserGivesTheCodeAndChangesNothing)
{
    TempCwd cwd;
    const Bytes old = pattern(300);
    writeBytes("jen_cteni.txt", old);
    fs::permissions("jen_cteni.txt", fs::perms(0444));
    fs::create_directory("zamceno");
    fs::permissions("zamceno", fs::perms(0555));
    fs::create_directory("slozka.txt");
    for (const char *path : {".", "jen_cteni.txt", "zamceno", "slozka.txt"})
        giveToTester(cwd.dir() / path);

    const fs::path target = cwd.dir() / GetParam().target;
    const std::string got = inChild([&] {
        const std::string failed = dropPrivileges();
        return failed.empty() ? codeOf([&] { zapisPrehled(target, report); }) : failed;
    });
    EXPECT_EQ(got, "code " + std::to_string(GetParam().code));
    EXPECT_EQ(readBytes("jen_cteni.txt"), old);
    EXPECT_EQ(entriesIn(cwd.dir()), 3u) << "nothing is added beside the files";
    EXPECT_EQ(entriesIn("zamceno"), 0u);
    EXPECT_EQ(entriesIn("slozka.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, ZapisFails,
                         testing::Values(FailureCase{"readOnlyFile", "jen_cteni.txt", ioAccessDenied},
                                         FailureCase{"unwritableFolder", "zamceno/prehled.txt", ioAccessDenied},
                                         FailureCase{"folderAsTarget", "slozka.txt", ioAccessDenied},
                                         FailureCase{"missingFolder", "chybi/prehled.txt", ioPathNotFound}),
                         [](const auto &info) { return std::string(info.param.name); });

// A private mount namespace keeps the small file system away from the rest
// of the machine and takes it down with the child.
std::string mountSmallTmpfs(const fs::path &where)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("skip: cannot get a private mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("skip: cannot make mounts private: ") + std::strerror(errno);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

void fillUp(const fs::path &file)
{
    std::FILE *out = std::fopen(file.c_str(), "wb");
    const std::string block(4096, 'x');
    while (out && std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    if (out)
        std::fclose(out);
}

TEST(ZapisPrehled, FullDiskGivesDiskFullAndKeepsTheOldReport)
{
    TempCwd cwd;
    const fs::path mala = cwd.dir() / "mala";
    fs::create_directory(mala);
    const std::string got = inChild([&] {
        const std::string skip = mountSmallTmpfs(mala);
        if (!skip.empty())
            return skip;
        const Bytes old = pattern(1000);
        writeBytes(mala / "prehled.txt", old);
        fillUp(mala / "vypln");
        const std::string code = codeOf([&] { zapisPrehled(mala / "prehled.txt", std::string(8000, 'r')); });
        return code + (readBytes(mala / "prehled.txt") == old ? ", old report kept" : ", old report changed")
               + ", " + std::to_string(entriesIn(mala)) + " files";
    });
    if (got.starts_with("skip: "))
        GTEST_SKIP() << got.substr(6) << " (needs root where mounting is allowed)";
    EXPECT_EQ(got, "code 101, old report kept, 2 files");
}

struct DeviceCase {
    const char *name;
    const char *path;
    const char *result;
};

class ZapisDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(ZapisDevice, IsWrittenInPlaceAndStaysADevice)
{
    EXPECT_EQ(codeOf([] { zapisPrehled(GetParam().path, report); }), GetParam().result);
    struct stat st;
    ASSERT_EQ(::lstat(GetParam().path, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Devices, ZapisDevice,
                         testing::Values(DeviceCase{"null", "/dev/null", "success"},
                                         DeviceCase{"full", "/dev/full", "code 101"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvor
