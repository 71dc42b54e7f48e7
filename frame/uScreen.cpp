/*
 * Keeps one list of display modes, finds the entry nearest to a request and switches the display
 * to it. ReadScreenModes has to run first: it fills the shared state with modes, depths, rates and
 * limits, and on an empty list SetScreenMode reports an error and returns false. The system is
 * reached through a replaceable source of three functions, by default those of the platform layer.
 * Successful changes can be pushed on a stack, whose top is the mode to return to when the user
 * declines a new one.
 */
#include "frame/uScreen.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "frame/uAPI.h"
#include "frame/uWave.h"
#include "platform/ui/DisplayModes.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Modes is sorted by rising area. Driver is -1 until one is chosen. StartSet and Initialized guard
// what the first ReadScreenModes recorded, the start mode and the limits, against later reads.
struct TUnitState {
    std::vector<TScreenModeEx> Modes;
    std::vector<U4> Depths;
    TArrayOfString Drivers;
    int Driver = -1;
    std::string Description;
    TScreenMode Now;
    TScreenMode Start;
    bool StartSet = false;
    bool Initialized = false;
    std::vector<TScreenMode> Stack;
    TMonitorFigures Figures;
    U4 MinWidth = 208;
    U4 MinHeight = 156;
    TScreenModeSource Source;
};

TUnitState& State() {
    static TUnitState S;
    return S;
}

TScreenModeSource DisplaySource() {
    TScreenModeSource Source;
    Source.List = [] {
        std::vector<TScreenMode> Modes;
        for (const platform::TDisplayMode& M : platform::ListDisplayModes())
            Modes.push_back({M.Width, M.Height, platform::DisplayBitsPerPixel, M.RefreshRate});
        return Modes;
    };
    Source.Current = []() -> std::optional<TScreenMode> {
        std::optional<platform::TDisplayMode> M = platform::CurrentDisplayMode();
        if (!M) return std::nullopt;
        return TScreenMode{M->Width, M->Height, platform::DisplayBitsPerPixel, M->RefreshRate};
    };
    Source.Change = [](const TScreenMode& Mode, bool Save) {
        return platform::SetDisplayMode(Mode.Width, Mode.Height, Mode.RefreshRate, Save);
    };
    return Source;
}

// List alone decides: a source installed without it is replaced as a whole by the platform's, its
// Current and Change included.
const TScreenModeSource& Source() {
    TUnitState& S = State();
    if (!S.Source.List) S.Source = DisplaySource();
    return S.Source;
}

// Heights under 400 count double in the frequency formulas: 240 gives 480, while 400 stays 400.
U4 LinesOf(U4 Lines) {
    return Lines < 400 ? 2 * Lines : Lines;
}

int FindListed(U4 Width, U4 Height, U4 Bits) {
    const std::vector<TScreenModeEx>& Modes = State().Modes;
    for (std::size_t I = 0; I < Modes.size(); ++I)
        if (Modes[I].Width == Width && Modes[I].Height == Height && Modes[I].Bits == Bits) return static_cast<int>(I);
    return -1;
}

U4 Difference(U4 A, U4 B) {
    return A > B ? A - B : B - A;
}

