/*
 * Plays the program's event sounds, keeps their settings in the options file and runs the window
 * that edits them. The functions share one static unit, in which an event and its working copy
 * have the same index. The window changes the copies; ApplySoundWindow carries them into the
 * events, and RWSoundOptions stores those. Events must be added before the first play or the first
 * window, since either one registers the options procedure, which fills the events that exist by
 * then. Sound goes to the installed player when there is one; else the previous wave is stopped
 * and the new one plays itself.
 */
#include "frame/uSounds.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDView.h"
#include "controls/uMenus.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/uAPI.h"
#include "frame/uWavePlayer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <functional>

namespace {

const std::string Section = "Sounds";

struct TSoundUnit {
    std::vector<TSound> Events;
    std::vector<TDSound> Copies;
    TSoundSettings Settings;
    // Not owned: nothing here frees it. Null selects playing without a player and keeps the
    // quality settings out of the options file.
    TWavePlayer* Player = nullptr;
    bool Registered = false;
    // Set when the window changes a copy. It lets a save write the events and stays set until
    // FreeSoundEvents.
    bool Changed = false;
    // The two-channel wave of the last play without a player.
    std::unique_ptr<TWave> LastStereo;
    // Re-reads the events into an open window (set while the window exists).
    std::function<void()> WindowInit;
};

// The unit is built at the first call, so it is ready even for a caller that runs during static
// initialization.
TSoundUnit& Unit() {
    static TSoundUnit U;
    return U;
}

// Registering and unregistering must name the same procedure, so both take it from here.
TRWOptions SoundOptionsProcedure() {
    return TRWOptions::Of<&RWSoundOptions>();
}

// Without an options file Registered stays false, so a later play or window tries again.
void EnsureRegistered() {
    TSoundUnit& U = Unit();
    if (U.Registered || !MainIni()) return;
    U.Registered = true;
    MainIni()->RegisterRW(SoundOptionsProcedure());
}

// The player must let go of a wave before it is freed.
void FreeEventWave(TSound& Event) {
    if (Event.Wave && Unit().Player) Unit().Player->Remove(Event.Wave.get());
    Event.Wave.reset();
    // Used tells that the player was given this wave, which no longer holds once the wave is gone.
    Event.Used = false;
}

// The result is never null. An empty name or a failed read also gives a wave object, so
// PlaySoundEvent tests Data() and does not try the same file again at every play.
std::unique_ptr<TWave> ReadWave(const TFileName& FileName) {
    auto Wave = std::make_unique<TWave>();
    if (!FileName.empty()) Wave->ReadFromFile(ExpandPath(FileName));
    return Wave;
}

// The typed frequency: out of range it is clamped, and a text that gives no
// value keeps Previous, so a typing slip never resets the setting; Messages
// tells the window why the text was not taken as it stands.
S4 ParseFrequency(const std::string& Text, S4 Previous, TParserMessages& Messages) {
    return ParseInteger(Text, ifDisplay, SoundFrequencyMin, Previous, SoundFrequencyMax, 1, &Messages);
}

} // namespace

std::vector<TSound>& SoundEvents() {
    return Unit().Events;
}
std::vector<TDSound>& SoundCopies() {
    return Unit().Copies;
}
TSoundSettings& SoundSettings() {
    return Unit().Settings;
}

// Only stores the pointer. The player gets its format, and is opened, in ApplySoundQuality, which
// a read of the options calls.
void SetWavePlayer(TWavePlayer* Player) {
    Unit().Player = Player;
}
TWavePlayer* WavePlayer() {
    return Unit().Player;
}

bool SoundOptionsRegistered() {
    return Unit().Registered;
}
bool SoundEventsChanged() {
    return Unit().Changed;
}

// Appends, so the indices of events added earlier stay valid. A name such as "Click" gets the
// default file "Sounds/Click.wav".
void AddSoundEvents(std::span<const std::string_view> Names, bool AddDisabled) {
    TSoundUnit& U = Unit();
    for (std::string_view Name : Names) {
        TSound Event;
        Event.Name = std::string(Name);
        // "Warning" keeps an empty default file name, which PlaySoundEvent turns into the system's
        // default sound.
        if (Name != "Warning") Event.DefaultFileName = "Sounds/" + Event.Name + ".wav";
        Event.FileName = Event.DefaultFileName;
        Event.Enabled = !AddDisabled;
        U.Events.push_back(std::move(Event));
        // One copy for each event keeps the two tables the same length.
        U.Copies.emplace_back();
    }
}

