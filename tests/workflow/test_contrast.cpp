#include "contrast.h"

#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

using testing_support::PrintTo;

bool operator==(layout::Rgb a, layout::Rgb b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// WCAG's own reference points: the two extremes, and the grey that is the
// lightest to pass 4.5:1 on white (#767676) next to one that fails (#777777).
TEST(Contrast, RatioMeetsWcagReferencePoints)
{
    EXPECT_DOUBLE_EQ(contrast::ratio(contrast::black, contrast::white), 21.0);
    EXPECT_DOUBLE_EQ(contrast::ratio(contrast::white, contrast::black), 21.0);
    EXPECT_DOUBLE_EQ(contrast::ratio({53, 53, 53}, {53, 53, 53}), 1.0);
    EXPECT_NEAR(contrast::ratio({0x76, 0x76, 0x76}, contrast::white), 4.54, 0.005);
    EXPECT_LT(contrast::ratio({0x77, 0x77, 0x77}, contrast::white), 4.5);
    // Green weighs most, blue least.
    EXPECT_NEAR(contrast::ratio({0, 255, 0}, contrast::black), 15.3, 0.05);
    EXPECT_NEAR(contrast::ratio({0, 0, 255}, contrast::black), 2.44, 0.005);
}

struct TextRow {
    std::string name;
    layout::Rgb background;
    layout::Rgb wanted;
    double minimum;
    layout::Rgb expected;
};

class TextColour : public ::testing::TestWithParam<TextRow> {};

TEST_P(TextColour, KeepsTheWantedColourOnlyWhereItReads)
{
    const TextRow &row = GetParam();
    const layout::Rgb chosen = contrast::readableOn(row.background, row.wanted, row.minimum);
    EXPECT_TRUE(chosen == row.expected) << int(chosen.red) << "," << int(chosen.green) << "," << int(chosen.blue);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TextColour,
    ::testing::Values(
        TextRow{"DarkSchemeTextOnItsFace", {53, 53, 53}, {220, 220, 220}, contrast::text, {220, 220, 220}},
        TextRow{"BlackOnADarkFaceTurnsWhite", {53, 53, 53}, contrast::black, contrast::text, contrast::white},
        TextRow{"WhiteOnTheLightCaptionTurnsBlack", {215, 228, 242}, contrast::white, contrast::text,
                contrast::black},
        TextRow{"DesignSkyBlueTakesBlack", {166, 202, 240}, contrast::white, contrast::text, contrast::black},
        // Windows 10's grey text on its inactive caption, 3.99:1: fine when
        // disabled, not for a text in use.
        TextRow{"GreyTextDisabledOnLightCaption", {215, 228, 242}, {109, 109, 109}, contrast::disabledText,
                {109, 109, 109}},
        TextRow{"GreyTextEnabledOnLightCaption", {215, 228, 242}, {109, 109, 109}, contrast::text,
                contrast::black},
        TextRow{"GreyTextDisabledOnADarkCaption", {60, 60, 60}, {109, 109, 109}, contrast::disabledText,
                contrast::white},
        // Mid-greys, where one of the two wins by a little: 4.74 against
        // 4.43 for white on 115, 4.76 against 4.42 for black on 120.
        TextRow{"WhiteWinsOnMidGrey115", {115, 115, 115}, {100, 100, 100}, contrast::text, contrast::white},
        TextRow{"BlackWinsOnMidGrey120", {120, 120, 120}, {100, 100, 100}, contrast::text, contrast::black}),
    testing_support::RowName{});

} // namespace
} // namespace kelvor
