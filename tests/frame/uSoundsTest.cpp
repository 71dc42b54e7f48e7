/*
 * Checks the sound events, their stored settings, playing with and without a wave player, and the
 * sound window. Playing goes from an event's file to a loaded wave and then to the player, or to
 * the platform's audio when no player is set; the first play also registers the settings with the
 * options file. The window works on copies of the events, which reach the events only when
 * applied. Events, settings, player and options file are global, so the fixture resets them around
 * each test and releases the settings before the options file goes.
 */
#include "frame/uSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "evaluator/uInputFormat.h"
#include "frame/uWavePlayer.h"
#include "graphics/uColor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Audio.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "tests/frame/WaveFiles.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

using W = TWaveBytes;

// Ding gets a default file and Warning none, so both kinds of event are covered.
constexpr std::string_view TestEvents[] = {"Ding", "Warning"};

// A private options file and fresh unit state for each test.
class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        // Nothing of these tests may reach a real sound device.
        platform::ShutdownAudio();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        Reset();
        MainIni() = std::make_unique<TDIniFile>(Folder / "Test.ini");
        AddSoundEvents(TestEvents, false);
        // Two mono 16 bit frames at 8000 Hz: short enough to check sample by sample, with a sign
        // change that shows a swapped or lost frame.
        WriteAll(Folder / "ding.wav", W().Riff().Fmt(1, 1, 8000, 16).Chunk("data", W::S16({8000, -8000})).Bytes());
        SoundEvents()[0].FileName = Folder / "ding.wav";
    }
    void TearDown() override {
        // Freeing the events writes the settings and unregisters them, so the options file has to
        // exist until Reset is done.
        Reset();
        MainIni().reset();
    }
    // The tests' players are gone by now: the unit must not reach them.
    static void Reset() {
        SetWavePlayer(nullptr);
        FreeSoundEvents();
        // Comes after FreeSoundEvents, which may still store the settings: cleared earlier, the
        // defaults would be written instead.
        SoundSettings() = {};
    }
    // The keys of the section as the options file holds them after a save.
    TArrayOfString StoredKeys() {
        RWSoundOptions(true);
        TArrayOfString Keys;
        // ReadSection fills in whole lines, key and value, such as Music=0.
        MainIni()->ReadSection("Sounds", Keys);
        return Keys;
    }

    TTempFolder Folder;
    TMessageScript Script;
};

// Calls FillBuffer by hand, so a test gets the mixed samples at once and without an audio device.
class TTestPlayer : public TWavePlayer {
public:
    std::vector<int> Mix(U4 Frames) {
        // 16 bit samples take two bytes: 3 frames of 2 channels are 12 bytes and come back as 6
        // numbers, left and right in turn.
        std::vector<U1> Buffer(std::size_t(Frames) * Channels * 2);
        FillBuffer(Buffer.data(), static_cast<U4>(Buffer.size()));
        std::vector<int> Out(Buffer.size() / 2);
        for (std::size_t I = 0; I < Out.size(); ++I) {
            S2 V;
            std::memcpy(&V, &Buffer[2 * I], 2);
            Out[I] = V;
        }
        return Out;
    }
};

TEST_F(Sounds, EventsGetTheirDefaultFiles) {
    // A reference to the unit's own list, so the two button events added below show up in it.
    const std::vector<TSound>& Events = SoundEvents();
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].DefaultFileName, "Sounds/Ding.wav");
    EXPECT_TRUE(Events[0].Enabled);
    EXPECT_EQ(Events[1].DefaultFileName, "");
    EXPECT_EQ(Events[1].FileName, "");
    EXPECT_EQ(SoundCopies().size(), 2u);
    InstallButtonSounds();
    ASSERT_EQ(Events.size(), 4u);
    EXPECT_EQ(Events[2].Name, "BDown");
    EXPECT_EQ(Events[3].FileName, "Sounds/BUp.wav");
    EXPECT_FALSE(Events[2].Enabled);
    EXPECT_FALSE(Events[3].Enabled);
}