void InstallButtonSounds() {
    // Taken before the button events are appended, so that the hook's index 0 meets the first of
    // them. With 5 events already present, button index 2 plays event 7.
    const int Base = static_cast<int>(SoundEvents().size());
    // Added disabled: buttons stay silent until the stored options or the user enable their
    // events.
    AddSoundEvents(ButtonSoundEvents, true);
    SetButtonSoundHook([Base](int Index, int Position, int Span) { PlaySoundEvent(Base + Index, Position, Span); });
}

// X and Width give the place of the sound's source within a span, from which the stereo balance is
// worked out. An index outside the table is ignored.
void PlaySoundEvent(int Index, S4 X, S4 Width) {
    TSoundUnit& U = Unit();
    if (!U.Settings.Enabled || U.Events.empty()) return;
    EnsureRegistered();
    // The first play has only now read the stored settings.
    if (!U.Settings.Enabled) return;
    if (Index < 0 || Index >= static_cast<int>(U.Events.size())) return;
    TSound& Event = U.Events[static_cast<std::size_t>(Index)];
    if (!Event.Enabled) return;
    // The beep: the default event sound of the program.
    if (Event.FileName.empty()) {
        PlayWinSound(snDefault);
        return;
    }
    // Loaded at the first play and kept until FreeEventWave, so later plays need no file access.
    if (!Event.Wave) Event.Wave = ReadWave(Event.FileName);
    if (Event.Wave->Data() == nullptr) return; // the reader has said why

    if (TWavePlayer* Player = U.Player) {
        // With Reduce on, an event whose wave is still in the player is not added a second time.
        // Once the player has let go of it, the event may sound again.
        if (U.Settings.Reduce && Event.Used) {
            if (Player->Contains(Event.Wave.get())) return;
            Event.Used = false;
        }
        TWaveGains Gains{512, 512};
        // Without stereo, a position or a width, both channels keep the equal gains set above.
        if (U.Settings.Stereo && X != NoSoundPosition && Width > 0) {
            // C is the position scaled to 0..1024, and the two gains share 512 between them. X =
            // 200 in a Width of 800 gives C = 256, so left is (1024 - 256) / 2 = 384 and right is
            // 128. The formula counts on X lying within 0..Width. The product is formed in S8
            // because a large X times 1024 would not fit in S4.
            const S8 C = DivideRounded64(S8(X) * 1024, Width);
            Gains = {static_cast<S4>((1024 - C) / 2), static_cast<S4>(C / 2)};
        }
        Player->Add(Event.Wave.get(), Gains, 1024);
        Event.Used = true;
        return;
    }

    // Without a player the balance is worked into a two-channel copy of the wave, and the event's
    // own wave stays as it was read.
    S4 Left, Right;
    StereoGains(Left, Right, X, Width);
    // Playback must end before LastStereo is freed, as it may still be reading that wave's
    // samples. The new wave is kept in the unit because it has to outlive this call.
    StopSound();
    U.LastStereo.reset();
    U.LastStereo = Event.Wave->ConvertChannels(2, Left, Right);
    U.LastStereo->Play();
}

// Closes the player, sets the new format and opens it again only when sounds are enabled. So it
// also carries a change of Enabled to the device.
void ApplySoundQuality() {
    TSoundUnit& U = Unit();
    TWavePlayer* Player = U.Player;
    if (!Player) return;
    Player->Close();
    Player->BitsPerSample = U.Settings.Bits16 ? 16 : 8;
    Player->SampleRate = static_cast<U4>(U.Settings.Frequency);
    Player->Channels = U.Settings.Stereo ? 2 : 1;
    if (U.Settings.Enabled) Player->Open();
}

