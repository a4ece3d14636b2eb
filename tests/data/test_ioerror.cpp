#include "ioerror.h"
#include "zpravy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace kelvor {
namespace {

struct MessageCase {
    int code;
    const char *message;
};

class IoMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(IoMessage, EndsAsTheErrorBoxShowsIt)
{
    EXPECT_EQ(ioErrorMessage(GetParam().code), GetParam().message);
    EXPECT_EQ(EInOutError(GetParam().code).what(), std::string(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IoMessage,
    testing::Values(MessageCase{2, "The specified file was not found."},
                    MessageCase{3, "Invalid file name - %s."},
                    MessageCase{4, "Too many open files."},
                    MessageCase{5, "File access denied."},
                    MessageCase{100, "Read beyond end of file."},
                    MessageCase{101, "Disk full."},
                    MessageCase{106, "Invalid numeric input."},
                    MessageCase{1005, "I/O error 1005."},
                    MessageCase{32, "I/O error 32."}),
    [](const auto &info) { return "code" + std::to_string(info.param.code); });

// errno numbers are what the POSIX side reports; the Windows side shows its
// own error numbers and is tested with it.
#ifndef _WIN32
struct ErrnoCase {
    const char *name;
    int err;
    int code;
};

class ErrnoMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheProgramsCode)
{
    EXPECT_EQ(ioCodeFromErrno(GetParam().err), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    testing::Values(ErrnoCase{"ENOENT", ENOENT, 2}, ErrnoCase{"ENOTDIR", ENOTDIR, 3},
                    ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, 3}, ErrnoCase{"EMFILE", EMFILE, 4},
                    ErrnoCase{"ENFILE", ENFILE, 4}, ErrnoCase{"EACCES", EACCES, 5},
                    ErrnoCase{"EPERM", EPERM, 5}, ErrnoCase{"EROFS", EROFS, 5},
                    ErrnoCase{"EISDIR", EISDIR, 5}, ErrnoCase{"ENOSPC", ENOSPC, 101},
                    ErrnoCase{"EFBIG", EFBIG, 101}, ErrnoCase{"EDQUOT", EDQUOT, 101},
                    ErrnoCase{"EIO", EIO, ioOtherBase + EIO}),
    [](const auto &info) { return std::string(info.param.name); });

// An unmapped cause must never show as one of the program's own codes.
TEST(ErrnoMapping, OtherCausesNeverCollideWithKnownCodes)
{
    const std::set<int> known{2, 3, 4, 5, 100, 101, 106};
    for (int err = 1; err < 200; ++err) {
        const int code = ioCodeFromErrno(err);
        if (code >= ioOtherBase)
            EXPECT_EQ(known.count(code), 0u) << err;
        else
            EXPECT_EQ(known.count(code), 1u) << err;
    }
}
#endif

TEST(Zpravy, ApplicationTitleIsTheNameUpToTheFirstDotInLowerCase)
{
    EXPECT_EQ(applicationTitle("Kelvor"), "Kelvor");
    EXPECT_EQ(applicationTitle("Kelvor.exe"), "Kelvor");
    EXPECT_EQ(applicationTitle("KELVOR.EXE"), "Kelvor");
    EXPECT_EQ(applicationTitle("kelvor.test.exe"), "kelvor");
    EXPECT_EQ(applicationTitle("MyApp"), "Myapp");
}

TEST(Zpravy, BoxesCarryTitleTextAndIcon)
{
    const Zprava missing = zpravaChybiSoubor("Kelvor");
    EXPECT_EQ(missing.titulek, "Kelvor");
    EXPECT_EQ(missing.text, "Soubor s kompetencemi neexistuje");
    EXPECT_EQ(missing.ikona, Zprava::Ikona::Zadna);

    const Zprava error = zpravaIoChyba("Kelvor", 5);
    EXPECT_EQ(error.titulek, "Kelvor");
    EXPECT_EQ(error.text, "File access denied.");
    EXPECT_EQ(error.ikona, Zprava::Ikona::Chyba);
}

} // namespace
} // namespace kelvor
