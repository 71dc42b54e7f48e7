#pragma once

// Colour arithmetic on TColor values: an integer hue-lightness-saturation
// model (hue 0..1529, six runs of 255), lighter and darker variants, mixes,
// scaling, a contrasting text colour, the spectrum and a fire ramp. Also the
// display names of the drawing-style enumerations, indexed by ordinal.

#include "base/uTypes.h"
#include "graphics/uDrawStyle.h"
#include "platform/ui/Colors.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

constexpr int HueSteps = 1530;
constexpr U2 NoHue = 65535;

// H in the low 16 bits, L in bits 16-23, S in bits 24-31 of the packed form.
struct THLSColor {
    U2 H = 0;
    U1 L = 0;
    U1 S = 0;

    S4 A() const { return static_cast<S4>(H | (U4(L) << 16) | (U4(S) << 24)); }
    static THLSColor FromA(S4 a) {
        auto u = static_cast<U4>(a);
        return {static_cast<U2>(u & 0xFFFF), static_cast<U1>((u >> 16) & 0xFF), static_cast<U1>(u >> 24)};
    }
    friend bool operator==(const THLSColor&, const THLSColor&) = default;
};
static_assert(sizeof(THLSColor) == 4);

THLSColor RGBToHLS(TColor c);
TColor HLSToRGB(THLSColor hls);
// One channel of HLSToRGB; m1 and m2 are 255 times the usual intermediates.
int HueToChannel(int m1, int m2, int hue);

TColor LighterColor(TColor c);
TColor DarkerColor(TColor c);
// Factor is 16.16 fixed point; channels saturate at 255.
TColor ScaleColor(TColor c, S4 factor);
TColor MixColors(TColor c1, TColor c2);
// Weights in 1/65536; with w1 + w2 = 65536 a rounded blend.
TColor MixColorsWeighted(TColor c1, TColor c2, S4 w1, S4 w2);
// clWhite on dark colours, clBlack on light ones.
TColor ContrastColor(TColor c);
TColor SwapRedBlue(TColor c);
TColor SpectrumColor(int hue);
TColor FireColor(int value);

constexpr std::size_t EffectCount = efDif + 1;
constexpr std::size_t GenFuncCount = gfNone + 1;
constexpr std::size_t GraphicStyleCount = gsTexture + 1;

extern const std::array<std::string_view, EffectCount> EffectNames;
extern const std::array<std::string_view, GenFuncCount> GenFuncNames;
// Filled at start-up by the bitmap unit from the enumeration's value names.
std::array<std::string, GraphicStyleCount>& GraphicStyleNames();
