#pragma once

// The screen's pixels in a rectangle as the X server shows them (ImageMagick's import), 0xRRGGBB
// a pixel, row by row; empty when no picture could be taken.

#include "platform/os/ProcessSpawn.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace test {

inline std::vector<std::uint32_t> ScreenPixels(const std::string& Display, int X, int Y, int Width, int Height) {
    TTempFolder Folder;
    const std::string File = Folder / "shot.ppm";
    platform::ChildProcess Grab;
    const std::string Crop =
        std::to_string(Width) + "x" + std::to_string(Height) + "+" + std::to_string(X) + "+" + std::to_string(Y);
    if (Grab.Start({"import", "-display", Display, "-window", "root", "-crop", Crop, "-depth", "8", "ppm:" + File},
                   "/") != 0 ||
        !Grab.Wait().Ok)
        return {};
    const std::string Bytes = ReadAll(File);
    std::istringstream In(Bytes);
    std::string Magic;
    int W = 0, H = 0, Max = 0;
    In >> Magic >> W >> H >> Max;
    In.get();
    if (Magic != "P6" || W != Width || H != Height || Max != 255 || !In) return {};
    std::vector<std::uint32_t> Pixels;
    for (std::size_t At = std::size_t(In.tellg()); At + 3 <= Bytes.size(); At += 3)
        Pixels.push_back(std::uint32_t(std::uint8_t(Bytes[At])) << 16 |
                         std::uint32_t(std::uint8_t(Bytes[At + 1])) << 8 | std::uint8_t(Bytes[At + 2]));
    return Pixels;
}

} // namespace test
