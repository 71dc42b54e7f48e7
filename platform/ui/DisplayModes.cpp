/*
 * Lists and switches the modes of the primary output through RandR and puts the earlier state back
 * after a temporary change. SetDisplayMode picks a mode, records the CRTC and screen in the state
 * behind Saved(), installs the exit and signal hooks, then lets ApplyCrtc do the switch.
 * RestoreDisplayMode and the hooks replay that record through the same ApplyCrtc. The public calls
 * open a connection each time, while the signal hook uses the one kept in the record.
 */
#include "platform/ui/DisplayModes.h"

#include "platform/ui/RandR.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace platform {

using namespace randr;

namespace {

const XRRModeInfo* FindModeInfo(const XRRScreenResources* R, RRMode Id) {
    for (int I = 0; I < R->nmode; ++I)
        if (R->modes[I].id == Id) return &R->modes[I];
    return nullptr;
}

// Frames per second, rounded to the nearest whole number; 0 when the totals are zero. An
// interlaced mode with clock 74250000 and totals 2200 by 1125 sends 562.5 lines per field, which
// gives 60.
unsigned RateOf(const XRRModeInfo& M) {
    double Lines = M.vTotal;
    if (M.modeFlags & RR_DoubleScan) Lines *= 2;
    if (M.modeFlags & RR_Interlace) Lines /= 2;
    if (!M.hTotal || Lines <= 0) return 0;
    return static_cast<unsigned>(static_cast<double>(M.dotClock) / (M.hTotal * Lines) + 0.5);
}

TDisplayMode ModeOf(const XRRModeInfo& M) {
    return {M.width, M.height, RateOf(M)};
}

// What the restore puts back: the CRTC as it was and the screen's size.
struct TSavedState {
    bool Saved = false;
    // The process that made the change. A forked child inherits this record and the hooks, and
    // must not reset the display when it ends.
    pid_t Owner = 0;
    RRCrtc Crtc = 0;
    RRMode Mode = 0;
    int X = 0, Y = 0;
    Rotation Rot = RR_Rotate_0;
    std::vector<RROutput> Outputs;
    int ScreenWidth = 0, ScreenHeight = 0, ScreenMMWidth = 0, ScreenMMHeight = 0;
    // A connection of its own, kept open for the restore at a fatal signal.
    Display* Connection = nullptr;
};

// Built on first use, which SetDisplayMode does before InstallRestore registers RestoreAtExit;
// exit runs in reverse order, so the record still exists when that hook reads it.
TSavedState& Saved() {
    static TSavedState S;
    return S;
}

// Sets one CRTC and resizes the screen around it. Width and Height are the whole screen's size,
// not the mode's, and are clamped to the server's range.
bool ApplyCrtc(Display* D, RRCrtc Crtc, RRMode Mode, int X, int Y, Rotation Rot, RROutput* Outputs, int Count,
               int Width, int Height, int MMWidth, int MMHeight) {
    TResourcesPtr R(XRRGetScreenResourcesCurrent(D, DefaultRootWindow(D)));
    if (!R) return false;
    // The server's size, not the connection's cached one (a connection kept
    // for the restore opened before the change).
    Window Root = 0;
    int GX = 0, GY = 0;
    unsigned GW = 0, GH = 0, Border = 0, Depth = 0;
    if (!XGetGeometry(D, DefaultRootWindow(D), &Root, &GX, &GY, &GW, &GH, &Border, &Depth)) return false;
    const int OldWidth = static_cast<int>(GW), OldHeight = static_cast<int>(GH);
    int MinW = 0, MinH = 0, MaxW = 0, MaxH = 0;
    XRRGetScreenSizeRange(D, DefaultRootWindow(D), &MinW, &MinH, &MaxW, &MaxH);
    Width = std::clamp(Width, MinW, std::max(MinW, MaxW));
    Height = std::clamp(Height, MinH, std::max(MinH, MaxH));
    TErrorTrap Trap(D);
    // The grab keeps other clients' requests from being handled between the resizing steps.
    XGrabServer(D);
    // The CRTC must fit the screen at every step: grow first, shrink after.
    if (Width > OldWidth || Height > OldHeight)
        XRRSetScreenSize(D, DefaultRootWindow(D), std::max(Width, OldWidth), std::max(Height, OldHeight), MMWidth,
                         MMHeight);
    // From 1280x1024 to 1366x768 the screen first grows to 1366x1024, then the CRTC changes, then
    // the screen shrinks to 1366x768.
    Status S = XRRSetCrtcConfig(D, R.get(), Crtc, CurrentTime, X, Y, Mode, Rot, Outputs, Count);
    if (S == RRSetConfigSuccess && (Width != OldWidth || Height != OldHeight))
        XRRSetScreenSize(D, DefaultRootWindow(D), Width, Height, MMWidth, MMHeight);
    XUngrabServer(D);
    return Trap.Ok() && S == RRSetConfigSuccess;
}

// Leaves the Saved flag alone; RestoreDisplayMode clears it after a success.
bool RestoreSaved(Display* D) {
    TSavedState& S = Saved();
    return ApplyCrtc(D, S.Crtc, S.Mode, S.X, S.Y, S.Rot, S.Outputs.data(), static_cast<int>(S.Outputs.size()),
                     S.ScreenWidth, S.ScreenHeight, S.ScreenMMWidth, S.ScreenMMHeight);
}

void RestoreAtExit() {
    if (Saved().Saved && Saved().Owner == getpid()) RestoreDisplayMode();
}

constexpr int FatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGTERM};