// Steps of the choice: the request's size and depth as the list can give them,
// then the nearest listed mode and its distance.
int NearestMode(const TScreenMode& Mode, U4& W, U4& H, U4& Depth, U8& Distance) {
    TUnitState& S = State();
    // Width is rounded down to a multiple of 8 before clamping: 1366 becomes 1360. A width of 0
    // ends up as MinWidth.
    W = std::clamp<U4>(Mode.Width / 8 * 8, S.MinWidth, 4096);
    H = std::clamp<U4>(Mode.Height, S.MinHeight, 3072);
    Depth = S.Depths.empty() ? 0 : S.Depths.back();
    if (Mode.Bits != 0 && !S.Depths.empty()) {
        U8 Best = ~U8(0);
        // For 24 bits with depths 16 and 32, 16 is 4 * 8 = 32 away and 32 is 8 away, so 32 is
        // taken.
        for (U4 D : S.Depths) {
            // A smaller depth counts four times as far.
            U8 Far = D >= Mode.Bits ? U8(D - Mode.Bits) : 4 * U8(Mode.Bits - D);
            if (Far < Best) {
                Best = Far;
                Depth = D;
            }
        }
    }
    int Nearest = -1;
    Distance = ~U8(0);
    for (std::size_t I = 0; I < S.Modes.size(); ++I) {
        const TScreenModeEx& M = S.Modes[I];
        // At equal depth, a request for 1000 by 700 lies 24 + 68 = 92 from 1024 by 768 and 200 +
        // 100 = 300 from 800 by 600. On a tie the earlier entry stays.
        U8 Far = U8(Difference(M.Width, W)) + Difference(M.Height, H) + Difference(M.Bits, Depth);
        if (Far < Distance) {
            Distance = Far;
            Nearest = static_cast<int>(I);
        }
    }
    return Nearest;
}

// A 0 in the request means no demand on that field; the rate is compared with the entry's rate in
// use.
bool Matches(const TScreenMode& Request, const TScreenModeEx& M) {
    return (Request.Width == 0 || Request.Width == M.Width) && (Request.Height == 0 || Request.Height == M.Height) &&
           (Request.Bits == 0 || Request.Bits == M.Bits) &&
           (Request.RefreshRate == 0 || Request.RefreshRate == M.RefreshRate);
}

} // namespace

const std::vector<TScreenModeEx>& ScreenModes() {
    return State().Modes;
}
const std::vector<U4>& ColorDepths() {
    return State().Depths;
}
const TArrayOfString& DisplayDrivers() {
    return State().Drivers;
}
int ActualDriver() {
    return State().Driver;
}
const std::string& DriverDescription() {
    return State().Description;
}
const TScreenMode& NowMode() {
    return State().Now;
}
const TScreenMode& StartMode() {
    return State().Start;
}
const std::vector<TScreenMode>& ModeStack() {
    return State().Stack;
}
U4 MinModeWidth() {
    return State().MinWidth;
}
U4 MinModeHeight() {
    return State().MinHeight;
}
const TMonitorFigures& MonitorFigures() {
    return State().Figures;
}

void SetScreenModeSource(TScreenModeSource Source) {
    State().Source = std::move(Source);
}

// Assigning a fresh state would wipe the source too, so it is moved out first. The next
// ReadScreenModes records start mode and limits anew.
void ResetScreenModes() {
    TScreenModeSource Kept = std::move(State().Source);
    State() = TUnitState{};
    State().Source = std::move(Kept);
}

// Line frequency needed when each frame loses BlankingMicroseconds: lines * rate, divided by the
// share of the second that is left. With a blanking of 500, say, 480 lines at 60 Hz leave 970000
// microseconds, and 28800 / 0.97 rounds up to 29691. Where blanking would use up the whole second
// the result is 0.
U8 HorizontalFrequency(U4 Lines, U4 Rate) {
    if (Rate == 0) return 0;
    const S8 Denominator = 1000000 - S8(BlankingMicroseconds) * Rate;
    if (Denominator <= 0) return 0;
    const U8 Numerator = U8(LinesOf(Lines)) * Rate * 1000000;
    return (Numerator + U8(Denominator) - 1) / U8(Denominator);
}

// Solves the formula of HorizontalFrequency for the rate and rounds down. Since that one rounds
// up, the original rate comes back: with a blanking of 500, 480 lines and 29691 give 60, while
// 29690 would give 59. The 128-bit type keeps Frequency * 1000000 from overflowing.
U4 RefreshForHorizontalFrequency(U4 Lines, U8 Frequency) {
    if (Lines == 0 || Frequency == 0) return 0;
    const unsigned __int128 Denominator = static_cast<unsigned __int128>(LinesOf(Lines)) * 1000000 +
                                          static_cast<unsigned __int128>(BlankingMicroseconds) * Frequency;
    return static_cast<U4>(static_cast<unsigned __int128>(Frequency) * 1000000 / Denominator);
}

