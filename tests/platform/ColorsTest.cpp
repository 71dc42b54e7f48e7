/*
 * Checks that system colours resolve to fixed RGB values and that colours turn into text and back.
 * Writing prefers a name and falls back to hexadecimal, while parsing takes names, hexadecimal and
 * decimal numbers and gives no value for anything else.
 */
#include "platform/ui/Colors.h"

#include <gtest/gtest.h>

namespace {

TEST(Colors, SystemColoursResolveToTheClassicDefaults) {
    // Values hold blue in the third byte and red in the lowest. Plain colours and clNone pass
    // through unchanged, and a system index outside the table gives black.
    const std::pair<TColor, TColor> cases[] = {
        {clBtnFace, 0xC8D0D4},   {clWindow, 0xFFFFFF},       {clWindowText, 0x000000},    {clGrayText, 0x808080},
        {clHighlight, 0x6A240A}, {clBtnShadow, 0x808080},    {cl3DDkShadow, 0x404040},    {cl3DLight, 0xC8D0D4},
        {clInfoBk, 0xE1FFFF},    {clBtnHighlight, 0xFFFFFF}, {clMenuBar, 0xC8D0D4},       {clHotLight, 0x800000},
        {clRed, clRed},          {clNone, clNone},           {SystemColor(200), clBlack},
    };
    for (const auto& [color, rgb] : cases) EXPECT_EQ(ColorToRGB(color), rgb) << std::hex << color;
}

TEST(Colors, NamesAsTheLibraryWritesThem) {
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(ColorToString(clSilver), "clSilver");
    // Both names stand for one value, so only one of them can be written back.
    EXPECT_EQ(ColorToString(clLtGray), "clSilver");
    EXPECT_EQ(ColorToString(0x00C0DCC1), "$00C0DCC1");
    EXPECT_EQ(ColorToString(clMoneyGreen), "clMoneyGreen");
    // A system colour without a name is written as a number: 25 is hexadecimal 19, below the FF
    // that marks system colours.
    EXPECT_EQ(ColorToString(SystemColor(25)), "$FF000019");
    EXPECT_EQ(ColorToIdent(0x123456), std::nullopt);

    // Hexadecimal may fill all 32 bits, as $FF00000F does, but a decimal number must fit the
    // signed range, so 2147483648 is refused.
    const std::pair<const char*, std::optional<TColor>> parsed[] = {
        {"clBtnFace", clBtnFace},
        {"CLBTNFACE", clBtnFace},
        {"$00C0DCC1", 0x00C0DCC1},
        {"$FF00000F", clBtnFace},
        {"0xff", 0xFF},
        {"255", 0xFF},
        {"-1", -1},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"12ab", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},
        {"clNoSuch", std::nullopt},
        {"2147483648", std::nullopt},
    };
    for (const auto& [text, color] : parsed) EXPECT_EQ(StringToColor(text), color) << text;
    for (TColor c : {clBlack, clNone, clDefault, cl3DLight, static_cast<TColor>(0x00ABCDEF)})
        EXPECT_EQ(StringToColor(ColorToString(c)), c);
}

} // namespace