TEST_F(Sounds, DisabledSoundsLoadNothing) {
    SoundSettings().Enabled = false;
    // The main switch is looked at before the registration, so this play returns without
    // registering the settings.
    PlaySoundEvent(0, 0, 100);
    EXPECT_FALSE(SoundEvents()[0].Wave);
    EXPECT_FALSE(SoundOptionsRegistered());
    SoundSettings().Enabled = true;
    SoundEvents()[0].Enabled = false;
    // A disabled event stops the play later, after the registration.
    PlaySoundEvent(0, 0, 100);
    EXPECT_FALSE(SoundEvents()[0].Wave);
    // The first play registers the settings.
    EXPECT_TRUE(SoundOptionsRegistered());
    PlaySoundEvent(7, 0, 100);
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(Sounds, StoredDisabledSoundsStopTheFirstPlay) {
    // The switch is on in memory and off in the file, so the play has to read the file before it
    // decides.
    WriteAll(Folder / "Test.ini", "[Sounds]\r\nEnabled=0\r\n");
    MainIni() = std::make_unique<TDIniFile>(Folder / "Test.ini");
    TTestPlayer Player;
    SetWavePlayer(&Player);
    PlaySoundEvent(0, 0, 100);
    EXPECT_TRUE(SoundOptionsRegistered());
    EXPECT_FALSE(SoundSettings().Enabled);
    EXPECT_FALSE(SoundEvents()[0].Wave) << "the first play of the run loaded its wave";
    EXPECT_FALSE(SoundEvents()[0].Used);
    EXPECT_EQ(Player.MixCount(), 0);
    SetWavePlayer(nullptr);
}

TEST_F(Sounds, PlayerGetsTheEventAtItsPosition) {
    // Without an options file nothing reads the quality settings into the player and opens it,
    // so the test alone fills its buffers.
    MainIni().reset();
    TTestPlayer Player;
    // The player's rate equals that of ding.wav, so one wave frame gives one output frame.
    Player.SampleRate = 8000;
    Player.Channels = 2;
    SetWavePlayer(&Player);
    // The centre is a quarter of full scale on each side; 8000 * 256 / 1024 = 2000.
    PlaySoundEvent(0, 50, 100);
    ASSERT_TRUE(SoundEvents()[0].Wave);
    EXPECT_TRUE(SoundEvents()[0].Used);
    EXPECT_TRUE(Player.Contains(SoundEvents()[0].Wave.get()));
    // Still playing: not started again.
    PlaySoundEvent(0, 0, 100);
    // A restart or a second copy would change these sums; the third frame is silent because the
    // wave has two.
    EXPECT_EQ(Player.Mix(3), (std::vector<int>{2000, 2000, -2000, -2000, 0, 0}));
    // Finished: with Reduce the next play starts it again, now at the left edge.
    PlaySoundEvent(0, 0, 100);
    // At the left edge the left side gets half of full scale, 8000 * 512 / 1024 = 4000, and the
    // right side nothing.
    EXPECT_EQ(Player.Mix(3), (std::vector<int>{4000, 0, -4000, 0, 0, 0}));
    SoundSettings().Stereo = false;
    PlaySoundEvent(0, 0, 100);
    // Without Stereo the position 0 has no effect and both sides get the half.
    EXPECT_EQ(Player.Mix(3), (std::vector<int>{4000, 4000, -4000, -4000, 0, 0}));
    SoundSettings().Stereo = true;
    PlaySoundEvent(0, NoSoundPosition, 100);
    EXPECT_EQ(Player.Mix(1), (std::vector<int>{4000, 4000}));
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(Sounds, WithoutPlayerTheTwoChannelWavePlays) {
    platform::ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (Folder / "out.raw").c_str(), 1);
    // SDL reads the two variables when audio starts, so they are set first; its disk driver writes
    // the samples to out.raw.
    ASSERT_EQ(platform::StartAudio(), platform::AudioOk)
        << "SDL's disk driver did not start: " << platform::LastAudioError();
    PlaySoundEvent(0, 0, 100);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::PendingSampleBytes() > 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Shutting down comes before reading so that the file is complete.
    platform::ShutdownAudio();
    EXPECT_TRUE(Script.Posted.empty());
    // All left: the right channel is silent.
    EXPECT_EQ(FromFirstSound(ReadAll(Folder / "out.raw"), 4).substr(0, 8), W::S16({8000, 0, -8000, 0}));
}

TEST_F(Sounds, SettingsRoundTrip) {
    PlaySoundEvent(0, 0, 1); // registers
    ASSERT_TRUE(SoundOptionsRegistered());
    SoundSettings().Music = false;
    // Before the window changed an event only the two switches are stored.
    EXPECT_EQ(StoredKeys(), (TArrayOfString{"Enabled=1", "Music=0"}));

    InitSoundCopies();
    const int Rows[] = {0};
    EXPECT_TRUE(ApplySoundAction(saDisable, Rows));
    // The change noted by the action is what makes the next save store a file name and a switch
    // for each event.
    EXPECT_TRUE(SoundEventsChanged());
    // Applying carries the copies' values to the events; the action alone changed just the copy.
    ApplySoundWindow(SoundWindowStateFromSettings());
    EXPECT_FALSE(SoundEvents()[0].Enabled);
    const TArrayOfString Keys = StoredKeys();
    ASSERT_EQ(Keys.size(), 6u) << ::testing::PrintToString(Keys);
    EXPECT_EQ(Keys[2], "Ding=" + Folder / "ding.wav");
    EXPECT_EQ(Keys[3], "Ding Enabled=0");
    EXPECT_EQ(Keys[4], "Warning=");
    EXPECT_EQ(Keys[5], "Warning Enabled=1");

    // Reading gives every value back; a changed file name drops the loaded wave.
    SoundEvents()[0].Wave = std::make_unique<TWave>();
    // These values differ from the stored ones, so the checks below fail if the read leaves one
    // out.
    SoundEvents()[0].Enabled = true;
    SoundEvents()[0].FileName = "other.wav";
    SoundSettings().Music = true;
    RWSoundOptions(false);
    EXPECT_FALSE(SoundSettings().Music);
    EXPECT_FALSE(SoundEvents()[0].Enabled);
    EXPECT_EQ(SoundEvents()[0].FileName, Folder / "ding.wav");
    EXPECT_FALSE(SoundEvents()[0].Wave);

    // The end writes the settings once more and lets go of them.
    FreeSoundEvents();
    EXPECT_FALSE(SoundOptionsRegistered());
    EXPECT_EQ(MainIni()->RegisteredCount(), 0);
}

TEST_F(Sounds, QualitySettingsOnlyWithPlayer) {
    TWavePlayer Player;
    SetWavePlayer(&Player);
    SoundSettings().Enabled = false; // the player stays closed
    MainIni()->WriteString("Sounds", "Frequency", "5");
    MainIni()->WriteString("Sounds", "Stereo", "0");
    // Reading brings 5 up to the lower limit of 100 and passes rate and channels on to the player.
    RWSoundOptions(false);
    EXPECT_EQ(SoundSettings().Frequency, 100);
    EXPECT_FALSE(SoundSettings().Stereo);
    EXPECT_EQ(Player.SampleRate, 100u);
    EXPECT_EQ(Player.Channels, 1);
    EXPECT_FALSE(Player.Active());

    TSoundWindowState State = SoundWindowStateFromSettings();
    // The text is evaluated as an expression, 2*11025 = 22050, and the result is held within 100
    // to 100000.
    for (auto [Text, Stored] : {std::pair{"50", 100}, {"200000", 100000}, {"44100", 44100}, {"2*11025", 22050}}) {
        State.FrequencyText = Text;
        ApplySoundWindow(State);
        EXPECT_EQ(SoundSettings().Frequency, Stored) << Text;
    }
    // A text that gives no frequency keeps the one before; the other settings still apply.
    State.FrequencyText = "44100";
    ApplySoundWindow(State);
    for (const char* Text : {"fast", "ln(0)", "x", "sqrt(0-1)", ""}) {
        State.FrequencyText = Text;
        // Music flips with each text, which shows that the rest of the state is applied each time.
        State.Music = !State.Music;
        EXPECT_NO_THROW(ApplySoundWindow(State)) << Text;
        EXPECT_EQ(SoundSettings().Frequency, 44100) << Text;
        EXPECT_EQ(SoundSettings().Music, State.Music) << Text;
    }
    State.FrequencyText = "22050";
    State.Music = true;
    ApplySoundWindow(State);

    // Emptied so that the keys found are those of this save. The player adds the four keys after
    // Music, and no event keys appear because no event was changed.
    MainIni()->EmptySection("Sounds");
    TArrayOfString Keys = StoredKeys();
    EXPECT_EQ(Keys, (TArrayOfString{"Enabled=0", "Music=1", "Reduce=1", "16bits=1", "Frequency=22050", "Stereo=0"}));
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(Sounds, WindowActionsOnCopies) {
    // 44100 frames of 2 channels and 2 bytes are 176400 bytes, one second, hence the length of
    // 1000 ms.
    WriteAll(Folder / "long.wav", W().Riff().Fmt(1, 2, 44100, 16).Chunk("data", std::string(176400, '\0')).Bytes());
    InitSoundCopies();
    std::vector<TDSound>& Copies = SoundCopies();
    EXPECT_TRUE(Copies[0].Exists);
    EXPECT_EQ(Copies[0].Length, 0u); // two frames at 8000 Hz, rounded
    EXPECT_FALSE(Copies[1].Exists);

    SelectSoundFile(1, Folder / "long.wav");
    EXPECT_TRUE(Copies[1].Exists);
    EXPECT_EQ(Copies[1].Length, 1000u);
    ASSERT_TRUE(Copies[1].Wave);
    const TWave* Chosen = Copies[1].Wave.get();

    const int Both[] = {0, 1, 9};
    EXPECT_TRUE(ApplySoundAction(saSetDefault, Both));
    EXPECT_EQ(Copies[0].FileName, "Sounds/Ding.wav");
    // The test folders hold no such file, so the copy loses its length too.
    EXPECT_FALSE(Copies[0].Exists);
    EXPECT_EQ(Copies[0].Length, 0u);
    const int First[] = {0};
    EXPECT_TRUE(ApplySoundAction(saSetBeep, First));
    EXPECT_FALSE(ApplySoundAction(saPreview, {}));

    ApplySoundWindow(SoundWindowStateFromSettings());
    // The beep has no file and no wave; the chosen wave went to its event.
    EXPECT_EQ(SoundEvents()[0].FileName, "");
    EXPECT_FALSE(SoundEvents()[0].Wave);
    EXPECT_EQ(SoundEvents()[1].FileName, "");
    // The same address means the wave was moved and not loaded again; Chosen stays valid as only
    // the owner changes.
    EXPECT_EQ(SoundEvents()[1].Wave.get(), Chosen);
    EXPECT_FALSE(Copies[1].Wave);
}

} // namespace

namespace {

// Adds the window system to the Sounds fixture, whose options file, events and message script the
// window tests use as well.
class SoundsWindow : public Sounds {
protected:
    void SetUp() override {
        Sounds::SetUp();
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display (run them under xvfb-run)";
    }
    std::string Cell(TfSounds& Form, int Column, int Row) {
        std::string Data;
        Form.DViewSoundsGetData(&Form, Data, Column, Row, {});
        return Data;
    }
};

TEST_F(SoundsWindow, ShowsTheEventsAndAppliesTheMenuActions) {
    TComponentPtr<TfSounds> Form = MakeForm<TfSounds>();
    Form->Show();
    Application().ProcessMessages();
    EXPECT_EQ(Form->Caption(), "Sounds");
    // Without a player the quality controls stay hidden and the grid starts at the top.
    EXPECT_FALSE(Form->BevelSQ->Visible());
    EXPECT_FALSE(Form->ButtonSounds->Visible());
    EXPECT_EQ(Form->DViewSounds->Top(), 8);
    EXPECT_EQ(Form->DViewSounds->Top() + Form->DViewSounds->Height(), Form->ButtonCancel->Top() - 8);
    ASSERT_EQ(Form->DViewSounds->ColumnCount(), 4);
    EXPECT_EQ(Form->DViewSounds->Columns()[2].Caption, "File Name");
    EXPECT_EQ(Form->DViewSounds->RowCount(), 2);
    EXPECT_EQ(Cell(*Form, 0, 0), "Ding");
    EXPECT_EQ(Cell(*Form, 1, 0), "Yes");
    EXPECT_EQ(Cell(*Form, 2, 0), Folder / "ding.wav");
    EXPECT_EQ(Cell(*Form, 3, 0), "0.000");

    Form->DViewSounds->SetActualRow(0);
    EXPECT_EQ(Form->ActionRows(), std::vector<int>{0});
    // The check marks are set in the popup handler, called here as no menu is opened.
    Form->PopupMenuSoundsPopup(Form->PopupMenuSounds);
    EXPECT_TRUE(Form->Enable1->Checked);
    EXPECT_FALSE(Form->Disable1->Checked);
    Form->Disable1->Click();
    EXPECT_EQ(Cell(*Form, 1, 0), "No");
    Form->SetBeep1->Click();
    EXPECT_EQ(Cell(*Form, 2, 0), "");
    EXPECT_TRUE(SoundEvents()[0].Enabled); // nothing applied yet
    // Until here the menu actions changed only the copies, which the grid shows.
    Form->ButtonApply->Click();
    EXPECT_FALSE(SoundEvents()[0].Enabled);
    EXPECT_EQ(SoundEvents()[0].FileName, "");
    EXPECT_FALSE(SoundEvents()[0].Wave);
    EXPECT_TRUE(SoundEventsChanged());
    EXPECT_TRUE(Script.Posted.empty());

    // The window is never made smaller than its buttons and a few grid rows need.
    EXPECT_EQ(Form->WindowMinSize().MinWidth, 458);
    EXPECT_EQ(Form->WindowMinSize().MinHeight, 160);
    Form->SetClientSize(200, 60);
    EXPECT_EQ(Form->ClientWidth(), 458);
    EXPECT_EQ(Form->ClientHeight(), 160);
    EXPECT_GT(Form->DViewSounds->Height(), 50);
    EXPECT_EQ(Form->DViewSounds->Top() + Form->DViewSounds->Height(), Form->ButtonCancel->Top() - 8);
}

TEST_F(SoundsWindow, QualityControlsWithPlayer) {
    TWavePlayer Player;
    SetWavePlayer(&Player);
    SoundSettings().Enabled = false; // keeps the device closed
    TComponentPtr<TfSounds> Form = MakeForm<TfSounds>();
    Form->Show();
    Application().ProcessMessages();
    EXPECT_TRUE(Form->BevelSQ->Visible());
    EXPECT_TRUE(Form->ComboBoxFrequency->Visible());
    EXPECT_EQ(Form->DViewSounds->Top(), Form->BevelSQ->Top() + Form->BevelSQ->Height() + 8);
    EXPECT_EQ(Form->ComboBoxFrequency->Text(), "22050");
    EXPECT_TRUE(Form->ButtonStereo->Down());
    Form->ComboBoxFrequency->SetText("50");
    Form->ButtonStereo->SetDown(false);
    Form->ButtonApply->Click();
    EXPECT_EQ(SoundSettings().Frequency, 100);
    EXPECT_FALSE(SoundSettings().Stereo);
    EXPECT_EQ(Player.Channels, 1);
    EXPECT_FALSE(Player.Active());
    Form.reset();
    SetWavePlayer(nullptr);
}

TEST_F(SoundsWindow, ATypedFrequencyThatIsNotTakenIsMarkedWithoutABox) {
    std::vector<std::string> Errors;
    // An error thrown while typing would end up here; the handler refers to the local Errors and
    // is therefore taken off at the end.
    Application().OnException = [&](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
    TWavePlayer Player;
    SetWavePlayer(&Player);
    SoundSettings().Enabled = false; // keeps the device closed
    SoundSettings().Frequency = 44100;
    TComponentPtr<TfSounds> Form = MakeForm<TfSounds>();
    Form->Show();
    Application().ProcessMessages();
    TComboBox& Combo = *Form->ComboBoxFrequency;
    // Marked means both colours: grey text and the contrast colour behind it.
    auto Grey = [&] { return Combo.Font().Color == clGrayText && Combo.Color() == ContrastColor(clGrayText); };
    EXPECT_FALSE(Grey());

    struct TCase {
        std::string Text, Problem;
        S4 Applied;
    };
    // The first two texts give no value and keep 44100; the third gives a number too large, which
    // is marked but applied as 100000.
    for (const TCase& C :
         {TCase{"ln(0)", "Floating point division by zero.", 44100}, TCase{"x", "Expression has no value.", 44100},
          TCase{"99999999", "out of range 100..100000", 100000}}) {
        Combo.SetText({});
        SimulateTyping(Combo, C.Text);
        EXPECT_EQ(Combo.Text(), C.Text);
        EXPECT_TRUE(Grey()) << C.Text;
        EXPECT_NE(Combo.Hint().find(C.Problem), std::string::npos) << C.Text << ": " << Combo.Hint();
        EXPECT_TRUE(Combo.ShowHint());
        // Apply takes what the text gives and leaves the typing, still marked.
        Form->ButtonApply->Click();
        EXPECT_EQ(SoundSettings().Frequency, C.Applied) << C.Text;
        EXPECT_EQ(Combo.Text(), C.Text);
        EXPECT_TRUE(Grey()) << C.Text;
        SoundSettings().Frequency = 44100;
    }
    Combo.SetText({});
    // A valid text takes away the mark and the hint left by the last case.
    SimulateTyping(Combo, "48000");
    EXPECT_FALSE(Grey());
    EXPECT_EQ(Combo.Hint(), "");
    Form->ButtonApply->Click();
    EXPECT_EQ(SoundSettings().Frequency, 48000);
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Script.Posted.empty()) << "no message about the typing";
    Form.reset();
    SetWavePlayer(nullptr);
    Application().OnException = nullptr;
}

} // namespace