// Inserts before the first entry of larger area, which keeps the list sorted. Duplicates are not
// checked here; ReadScreenModes asks FindListed first. References to entries can become invalid.
void AddScreenMode(U4 Width, U4 Height, U4 Bits) {
    std::vector<TScreenModeEx>& Modes = State().Modes;
    const U8 Area = U8(Width) * Height;
    auto At =
        std::find_if(Modes.begin(), Modes.end(), [&](const TScreenModeEx& M) { return U8(M.Width) * M.Height > Area; });
    TScreenModeEx M;
    M.Width = Width;
    M.Height = Height;
    M.Bits = Bits;
    Modes.insert(At, M);
}

std::string ScreenModeToText(const TScreenMode& Mode) {
    std::string Text = Int64ToText(Mode.Width, ofLocale) + "\u00D7" + Int64ToText(Mode.Height, ofLocale);
    if (Mode.Bits != 0) Text += "\u00D7" + Int64ToText(Mode.Bits, ofLocale) + " bit";
    if (Mode.RefreshRate != 0) Text += "/" + Int64ToText(Mode.RefreshRate, ofLocale) + " Hz";
    return Text;
}

std::string ScreenModeToText(const TScreenModeEx& Mode) {
    return ScreenModeToText(Mode.Mode());
}

