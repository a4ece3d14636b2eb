#include "kvalifikace.h"

#include "../support/named_rows.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const fs::path fileName{SouborKvalifikace::jmeno};

// A link Wine 8 never makes and Windows makes only with the privilege or in
// developer mode: false when there is none.
bool madeLink(const fs::path &to, const fs::path &link)
{
#ifdef _WIN32
    const DWORD folder = fs::is_directory(to) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    CreateSymbolicLinkW(link.c_str(), to.c_str(), folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    fs::create_symlink(to, link, error);
    return !error;
#endif
}

fs::path linkedOrNothing(const fs::path &to, const fs::path &link, const fs::path &target)
{
    return madeLink(to, link) ? target : fs::path();
}

fs::path inNewFolder(const fs::path &folder, const fs::path &name)
{
    fs::create_directory(folder);
    return folder / name;
}

// Before the first save there is no file to compare with: the report's
// write would create it under any of these names.
struct NameRow {
    std::string name;
    // Runs in the bound folder, the current directory, and returns what the
    // save dialog answers; empty when this system cannot make the row's link.
    std::function<fs::path()> target;
    bool refused;
};

class NoDataFileYet : public testing::TestWithParam<NameRow> {};

TEST_P(NoDataFileYet, RefusesEveryNameThatWouldCreateIt)
{
    TempCwd cwd;
    SouborKvalifikace file;
    Kompetence canWork{};
    ASSERT_FALSE(file.load(canWork));
    const fs::path target = GetParam().target();
    if (target.empty())
        GTEST_SKIP() << "this system makes no such link";
    ASSERT_FALSE(fs::exists(cwd.dir() / fileName));
    EXPECT_EQ(file.reachedBy(target), GetParam().refused);
}

const NameRow names[] = {
    NameRow{"plain", [] { return fileName; }, true},
    NameRow{"dotSlash", [] { return fs::path(".") / fileName; }, true},
    NameRow{"absolute", [] { return fs::absolute(fileName); }, true},
    NameRow{"throughASubfolderAndBack", [] { return inNewFolder("sub", "..") / fileName; }, true},
    NameRow{"upperCase", [] { return fs::path("KVALIFIKACE.HID"); }, true},
    NameRow{"danglingLink", [] { return linkedOrNothing(fileName, "report.txt", "report.txt"); }, true},
    NameRow{"chainOfLinks",
            [] {
                return madeLink(fileName, "b.txt") ? linkedOrNothing("b.txt", "a.txt", "a.txt") : fs::path();
            },
            true},
    // Its target is relative to the link's folder, not to the current one.
    NameRow{"linkInASubfolder",
            [] {
                const fs::path link = inNewFolder("sub", "report.txt");
                return linkedOrNothing(fs::path("..") / fileName, link, link);
            },
            true},
    NameRow{"throughALinkedFolder",
            [] { return linkedOrNothing(fs::current_path(), "linked", fs::path("linked") / fileName); }, true},
    NameRow{"upFromWhereTheDialogMoved",
            [] {
                fs::current_path(inNewFolder("jinde", "."));
                return fs::path("..") / fileName;
            },
            true},
#ifdef _WIN32
    // Win32 drops trailing dots and spaces before the file system sees
    // the name.
    NameRow{"trailingDot", [] { return fs::path("kvalifikace.hid."); }, true},
    NameRow{"trailingSpace", [] { return fs::path("kvalifikace.hid "); }, true},
    NameRow{"mainStream", [] { return fs::path("kvalifikace.hid::$DATA"); }, true},
    NameRow{"otherStream", [] { return fs::path("kvalifikace.hid:prehled"); }, true},
#endif
    NameRow{"longerName", [] { return fs::path("kvalifikace.hid.txt"); }, false},
    NameRow{"otherName", [] { return fs::path("kelvor.txt"); }, false},
    NameRow{"sameNameInAnotherFolder", [] { return inNewFolder("jinde", fileName); }, false},
    NameRow{"sameNameWhereTheDialogMoved",
            [] {
                fs::current_path(inNewFolder("jinde", "."));
                return fileName;
            },
            false},
    NameRow{"linkToTheNameInAnotherFolder",
            [] {
                fs::create_directory("jinde");
                return linkedOrNothing(fs::path("jinde") / fileName, "report.txt", "report.txt");
            },
            false},
    NameRow{"linksInALoop",
            [] { return madeLink("b.txt", "a.txt") ? linkedOrNothing("a.txt", "b.txt", "a.txt") : fs::path(); },
            false},
};

INSTANTIATE_TEST_SUITE_P(Names, NoDataFileYet, testing::ValuesIn(names), RowName{});

} // namespace
} // namespace kelvor