void RestoreOnSignal(int Signal) {
    // Xlib is not made for a signal handler; a restore that hangs is cut short.
    alarm(2);
    TSavedState& S = Saved();
    if (S.Saved && S.Owner == getpid() && S.Connection) RestoreSaved(S.Connection);
    // With the default action back in place, raising the signal again ends the process with the
    // status its parent expects.
    std::signal(Signal, SIG_DFL);
    raise(Signal);
}

void InstallRestore() {
    static bool Installed = false;
    if (Installed) return;
    Installed = true;
    std::atexit(RestoreAtExit);
    for (int Signal : FatalSignals) {
        struct sigaction Old {};
        // Takes over just the signals still at their default action, so a handler of the program,
        // or a SIGHUP ignored under nohup, stays as it is.
        if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction New {};
        New.sa_handler = RestoreOnSignal;
        New.sa_flags = SA_RESETHAND;
        sigemptyset(&New.sa_mask);
        sigaction(Signal, &New, nullptr);
    }
}

} // namespace

const std::string& DisplayModeError() {
    return RandRError();
}

// Keeps the output's own order. Modes that differ only in timing can appear as equal entries; a
// failure gives an empty list.
std::vector<TDisplayMode> ListDisplayModes() {
    std::vector<TDisplayMode> Modes;
    TDisplayPtr D = OpenRandR();
    if (!D) return Modes;
    std::optional<TPrimary> P = FindPrimary(D.get());
    if (!P) return Modes;
    for (int I = 0; I < P->Info->nmode; ++I)
        if (const XRRModeInfo* M = FindModeInfo(P->Resources.get(), P->Info->modes[I])) Modes.push_back(ModeOf(*M));
    return Modes;
}

// Empty also when the output is connected to no CRTC or its CRTC is switched off.
std::optional<TDisplayMode> CurrentDisplayMode() {
    TDisplayPtr D = OpenRandR();
    if (!D) return std::nullopt;
    std::optional<TPrimary> P = FindPrimary(D.get());
    if (!P || !P->Info->crtc) return std::nullopt;
    TCrtcPtr C(XRRGetCrtcInfo(D.get(), P->Resources.get(), P->Info->crtc));
    if (!C || !C->mode) return std::nullopt;
    const XRRModeInfo* M = FindModeInfo(P->Resources.get(), C->mode);
    return M ? std::optional<TDisplayMode>(ModeOf(*M)) : std::nullopt;
}