void ReadScreenModes() {
    SetBusyCursor(false);
    TUnitState& S = State();
    const TScreenModeSource& Src = Source();
    const std::vector<TScreenMode> System = Src.List ? Src.List() : std::vector<TScreenMode>{};

    S.Modes.clear();
    S.Depths.clear();
    for (const TScreenMode& M : System) {
        if (M.Bits <= 4) continue;
        // The system can name one size once per rate; these collapse into one entry here, and the
        // rates are collected in a later pass.
        if (FindListed(M.Width, M.Height, M.Bits) < 0) AddScreenMode(M.Width, M.Height, M.Bits);
        if (std::find(S.Depths.begin(), S.Depths.end(), M.Bits) == S.Depths.end()) S.Depths.push_back(M.Bits);
    }

    // A driver already chosen comes first, then the stored one; the user is asked only if neither
    // exists and there are at least two to choose from.
    if (S.Driver == -1 && MainIni() && MainIni()->ValueExists("Monitor", "ActualDriver"))
        S.Driver = MainIni()->ReadNum("Monitor", "ActualDriver", -1);
    if (S.Driver == -1 && S.Drivers.size() > 1) {
        auto Window = MakeForm<TfScreen>();
        for (std::size_t I = 0; I < S.Drivers.size(); ++I)
            Window->ComboBoxDriver->AddItem(std::to_string(I) + ": " + S.Drivers[I]);
        Window->ComboBoxDriver->SetItemIndex(0);
        Window->ShowModal();
        S.Driver = std::max(0, Window->ComboBoxDriver->ItemIndex());
        if (MainIni()) MainIni()->WriteNum("Monitor", "ActualDriver", S.Driver);
    }

    std::optional<TScreenMode> Current = Src.Current ? Src.Current() : std::nullopt;
    if (Current && (Current->Width == 0 || Current->Height == 0)) Current.reset();
    S.Now = Current ? TScreenMode{Current->Width, Current->Height, Current->Bits, 0} : TScreenMode{};
    // A mode in use that the list lacks is added before the rates are gathered, so the pass below
    // covers it as well.
    if (Current && FindListed(S.Now.Width, S.Now.Height, S.Now.Bits) < 0)
        AddScreenMode(S.Now.Width, S.Now.Height, S.Now.Bits);

    // The rates of each size come with the system's modes.
    S.Figures.MinRefreshRate = 0;
    S.Figures.MaxRefreshRate = 0;
    S.Figures.MaxHorizontalFrequency = 0;
    S.Figures.MaxPixelRate = 0;
    for (TScreenModeEx& Mode : S.Modes) {
        Mode.RefreshRateList.clear();
        Mode.RefreshRate = 0;
        for (const TScreenMode& M : System) {
            if (M.Width != Mode.Width || M.Height != Mode.Height || M.Bits != Mode.Bits) continue;
            if (M.RefreshRate < 30 || M.RefreshRate > 200) continue;
            // lower_bound keeps the rates sorted and free of duplicates: 75, 60, 75 ends as 60,
            // 75.
            auto At = std::lower_bound(Mode.RefreshRateList.begin(), Mode.RefreshRateList.end(), M.RefreshRate);
            if (At == Mode.RefreshRateList.end() || *At != M.RefreshRate)
                Mode.RefreshRateList.insert(At, M.RefreshRate);
        }
        for (U4 R : Mode.RefreshRateList) {
            if (S.Figures.MinRefreshRate == 0 || R < S.Figures.MinRefreshRate) S.Figures.MinRefreshRate = R;
            S.Figures.MaxRefreshRate = std::max(S.Figures.MaxRefreshRate, R);
            const U8 H = HorizontalFrequency(Mode.Height, R);
            S.Figures.MaxHorizontalFrequency = std::max(S.Figures.MaxHorizontalFrequency, H);
            S.Figures.MaxPixelRate = std::max(S.Figures.MaxPixelRate, U8(Mode.Width) * H);
        }
        if (!Mode.RefreshRateList.empty()) Mode.RefreshRate = Mode.RefreshRateList.front();
    }

    const bool GeForce = S.Description.find("GeForce") != std::string::npos;
    S.MinWidth = GeForce ? 80 : 208;
    S.MinHeight = GeForce ? 142 : 156;

    // The mode in use: its rate is the rate in use of that size.
    if (Current) {
        S.Now = *Current;
        // A reported rate the entry does not list gives way to the entry's own: with 60 and 75
        // listed, a reported 59 makes Now 60.
        if (int I = FindListed(Current->Width, Current->Height, Current->Bits); I >= 0) {
            TScreenModeEx& M = S.Modes[static_cast<std::size_t>(I)];
            if (std::find(M.RefreshRateList.begin(), M.RefreshRateList.end(), Current->RefreshRate) !=
                M.RefreshRateList.end())
                M.RefreshRate = Current->RefreshRate;
            S.Now.RefreshRate = M.RefreshRate;
        }
    }
    if (!S.StartSet) {
        S.Start = S.Now;
        S.StartSet = true;
    }
    if (!S.Initialized) {
        // Limits come from the first read alone; a reread moves the Max figures but not these.
        S.Figures.LimitHorizontalFrequency = S.Figures.MaxHorizontalFrequency;
        S.Figures.LimitRefreshRate = S.Figures.MaxRefreshRate;
        S.Figures.LimitPixelRate = S.Figures.MaxPixelRate;
        S.Initialized = true;
    }
    ResetCursor(false);
}

