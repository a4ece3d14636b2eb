// What the qualification file does on Windows' own terms: share modes,
// file attributes and Windows error numbers.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"
#include "platform/existing_file.h"
#include "platform/windows_error.h"

#include "files_win.h"

#include "../support/io_code.h"
#include "../support/loaded_run.h"
#include "../support/named_rows.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD shareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
const fs::path qualificationFile(SouborKvalifikace::jmeno);
const fs::path inSubfolder = fs::path("data") / SouborKvalifikace::jmeno;

struct MappingCase {
    const char *name;
    DWORD error;
    int code;
};

class WindowsErrorMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(WindowsErrorMapping, GivesTheProgramsCode)
{
    EXPECT_EQ(ioCodeFromWindowsError(GetParam().error), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WindowsErrorMapping,
    testing::Values(MappingCase{"fileNotFound", ERROR_FILE_NOT_FOUND, 2},
                    MappingCase{"pathNotFound", ERROR_PATH_NOT_FOUND, 3},
                    MappingCase{"tooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, 4},
                    MappingCase{"accessDenied", ERROR_ACCESS_DENIED, 5},
                    MappingCase{"sharingViolation", ERROR_SHARING_VIOLATION, 32},
                    MappingCase{"invalidName", ERROR_INVALID_NAME, 123},
                    MappingCase{"handleDiskFull", ERROR_HANDLE_DISK_FULL, 101},
                    MappingCase{"diskFull", ERROR_DISK_FULL, 101},
                    MappingCase{"semaphoreAs100", ERROR_TOO_MANY_SEMAPHORES, ioOtherBase + 100},
                    MappingCase{"semaphoreAs101", ERROR_EXCL_SEM_ALREADY_OWNED, ioOtherBase + 101},
                    MappingCase{"semaphoreAs106", ERROR_SEM_USER_LIMIT, ioOtherBase + 106}),
    RowName{});

// The save's lock file stays by design and is not counted.
std::size_t entriesIn(const fs::path &folder)
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += entry.path().filename() != platform::SaveLock::nameFor(SouborKvalifikace::jmeno);
    return count;
}

struct ShareCase {
    const char *name;
    DWORD access;
    DWORD share;
    bool opens; // for the load: whether it gets the file; for the save: whether it succeeds
};

// The load shares reading and writing and gets the file wherever the other
// program lets it read: where it may not write too, the file is still
// shown, and only its save fails.
class LoadBesideAnotherHandle : public testing::TestWithParam<ShareCase> {};

TEST_P(LoadBesideAnotherHandle, OpensOnlyWhereBothSharesAllowIt)
{
    TempCwd cwd;
    writeBytes(qualificationFile, pattern(441));
    OtherHandle other(GetParam().access, GetParam().share);
    ASSERT_TRUE(other.valid()) << GetLastError();

    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_EQ(file.load(canWork), GetParam().opens);
    if (GetParam().opens) {
        EXPECT_EQ(canWork[0][1], pattern(441)[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, LoadBesideAnotherHandle,
    testing::Values(ShareCase{"readerSharingNothing", GENERIC_READ, 0, false},
                    ShareCase{"readerSharingRead", GENERIC_READ, FILE_SHARE_READ, true},
                    ShareCase{"readerSharingReadWrite", GENERIC_READ, shareReadWrite, true},
                    ShareCase{"writerSharingReadWrite", GENERIC_WRITE, shareReadWrite, true},
                    ShareCase{"writerSharingWrite", GENERIC_WRITE, FILE_SHARE_WRITE, false}),
    RowName{});

// The save may replace the file only where rewriting it would be allowed;
// a holder that shares reading and writing but not deleting blocks the
// replace, so the file is rewritten in place as a plain rewrite would.
class SaveBesideAnotherHandle : public testing::TestWithParam<ShareCase> {};

TEST_P(SaveBesideAnotherHandle, SucceedsOnlyWhereARewriteWould)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    run.canWork[2][3] = cbChecked;
    Bytes expected = pattern(441);
    expected[21 * 2 + 3] = cbChecked;

    OtherHandle other(GetParam().access, GetParam().share);
    ASSERT_TRUE(other.valid()) << GetLastError();
    if (GetParam().opens) {
        EXPECT_NO_THROW(run.file.save(run.canWork));
    } else {
        try {
            run.file.save(run.canWork);
            ADD_FAILURE() << "the save must fail while the file is locked";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.code(), ERROR_SHARING_VIOLATION);
            EXPECT_STREQ(e.what(), "I/O error 32.");
        }
    }
    other.close();
    EXPECT_EQ(readBytes(qualificationFile), GetParam().opens ? expected : pattern(441));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u) << "no temporary or backup file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Shares, SaveBesideAnotherHandle,
    testing::Values(ShareCase{"readerSharingAll", GENERIC_READ, shareAll, true},
                    ShareCase{"readerSharingReadWrite", GENERIC_READ, shareReadWrite, true},
                    ShareCase{"writerSharingReadWrite", GENERIC_WRITE, shareReadWrite, true},
                    ShareCase{"readerSharingRead", GENERIC_READ, FILE_SHARE_READ, false},
                    ShareCase{"readerSharingNothing", GENERIC_READ, 0, false}),
    RowName{});

// A report sent to NUL: the device is written as it is, nothing is made
// beside it and nothing is flushed (a device cannot be).
TEST(ReplaceFileOnWindows, DeviceIsWrittenInPlace)
{
    TempCwd cwd;
    const Bytes bytes = pattern(100);
    EXPECT_NO_THROW(platform::replaceFile("NUL", bytes));
    EXPECT_EQ(entriesIn(cwd.dir()), 0u);
}

// Writes blocks until the disk refuses one.
void fillUp(const wchar_t *path)
{
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    const Bytes block(4096, 0x55);
    DWORD written = 0;
    while (WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
    }
    CloseHandle(file);
}

// A folder on a small file system of its own, the current directory while
// the object lives.
class SmallDiskCwd {
public:
    explicit SmallDiskCwd(const char *disk) : old_(fs::current_path()) { fs::current_path(disk); }
    ~SmallDiskCwd()
    {
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(".", ignored))
            fs::remove(entry.path(), ignored);
        fs::current_path(old_);
    }

private:
    fs::path old_;
};