// Serves both directions: Save writes the settings, else they are read into the unit.
void RWSoundOptions(bool Save) {
    const std::unique_ptr<TDIniFile>& Ini = MainIni();
    if (!Ini) return;
    TSoundUnit& U = Unit();
    TSoundSettings& S = U.Settings;
    Ini->RWBool(Section, "Enabled", S.Enabled, Save);
    Ini->RWBool(Section, "Music", S.Music, Save);
    // Without a player these four keys are neither read nor written, so values stored earlier
    // survive.
    if (U.Player) {
        Ini->RWBool(Section, "Reduce", S.Reduce, Save);
        Ini->RWBool(Section, "16bits", S.Bits16, Save);
        Ini->RWNum(Section, "Frequency", S.Frequency, Save);
        Ini->RWBool(Section, "Stereo", S.Stereo, Save);
        // Only a read can change the quality; reopening the device on every save would only
        // interrupt what plays.
        if (!Save) {
            // The file may hold any number. The clamp must come before ApplySoundQuality, which
            // casts the frequency to an unsigned type, where a negative value would become huge.
            S.Frequency = std::clamp(S.Frequency, SoundFrequencyMin, SoundFrequencyMax);
            ApplySoundQuality();
        }
    }
    // A read always takes the events, but a save writes them only after the window has changed
    // one.
    if (!Save || U.Changed) {
        for (TSound& Event : U.Events) {
            const TFileName Before = Event.FileName;
            // Each event has two keys, for example "Click" for the file and "Click Enabled" for
            // the switch, so event names must be unique.
            Ini->RWFileName(Section, Event.Name, Event.FileName, Save);
            Ini->RWBool(Section, Event.Name + " Enabled", Event.Enabled, Save);
            // A wave loaded from the former file must go, or the next play would still sound the
            // old one.
            if (Event.FileName != Before) FreeEventWave(Event);
        }
    }
    // An open window is filled again from the settings just read, which discards edits not yet
    // applied.
    if (!Save && U.WindowInit) U.WindowInit();
}

void FreeSoundEvents() {
    TSoundUnit& U = Unit();
    StopSound();
    // Comes before the events are cleared and Changed is reset, since the write at unregistering
    // needs both.
    if (U.Registered) {
        U.Registered = false;
        if (MainIni()) MainIni()->UnregisterRW(SoundOptionsProcedure());
    }
    // The player still refers to these waves, so each is taken out of it before the table is
    // cleared.
    for (TSound& Event : U.Events) FreeEventWave(Event);
    U.Events.clear();
    U.Copies.clear();
    U.LastStereo.reset();
    // The flag belongs to the events just written.
    U.Changed = false;
    // The hook holds a base index into the table that is now empty.
    SetButtonSoundHook(nullptr);
}

// Starts the window's editing afresh: each copy takes its event's current file and switch, and
// unapplied changes are lost.
void InitSoundCopies() {
    TSoundUnit& U = Unit();
    U.Copies.resize(U.Events.size());
    for (std::size_t I = 0; I < U.Events.size(); ++I) {
        TDSound& Copy = U.Copies[I];
        Copy.FileName = U.Events[I].FileName;
        Copy.Enabled = U.Events[I].Enabled;
        Copy.Wave.reset();
        UpdateSoundInfo(Copy);
    }
}

// Must follow each change of Copy.FileName, because the list shows Exists and Length without
// looking at the file.
void UpdateSoundInfo(TDSound& Copy) {
    // An empty name, the beep, counts as not existing and has length 0.
    Copy.Exists = !Copy.FileName.empty() && ExpandedFileExists(Copy.FileName);
    Copy.Length = 0;
    if (!Copy.Exists) return;
    TWave Wave;
    // Only the length is wanted here, so the samples are left out.
    Wave.WithoutData = true;
    if (Wave.ReadFromFile(ExpandPath(Copy.FileName))) Copy.Length = Wave.Length();
}

