/*
 * Makes a size and rate available on the primary output by creating a RandR mode and attaching it
 * to that output. The list of display modes decides success, both before anything is created and
 * at the end.
 */
#include "platform/ui/DisplayModeSetup.h"

#include "platform/ui/DisplayModes.h"
#include "platform/ui/RandR.h"

#include <string>

namespace platform {

using namespace randr;

bool AddDisplayMode(unsigned Width, unsigned Height, unsigned RefreshRate) {
    // A mode that is already listed counts as success, so repeated calls create no second one.
    for (const TDisplayMode& M : ListDisplayModes())
        if (M == TDisplayMode{Width, Height, RefreshRate}) return true;
    TDisplayPtr D = OpenRandR();
    if (!D) return false;
    std::optional<TPrimary> P = FindPrimary(D.get());
    if (!P) return false;
    // Plain timings with small blanking intervals; only the rate derived from
    // them matters here.
    XRRModeInfo Info{};
    Info.width = Width;
    Info.height = Height;
    Info.hSyncStart = Width + 48;
    Info.hSyncEnd = Width + 80;
    Info.hTotal = Width + 160;
    Info.vSyncStart = Height + 3;
    Info.vSyncEnd = Height + 9;
    Info.vTotal = Height + 30;
    // 800x600 at 60 gives totals of 960 and 630 and a clock of 36288000, which divides back to
    // exactly 60.
    Info.dotClock = static_cast<unsigned long>(Info.hTotal) * Info.vTotal * RefreshRate;
    std::string Name = std::to_string(Width) + "x" + std::to_string(Height) + "_" + std::to_string(RefreshRate);
    // Info only points into Name, so Name must outlive XRRCreateMode.
    Info.name = Name.data();
    Info.nameLength = static_cast<unsigned>(Name.size());
    {
        TErrorTrap Trap(D.get());
        RRMode Mode = XRRCreateMode(D.get(), DefaultRootWindow(D.get()), &Info);
        if (!Trap.Ok() || !Mode) return false;
        XRRAddOutputMode(D.get(), P->Output, Mode);
        if (!Trap.Ok()) return false;
    }
    for (const TDisplayMode& M : ListDisplayModes())
        if (M == TDisplayMode{Width, Height, RefreshRate}) return true;
    return false;
}

} // namespace platform
