#pragma once

// Shared set-up of the fuzz targets: messages go nowhere (a question counts as
// no answer), inputs that a reader takes by file name are written to a private
// folder, and a broken round trip aborts. A picture reader may only fail with
// EInvalidGraphic; any picture it returns must be whole.

#include "base/uMsg.h"
#include "graphics/uDBitmap.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageWindowHook(
        [](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2) { return -1; });
    return 0;
}

// A folder of this process, removed at its end.
inline const std::string& FuzzFolder() {
    // Never freed, so the removal at the end still has it.
    static const std::string& Folder = *[] {
        auto Name = new std::string((std::filesystem::temp_directory_path() / "fuzzXXXXXX").string());
        if (!mkdtemp(Name->data())) std::abort();
        *Name += '/';
        std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
        return Name;
    }();
    return Folder;
}

// The bytes as a file of that name in the folder; its full name.
inline std::string WriteFuzzFile(const std::string& Name, std::string_view Bytes) {
    const std::string FileName = FuzzFolder() + Name;
    std::ofstream(FileName, std::ios::binary | std::ios::trunc).write(Bytes.data(), std::streamsize(Bytes.size()));
    return FileName;
}

inline std::string_view AsText(const uint8_t* Data, size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

// Aborts with the broken rule, so libFuzzer keeps the input.
inline void Require(bool Condition, const char* Rule) {
    if (Condition) return;
    std::fprintf(stderr, "broken: %s\n", Rule);
    std::abort();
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
