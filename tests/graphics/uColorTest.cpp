/*
 * Checks colour arithmetic against values worked out by hand: conversion to hue, lightness and
 * saturation and back, mixing, scaling, contrast, and two colour ramps. The tests share no state,
 * so they can run in any order. The round trip and the lightness test chain both conversions, so a
 * change in one of them can show up in several places.
 */
#include "graphics/uColor.h"

#include <gtest/gtest.h>

namespace {

// Red sits in the lowest byte, so RGB(255, 0, 1) is 0x0100FF. Nothing is masked: a green of 256
// would land in blue.
constexpr TColor RGB(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// Greys expect NoHue, because hue 0 already means red.
struct HLSCase {
    TColor color;
    U2 h;
    U1 l;
    U1 s;
};

// Lightness is the truncated mean of the largest and smallest channel: red gives 255 / 2 = 127,
// RGB(255, 1, 1) gives 128. The hue circle has 1530 steps, 255 for each of six sectors, so green
// lies at 510 and blue at 1020.
TEST(uColor, RGBToHLSTable) {
    const HLSCase cases[] = {
        {clWhite, NoHue, 255, 0},
        {clBlack, NoHue, 0, 0},
        {RGB(128, 128, 128), NoHue, 128, 0},
        {RGB(255, 0, 0), 0, 127, 255},
        {RGB(0, 255, 0), 510, 127, 255},
        {RGB(0, 0, 255), 1020, 127, 255},
        {RGB(255, 255, 0), 255, 127, 255},
        {RGB(255, 0, 255), 1275, 127, 255},
        // R-branch with a negative quotient: 255 * -1 / 255 truncates to -1, then + 1530.
        {RGB(255, 0, 1), 1529, 127, 255},
        // R-branch truncation: 255 * 1 / 254 = 1.004 gives 1.
        {RGB(255, 1, 1), 0, 128, 255},
        {RGB(255, 100, 0), 100, 127, 255},
    };
    for (const auto& c : cases) {
        const THLSColor hls = RGBToHLS(c.color);
        EXPECT_EQ(hls.H, c.h) << std::hex << c.color;
        EXPECT_EQ(hls.L, c.l) << std::hex << c.color;
        EXPECT_EQ(hls.S, c.s) << std::hex << c.color;
    }
}

TEST(uColor, RGBToHLSSaturationRounding) {
    // L < 128: DivideRounded(255 * 20, 120) = 42.5 -> 43.
    EXPECT_EQ(RGBToHLS(RGB(70, 50, 50)).S, 43);
    // L >= 128: DivideRounded(255 * 20, 510 - 200 - 180) = 39.2 -> 39.
    EXPECT_EQ(RGBToHLS(RGB(200, 180, 180)).S, 39);
}

TEST(uColor, PackedForm) {
    const THLSColor hls{1020, 127, 255};
    // Saturation fills the top byte, lightness the next and hue the low 16 bits, where 1020 is
    // 0x03FC.
    EXPECT_EQ(static_cast<U4>(hls.A()), 0xFF7F03FCu);
    EXPECT_EQ(THLSColor::FromA(hls.A()), hls);
}

TEST(uColor, HLSToRGBTable) {
    // Lightness 127 at full saturation peaks at 2 * 127 = 254, so pure red does not come back as
    // 255.
    EXPECT_EQ(HLSToRGB({0, 127, 255}), RGB(254, 0, 0));
    EXPECT_EQ(HLSToRGB({NoHue, 77, 200}), RGB(77, 77, 77));
    EXPECT_EQ(HLSToRGB({500, 77, 0}), RGB(77, 77, 77));
    EXPECT_EQ(HLSToRGB({0, 255, 255}), clWhite);
    EXPECT_EQ(HLSToRGB({510, 127, 255}), RGB(0, 254, 0));
    EXPECT_EQ(HLSToRGB({1020, 127, 255}), RGB(0, 0, 254));
    // Nearly every colour survives a round trip within one step per channel.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const TColor back = HLSToRGB(RGBToHLS(RGB(r, g, b)));
                EXPECT_NEAR(back & 0xFF, r, 3);
                EXPECT_NEAR((back >> 8) & 0xFF, g, 3);
                EXPECT_NEAR((back >> 16) & 0xFF, b, 3);
                EXPECT_EQ(back >> 24, 0);
            }
}

TEST(uColor, HueToChannelWrapsAndRounds) {
    // The second argument carries a factor of 255: 64770 = 254 * 255. Hues off the circle are
    // shifted by 1530, so 2040 and -1020 both read as 510.
    EXPECT_EQ(HueToChannel(0, 64770, 1530 + 510), 254);
    EXPECT_EQ(HueToChannel(0, 64770, -1020), 254);
    EXPECT_EQ(HueToChannel(0, 64770, 1100), 0);
    // On the rising ramp 100 * 127 / 255 = 49.8 rounds to 50.
    EXPECT_EQ(HueToChannel(0, 25500, 127), 50);
}

// Lightness moves by 64 and is held within 0 to 255: 100 becomes 164 or 36, while 200 + 64 ends at
// 255 and 40 - 64 at 0.
TEST(uColor, LighterAndDarker) {
    const TColor l200 = HLSToRGB({0, 200, 100});
    EXPECT_EQ(RGBToHLS(LighterColor(l200)).L, 255);
    const TColor l40 = HLSToRGB({0, 40, 100});
    EXPECT_EQ(DarkerColor(l40), clBlack);
    EXPECT_EQ(LighterColor(RGB(100, 100, 100)), RGB(164, 164, 164));
    EXPECT_EQ(DarkerColor(RGB(100, 100, 100)), RGB(36, 36, 36));
    // System colours are resolved first: button face is (212, 208, 200).
    EXPECT_EQ(RGBToHLS(LighterColor(clBtnFace)).L, 255);
    EXPECT_EQ(DarkerColor(clWhite), RGB(191, 191, 191));
}

TEST(uColor, ScaleColor) {
    // The factor is 16.16 fixed point, so 0x8000 halves. Doubling 200 gives 400, which is cut to
    // 255.
    EXPECT_EQ(ScaleColor(RGB(100, 200, 50), 0x8000), RGB(50, 100, 25));
    EXPECT_EQ(ScaleColor(RGB(100, 200, 50), 0x20000), RGB(200, 255, 100));
    EXPECT_EQ(ScaleColor(clWhite, 0x10000), clWhite);
    EXPECT_EQ(ScaleColor(clGrayText, 0x10000), clGray);
    // 255 times this factor does not fit in 32 bits, yet the channel must still end at 255.
    EXPECT_EQ(ScaleColor(clWhite, 0x7FFFFFFF), clWhite);
}

TEST(uColor, MixColors) {
    // These system colour pairs give another system colour, in either order, instead of a resolved
    // average.
    EXPECT_EQ(MixColors(clBtnHighlight, clBtnShadow), cl3DLight);
    EXPECT_EQ(MixColors(clBtnShadow, clBtnHighlight), cl3DLight);
    EXPECT_EQ(MixColors(cl3DDkShadow, cl3DLight), clBtnShadow);
    EXPECT_EQ(MixColors(cl3DLight, cl3DDkShadow), clBtnShadow);
    EXPECT_EQ(MixColors(clBlack, clWhite), RGB(127, 127, 127));
    // Resolved: white (255) and grey text (128).
    EXPECT_EQ(MixColors(clWindow, clGrayText), RGB(191, 191, 191));
}

TEST(uColor, MixColorsWeighted) {
    // Weights are parts of 65536 and the sum is rounded, so equal halves give 128 where MixColors
    // truncates to 127.
    EXPECT_EQ(MixColorsWeighted(clBlack, clWhite, 32768, 32768), RGB(128, 128, 128));
    EXPECT_EQ(MixColorsWeighted(clRed, clBlue, 65536, 0), clRed);
    EXPECT_EQ(MixColorsWeighted(RGB(10, 20, 30), RGB(110, 120, 130), 16384, 49152), RGB(85, 95, 105));
    // Over-weighted channels saturate instead of spilling into the next one.
    EXPECT_EQ(MixColorsWeighted(clWhite, clWhite, 65536, 65536), clWhite);
}

TEST(uColor, ContrastColor) {
    EXPECT_EQ(ContrastColor(RGB(128, 128, 128)), clWhite);
    EXPECT_EQ(ContrastColor(RGB(200, 200, 200)), clBlack);
    EXPECT_EQ(ContrastColor(clGrayText), clWhite);
    EXPECT_EQ(ContrastColor(clWindow), clBlack);
    // 2*0 + 4*255 + 0 = 1020 is still dark enough for white text.
    EXPECT_EQ(ContrastColor(RGB(0, 255, 0)), clWhite);
    // One step of red lifts the weighted sum above 1020 and switches the text to black.
    EXPECT_EQ(ContrastColor(RGB(1, 255, 0)), clBlack);
}

TEST(uColor, SwapRedBlue) {
    EXPECT_EQ(SwapRedBlue(0x12345678), 0x12785634);
    // The system colour is swapped as a raw number, without being resolved first.
    EXPECT_EQ(SwapRedBlue(clBtnFace), static_cast<TColor>(0xFF0F0000u));
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x00C0DCC1)), 0x00C0DCC1);
}