// Works on the copies alone, so the events change only when the window is applied. Rows outside
// the table are skipped, and the result tells the caller whether the list needs a redraw.
bool ApplySoundAction(TSoundAction Action, std::span<const int> Rows) {
    TSoundUnit& U = Unit();
    bool Changed = false;
    for (int Row : Rows) {
        if (Row < 0 || Row >= static_cast<int>(U.Copies.size())) continue;
        TDSound& Copy = U.Copies[static_cast<std::size_t>(Row)];
        switch (Action) {
        case saPreview:
            if (Copy.FileName.empty())
                PlayWinSound(snDefault);
            else
                PlayWaveFile(Copy.FileName);
            break;
        case saEnable:
        case saDisable: Copy.Enabled = Action == saEnable; break;
        case saSetDefault:
            // Row was checked against Copies; the access to Events relies on both tables having
            // the same length.
            Copy.FileName = U.Events[static_cast<std::size_t>(Row)].DefaultFileName;
            UpdateSoundInfo(Copy);
            break;
        case saSetBeep:
            Copy.FileName.clear();
            UpdateSoundInfo(Copy);
            break;
        // Selecting needs a file dialog, which Select1Click runs itself. The continue belongs to
        // the loop, so this action does not count as a change.
        case saSelect: continue;
        }
        if (Action != saPreview) Changed = true;
    }
    if (Changed) U.Changed = true;
    return Changed;
}

void SelectSoundFile(int Row, const TFileName& FileName) {
    TSoundUnit& U = Unit();
    if (Row < 0 || Row >= static_cast<int>(U.Copies.size())) return;
    TDSound& Copy = U.Copies[static_cast<std::size_t>(Row)];
    // The wave is read at once and kept in the copy, so that ApplySoundWindow can move it into the
    // event instead of reading the file again.
    Copy.Wave = ReadWave(FileName);
    Copy.FileName = FileName;
    UpdateSoundInfo(Copy);
    U.Changed = true;
}

// The frequency is handed over as text because the combo box also accepts typed values.
TSoundWindowState SoundWindowStateFromSettings() {
    const TSoundSettings& S = SoundSettings();
    return {S.Enabled, S.Music, S.Reduce, S.Bits16, std::to_string(S.Frequency), S.Stereo};
}

void ApplySoundWindow(const TSoundWindowState& State) {
    TSoundUnit& U = Unit();
    TSoundSettings& S = U.Settings;
    if (U.Player) {
        TParserMessages Messages;
        // Text without a value gives the present frequency back. The messages are not used here,
        // as ComboBoxFrequencyChange shows them in the window.
        const S4 Frequency = ParseFrequency(State.FrequencyText, S.Frequency, Messages);
        S.Reduce = State.Reduce;
        // The device is closed and reopened only when one of these four differs, so applying other
        // changes does not reopen it. Reduce is left out because it is looked up at each play.
        if (State.Sounds != S.Enabled || State.Bits16 != S.Bits16 || Frequency != S.Frequency ||
            State.Stereo != S.Stereo) {
            S.Enabled = State.Sounds;
            S.Bits16 = State.Bits16;
            S.Frequency = Frequency;
            S.Stereo = State.Stereo;
            ApplySoundQuality();
        }
    }
    if (State.Sounds != S.Enabled) {
        S.Enabled = State.Sounds;
        if (U.Player) {
            if (S.Enabled)
                U.Player->Open();
            else
                U.Player->Close();
        }
    }
    S.Music = State.Music;
    const std::size_t Count = std::min(U.Events.size(), U.Copies.size());
    for (std::size_t I = 0; I < Count; ++I) {
        TSound& Event = U.Events[I];
        TDSound& Copy = U.Copies[I];
        Event.FileName = Copy.FileName;
        // Done for every event, changed or not: the old wave leaves the player and Used is
        // cleared.
        FreeEventWave(Event);
        if (Copy.Wave)
            Event.Wave = std::move(Copy.Wave);
        else if (!Event.FileName.empty())
            Event.Wave = ReadWave(Event.FileName);
        Event.Enabled = Copy.Enabled;
    }
}

// Registering first makes the window show the stored settings even when no sound has been played
// yet.
void ShowSoundsDialog() {
    EnsureRegistered();
    TComponentPtr<TfSounds> Form = MakeForm<TfSounds>();
    Form->DViewSounds->SetRowCount(static_cast<int>(SoundEvents().size()));
    Form->ShowModal();
}

namespace {

// With Toggle the button holds its pressed state, which ButtonApplyClick reads through Down(). The
// bounds are a start value that the callers or FormResize replace.
TDButton* MakeButton(TfSounds& Form, TWinControl& Parent, const char* Name, const char* Caption, bool Toggle) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Parent);
    Button->SetCaption(Caption);
    Button->SetAutoChange(Toggle);
    Button->SetBounds(0, 0, 76, 24);
    return Button;
}