TEST(QualificationFileOnWindows, FullDiskGivesDiskFullAndKeepsTheOldFile)
{
    const char *disk = std::getenv("KELVOR_SMALL_DISK");
    if (!disk)
        GTEST_SKIP() << "no small file system to fill: tools/test-windows.sh mounts one where it may "
                        "mount, and names it in KELVOR_SMALL_DISK";
    SmallDiskCwd cwd(disk);
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    fillUp(L"vypln");

    try {
        run.file.save(Kompetence{});
        ADD_FAILURE() << "the save must fail on a full disk";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), ioDiskFull);
    }
    EXPECT_EQ(readBytes(qualificationFile), pattern(441));
    EXPECT_EQ(entriesIn("."), 2u) << "the temporary copy is removed";
}

void setReadOnly(const wchar_t *path, bool readOnly)
{
    ASSERT_TRUE(SetFileAttributesW(path, readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
        << GetLastError();
}

// Whether this system refuses to open a read-only file for writing. Windows
// always does; Wine run as root does not, since root ignores the missing
// write bits that stand for the attribute there.
bool readOnlyIsEnforced()
{
    writeBytes("probe", Bytes(1));
    setReadOnly(L"probe", true);
    const HANDLE probe = CreateFileW(L"probe", GENERIC_WRITE, shareReadWrite, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool enforced = probe == INVALID_HANDLE_VALUE;
    if (!enforced)
        CloseHandle(probe);
    setReadOnly(L"probe", false);
    fs::remove("probe");
    return enforced;
}

TEST(QualificationFileOnWindows, ReadOnlyFileLoadsAsIfMissing)
{
    TempCwd cwd;
    if (!readOnlyIsEnforced())
        GTEST_SKIP() << "this system opens read-only files for writing (Wine run as root ignores the "
                        "attribute as root ignores mode bits), so the refusal cannot be seen here";
    writeBytes(qualificationFile, pattern(441));
    setReadOnly(qualificationFile.c_str(), true);
    SouborKvalifikace file;
    Kompetence canWork{};
    EXPECT_FALSE(file.load(canWork));
    setReadOnly(qualificationFile.c_str(), false);
}

// A file another program held without sharing at start-up was never read:
// saving the empty matrix over it would wipe it.
TEST(QualificationFileOnWindows, SaveAfterASharingViolationAtLoadIsRefused)
{
    TempCwd cwd;
    writeBytes(qualificationFile, pattern(441));
    SouborKvalifikace file;
    Kompetence canWork{};
    {
        OtherHandle other(GENERIC_READ, 0);
        ASSERT_TRUE(other.valid()) << GetLastError();
        EXPECT_FALSE(file.load(canWork));
    }
    try {
        file.save(canWork);
        ADD_FAILURE() << "the save must refuse a file the load could not read";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), ioAccessDenied);
    }
    EXPECT_EQ(readBytes(qualificationFile), pattern(441));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u);
}

