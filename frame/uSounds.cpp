#include "frame/uSounds.h"

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uMath.h"
#include "controls/uDButton.h"
#include "evaluator/uInputFormat.h"
#include "frame/uWavePlayer.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

const std::string Section = "Sounds";

struct TSoundUnit {
    std::vector<TSound> Events;
    std::vector<TDSound> Copies;
    TSoundSettings Settings;
    TWavePlayer* Player = nullptr;
    bool Registered = false;
    bool Changed = false;
    // The two-channel wave of the last play without a player.
    std::unique_ptr<TWave> LastStereo;
    // Re-reads the events into an open window (set while the window exists).
    std::function<void()> WindowInit;
};

TSoundUnit& Unit() {
    static TSoundUnit U;
    return U;
}

TRWOptions SoundOptionsProcedure() {
    return TRWOptions::Of<&RWSoundOptions>();
}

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
    Event.Used = false;
}

std::unique_ptr<TWave> ReadWave(const TFileName& FileName) {
    auto Wave = std::make_unique<TWave>();
    if (!FileName.empty()) Wave->ReadFromFile(ExpandPath(FileName));
    return Wave;
}

S4 ParseFrequency(const std::string& Text) {
    const S4 Value =
        ParseInteger(Text, ifDisplay, std::numeric_limits<S4>::min(), 22050, std::numeric_limits<S4>::max());
    return std::clamp(Value, SoundFrequencyMin, SoundFrequencyMax);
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

void AddSoundEvents(std::span<const std::string_view> Names, bool AddDisabled) {
    TSoundUnit& U = Unit();
    for (std::string_view Name : Names) {
        TSound Event;
        Event.Name = std::string(Name);
        if (Name != "Warning") Event.DefaultFileName = "Sounds/" + Event.Name + ".wav";
        Event.FileName = Event.DefaultFileName;
        Event.Enabled = !AddDisabled;
        U.Events.push_back(std::move(Event));
        U.Copies.emplace_back();
    }
}

void InstallButtonSounds() {
    const int Base = static_cast<int>(SoundEvents().size());
    AddSoundEvents(ButtonSoundEvents, true);
    SetButtonSoundHook([Base](int Index, int Position, int Span) { PlaySoundEvent(Base + Index, Position, Span); });
}

void PlaySoundEvent(int Index, S4 X, S4 Width) {
    TSoundUnit& U = Unit();
    if (!U.Settings.Enabled || U.Events.empty()) return;
    EnsureRegistered();
    if (Index < 0 || Index >= static_cast<int>(U.Events.size())) return;
    TSound& Event = U.Events[static_cast<std::size_t>(Index)];
    if (!Event.Enabled) return;
    // The beep: the default event sound of the program.
    if (Event.FileName.empty()) {
        PlayWinSound(snDefault);
        return;
    }
    if (!Event.Wave) Event.Wave = ReadWave(Event.FileName);
    if (Event.Wave->Data() == nullptr) return; // the reader has said why

    if (TWavePlayer* Player = U.Player) {
        if (U.Settings.Reduce && Event.Used) {
            if (Player->Contains(Event.Wave.get())) return;
            Event.Used = false;
        }
        TWaveGains Gains{512, 512};
        if (U.Settings.Stereo && X != NoSoundPosition && Width > 0) {
            const S8 C = DivideRounded64(S8(X) * 1024, Width);
            Gains = {static_cast<S4>((1024 - C) / 2), static_cast<S4>(C / 2)};
        }
        Player->Add(Event.Wave.get(), Gains, 1024);
        Event.Used = true;
        return;
    }

    S4 Left, Right;
    StereoGains(Left, Right, X, Width);
    StopSound();
    U.LastStereo.reset();
    U.LastStereo = Event.Wave->ConvertChannels(2, Left, Right);
    U.LastStereo->Play();
}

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

void RWSoundOptions(bool Save) {
    const std::unique_ptr<TDIniFile>& Ini = MainIni();
    if (!Ini) return;
    TSoundUnit& U = Unit();
    TSoundSettings& S = U.Settings;
    Ini->RWBool(Section, "Enabled", S.Enabled, Save);
    Ini->RWBool(Section, "Music", S.Music, Save);
    if (U.Player) {
        Ini->RWBool(Section, "Reduce", S.Reduce, Save);
        Ini->RWBool(Section, "16bits", S.Bits16, Save);
        Ini->RWNum(Section, "Frequency", S.Frequency, Save);
        Ini->RWBool(Section, "Stereo", S.Stereo, Save);
        // Only a read can change the quality; reopening the device on every save would only
        // interrupt what plays.
        if (!Save) {
            S.Frequency = std::clamp(S.Frequency, SoundFrequencyMin, SoundFrequencyMax);
            ApplySoundQuality();
        }
    }
    if (!Save || U.Changed) {
        for (TSound& Event : U.Events) {
            const TFileName Before = Event.FileName;
            Ini->RWFileName(Section, Event.Name, Event.FileName, Save);
            Ini->RWBool(Section, Event.Name + " Enabled", Event.Enabled, Save);
            if (Event.FileName != Before) FreeEventWave(Event);
        }
    }
    if (!Save && U.WindowInit) U.WindowInit();
}

void FreeSoundEvents() {
    TSoundUnit& U = Unit();
    StopSound();
    if (U.Registered) {
        U.Registered = false;
        if (MainIni()) MainIni()->UnregisterRW(SoundOptionsProcedure());
    }
    for (TSound& Event : U.Events) FreeEventWave(Event);
    U.Events.clear();
    U.Copies.clear();
    U.LastStereo.reset();
    // The flag belongs to the events just written.
    U.Changed = false;
    SetButtonSoundHook(nullptr);
}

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

void UpdateSoundInfo(TDSound& Copy) {
    Copy.Exists = !Copy.FileName.empty() && ExpandedFileExists(Copy.FileName);
    Copy.Length = 0;
    if (!Copy.Exists) return;
    TWave Wave;
    Wave.WithoutData = true;
    if (Wave.ReadFromFile(ExpandPath(Copy.FileName))) Copy.Length = Wave.Length();
}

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
            Copy.FileName = U.Events[static_cast<std::size_t>(Row)].DefaultFileName;
            UpdateSoundInfo(Copy);
            break;
        case saSetBeep:
            Copy.FileName.clear();
            UpdateSoundInfo(Copy);
            break;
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
    Copy.Wave = ReadWave(FileName);
    Copy.FileName = FileName;
    UpdateSoundInfo(Copy);
    U.Changed = true;
}

TSoundWindowState SoundWindowStateFromSettings() {
    const TSoundSettings& S = SoundSettings();
    return {S.Enabled, S.Music, S.Reduce, S.Bits16, std::to_string(S.Frequency), S.Stereo};
}

void ApplySoundWindow(const TSoundWindowState& State) {
    TSoundUnit& U = Unit();
    TSoundSettings& S = U.Settings;
    if (U.Player) {
        const S4 Frequency = ParseFrequency(State.FrequencyText);
        S.Reduce = State.Reduce;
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
        FreeEventWave(Event);
        if (Copy.Wave)
            Event.Wave = std::move(Copy.Wave);
        else if (!Event.FileName.empty())
            Event.Wave = ReadWave(Event.FileName);
        Event.Enabled = Copy.Enabled;
    }
}

void ShowSoundsDialog() {
    EnsureRegistered();
}