// A RefreshRate of 0 means no preference. Unless Permanent is set, the state before the first
// change is recorded and comes back at exit.
bool SetDisplayMode(unsigned Width, unsigned Height, unsigned RefreshRate, bool Permanent) {
    TDisplayPtr D = OpenRandR();
    if (!D) return false;
    std::optional<TPrimary> P = FindPrimary(D.get());
    if (!P) return false;
    XRRScreenResources* R = P->Resources.get();
    RRCrtc Crtc = P->Info->crtc;
    // An output that is switched off has no CRTC yet, so the first one it can use is taken.
    if (!Crtc && P->Info->ncrtc > 0) Crtc = P->Info->crtcs[0];
    TCrtcPtr C(Crtc ? XRRGetCrtcInfo(D.get(), R, Crtc) : nullptr);
    if (!C) {
        RandRError() = "The output has no CRTC.";
        return false;
    }

    // The candidate of that size: nearest rate; the mode in use, then the
    // preferred one, when no rate is asked for.
    const XRRModeInfo* Current = FindModeInfo(R, C->mode);
    const XRRModeInfo* Chosen = nullptr;
    const XRRModeInfo* Preferred = nullptr;
    int ChosenDistance = 0;
    for (int I = 0; I < P->Info->nmode; ++I) {
        const XRRModeInfo* M = FindModeInfo(R, P->Info->modes[I]);
        if (!M || M->width != Width || M->height != Height) continue;
        // RandR puts the preferred modes at the front of the list, npreferred of them.
        if (I < P->Info->npreferred && !Preferred) Preferred = M;
        const int Distance = std::abs(static_cast<int>(RateOf(*M)) - static_cast<int>(RefreshRate));
        // The strict comparison keeps the earlier mode on a tie: asked for 55 with 50 and then 60
        // listed, 50 wins.
        if (!Chosen || Distance < ChosenDistance) {
            Chosen = M;
            ChosenDistance = Distance;
        }
    }
    // Without a requested rate the distance is the rate itself, so the loop has found the lowest
    // one; it stands only if neither the current nor a preferred mode has this size.
    if (Chosen && RefreshRate == 0) {
        if (Current && Current->width == Width && Current->height == Height)
            Chosen = Current;
        else if (Preferred)
            Chosen = Preferred;
    }
    if (!Chosen) {
        RandRError() = "The output has no mode of that size.";
        return false;
    }

    const int Screen = DefaultScreen(D.get());
    const int OldWidth = DisplayWidth(D.get(), Screen), OldHeight = DisplayHeight(D.get(), Screen);
    const int OldMMWidth = DisplayWidthMM(D.get(), Screen), OldMMHeight = DisplayHeightMM(D.get(), Screen);
    TSavedState& S = Saved();
    // Only the first temporary change records the state. A second one would otherwise save the
    // first one's mode as the state to return to.
    if (!Permanent && !S.Saved) {
        S.Saved = true;
        S.Owner = getpid();
        S.Crtc = Crtc;
        S.Mode = C->mode;
        S.X = C->x;
        S.Y = C->y;
        S.Rot = C->rotation;
        S.Outputs.assign(C->outputs, C->outputs + C->noutput);
        if (S.Outputs.empty()) S.Outputs.push_back(P->Output);
        S.ScreenWidth = OldWidth;
        S.ScreenHeight = OldHeight;
        S.ScreenMMWidth = OldMMWidth;
        S.ScreenMMHeight = OldMMHeight;
        // Opened ahead of time so that the signal hook needs no new connection; if this fails,
        // that hook skips the restore.
        if (!S.Connection) S.Connection = XOpenDisplay(nullptr);
        InstallRestore();
    }

    // The screen spans every active CRTC, this one at its new size.
    const bool Turned = (C->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    // Mode sizes are unrotated: 1920x1080 turned by 90 degrees covers 1080x1920 of the screen.
    const int NewW = static_cast<int>(Turned ? Height : Width), NewH = static_cast<int>(Turned ? Width : Height);
    // With this CRTC at 0 and 1280 wide, and another at 1920 that is also 1280 wide, the span is
    // 3200.
    int SpanW = C->x + NewW, SpanH = C->y + NewH;
    for (int I = 0; I < R->ncrtc; ++I) {
        if (R->crtcs[I] == Crtc) continue;
        TCrtcPtr Other(XRRGetCrtcInfo(D.get(), R, R->crtcs[I]));
        if (!Other || !Other->mode) continue;
        SpanW = std::max(SpanW, Other->x + static_cast<int>(Other->width));
        SpanH = std::max(SpanH, Other->y + static_cast<int>(Other->height));
    }
    // Keep the screen's resolution in dots per millimetre.
    const int MMW = OldWidth ? OldMMWidth * SpanW / OldWidth : OldMMWidth;
    // A screen 1080 high and 286 mm tall that becomes 720 high is reported as 190 mm.
    const int MMH = OldHeight ? OldMMHeight * SpanH / OldHeight : OldMMHeight;
    // A CRTC that was off drives no outputs, so the primary one is attached to it.
    std::vector<RROutput> Outputs(C->outputs, C->outputs + C->noutput);
    if (Outputs.empty()) Outputs.push_back(P->Output);
    if (!ApplyCrtc(D.get(), Crtc, Chosen->id, C->x, C->y, C->rotation, Outputs.data(), static_cast<int>(Outputs.size()),
                   SpanW, SpanH, std::max(MMW, 1), std::max(MMH, 1))) {
        RandRError() = "The display server refused the mode.";
        return false;
    }
    // A permanent change is what the program ends with.
    if (Permanent) S.Saved = false;
    return true;
}

// True when nothing is recorded. After a failure the record stays, so a later call or the exit
// hook can try again.
bool RestoreDisplayMode() {
    TSavedState& S = Saved();
    if (!S.Saved) return true;
    TDisplayPtr D = OpenRandR();
    if (!D || !RestoreSaved(D.get())) {
        RandRError() = "The display mode can not be restored.";
        return false;
    }
    S.Saved = false;
    return true;
}

} // namespace platform