// Kelvor.exe declares itself long-path aware: a folder deeper than
// MAX_PATH works wherever the system lets a program reach it.
fs::path deeperThanMaxPath(const fs::path &base)
{
    fs::path deep = base;
    while (deep.native().size() <= MAX_PATH)
        deep /= std::wstring(50, L'h');
    fs::create_directories(deep);
    return deep;
}

TEST(QualificationFileOnWindows, ReportLandsInAFolderDeeperThanMaxPath)
{
    TempCwd cwd;
    const fs::path report = deeperThanMaxPath(cwd.dir()) / "kelvor.txt";
    const std::uint8_t text[] = {'X', '\r', '\n'};
    platform::replaceFile(report, text);
    platform::replaceFile(report, text);
    EXPECT_EQ(readBytes(report), Bytes(std::begin(text), std::end(text)));
}

// The file lives in the current directory, which must be that deep too.
TEST(QualificationFileOnWindows, FileWorksInACurrentDirectoryDeeperThanMaxPath)
{
    TempCwd cwd;
    const fs::path deep = deeperThanMaxPath(cwd.dir());
    std::error_code error;
    fs::current_path(deep, error);
    if (error || fs::current_path() != deep) {
        fs::current_path(cwd.dir());
        GTEST_SKIP() << "this system keeps no current directory deeper than MAX_PATH (Wine 8 does not)";
    }
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    run.canWork[3][2] = 1;
    run.file.save(run.canWork);
    Bytes expected = pattern(441);
    expected[21 * 3 + 2] = 1;
    EXPECT_EQ(readBytes(deep / qualificationFile), expected);
    EXPECT_TRUE(run.file.reachedBy(deep / qualificationFile));
    fs::current_path(cwd.dir());
}

struct SaveFailureCase {
    const char *name;
    std::function<void()> afterLoad; // runs in the file's folder
    int code;
};

class SaveFailsOnWindows : public testing::TestWithParam<SaveFailureCase> {};

