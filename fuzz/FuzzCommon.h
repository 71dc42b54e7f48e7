#pragma once

// Shared set-up of the picture readers' fuzz targets: messages go nowhere, and a
// reader may only fail with EInvalidGraphic; any picture it returns must be whole.

#include "base/uMsg.h"
#include "graphics/uDBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageWindowHook(
        [](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2) { return -1; });
    return 0;
}

inline void Decode(TDBitmap& b, const uint8_t* Data, size_t Size, std::string_view Ext) {
    try {
        b.ReadFromStream({Data, Size}, Ext);
    } catch (const EInvalidGraphic&) {
        return;
    }
    // Touch every pixel, so a picture with too few of them shows up.
    U4 sum = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) sum += b.GetPixelAddr(x, y)->C;
    if (sum == 0x12345678u && b.Width() < 0) std::abort();
}
