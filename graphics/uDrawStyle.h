#pragma once

// How a drawing operation combines a new colour with the pixel already there,
// and the kinds of generated pictures and drawing styles.

#include <cstdint>

// ef00..ef16 blend in sixteenths (the number is the new colour's weight).
enum TEffect : std::uint8_t {
    ef00,
    ef01,
    ef02,
    ef03,
    ef04,
    ef05,
    ef06,
    ef07,
    ef08,
    ef09,
    ef10,
    ef11,
    ef12,
    ef13,
    ef14,
    ef15,
    ef16,
    efAdd,
    efSub,
    efAdd127,
    efSub127,
    efXor,
    efNeg,
    efDif
};

// Generated pictures and drawing styles (TGenFunc, TGraphicStyle, ...).
// ---- begin generated-picture types ----
// The 16 computed patterns of the generator, and none (a solid fill of C0).
enum TGenFunc : std::uint8_t {
    gfSpecHorz,
    gfSpecVert,
    gfTriaHorz,
    gfTriaVert,
    gfLineHorz,
    gfLineVert,
    gfCLineHorz,
    gfCLineVert,
    gfRandomLines,
    gfRandom,
    gfFadeHorz,
    gfFadeVert,
    gfFade2x,
    gfFadeIOH,
    gfFadeIOV,
    gfFade2xx,
    gfNone
};

enum TGraphicStyle : std::uint8_t {
    gsNone,
    gsSolid,
    gsHorizontal,
    gsVertical,
    gsFDiagonal,
    gsBDiagonal,
    gsCross,
    gsDiagCross,
    gsGradient,
    gsGenerated,
    gsTexture
};

enum TTextureApplyStyle : std::uint8_t {
    taStretch,
    taHalfSize,
    taNormalSize,
    taDoubleSize,
    taTouchFromInside,
    taTouchFromOutsize,
    taRepeat
};

struct TTextureApply {
    TTextureApplyStyle TextureApplyStyle = taStretch;
};
// ---- end generated-picture types ----
