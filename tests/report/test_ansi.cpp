#include "ansi.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

namespace kelvor {
namespace {

using testing_support::PrintTo;
using testing_support::RowName;

struct AnsiCase {
    const char *name;
    std::u16string text;
    std::string bytes;
};

class ToAnsi : public testing::TestWithParam<AnsiCase> {};

TEST_P(ToAnsi, GivesTheWindows1250Bytes)
{
    EXPECT_EQ(toAnsi(GetParam().text), GetParam().bytes);
}

// A character outside the 16-bit range becomes one "?" through iconv, while
// Windows replaces each of its two UTF-16 units.
#ifdef _WIN32
#define PAIR "??"
#else
#define PAIR "?"
#endif

// Expected bytes from the Windows-1250 code chart. Hex escapes are split
// where a letter after them would read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ToAnsi,
    testing::Values(
        AnsiCase{"empty", u"", ""},
        AnsiCase{"asciiUnchanged", u"Soustruh 1 = X\r\n", "Soustruh 1 = X\r\n"},
        AnsiCase{"czechSmall", u"ěščřžýáíéúůťďň", "\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9\xFA\xF9\x9D\xEF\xF2"},
        AnsiCase{"czechCapital", u"ĚŠČŘŽÝÁÍÉÚŮŤĎŇ", "\xCC\x8A\xC8\xD8\x8E\xDD\xC1\xCD\xC9\xDA\xD9\x8D\xCF\xD2"},
        AnsiCase{"restOfTheCodePage", u"€ äöüß ł", "\x80 \xE4\xF6\xFC\xDF \xB3"},
        AnsiCase{"lackingCharacters", u"Ж中א", "???"},
        AnsiCase{"surrogatePair", u"a😀b", "a" PAIR "b"},
        AnsiCase{"unpairedHighSurrogate", u"a\xD83D" u"b", "a?b"},
        AnsiCase{"unpairedLowSurrogate", u"a\xDE00" u"b", "a?b"},
        AnsiCase{"highSurrogateAtTheEnd", u"a\xD83D", "a?"},
        AnsiCase{"unpairedHighBeforeAPair", u"\xD83D\xD83D\xDE00" u"c", "?" PAIR "c"},
        AnsiCase{"nulKept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    RowName{});

#ifdef _WIN32
// What only Windows does, with a Czech system locale (ANSI code page 1250).
class ToAnsiOnWindows : public testing::TestWithParam<AnsiCase> {};

TEST_P(ToAnsiOnWindows, GivesTheSystemsBytes)
{
    ASSERT_EQ(GetACP(), 1250u) << "run with a Czech locale (LANG=cs_CZ.UTF-8 under Wine)";
    EXPECT_EQ(toAnsi(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToAnsiOnWindows,
    testing::Values(
        AnsiCase{"workerName", u"Řezníček Tomáš",
                 "\xD8\x65\x7A\x6E\xED\xE8\x65\x6B\x20\x54\x6F\x6D\xE1\x9A"},
        // Windows' best fit: a letter the code page lacks loses its accent
        // before it would become "?".
        AnsiCase{"bestFit", u"Māra Ōta Muñoz", "Mara Ota Munoz"}),
    RowName{});
#endif

} // namespace
} // namespace kelvor
