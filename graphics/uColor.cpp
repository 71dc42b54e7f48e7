/*
 * Computes with colours in integers and serves the name tables of the drawing styles. Most
 * functions first resolve a colour with ColorToRGB, split it into channels and pack the result
 * again with MakeRGB. The lighter and darker variants go through RGBToHLS, shift the lightness and
 * return through HLSToRGB. The spectrum and fire ramps build their colours directly from a number.
 * The graphic style names are the only changeable state here, and they are filled on first
 * request.
 */
#include "graphics/uColor.h"

#include "base/uStrings.h"

#include <algorithm>

namespace {

// Nearest, halves away from zero.
constexpr int DivRound(int a, int b) {
    // Half the divisor is added away from zero before C++ truncates: 7 / 2 gives 4 and -7 / 2
    // gives -4. The divisor must be positive.
    return a >= 0 ? (a + b / 2) / b : (a - b / 2) / b;
}

constexpr int Red(TColor c) {
    return c & 0xFF;
}
constexpr int Green(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr int Blue(TColor c) {
    return (c >> 16) & 0xFF;
}
// Channels are not masked, so each must already be in 0..255 or it would spill into its
// neighbours.
constexpr TColor MakeRGB(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

constexpr int ClampChannel(S8 v) {
    return static_cast<int>(std::clamp<S8>(v, 0, 255));
}

} // namespace

THLSColor RGBToHLS(TColor c) {
    c = ColorToRGB(c);
    const int r = Red(c), g = Green(c), b = Blue(c);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    THLSColor result;
    result.L = static_cast<U1>((mx + mn) / 2);
    // Greys leave here, because both divisors below could be zero for them.
    if (mx == mn) {
        result.H = NoHue;
        result.S = 0;
        return result;
    }
    const int d = mx - mn;
    // The divisor is the largest spread possible at this lightness. Pure red has L = 127 and S =
    // 255 * 255 / 255 = 255.
    result.S = static_cast<U1>(result.L < 128 ? DivRound(255 * d, mx + mn) : DivRound(255 * d, 510 - mx - mn));
    int h;
    // The largest channel picks the third of the circle, centred on 0 for red, 510 for green and
    // 1020 for blue; the other two move the hue by up to 255 either way.
    if (r == mx)
        h = (255 * (g - b)) / d; // truncated, as the other branches are not
    else if (g == mx)
        h = DivRound(255 * (b - r), d) + 510;
    else
        h = DivRound(255 * (r - g), d) + 1020;
    // Reds leaning to blue come out negative: 255, 0, 1 gives -1, which becomes 1529.
    if (h < 0) h += HueSteps;
    result.H = static_cast<U2>(h);
    return result;
}

// One wrap is enough for hues 0..1529, since HLSToRGB shifts them by at most 510 either way. The
// channel then rises from m1 to m2 over 255 steps, stays there until 765, falls back by 1020 and
// remains at m1.
int HueToChannel(int m1, int m2, int hue) {
    if (hue >= HueSteps)
        hue -= HueSteps;
    else if (hue < 0)
        hue += HueSteps;
    int v;
    if (hue < 255)
        v = m1 + hue * (m2 - m1) / 255;
    else if (hue < 765)
        v = m2;
    else if (hue < 1020)
        v = m1 + (1020 - hue) * (m2 - m1) / 255;
    else
        v = m1;
    // m1 and m2 carry a factor of 255 to keep precision; it is divided out only here.
    return DivRound(v, 255);
}

TColor HLSToRGB(THLSColor hls) {
    const int l = hls.L, s = hls.S;
    if (s == 0 || hls.H == NoHue) return MakeRGB(l, l, l);
    // For L = 127 and S = 255, m2 is 127 * 510 = 64770 and m1 is 0. Hue 0 then gives red 64770 /
    // 255 = 254, so pure red doesn't survive the round trip exactly.
    const int m2 = l < 128 ? l * (255 + s) : 255 * (l + s) - l * s;
    const int m1 = 510 * l - m2;
    const int h = hls.H;
    return MakeRGB(HueToChannel(m1, m2, h + 510), HueToChannel(m1, m2, h), HueToChannel(m1, m2, h - 510));
}

TColor LighterColor(TColor c) {
    THLSColor hls = RGBToHLS(ColorToRGB(c));
    // The sum is limited as an int before narrowing: 200 + 64 would otherwise wrap to 8.
    hls.L = static_cast<U1>(std::min(hls.L + 64, 255));
    return HLSToRGB(hls);
}

TColor DarkerColor(TColor c) {
    THLSColor hls = RGBToHLS(ColorToRGB(c));
    hls.L = static_cast<U1>(std::max(hls.L - 64, 0));
    return HLSToRGB(hls);
}

TColor ScaleColor(TColor c, S4 factor) {
    c = ColorToRGB(c);
    // A factor of 32768 halves a channel, 200 to 100; a negative factor ends at 0.
    auto scale = [factor](int channel) { return ClampChannel((S8(channel) * factor) >> 16); };
    return MakeRGB(scale(Red(c)), scale(Green(c)), scale(Blue(c)));
}

TColor MixColors(TColor c1, TColor c2) {
    // Compares the system colour constants themselves, in either order, so it must run before
    // ColorToRGB replaces them with plain values.
    auto pair = [c1, c2](TColor a, TColor b) { return (c1 == a && c2 == b) || (c1 == b && c2 == a); };
    if (pair(clBtnShadow, clBtnHighlight)) return cl3DLight;
    if (pair(cl3DDkShadow, cl3DLight)) return clBtnShadow;
    c1 = ColorToRGB(c1);
    c2 = ColorToRGB(c2);
    return MakeRGB((Red(c1) + Red(c2)) / 2, (Green(c1) + Green(c2)) / 2, (Blue(c1) + Blue(c2)) / 2);
}

// Adding 32768 rounds to nearest: equal weights of 32768 turn 10 and 13 into 12.
TColor MixColorsWeighted(TColor c1, TColor c2, S4 w1, S4 w2) {
    c1 = ColorToRGB(c1);
    c2 = ColorToRGB(c2);
    // 64-bit and saturated, so weights that sum above 65536 cannot spill into
    // the neighbouring channel.
    auto mix = [w1, w2](int a, int b) { return ClampChannel((S8(a) * w1 + S8(b) * w2 + 32768) >> 16); };
    return MakeRGB(mix(Red(c1), Red(c2)), mix(Green(c1), Green(c2)), mix(Blue(c1), Blue(c2)));
}

TColor ContrastColor(TColor c) {
    c = ColorToRGB(c);
    // Green counts most and blue least, out of a possible 1785. Pure green reaches exactly 1020
    // and still gets white; yellow, at 1530, gets black.
    return 2 * Red(c) + 4 * Green(c) + Blue(c) <= 1020 ? clWhite : clBlack;
}

TColor SwapRedBlue(TColor c) {
    const auto u = static_cast<U4>(c);
    // Green and the top byte stay put: 0x00112233 becomes 0x00332211. System colours are not
    // resolved first.
    return static_cast<TColor>((u & 0xFF00FF00u) | ((u & 0xFFu) << 16) | ((u >> 16) & 0xFFu));
}

TColor SpectrumColor(int hue) {
    // Negative hues wrap as well, so every integer gives a spectrum colour.
    int h = hue % HueSteps;
    // The remainder keeps the sign of hue, so -1 arrives as -1 and becomes 1529.
    if (h < 0) h += HueSteps;
    // In each run of 255 one channel moves while the others rest at 0 or 255. Neighbouring runs
    // agree at their shared ends, so the ramp has no jumps.
    if (h <= 255) return MakeRGB(255, h, 0);
    if (h <= 510) return MakeRGB(510 - h, 255, 0);
    if (h <= 765) return MakeRGB(0, 255, h - 510);
    if (h <= 1020) return MakeRGB(0, 1020 - h, 255);
    if (h <= 1275) return MakeRGB(h - 1020, 0, 255);
    return MakeRGB(255, 0, 1530 - h);
}

// Runs from black through red and yellow to white at 765, and stays there; 600 gives 255, 255, 90.
TColor FireColor(int value) {
    if (value < 0) return MakeRGB(0, 0, 0);
    if (value <= 255) return MakeRGB(value, 0, 0);
    if (value <= 510) return MakeRGB(255, value - 255, 0);
    return MakeRGB(255, 255, std::min(value, 765) - 510);
}

// The position is the enumeration's ordinal, so a new value needs its name at the same place.
const std::array<std::string_view, EffectCount> EffectNames = {
    "0% (None)",   "6.25%",  "12.5%", "18.75%", "25%",  "31.25%", "37.5%", "43.75%",
    "50%",         "56.25%", "62.5%", "68.75%", "75%",  "81.25%", "87.5%", "93.75%",
    "100% (Copy)", "Add",    "Sub",   "Add-",   "Sub+", "Xor",    "Neg",   "Dif"};

const std::array<std::string_view, GenFuncCount> GenFuncNames = {"Spectrum",
                                                                 "Spectrum - Rotated",
                                                                 "Triangle",
                                                                 "Triangle - Rotated",
                                                                 "Linear (C012)",
                                                                 "Linear - Rotated (C012)",
                                                                 "Custom Linear (C012)",
                                                                 "Custom Linear -  Rotated (C012)",
                                                                 "Random Lines (C0)",
                                                                 "Random (C0)",
                                                                 "Fade (C01)",
                                                                 "Fade - Rotated (C23)",
                                                                 "Fade 2x (C0123)",
                                                                 "Fade IO (C01)",
                                                                 "Fade IO - Rotated (C23)",
                                                                 "Fade 2x (C0123)",
                                                                 "None (C0)"};

namespace {

// A static inside a function is built on first use, so start-up code of other units can call this
// at any time.
std::array<std::string, GraphicStyleCount>& GraphicStyleTable() {
    static std::array<std::string, GraphicStyleCount> names;
    return names;
}

} // namespace

void FillGraphicStyleNames() {
    static constexpr std::array<std::string_view, GraphicStyleCount> Identifiers = {
        "gsNone",  "gsSolid",     "gsHorizontal", "gsVertical",  "gsFDiagonal", "gsBDiagonal",
        "gsCross", "gsDiagCross", "gsGradient",   "gsGenerated", "gsTexture"};
    const TArrayOfString names = EnumNameTable(Identifiers);
    auto& table = GraphicStyleTable();
    for (std::size_t i = 0; i < table.size() && i < names.size(); ++i) table[i] = names[i];
}

std::array<std::string, GraphicStyleCount>& GraphicStyleNames() {
    auto& table = GraphicStyleTable();
    // An empty first name is the sign that the table hasn't been filled.
    if (table.front().empty()) FillGraphicStyleNames();
    return table;
}
