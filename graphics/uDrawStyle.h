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
// ---- end generated-picture types ----
