#pragma once

// Named sound events: short sounds that controls play (the button's press and release), their
// settings in the options file (section "Sounds"), the routine that plays one event with a stereo
// position, and the Sounds window in which the user enables, previews and re-assigns events.
//
// An event plays through the wave player when a program has installed one (SetWavePlayer), mixed
// with the other sounds; otherwise its wave is converted to two channels at the stereo gains and
// played alone. The settings procedure registers with the options file on the first play or the
// first showing of the window.

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "frame/uWave.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TWavePlayer;
class TDButton;
class TDView;
class TLabel;
class TPanel;
class TComboBox;
class TPopupMenu;
class TMenuItem;

// One event.
struct TSound {
    // Loaded from FileName on first play.
    std::unique_ptr<TWave> Wave;
    bool Enabled = true;
    // Handed to the wave player and not finished yet.
    bool Used = false;
    std::string Name;
    // A stored path (relative to the program folder).
    TFileName FileName;
    // "Sounds/" name ".wav"; empty for "Warning".
    TFileName DefaultFileName;
};

// The Sounds window's working copy of one event (same index).
struct TDSound {
    // Chosen by "Select...", handed to the event by Apply.
    std::unique_ptr<TWave> Wave;
    bool Enabled = true;
    bool Exists = false;
    // Milliseconds, 0 when the file does not exist.
    U4 Length = 0;
    TFileName FileName;
};

std::vector<TSound>& SoundEvents();
std::vector<TDSound>& SoundCopies();

// The settings, with their defaults.
struct TSoundSettings {
    bool Enabled = true;
    // Kept and edited only.
    bool Music = true;
    // With a player: an event still playing is not started again.
    bool Reduce = true;
    bool Bits16 = true;
    S4 Frequency = 22050;
    bool Stereo = true;
};
TSoundSettings& SoundSettings();

inline constexpr S4 SoundFrequencyMin = 100;
inline constexpr S4 SoundFrequencyMax = 100000;
// A position for PlaySoundEvent that stands for none (the player's road then plays centred).
inline constexpr S4 NoSoundPosition = 2147483647;

// The optional wave player: the program creates it and keeps it alive until FreeSoundEvents.
// A seam of the design itself: the player's road stays whole though neither program installs one.
void SetWavePlayer(TWavePlayer* Player);
TWavePlayer* WavePlayer();

// Appends one event and one working copy per name, enabled unless AddDisabled.
void AddSoundEvents(std::span<const std::string_view> Names, bool AddDisabled);
// Adds the button's events ("BDown", "BUp", disabled) and installs the button's sound hook; the
// frame's start calls it once.
void InstallButtonSounds();
// Plays event Index at X within an area Width wide (Width > 0).
void PlaySoundEvent(int Index, S4 X, S4 Width);
// With a player: reopens it with the quality settings (opened only while sounds are enabled).
void ApplySoundQuality();
// Stops sound, frees the window, unregisters the settings (which writes them), frees every wave
// and empties the lists. The frame's end calls it before the options file goes.
void FreeSoundEvents();
// The settings procedure of the options file.
void RWSoundOptions(bool Save);
bool SoundOptionsRegistered();
// The window changed an event since start (then every event's keys are written).
bool SoundEventsChanged();

// The working copies, as the window uses them (also without a window).

// Every copy takes its event's file name and state, without wave.
void InitSoundCopies();
// Exists and Length of the copy's file (its header only).
void UpdateSoundInfo(TDSound& Copy);
// The window's actions by menu tag on copies by data index; 0 previews, 1 enables, 2 disables,
// 4 sets the default file, 5 the beep (no file). 3 ("Select...") needs the file dialog and is
// the window's. True when a copy changed (then the changed flag is set).
enum TSoundAction : U1 { saPreview, saEnable, saDisable, saSelect, saSetDefault, saSetBeep };
bool ApplySoundAction(TSoundAction Action, std::span<const int> Rows);
// Gives a copy the wave and file of a chosen file (the "Select..." step after the dialog).
void SelectSoundFile(int Row, const TFileName& FileName);

// The window's controls as Apply reads them.
struct TSoundWindowState {
    bool Sounds = true;
    bool Music = true;
    bool Reduce = true;
    bool Bits16 = true;
    std::string FrequencyText = "22050";
    bool Stereo = true;
};
// The settings as the window shows them.
TSoundWindowState SoundWindowStateFromSettings();
// Stores the window's settings and hands every copy's file and state to its event. A frequency
// out of range is clamped; a frequency text that gives no value keeps the previous frequency
// (the window shows the text marked, with the reason as its hint).
void ApplySoundWindow(const TSoundWindowState& State);

// Shows the Sounds window modally and frees it afterwards.
void ShowSoundsDialog();

// The Sounds window. The sound-quality controls show only while a wave player exists.
class TfSounds : public TDForm {
public:
    explicit TfSounds(TComponent* Owner);
    ~TfSounds() override;

    TLabel* LabelSQ;
    TPanel* BevelSQ;
    TDButton* ButtonReduce;
    TDButton* ButtonStereo;
    TDButton* Button16bits;
    TLabel* LabelFrequency;
    TComboBox* ComboBoxFrequency;
    TDView* DViewSounds;
    TPopupMenu* PopupMenuSounds;
    TMenuItem* Preview1;
    TMenuItem* Enable1;
    TMenuItem* Disable1;
    TMenuItem* Select1;
    TMenuItem* SetDefault1;
    TMenuItem* SetBeep1;
    TDButton* ButtonSounds;
    TDButton* ButtonMusic;
    TDButton* ButtonOK;
    TDButton* ButtonCancel;
    TDButton* ButtonApply;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormShow(TObject* Sender);
    void ButtonOKClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);
    void ButtonApplyClick(TObject* Sender);
    void DViewSoundsDblClick(TObject* Sender);
    void DViewSoundsGetData(TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect);
    void PopupMenuSoundsPopup(TObject* Sender);
    void Select1Click(TObject* Sender);
    // Marks a frequency text that is not taken as it stands, with the parser's messages as the hint.
    void ComboBoxFrequencyChange(TObject* Sender);
    // The controls and the working copies from the settings and the events.
    void Init();
    void RWOptions(bool Save);

    // The data rows an action of the popup menu works on: the selected ones in the shown order,
    // else the current row.
    std::vector<int> ActionRows() const;

private:
    bool FRegistered = false;
};
