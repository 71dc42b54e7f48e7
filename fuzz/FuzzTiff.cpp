// libFuzzer target: the tiff reader on arbitrary bytes.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TDBitmap b;
    Decode(b, Data, Size, "tiff");
    return 0;
}
