// libFuzzer target: the ico reader on arbitrary bytes.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TDBitmap b;
    Decode(b, Data, Size, "ico");
    return 0;
}
