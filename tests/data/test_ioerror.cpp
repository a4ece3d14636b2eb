/*
 * Follows an I/O failure from its cause to the text in the box. On POSIX an errno is turned into a
 * program code by ioCodeFromErrno, the code into a message by ioErrorMessage or EInOutError, and
 * zpravaChyby puts that message into a box. Tables hold the expected pairs, one row per test. The
 * last tests cover the box title and the fields of the two kinds of box.
 */
#include "ioerror.h"
#include "zpravy.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace kelvor {
namespace {

using testing_support::PrintTo;
using testing_support::RowName;

struct MessageCase {
    const char *name;
    int code;
    const char *message;
};

class IoMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(IoMessage, EndsAsTheErrorBoxShowsIt)
{
    EXPECT_EQ(ioErrorMessage(GetParam().code), GetParam().message);
    // what() gives a C string, so one side must be a std::string for the text to be compared and
    // not the pointers.
    EXPECT_EQ(EInOutError(GetParam().code).what(), std::string(GetParam().message));
}

// Code 3 keeps its %s because only the code is passed in and there is no name to fill it with.
// Codes 1005 and 32 have no text of their own and get the numbered fallback.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoMessage,
    testing::Values(MessageCase{"code2", 2, "The specified file was not found."},
                    MessageCase{"code3", 3, "Invalid file name - %s."},
                    MessageCase{"code4", 4, "Too many open files."},
                    MessageCase{"code5", 5, "File access denied."},
                    MessageCase{"code100", 100, "Read beyond end of file."},
                    MessageCase{"code101", 101, "Disk full."},
                    MessageCase{"code106", 106, "Invalid numeric input."},
                    MessageCase{"code1005", 1005, "I/O error 1005."},
                    MessageCase{"code32", 32, "I/O error 32."}),
    RowName{});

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

// Several causes may share one code. EIO has none, so it is moved up by ioOtherBase: 5 becomes
// 1005.
INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    testing::Values(ErrnoCase{"ENOENT", ENOENT, 2}, ErrnoCase{"ENOTDIR", ENOTDIR, 3},
                    ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, 3}, ErrnoCase{"EMFILE", EMFILE, 4},
                    ErrnoCase{"ENFILE", ENFILE, 4}, ErrnoCase{"EACCES", EACCES, 5},
                    ErrnoCase{"EPERM", EPERM, 5}, ErrnoCase{"EROFS", EROFS, 5},
                    ErrnoCase{"EISDIR", EISDIR, 5}, ErrnoCase{"ENXIO", ENXIO, 5}, ErrnoCase{"ENOSPC", ENOSPC, 101},
                    ErrnoCase{"EFBIG", EFBIG, 101}, ErrnoCase{"EDQUOT", EDQUOT, 101},
                    ErrnoCase{"EIO", EIO, ioOtherBase + EIO}),
    RowName{});

// An unmapped cause must never show as one of the program's own codes.
TEST(ErrnoMapping, OtherCausesNeverCollideWithKnownCodes)
{
    const std::set<int> known{2, 3, 4, 5, 100, 101, 106};
    for (int err = 1; err < 200; ++err) {
        const int code = ioCodeFromErrno(err);
        // An errno passed through unchanged, such as 32, would fall below the base without being
        // in the set and fail here.
        if (code >= ioOtherBase)
            EXPECT_EQ(known.count(code), 0u) << err;
        else
            EXPECT_EQ(known.count(code), 1u) << err;
    }
}
#endif

TEST(Zpravy, ApplicationTitleIsTheNameUpToTheFirstDotInLowerCase)
{
    // The first letter keeps its case and only the rest is lowered: KELVOR.EXE is cut to KELVOR
    // and becomes Kelvor, while kelvor.test.exe stays kelvor.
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

    // Code 5 must give the same text as in the message table above.
    const Zprava error = zpravaChyby("Kelvor", 5);
    EXPECT_EQ(error.titulek, "Kelvor");
    EXPECT_EQ(error.text, "File access denied.");
    EXPECT_EQ(error.ikona, Zprava::Ikona::Chyba);
}

} // namespace
} // namespace kelvor
