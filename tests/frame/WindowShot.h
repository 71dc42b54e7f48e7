#pragma once

// Pictures of dialogs for looking at them: with RENOVO_WINDOW_SHOTS naming a
// folder, SaveWindowShot writes the form's client area there as a PPM file.

#include "platform/ui/Form.h"

#include <cstdio>
#include <cstdlib>
#include <string>

inline void SaveWindowShot(TForm& Form, const std::string& Name) {
    const char* Folder = std::getenv("RENOVO_WINDOW_SHOTS");
    if (!Folder || !*Folder) return;
    const auto Pixels = Form.ReadPixels(0, 0, Form.ClientWidth(), Form.ClientHeight());
    if (Pixels.empty()) return;
    const std::string Path = std::string(Folder) + "/" + Name + ".ppm";
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) return;
    std::fprintf(F, "P6\n%d %d\n255\n", Form.ClientWidth(), Form.ClientHeight());
    for (const std::uint32_t P : Pixels) {
        const unsigned char RGB[3] = {static_cast<unsigned char>(P >> 16), static_cast<unsigned char>(P >> 8),
                                      static_cast<unsigned char>(P)};
        std::fwrite(RGB, 1, 3, F);
    }
    std::fclose(F);
}
