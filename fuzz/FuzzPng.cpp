// libFuzzer target: the png reader on arbitrary bytes.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TDBitmap b;
    Decode(b, Data, Size, "png");
    return 0;
}
