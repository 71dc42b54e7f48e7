// libFuzzer target: the bmp reader on arbitrary bytes.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TDBitmap b;
    // The own reader first, then the general one for the kinds it declines.
    if (b.ReadBitmapFromMemory({Data, Size}, "fuzz.bmp") == -1) Decode(b, Data, Size, "bmp");
    return 0;
}
