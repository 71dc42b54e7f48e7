#pragma once

// The display modes of the primary output through X RandR. The colour depth
// of an X screen cannot change, so every mode counts as 32 bits per pixel. A
// temporary change is undone when the program ends, also on a fatal signal
// (where the signal's handling is still the default), as the system would for
// a full-screen program; a permanent change becomes the mode kept.

#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned DisplayBitsPerPixel = 32;

struct TDisplayMode {
    unsigned Width = 0;
    unsigned Height = 0;
    unsigned RefreshRate = 0; // Hz from the dot clock, 0 when unknown
    bool operator==(const TDisplayMode&) const = default;
};

// Empty when the display cannot be opened or has no RandR 1.2 output.
std::vector<TDisplayMode> ListDisplayModes();
std::optional<TDisplayMode> CurrentDisplayMode();

// Switches the primary output to a listed mode of that size, the one whose
// rate is nearest to RefreshRate (0: the mode in use when it has that size,
// else the output's preferred one). False when there is none or the server
// refuses; DisplayModeError then says why.
bool SetDisplayMode(unsigned Width, unsigned Height, unsigned RefreshRate, bool Permanent);
// Puts back the mode that was in effect before the first temporary change;
// true when nothing was changed or the mode is back.
bool RestoreDisplayMode();
const std::string& DisplayModeError();

} // namespace platform
