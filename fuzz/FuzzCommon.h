#pragma once

// Shared set-up of the fuzz targets: messages go nowhere (a question counts as
// no answer), inputs that a reader takes by file name are written to a private
// folder, and a broken round trip aborts. A picture reader may only fail with
// EInvalidGraphic; any picture it returns must be whole.

#include "base/uMsg.h"
#include "graphics/uDBitmap.h"

#include "platform/os/Sanitizers.h"

#include <unistd.h>

#if RENOVO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageWindowHook([](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2,
                            std::size_t) { return -1; });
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

inline std::string_view AsText(const uint8_t* Data, size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

// Aborts with the broken rule, so libFuzzer keeps the input.
inline void Require(bool Condition, const char* Rule) {
    if (Condition) return;
    std::fprintf(stderr, "broken: %s\n", Rule);
    std::abort();
}

// The bytes as a file of that name in the folder; its full name. A file that
// cannot be written stops the run as a fault of the machine, not of a reader.
inline std::string WriteFuzzFile(const std::string& Name, std::string_view Bytes) {
    const std::string FileName = FuzzFolder() + Name;
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File.write(Bytes.data(), std::streamsize(Bytes.size()));
    File.close();
    if (!File) {
        std::perror(FileName.c_str());
        Require(false, "the input is written to its file");
    }
    return FileName;
}

// Every row of a returned picture lies in memory it owns. A row is checked at
// once; a bad one is read at its first bad byte, which gives the usual report.
inline void CheckPixels(const TDBitmap& b) {
    if (b.Width() <= 0 || b.Height() <= 0) return;
    const size_t RowBytes = 4 * size_t(b.Width());
    for (int y = 0; y < b.Height(); ++y) {
        const auto* Row = reinterpret_cast<const volatile char*>(b.GetPixelAddr(0, y));
#if RENOVO_ADDRESS_SANITIZER
        if (!__asan_region_is_poisoned(const_cast<char*>(Row), RowBytes)) continue;
        const auto* Bad =
            static_cast<const volatile char*>(__asan_region_is_poisoned(const_cast<char*>(Row), RowBytes));
        (void)*Bad;
        std::abort(); // a poisoned byte that reads without a report
#else
        for (size_t I = 0; I < RowBytes; ++I) (void)Row[I];
#endif
    }
}

inline void Decode(TDBitmap& b, const uint8_t* Data, size_t Size, std::string_view Ext) {
    try {
        b.ReadFromStream({Data, Size}, Ext);
    } catch (const EInvalidGraphic&) {
        return;
    }
    CheckPixels(b);
}