TEST(uColor, SpectrumColor) {
    EXPECT_EQ(SpectrumColor(0), clRed);
    EXPECT_EQ(SpectrumColor(1530), clRed);
    EXPECT_EQ(SpectrumColor(765), clAqua);
    EXPECT_EQ(SpectrumColor(255), clYellow);
    EXPECT_EQ(SpectrumColor(256), RGB(254, 255, 0));
    EXPECT_EQ(SpectrumColor(510), clLime);
    EXPECT_EQ(SpectrumColor(1020), clBlue);
    EXPECT_EQ(SpectrumColor(1275), clFuchsia);
    EXPECT_EQ(SpectrumColor(1529), RGB(255, 0, 1));
    EXPECT_EQ(SpectrumColor(-1), RGB(255, 0, 1));
    // Continuous: no channel jumps by more than one between neighbouring hues.
    for (int h = 0; h < 1530; ++h) {
        const TColor a = SpectrumColor(h), b = SpectrumColor(h + 1);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)), 1) << h;
    }
}

// Red, green and blue fill one after another, 255 steps each: 300 - 255 = 45 is green, 600 - 510 =
// 90 is blue.
TEST(uColor, FireColor) {
    EXPECT_EQ(FireColor(-5), clBlack);
    EXPECT_EQ(FireColor(0), clBlack);
    EXPECT_EQ(FireColor(255), RGB(255, 0, 0));
    EXPECT_EQ(FireColor(300), RGB(255, 45, 0));
    EXPECT_EQ(FireColor(510), RGB(255, 255, 0));
    EXPECT_EQ(FireColor(600), RGB(255, 255, 90));
    EXPECT_EQ(FireColor(1000), clWhite);
}

TEST(uColor, NameTables) {
    EXPECT_EQ(EffectNames.front(), "0% (None)");
    EXPECT_EQ(EffectNames[16], "100% (Copy)");
    EXPECT_EQ(EffectNames.back(), "Dif");
    EXPECT_EQ(GenFuncNames[7], "Custom Linear -  Rotated (C012)");
    EXPECT_EQ(GenFuncNames[12], GenFuncNames[15]);
    EXPECT_EQ(GenFuncNames.back(), "None (C0)");
    // Enumerators index these tables, so enum order and table order must change together.
    EXPECT_EQ(EffectNames[efAdd127], "Add-");
    EXPECT_EQ(GenFuncNames[gfFade2xx], "Fade 2x (C0123)");
    const std::array<std::string, GraphicStyleCount> styles = {"None",      "Solid",     "Horizontal", "Vertical",
                                                               "FDiagonal", "BDiagonal", "Cross",      "Diag Cross",
                                                               "Gradient",  "Generated", "Texture"};
    EXPECT_EQ(GraphicStyleNames(), styles);
}

} // namespace
