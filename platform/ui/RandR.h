#pragma once

// The display server's RandR handles and the primary output, shared by the display modes and the
// tests' mode set-up (not for use outside platform/).

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::randr {

// Why the last call failed, for DisplayModeError.
std::string& RandRError();

// Errors of our requests, caught while a TErrorTrap is alive.
class TErrorTrap {
public:
    explicit TErrorTrap(Display* D);
    ~TErrorTrap();
    TErrorTrap(const TErrorTrap&) = delete;
    TErrorTrap& operator=(const TErrorTrap&) = delete;
    // Waits for the server's answers; true when none was an error.
    bool Ok();

private:
    Display* FDisplay;
    XErrorHandler FPrevious;
};

struct TDisplayCloser {
    void operator()(Display* D) const { XCloseDisplay(D); }
};
struct TResourcesFree {
    void operator()(XRRScreenResources* R) const { XRRFreeScreenResources(R); }
};
struct TOutputFree {
    void operator()(XRROutputInfo* O) const { XRRFreeOutputInfo(O); }
};
struct TCrtcFree {
    void operator()(XRRCrtcInfo* C) const { XRRFreeCrtcInfo(C); }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;
using TResourcesPtr = std::unique_ptr<XRRScreenResources, TResourcesFree>;
using TOutputPtr = std::unique_ptr<XRROutputInfo, TOutputFree>;
using TCrtcPtr = std::unique_ptr<XRRCrtcInfo, TCrtcFree>;

// A connection to a display with RandR 1.2, or nullptr (RandRError says why).
TDisplayPtr OpenRandR();

// The primary output with its screen resources, else the first connected
// output that drives a CRTC, else the first connected one.
struct TPrimary {
    TResourcesPtr Resources;
    RROutput Output = 0;
    TOutputPtr Info;
};
std::optional<TPrimary> FindPrimary(Display* D);

} // namespace platform::randr