// The save runs in a subfolder so a row can take the folder away.
TEST_P(SaveFailsOnWindows, WithTheWindowsCodeAndLeavesNothingBehind)
{
    TempCwd cwd;
    fs::create_directory("data");
    fs::current_path("data");
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    GetParam().afterLoad();
    fs::current_path(cwd.dir());

    try {
        run.file.save(Kompetence{});
        ADD_FAILURE() << "the save must fail";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), GetParam().code);
    }
    if (fs::is_regular_file(inSubfolder)) {
        EXPECT_EQ(readBytes(inSubfolder), pattern(441));
        EXPECT_EQ(entriesIn("data"), 1u) << "no temporary or backup file is left";
        SetFileAttributesW(inSubfolder.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SaveFailsOnWindows,
    testing::Values(
        // Under Wine as root the replace itself refuses, so this row needs no
        // enforced open to show the error.
        SaveFailureCase{"readOnlyAttribute", [] { setReadOnly(qualificationFile.c_str(), true); },
                        ioAccessDenied},
        SaveFailureCase{"folderInPlace",
                        [] {
                            fs::remove(qualificationFile);
                            fs::create_directory(qualificationFile);
                        },
                        ioAccessDenied},
        // The folder went away after the load: Windows' own number for a
        // missing path, not the one for a missing file.
        SaveFailureCase{"folderGone",
                        [] {
                            fs::current_path("..");
                            fs::remove_all("data");
                        },
                        ioPathNotFound}),
    RowName{});

// The save's lock file is hidden, so nobody deletes it by mistake (it would
// do no harm), and it is never written.
TEST(SaveLockOnWindows, LockFileIsHiddenAndEmpty)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    run.file.save(run.canWork);
    const fs::path lockFile = platform::SaveLock::nameFor(SouborKvalifikace::jmeno);
    const DWORD attributes = GetFileAttributesW(lockFile.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << GetLastError();
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(fs::file_size(lockFile), 0u);
}

// The save's reading open shares deleting, so another Kelvor's replace in
// that moment still puts a new file in place instead of rewriting the old
// one where it lies.
TEST(SaveLockOnWindows, AReaderLetsAnotherSaveReplaceTheFile)
{
    TempCwd cwd;
    if (!renamesOverOpenFiles())
        GTEST_SKIP() << "no rename here replaces an open file (Wine 8 refuses while any handle is open), so "
                        "the save rewrites the file in place while another program reads it";
    writeBytes(qualificationFile, pattern(441));
    const std::uint64_t before = fileIndexOf(qualificationFile);
    const platform::Folder here = *platform::Folder::current();
    auto opened = platform::ExistingFile::openRead(here, qualificationFile);
    ASSERT_TRUE(opened.file);
    platform::replaceFile(here, qualificationFile, pattern(441, 3));
    opened.file->close();
    EXPECT_EQ(readBytes(qualificationFile), pattern(441, 3));
    EXPECT_NE(fileIndexOf(qualificationFile), before) << "the file was rewritten in place";
}

struct AttributeCase {
    const char *name;
    DWORD attributes;
};

class ReplaceKeepsAttributes : public testing::TestWithParam<AttributeCase> {};

// The new copy takes the old file's place dressed as it was.
TEST_P(ReplaceKeepsAttributes, OnTheNewFile)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    ASSERT_TRUE(SetFileAttributesW(qualificationFile.c_str(), GetParam().attributes)) << GetLastError();
    // As the system shows them: Wine shows every file as archive.
    const DWORD given = GetFileAttributesW(qualificationFile.c_str());
    const std::uint64_t before = fileIndexOf(qualificationFile);
    run.canWork[0][0] ^= 1;
    run.file.save(run.canWork);
    EXPECT_NE(fileIndexOf(qualificationFile), before) << "the file was rewritten in place";
    EXPECT_EQ(GetFileAttributesW(qualificationFile.c_str()), given);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ReplaceKeepsAttributes,
    testing::Values(AttributeCase{"hidden", FILE_ATTRIBUTE_HIDDEN},
                    AttributeCase{"system", FILE_ATTRIBUTE_SYSTEM},
                    AttributeCase{"hiddenSystemArchive",
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
                    AttributeCase{"archive", FILE_ATTRIBUTE_ARCHIVE},
                    AttributeCase{"none", FILE_ATTRIBUTE_NORMAL}),
    RowName{});

std::wstring accessListOf(const fs::path &path)
{
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<std::byte> descriptor(size);
    wchar_t *text = nullptr;
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)
        || !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                                  DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"";
    std::wstring list(text);
    LocalFree(text);
    return list;
}

void setAccessList(const fs::path &path, const wchar_t *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor)) << GetLastError();
    LocalFree(descriptor);
}

// Somebody gave everybody full access to the file; a new file here would
// get the folder's default, which Wine shows as reading only for them.
TEST(ReplaceFileOnWindows, KeepsTheFilesAccessList)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    setAccessList(qualificationFile, L"D:P(A;;FA;;;WD)(A;;FA;;;SY)");
    const std::wstring given = accessListOf(qualificationFile);
    writeBytes("fresh", Bytes(1));
    ASSERT_NE(accessListOf("fresh"), given) << "a new file would look the same: nothing to tell apart";
    fs::remove("fresh");

    run.canWork[0][0] ^= 1;
    run.file.save(run.canWork);
    EXPECT_EQ(accessListOf(qualificationFile), given);
}

void ageBy(const fs::path &path, std::chrono::seconds age)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t then = ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime)
                               - static_cast<std::uint64_t>(age.count()) * 10'000'000;
    const FILETIME written{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written)) << GetLastError();
    CloseHandle(file);
}

struct LeftoverCase {
    const char *name;
    const char *file;
    std::chrono::seconds age;
    bool removed;
};

class SaveClearsLeftovers : public testing::TestWithParam<LeftoverCase> {};