TLabel* MakeLabel(TfSounds& Form, const char* Name, const char* Caption, int Left, int Top) {
    auto* Label = Form.Make<TLabel>();
    Label->SetName(Name);
    Label->SetParent(&Form);
    Label->SetCaption(Caption);
    Label->SetLeft(Left);
    Label->SetTop(Top);
    return Label;
}

// Tag carries the TSoundAction of the item, from which Select1Click tells what to do.
TMenuItem* MakeItem(TPopupMenu& Menu, const char* Name, const char* Caption, int Tag) {
    TMenuItem* Item = Menu.Items()->Add(Caption);
    Item->SetName(Name);
    Item->Tag = Tag;
    return Item;
}

} // namespace

// Builds the controls and connects the handlers. Everything that depends on the settings waits for
// FormCreate and Init.
TfSounds::TfSounds(TComponent* Owner) : TDForm(Owner) {
    SetName("fSounds");
    SetCaption("Sounds");
    SetBorderStyle(bsSizeable);
    SetPosition(poMainFormCenter);
    SetClientSize(458, 360);
    SetConstraints({458, 160});
    TFont Font;
    Font.Name = "MS Sans Serif";
    Font.SetSize(8);
    SetFont(Font);

    LabelSQ = MakeLabel(*this, "LabelSQ", "&Sound Quality:", 8, 8);
    BevelSQ = Make<TPanel>();
    BevelSQ->SetName("BevelSQ");
    BevelSQ->SetParent(this);
    BevelSQ->SetBevelOuter(bvLowered);
    BevelSQ->SetBounds(8, 24, 442, 64);
    ButtonReduce = MakeButton(*this, *BevelSQ, "ButtonReduce", "&Reduce More Sounds at Time", true);
    ButtonReduce->SetBounds(8, 6, 201, 24);
    ButtonStereo = MakeButton(*this, *BevelSQ, "ButtonStereo", "&Stereo Channels", true);
    ButtonStereo->SetBounds(217, 6, 145, 24);
    Button16bits = MakeButton(*this, *BevelSQ, "Button16bits", "&Use 16 bits Samples", true);
    Button16bits->SetBounds(8, 34, 201, 24);
    LabelFrequency = Make<TLabel>();
    LabelFrequency->SetName("LabelFrequency");
    LabelFrequency->SetParent(BevelSQ);
    LabelFrequency->SetCaption("Frequency");
    LabelFrequency->SetLeft(217);
    LabelFrequency->SetTop(38);
    ComboBoxFrequency = Make<TComboBox>();
    ComboBoxFrequency->SetName("ComboBoxFrequency");
    ComboBoxFrequency->SetParent(BevelSQ);
    ComboBoxFrequency->SetStyle(csDropDown);
    ComboBoxFrequency->SetItems({"11025", "22050", "33075", "44100", "48000", "96000", "192000"});
    ComboBoxFrequency->SetBounds(281, 35, 81, 21);
    ComboBoxFrequency->OnChange = [this](TObject* Sender) { ComboBoxFrequencyChange(Sender); };

    DViewSounds = Make<TDView>();
    DViewSounds->SetName("DViewSounds");
    DViewSounds->SetParent(this);
    DViewSounds->SetBounds(8, 96, 442, 220);

    PopupMenuSounds = Make<TPopupMenu>();
    PopupMenuSounds->SetName("PopupMenuSounds");
    Preview1 = MakeItem(*PopupMenuSounds, "Preview1", "Preview", saPreview);
    Preview1->Default = true;
    PopupMenuSounds->Items()->Add("-");
    Enable1 = MakeItem(*PopupMenuSounds, "Enable1", "Enable", saEnable);
    Disable1 = MakeItem(*PopupMenuSounds, "Disable1", "Disable", saDisable);
    PopupMenuSounds->Items()->Add("-");
    Select1 = MakeItem(*PopupMenuSounds, "Select1", "Select...", saSelect);
    SetDefault1 = MakeItem(*PopupMenuSounds, "SetDefault1", "Set Default", saSetDefault);
    SetBeep1 = MakeItem(*PopupMenuSounds, "SetBeep1", "Set Beep", saSetBeep);
    // The action items share one handler and differ only in their Tag; the separators get none.
    for (TMenuItem* Item : {Preview1, Enable1, Disable1, Select1, SetDefault1, SetBeep1})
        Item->OnClick = [this](TObject* Sender) { Select1Click(Sender); };
    PopupMenuSounds->OnPopup = [this](TObject* Sender) { PopupMenuSoundsPopup(Sender); };

    ButtonSounds = MakeButton(*this, *this, "ButtonSounds", "&Sounds", true);
    ButtonMusic = MakeButton(*this, *this, "ButtonMusic", "&Music", true);
    ButtonOK = MakeButton(*this, *this, "ButtonOK", "&OK", false);
    ButtonOK->SetDefault(true);
    ButtonCancel = MakeButton(*this, *this, "ButtonCancel", "&Cancel", false);
    ButtonCancel->SetCancel(true);
    ButtonApply = MakeButton(*this, *this, "ButtonApply", "&Apply", false);

    ButtonOK->OnClick = [this](TObject* Sender) { ButtonOKClick(Sender); };
    ButtonCancel->OnClick = [this](TObject* Sender) { ButtonCancelClick(Sender); };
    ButtonApply->OnClick = [this](TObject* Sender) { ButtonApplyClick(Sender); };
    DViewSounds->OnDblClick = [this](TObject* Sender) { DViewSoundsDblClick(Sender); };
    DViewSounds->OnGetData = [this](TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect) {
        DViewSoundsGetData(Sender, Data, ColIndex, RowIndex, Rect);
    };
    DViewSounds->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
        if (Button != mbRight) return;
        const TPoint P = DViewSounds->ClientToScreen({X, Y});
        PopupMenuSounds->Popup(P.X, P.Y);
    };
    // The form's own events are connected last, since their handlers use the controls made above.
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    OnResize = [this](TObject* Sender) { FormResize(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

// Covers the case that FormDestroy has not run: the hook and the registered procedure both hold
// this window's address. After FormDestroy both are already cleared and nothing happens here.
TfSounds::~TfSounds() {
    if (Unit().WindowInit) Unit().WindowInit = nullptr;
    if (FRegistered && MainIni()) MainIni()->UnregisterRW(TRWOptions::Of<&TfSounds::RWOptions>(this));
}

void TfSounds::FormCreate(TObject*) {
    SetBackground(baGradient);
    OwnerDrawMenu(PopupMenuSounds);
    // The file name column takes what the fixed ones leave: 114 + 56 + 64 = 234, so a view 442
    // wide gives it 208.
    DViewSounds->AddColumns(
        {{"Event", 114}, {"Enabled", 56}, {"File Name", DViewSounds->Width() - 234}, {"Length", 64}});
    DViewSounds->SetRowCount(static_cast<int>(SoundEvents().size()));
    if (MainIni()) {
        FRegistered = true;
        // Follows AddColumns because RWOptions serializes the view, which should have its columns
        // by then.
        MainIni()->RegisterRW(TRWOptions::Of<&TfSounds::RWOptions>(this));
    }
    // Without a player only the list and the bottom buttons remain. The hidden toggles still carry
    // the values set by Init, so applying the window does not alter those settings.
    const bool WithPlayer = WavePlayer() != nullptr;
    for (TControl* C : std::initializer_list<TControl*>{LabelSQ, BevelSQ, ButtonSounds, ButtonMusic, ButtonReduce,
                                                        Button16bits, LabelFrequency, ComboBoxFrequency, ButtonStereo})
        C->SetVisible(WithPlayer);
    Unit().WindowInit = [this] { Init(); };
    if (Dictionary()) Dictionary()->TranslateForm(this);
    FormResize(this);
}

void TfSounds::FormDestroy(TObject*) {
    Unit().WindowInit = nullptr;
    if (FRegistered && MainIni()) MainIni()->UnregisterRW(TRWOptions::Of<&TfSounds::RWOptions>(this));
    // Keeps the destructor from unregistering a second time.
    FRegistered = false;
}

void TfSounds::RWOptions(bool Save) {
    if (!MainIni()) return;
    MainIni()->RWFormPos(this, Save);
    DViewSounds->Serialize(*MainIni(), Save);
}

void TfSounds::FormResize(TObject*) {
    TControl* const Buttons[] = {ButtonOK, ButtonCancel, ButtonApply};
    // Must come first: the toggles take their top from ButtonOK, and the list ends 8 above
    // ButtonCancel.
    PlaceButtons(Buttons, ClientWidth(), ClientHeight());
    ButtonSounds->SetBounds(8, ButtonOK->Top(), ButtonSounds->Width(), ButtonSounds->Height());
    ButtonMusic->SetBounds(ButtonSounds->Left() + ButtonSounds->Width() + 8, ButtonOK->Top(), ButtonMusic->Width(),
                           ButtonMusic->Height());
    BevelSQ->SetBounds(8, 24, std::max(ClientWidth() - 16, 1), BevelSQ->Height());
    // With the panel shown the list starts at 24 + 64 + 8 = 96; without a player it moves up into
    // the hidden panel's place.
    const int Top = WavePlayer() ? BevelSQ->Top() + BevelSQ->Height() + 8 : 8;
    const int Bottom = ButtonCancel->Top() - 8;
    // The lower bound of 1 keeps width and height positive in a very small window.
    DViewSounds->SetBounds(8, Top, std::max(ClientWidth() - 16, 1), std::max(Bottom - Top, 1));
}

void TfSounds::FormShow(TObject*) {
    Init();
}

// Runs when the window is shown and again whenever the options are read while it exists.
void TfSounds::Init() {
    const TSoundWindowState State = SoundWindowStateFromSettings();
    ButtonReduce->SetDown(State.Reduce);
    ButtonStereo->SetDown(State.Stereo);
    Button16bits->SetDown(State.Bits16);
    ButtonSounds->SetDown(State.Sounds);
    ButtonMusic->SetDown(State.Music);
    ComboBoxFrequency->SetText(State.FrequencyText);
    // Called directly, so the mark and the hint fit the new text whether or not SetText raises
    // OnChange.
    ComboBoxFrequencyChange(ComboBoxFrequency);
    InitSoundCopies();
    DViewSounds->SetRowCount(static_cast<int>(SoundEvents().size()));
    DViewSounds->DataChanged();
    DViewSounds->Invalidate();
}

// Mixes two sources: name and Used come from the event, while switch, file and length come from
// the copy and so show unapplied edits.
void TfSounds::DViewSoundsGetData(TObject*, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect) {
    if (RowIndex < 0 || RowIndex >= static_cast<int>(SoundEvents().size()) ||
        RowIndex >= static_cast<int>(SoundCopies().size()))
        return;
    const TSound& Event = SoundEvents()[static_cast<std::size_t>(RowIndex)];
    const TDSound& Copy = SoundCopies()[static_cast<std::size_t>(RowIndex)];
    // An empty Rect is taken as a request for the text alone, and the canvas is then left
    // untouched.
    const bool Painting = Rect.Right > Rect.Left;
    // Bold marks an event whose present wave has gone to the player. A struck-out name means
    // disabled, a struck-out file name means that the file was not found.
    TFontStyles Style = Event.Used ? fsBold : 0;
    switch (ColIndex) {
    case 0:
        Data = Event.Name;
        if (!Copy.Enabled) Style |= fsStrikeOut;
        break;
    case 1: Data = TranslateText(Copy.Enabled ? "Yes" : "No"); break;
    case 2:
        Data = Copy.FileName;
        if (!Copy.Exists) Style |= fsStrikeOut;
        break;
    case 3: Data = DurationToText(Copy.Length, 0, 3, false, ofDisplay); break;
    default: break;
    }
    if (Painting) DViewSounds->Bitmap().Canvas().Font.Style = Style;
}

// Gives the selected rows in the order shown, leaving out those the filter hides. P is a place in
// the list and Row the event index: with Order {2, 0, 1} and rows 0 and 2 selected, the result is
// {2, 0}. With nothing selected the actual row is used, if it is valid.
std::vector<int> TfSounds::ActionRows() const {
    std::vector<int> Rows;
    const TArrayOfSG& Order = DViewSounds->RowOrder();
    const TArrayOfBG& Selected = DViewSounds->SelectedRows();
    for (int P = 0; P < DViewSounds->FilteredRowCount() && P < static_cast<int>(Order.size()); ++P) {
        const int Row = Order[static_cast<std::size_t>(P)];
        if (Row >= 0 && Row < static_cast<int>(Selected.size()) && Selected[static_cast<std::size_t>(Row)])
            Rows.push_back(Row);
    }
    if (Rows.empty() && DViewSounds->ActualRow() >= 0 &&
        DViewSounds->ActualRow() < static_cast<int>(SoundCopies().size()))
        Rows.push_back(DViewSounds->ActualRow());
    return Rows;
}

// The check marks describe the actual row only, although the chosen action applies to all rows
// from ActionRows.
void TfSounds::PopupMenuSoundsPopup(TObject*) {
    const int Row = DViewSounds->ActualRow();
    const bool Valid = Row >= 0 && Row < static_cast<int>(SoundCopies().size());
    Enable1->Enabled = Valid;
    Disable1->Enabled = Valid;
    if (Valid) {
        const bool Enabled = SoundCopies()[static_cast<std::size_t>(Row)].Enabled;
        Enable1->Checked = Enabled;
        Disable1->Checked = !Enabled;
    }
}

void TfSounds::Select1Click(TObject* Sender) {
    const auto* Item = dynamic_cast<const TComponent*>(Sender);
    // A sender that is no component falls back to the preview, which changes nothing.
    const auto Action = static_cast<TSoundAction>(Item ? Item->Tag : saPreview);
    const std::vector<int> Rows = ActionRows();
    bool Changed = false;
    if (Action == saSelect) {
        for (int Row : Rows) {
            // The dialog works on a local name, so cancelling it leaves the copy as it was.
            TFileName FileName = SoundCopies()[static_cast<std::size_t>(Row)].FileName;
            // Cancelling skips this row only; the dialog still opens for the next selected one.
            if (!SelectFileDialog(FileName, "", SoundWaveFilter() + "|" + AllFilesFilter(), false)) continue;
            SelectSoundFile(Row, FileName);
            Changed = true;
        }
    } else {
        Changed = ApplySoundAction(Action, Rows);
    }
    if (Changed) {
        DViewSounds->DataChanged();
        DViewSounds->Invalidate();
    }
}

// Previews the actual row alone, even when several are selected. The result is not needed, as a
// preview changes no copy.
void TfSounds::DViewSoundsDblClick(TObject*) {
    const int Row = DViewSounds->ActualRow();
    if (Row < 0 || Row >= static_cast<int>(SoundCopies().size())) return;
    const int Rows[] = {Row};
    ApplySoundAction(saPreview, Rows);
}

void TfSounds::ButtonApplyClick(TObject*) {
    TSoundWindowState State;
    State.Sounds = ButtonSounds->Down();
    State.Music = ButtonMusic->Down();
    State.Reduce = ButtonReduce->Down();
    State.Bits16 = Button16bits->Down();
    State.FrequencyText = ComboBoxFrequency->Text();
    State.Stereo = ButtonStereo->Down();
    ApplySoundWindow(State);
    // Marks the text again, because an unusable entry stays in the box after the settings have
    // been applied.
    ComboBoxFrequencyChange(ComboBoxFrequency);
    // The bold marks are out of date now, since applying has cleared Used for the events.
    DViewSounds->Invalidate();
}

// Parses for the messages alone and drops the value; the setting changes only when the window is
// applied.
void TfSounds::ComboBoxFrequencyChange(TObject*) {
    TParserMessages Messages;
    ParseFrequency(ComboBoxFrequency->Text(), SoundSettings().Frequency, Messages);
    MarkInvalidInput(*ComboBoxFrequency, !Messages.IsEmpty());
    ComboBoxFrequency->SetHint(Messages.ToString());
    ComboBoxFrequency->SetShowHint(!Messages.IsEmpty());
}

// Closes even when the frequency text gives no value; the former frequency then stays in force.
void TfSounds::ButtonOKClick(TObject* Sender) {
    ButtonApplyClick(Sender);
    ModalResult = mrOk;
    Close();
}

// Pending edits exist only in the copies, which the next Init overwrites. What an earlier Apply
// has taken over is not undone.
void TfSounds::ButtonCancelClick(TObject*) {
    ModalResult = mrCancel;
    Close();
}
