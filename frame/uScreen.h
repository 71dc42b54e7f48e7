#pragma once

// The display modes that the system offers: the list, switching to the listed
// mode nearest to a request, and the restore of the mode that was in effect
// when the list was first read. The modes come from the display's primary
// output; the colour depth of an X screen is fixed, so it reports 32 bits.

#include "base/uTypes.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TScreenMode {
    U4 Width = 0;
    U4 Height = 0;
    U4 Bits = 0;
    U4 RefreshRate = 0; // a field of 0 in a request leaves it free
    bool operator==(const TScreenMode&) const = default;
};

using TRefreshRateList = std::vector<U4>;

struct TScreenModeEx {
    U4 Width = 0;
    U4 Height = 0;
    U4 Bits = 0;
    U4 RefreshRate = 0;               // the rate in use for this mode
    TRefreshRateList RefreshRateList; // ascending, no duplicates
    TScreenMode Mode() const { return {Width, Height, Bits, RefreshRate}; }
};

// The vertical blanking time of the frequency formulas.
inline constexpr U4 BlankingMicroseconds = 560;

// Ordered by area, modes of equal area in the order they were added.
const std::vector<TScreenModeEx>& ScreenModes();
// The distinct depths in the order first met.
const std::vector<U4>& ColorDepths();
const TArrayOfString& DisplayDrivers();
// -1 when unknown; the options file may name one ("Monitor", "ActualDriver").
int ActualDriver();
const std::string& DriverDescription();
const TScreenMode& NowMode();
const TScreenMode& StartMode();
// Pushed, never popped.
const std::vector<TScreenMode>& ModeStack();
U4 MinModeWidth();
U4 MinModeHeight();

struct TMonitorFigures {
    U4 MinRefreshRate = 0;
    U4 MaxRefreshRate = 0;
    U8 MaxHorizontalFrequency = 0; // Hz
    U8 MaxPixelRate = 0;           // pixels a second
    // The maxima of the first read, kept as the monitor's limits.
    U8 LimitHorizontalFrequency = 0;
    U4 LimitRefreshRate = 0;
    U8 LimitPixelRate = 0;
};
const TMonitorFigures& MonitorFigures();

void ReadScreenModes();
// Switches to the listed mode nearest to Mode and returns true when the display
// was changed. RegistryOnly stops after taking a listed rate as the mode's rate
// in use; Save keeps the change when the program ends (else the mode of the
// program's start comes back then); Ask asks the user to keep the new mode;
// Push pushes the mode set onto ModeStack. UpdateDriverKey has no use where the
// system keeps no per-driver mode keys and is accepted for callers.
bool SetScreenMode(const TScreenMode& Mode, bool RegistryOnly, bool Save, bool Ask, bool UpdateDriverKey, bool Push);
bool RestoreScreenMode();

// "800×600×32 bit/75 Hz"; the depth and the rate only when not 0, numbers in
// the user's form.
std::string ScreenModeToText(const TScreenMode& Mode);
std::string ScreenModeToText(const TScreenModeEx& Mode);
U8 HorizontalFrequency(U4 Lines, U4 Rate);
U4 RefreshForHorizontalFrequency(U4 Lines, U8 Frequency);
// Inserted after every mode of equal or smaller area, with no rates.
void AddScreenMode(U4 Width, U4 Height, U4 Bits);

// Where the modes come from and go to: the display's primary output unless a
// test installs its own. Each mode of List is one size, depth and rate.
struct TScreenModeSource {
    std::function<std::vector<TScreenMode>()> List;
    std::function<std::optional<TScreenMode>()> Current;
    std::function<bool(const TScreenMode& Mode, bool Save)> Change;
};
// An empty source restores the display's.
// A seam: the real source changes the user's screen, and no test display offers every mode list.
void SetScreenModeSource(TScreenModeSource Source);
// Forgets the lists, the start mode, the limits and the stack.
void ResetScreenModes();

// Gives the base window's full-screen mode these routines (its screen-mode
// hooks); the frame's start calls it.
void InstallScreenModeHooks();

// The choice of the active driver when several are known and none is stored.
class TfScreen : public TDForm {
public:
    explicit TfScreen(TComponent* owner);
    ~TfScreen() override;

    TComboBox* ComboBoxDriver;
    TDButton* ButtonOk;

    void FormCreate(TObject* Sender);
};