// With RegistryOnly the rate is noted in the list and the display is left alone. Otherwise Now and
// the stack change after the system has accepted the mode. True is also returned when the user
// declines and the earlier mode is requested again.
bool SetScreenMode(const TScreenMode& Mode, bool RegistryOnly, bool Save, bool Ask, bool UpdateDriverKey, bool Push) {
    (void)UpdateDriverKey;
    TUnitState& S = State();
    U4 W = 0, H = 0, Depth = 0;
    U8 Distance = 0;
    const int Index = NearestMode(Mode, W, H, Depth, Distance);
    if (Index < 0) {
        ReportErrorParams("Can not change screen mode to %1.", {ScreenModeToText(Mode)});
        return false;
    }
    // A reference, not a copy: a rate set below stays in the list and serves later requests that
    // give no rate.
    TScreenModeEx& Nearest = S.Modes[static_cast<std::size_t>(Index)];

    // Without a requested rate the entry's own applies. The limit is computed for H, the clamped
    // height of the request, and a limit of 0 caps nothing.
    U4 Rate = Mode.RefreshRate ? Mode.RefreshRate : Nearest.RefreshRate;
    if (Rate < 30)
        Rate = 30;
    else if (U4 Limit = RefreshForHorizontalFrequency(H, S.Figures.LimitHorizontalFrequency); Limit != 0)
        Rate = std::min(Rate, Limit);
    // A rate the listed mode offers becomes its rate in use; the system has no
    // way to add one it does not offer.
    if (Distance == 0 && std::find(Nearest.RefreshRateList.begin(), Nearest.RefreshRateList.end(), Rate) !=
                             Nearest.RefreshRateList.end())
        Nearest.RefreshRate = Rate;
    if (RegistryOnly) return true;

    const TScreenMode Target = Nearest.Mode();
    if (!Matches(Mode, Nearest))
        ReportError("Screen mode " + ScreenModeToText(Mode) + " can not be set, using " + ScreenModeToText(Target) +
                    ".");
    if (!Source().Change || !Source().Change(Target, Save)) {
        ReportErrorParams("Can not change screen mode to %1.", {ScreenModeToText(Target)});
        return false;
    }
    if (Ask) PlayWinSound(snQuestion);
    // With an empty stack there is no mode to return to, so the question is skipped.
    if (Ask && !S.Stack.empty()) {
        if (AskConfirmation("Use mode " + ScreenModeToText(Target) + "?", {dbYes, dbNo}) != dbYes) {
            // Ask and Push are off, so going back asks no second question and adds nothing to the
            // stack.
            SetScreenMode(S.Stack.back(), false, Save, false, true, false);
            return true;
        }
    }
    S.Now = Target;
    if (Push) S.Stack.push_back(Target);
    return true;
}

bool RestoreScreenMode() {
    // Returns to the mode of the first ReadScreenModes, saves it and pushes it, which makes it the
    // one a later declined question goes back to.
    return SetScreenMode(StartMode(), false, true, false, true, true);
}

void InstallScreenModeHooks() {
    TScreenModeHooks& Hooks = ScreenModeHooks();
    Hooks.Read = ReadScreenModes;
    // Negative sizes become 0 before the cast, since -1 would turn into 4294967295 and be clamped
    // to the largest size. Rate 0 picks the entry's rate in use.
    Hooks.Set = [](int Width, int Height, int Bits) {
        return SetScreenMode({static_cast<U4>(std::max(Width, 0)), static_cast<U4>(std::max(Height, 0)),
                              static_cast<U4>(std::max(Bits, 0)), 0},
                             false, false, false, false, true);
    };
    Hooks.Restore = [] { RestoreScreenMode(); };
}

TfScreen::TfScreen(TComponent* owner) : TDForm(owner) {
    SetName("fScreen");
    SetCaption("Can not assign graphics driver, select driver manually");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    // A border of 8 around the controls.
    SetClientSize(377 + 16, 57 + 16);
    ComboBoxDriver = Make<TComboBox>();
    ComboBoxDriver->SetName("ComboBoxDriver");
    ComboBoxDriver->SetParent(this);
    ComboBoxDriver->SetStyle(csDropDownList);
    ComboBoxDriver->SetBounds(8, 8, 377, 21);
    ButtonOk = Make<TDButton>();
    ButtonOk->SetName("ButtonOk");
    ButtonOk->SetParent(this);
    ButtonOk->SetCaption("&OK");
    ButtonOk->SetBounds(8 + 296, 8 + 32, 81, 25);
    ButtonOk->SetDefault(true);
    ButtonOk->ModalResult = mrOk;
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

TfScreen::~TfScreen() {
    DestroyComponents();
}

void TfScreen::FormCreate(TObject*) {
    SetBackground(baGradient);
    // Without a dictionary the captions set in the constructor stay as they are.
    if (Dictionary()) Dictionary()->TranslateForm(this);
}