// What a killed save left beside the file goes with the next save, once
// no save could still be using it; nothing else there is touched.
TEST_P(SaveClearsLeftovers, OnlyItsOwnCopiesOlderThanAMinute)
{
    using namespace std::chrono_literals;
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    writeBytes(GetParam().file, pattern(441, 5));
    ageBy(GetParam().file, GetParam().age);
    run.file.save(run.canWork);
    EXPECT_EQ(fs::exists(GetParam().file), !GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, SaveClearsLeftovers,
    testing::Values(LeftoverCase{"copyTwoMinutesOld", ".kvalifikace.hid.77-3.tmp", std::chrono::minutes(2), true},
                    LeftoverCase{"backupTwoMinutesOld", ".kvalifikace.hid.77-4.bak", std::chrono::minutes(2), true},
                    LeftoverCase{"copyAWeekOld", ".kvalifikace.hid.4294967295-1.tmp", std::chrono::hours(168), true},
                    LeftoverCase{"copyJustWritten", ".kvalifikace.hid.77-5.tmp", std::chrono::seconds(0), false},
                    LeftoverCase{"copyFiftySecondsOld", ".kvalifikace.hid.77-6.tmp", std::chrono::seconds(50), false},
                    LeftoverCase{"otherNamePattern", ".kvalifikace.hid.77.tmp", std::chrono::minutes(2), false},
                    LeftoverCase{"anotherFilesCopy", ".kelvor.txt.77-3.tmp", std::chrono::minutes(2), false},
                    LeftoverCase{"usersOwnFile", "kvalifikace.hid.77-3.tmp", std::chrono::minutes(2), false},
                    LeftoverCase{"moreAfterTheSuffix", ".kvalifikace.hid.77-3.tmp.txt", std::chrono::minutes(2),
                                 false}),
    RowName{});

// Another user's copy may be a save of theirs, or theirs to look into.
TEST(SaveClearsLeftovers, NeverAnotherUsersCopy)
{
    TempCwd cwd;
    LoadedRun run(pattern(441));
    ASSERT_TRUE(run.loaded);
    const fs::path theirs = ".kvalifikace.hid.77-3.tmp";
    writeBytes(theirs, pattern(441, 5));
    PSECURITY_DESCRIPTOR system = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SY", SDDL_REVISION_1, &system, nullptr));
    SetFileSecurityW(theirs.c_str(), OWNER_SECURITY_INFORMATION, system);
    LocalFree(system);
    DWORD size = 0;
    GetFileSecurityW(theirs.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<std::byte> descriptor(size);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetFileSecurityW(theirs.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size);
    GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted);
    if (!owner || !IsWellKnownSid(owner, WinLocalSystemSid))
        GTEST_SKIP() << "this system gives a file no other owner (Wine shows every file as the user's)";
    ageBy(theirs, std::chrono::minutes(2));
    run.file.save(run.canWork);
    EXPECT_TRUE(fs::exists(theirs));
}

struct RefusalCase {
    const char *name;
    std::function<std::shared_ptr<void>()> arrange; // holds what it made while the open runs
    platform::OpenFailure failure;
    int code;
};

class OpenOnWindows : public testing::TestWithParam<RefusalCase> {};

// The load and the save's read tell a name that is not there from one they
// may not open, and say with which code.
TEST_P(OpenOnWindows, TellsWhyNothingOpened)
{
    TempCwd cwd;
    const auto held = GetParam().arrange();
    const auto opened = platform::ExistingFile::openRead(*platform::Folder::current(), qualificationFile);
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.failure, GetParam().failure);
    EXPECT_EQ(opened.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenOnWindows,
    testing::Values(RefusalCase{"nothingThere", [] { return std::shared_ptr<void>(); },
                                platform::OpenFailure::missing, ioFileNotFound},
                    RefusalCase{"heldWithoutSharing",
                                [] {
                                    writeBytes(qualificationFile, pattern(441));
                                    return std::make_shared<OtherHandle>(GENERIC_READ, 0);
                                },
                                platform::OpenFailure::refused, ioFileInUse},
                    RefusalCase{"folderInPlace",
                                [] {
                                    fs::create_directory(qualificationFile);
                                    return std::shared_ptr<void>();
                                },
                                platform::OpenFailure::refused, ioAccessDenied}),
    RowName{});

// A link whose target is gone (a share not mounted) is there: refused as
// not found, never taken for a missing file a save may create.
TEST(OpenOnWindows, LinkThatLeadsNowhereIsRefusedAsNotFound)
{
    TempCwd cwd;
    CreateSymbolicLinkW(qualificationFile.c_str(), L"gone", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (GetFileAttributesW(qualificationFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no link can be made here (Wine 8 reports one made and makes none; Windows needs the "
                        "privilege or developer mode)";
    const auto opened = platform::ExistingFile::openRead(*platform::Folder::current(), qualificationFile);
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.failure, platform::OpenFailure::refused);
    EXPECT_EQ(opened.code, ioFileNotFound);
}

struct CreateCase {
    const char *name;
    std::function<void()> before; // what is at the name already
    bool created;
};

class CreateFileOnWindows : public testing::TestWithParam<CreateCase> {};

// The first save's file appears whole or not at all, and never over
// anything that took the name meanwhile.
TEST_P(CreateFileOnWindows, TakesOnlyAFreeName)
{
    TempCwd cwd;
    if (GetParam().before)
        GetParam().before();
    const auto kind = fs::status(qualificationFile).type();
    const Bytes there = readBytes(qualificationFile);
    const bool created = platform::createFile(*platform::Folder::current(), qualificationFile, pattern(441, 9));
    EXPECT_EQ(created, GetParam().created);
    if (created) {
        EXPECT_EQ(readBytes(qualificationFile), pattern(441, 9));
    } else {
        EXPECT_EQ(fs::status(qualificationFile).type(), kind);
        EXPECT_EQ(readBytes(qualificationFile), there) << "what took the name is untouched";
    }
    EXPECT_EQ(entriesIn(cwd.dir()), 1u) << "no copy is left";
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreateFileOnWindows,
    testing::Values(CreateCase{"free", {}, true},
                    CreateCase{"takenByAFile", [] { writeBytes(qualificationFile, pattern(441, 5)); }, false},
                    CreateCase{"takenByAnEmptyFile", [] { writeBytes(qualificationFile, {}); }, false},
                    CreateCase{"takenByAFolder", [] { fs::create_directory(qualificationFile); }, false}),
    RowName{});

// Several first saves at once, each with its own content: one file, all of
// one of them, and one told it created it.
TEST(CreateFileOnWindows, OneOfManyAtOnceCreatesIt)
{
    TempCwd cwd;
    constexpr int creators = 8;
    const platform::Folder here = *platform::Folder::current();
    std::atomic<int> ready{0};
    std::vector<int> created(creators);
    std::vector<std::thread> threads;
    for (int n = 0; n < creators; ++n)
        threads.emplace_back([&, n] {
            ++ready;
            while (ready < creators) {
            }
            const auto bytes = pattern(441, static_cast<std::uint8_t>(n));
            if (const int code = codeOf([&] { created[n] = platform::createFile(here, qualificationFile, bytes); }))
                created[n] = -code;
        });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_EQ(std::count(created.begin(), created.end(), 1), 1) << testing::PrintToString(created);
    const auto winner = static_cast<std::uint8_t>(std::find(created.begin(), created.end(), 1) - created.begin());
    EXPECT_EQ(readBytes(qualificationFile), pattern(441, winner));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u);
}

TEST(CreateFileOnWindows, FolderGoneRaisesPathNotFound)
{
    TempCwd cwd;
    fs::create_directory("data");
    const platform::Folder data = platform::Folder::holding(cwd.dir() / inSubfolder);
    fs::remove("data");
    try {
        platform::createFile(data, qualificationFile, pattern(441));
        ADD_FAILURE() << "the create must fail";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), ioPathNotFound);
    }
}

struct InPlaceCase {
    const char *name;
    std::size_t oldSize;
};

class WriteInPlace : public testing::TestWithParam<InPlaceCase> {};

// Another program holds the file without sharing deleting: no rename can
// replace it, so the replace writes the file itself, to the new length.
TEST_P(WriteInPlace, WhileAnotherProgramHoldsTheFile)
{
    TempCwd cwd;
    writeBytes(qualificationFile, pattern(GetParam().oldSize, 5));
    const std::uint64_t before = fileIndexOf(qualificationFile);
    OtherHandle other(GENERIC_READ, shareReadWrite);
    ASSERT_TRUE(other.valid()) << GetLastError();
    platform::replaceFile(qualificationFile, pattern(441, 9));
    EXPECT_EQ(fileIndexOf(qualificationFile), before) << "the file was replaced, not written in place";
    other.close();
    EXPECT_EQ(readBytes(qualificationFile), pattern(441, 9));
    EXPECT_EQ(entriesIn(cwd.dir()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteInPlace,
                         testing::Values(InPlaceCase{"sameLength", 441}, InPlaceCase{"longerBefore", 1000},
                                         InPlaceCase{"shorterBefore", 100}, InPlaceCase{"emptyBefore", 0}),
                         RowName{});

} // namespace
} // namespace kelvor
