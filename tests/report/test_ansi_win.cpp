// The conversion as Windows does it with a Czech system locale (ANSI code
// page 1250), including what only Windows does.
#include "ansi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace kelvor {
namespace {

struct AnsiCase {
    const char *name;
    std::u16string text;
    std::string bytes;
};

class NaAnsiOnWindows : public testing::TestWithParam<AnsiCase> {};

TEST_P(NaAnsiOnWindows, GivesTheSystemsBytes)
{
    ASSERT_EQ(GetACP(), 1250u) << "run with a Czech locale (LANG=cs_CZ.UTF-8 under Wine)";
    EXPECT_EQ(naAnsi(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NaAnsiOnWindows,
    testing::Values(
        AnsiCase{"workerName", u"Řezníček Tomáš",
                 "\xD8\x65\x7A\x6E\xED\xE8\x65\x6B\x20\x54\x6F\x6D\xE1\x9A"},
        // Windows' best fit: a letter the code page lacks loses its accent
        // before it would become "?".
        AnsiCase{"bestFit", u"Māra Ōta Muñoz", "Mara Ota Munoz"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvor
