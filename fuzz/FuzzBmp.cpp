// libFuzzer target: the bmp reader on arbitrary bytes.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TDBitmap b;
    // The own reader first, then the general one for the kinds it declines.
    const int Own = b.ReadBitmapFromMemory({Data, Size}, "fuzz.bmp");
    if (Own == -1) {
        Decode(b, Data, Size, "bmp");
        return 0;
    }
    Require(Own == 1 || b.Empty(), "a picture the own reader refused is empty");
    if (Own == 1) CheckPixels(b);
    return 0;
}
