/*
 * Opens a display connection that speaks RandR 1.2 or later and picks the output to work on,
 * leaving a reason in one shared string for the failures it names. Xlib has a single error handler
 * for the whole process, so the trap swaps that handler and counts into a global; traps must
 * therefore not be nested or used by two threads at once.
 */
#include "platform/ui/RandR.h"

namespace platform::randr {

namespace {

int TrappedErrors = 0;
int TrapHandler(Display*, XErrorEvent*) {
    ++TrappedErrors;
    return 0;
}

} // namespace

std::string& RandRError() {
    static std::string Text;
    return Text;
}

TErrorTrap::TErrorTrap(Display* D) : FDisplay(D) {
    // Errors of earlier requests arrive during this wait and go to the previous handler, so they
    // are not counted.
    XSync(D, False);
    TrappedErrors = 0;
    FPrevious = XSetErrorHandler(TrapHandler);
}

TErrorTrap::~TErrorTrap() {
    // Nothing is awaited here, so call Ok first: errors still on their way reach the previous
    // handler.
    XSetErrorHandler(FPrevious);
}

bool TErrorTrap::Ok() {
    XSync(FDisplay, False);
    return TrappedErrors == 0;
}

TDisplayPtr OpenRandR() {
    TDisplayPtr D(XOpenDisplay(nullptr));
    if (!D) {
        RandRError() = "The display can not be opened.";
        return nullptr;
    }
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    // Version 1.2 gives 102 and passes, 1.1 gives 101 and fails.
    if (!XRRQueryExtension(D.get(), &Event, &Error) || !XRRQueryVersion(D.get(), &Major, &Minor) ||
        Major * 100 + Minor < 102) {
        RandRError() = "The display has no RandR 1.2.";
        return nullptr;
    }
    return D;
}

std::optional<TPrimary> FindPrimary(Display* D) {
    Window Root = DefaultRootWindow(D);
    TPrimary P;
    P.Resources.reset(XRRGetScreenResourcesCurrent(D, Root));
    if (!P.Resources) return std::nullopt;
    auto Take = [&](RROutput O, bool NeedCrtc) {
        TOutputPtr Info(XRRGetOutputInfo(D, P.Resources.get(), O));
        if (!Info || Info->connection != RR_Connected || (NeedCrtc && !Info->crtc)) return false;
        P.Output = O;
        P.Info = std::move(Info);
        return true;
    };
    RROutput Primary = XRRGetOutputPrimary(D, Root);
    if (Primary && Take(Primary, false)) return P;
    for (bool NeedCrtc : {true, false})
        for (int I = 0; I < P.Resources->noutput; ++I)
            if (Take(P.Resources->outputs[I], NeedCrtc)) return P;
    RandRError() = "The display has no connected output.";
    return std::nullopt;
}

} // namespace platform::randr
