/*
 * Tests sound output and recording on SDL's dummy driver, and the mixing without any device. A
 * player cuts its buffer time into a fixed number of buffers and refills them from the waves added
 * to it; a wave leaves the mix when it has been played. A recorder hands its buffers to a callback
 * on a thread of its own. Errors are posted as messages, which the tests collect and compare.
 */
#include "frame/uWavePlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/uMsg.h"
#include "frame/uWave.h"
#include "platform/ui/Audio.h"
#include "tests/support/MessageScript.h"
#include "tests/support/Wait.h"

namespace {

// Every test of this file runs on SDL's dummy driver, chosen here, or fails.
void UseDummyDriver() {
    // The driver is chosen when audio starts, so audio that already runs has to be shut down
    // before the variable can count.
    platform::ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(platform::StartAudio(), platform::AudioOk)
        << "SDL's dummy driver did not start: " << platform::LastAudioError();
}

// Builds a one-channel wave from plain numbers. 8-bit samples are unsigned bytes stored as given;
// 16-bit ones are signed and go in by byte offset, two bytes each.
std::unique_ptr<TWave> MonoWave(U2 Bits, U4 Rate, const std::vector<int>& Samples) {
    auto Wave = std::make_unique<TWave>(1, Bits, Rate);
    Wave->SetSampleCount(static_cast<U4>(Samples.size()));
    for (std::size_t I = 0; I < Samples.size(); ++I) {
        if (Bits == 8)
            Wave->Data()[I] = static_cast<U1>(Samples[I]);
        else
            Wave->AddSample(2 * I, static_cast<S2>(Samples[I]));
    }
    return Wave;
}

class TTestPlayer : public TWavePlayer {
public:
    // The mix of Frames frames in the player's format, as 16-bit samples.
    std::vector<int> Mix(U4 Frames) {
        // Two bytes for each sample of each channel, so a stereo result alternates left and right.
        std::vector<U1> Buffer(std::size_t(Frames) * Channels * 2);
        FillBuffer(Buffer.data(), static_cast<U4>(Buffer.size()));
        std::vector<int> Out;
        for (std::size_t I = 0; I < Buffer.size(); I += 2) {
            S2 V;
            // Copied by bytes, because the buffer is a byte array and not an array of 16-bit
            // values.
            std::memcpy(&V, &Buffer[I], 2);
            Out.push_back(V);
        }
        return Out;
    }
};

TEST(WavePlayer, StreamsEightBuffersUntilClosed) {
    UseDummyDriver();
    TMessageScript Script;
    TWavePlayer Player;
    Player.SampleRate = 22050;
    Player.BitsPerSample = 16;
    Player.Channels = 2;
    Player.BufferTime = 1000;
    Player.Open();
    ASSERT_TRUE(Player.Active()) << (Script.Posted.empty() ? "" : Script.Posted[0].Text);
    // 22050 frames for the 1000 ms, split over eight buffers, is 2756.25, cut to 2756; at four
    // bytes a frame that makes 11024 bytes.
    EXPECT_EQ(Player.BufferFrames(), 2756u);
    EXPECT_EQ(Player.BufferBytes(), 11024u);
    EXPECT_EQ(Player.Format().BlockAlign, 4);
    EXPECT_EQ(Player.Format().AvgBytesPerSec, 88200u);
    EXPECT_GT(Player.Pending(), 0);
    EXPECT_LE(Player.Pending(), WaveBufferCount);

    // A short wave enters the mix, plays through the re-queued buffers and leaves it.
    auto Wave = MonoWave(16, 22050, std::vector<int>(2205, 1000));
    // The gains are parts of the last argument, so 512 of 1024 plays both channels at half volume.
    Player.Add(Wave.get(), {512, 512}, 1024);
    EXPECT_TRUE(Player.Contains(Wave.get()));
    EXPECT_TRUE(test::WaitUntil([&] { return !Player.Contains(Wave.get()); }, std::chrono::seconds(10)))
        << "the wave never finished";
    // The stream keeps running on an empty mix; it ends with Close.
    EXPECT_TRUE(Player.Active());

    Player.Close();
    EXPECT_FALSE(Player.Active());
    EXPECT_EQ(Player.Pending(), 0);
    const auto Start = std::chrono::steady_clock::now();
    Player.Close();
    // Closing a closed player returns at once and waits for no buffers.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(20));
    EXPECT_TRUE(Script.Posted.empty());

    // Reopened with another format, as the quality settings do.
    Player.SampleRate = 11025;
    Player.Channels = 1;
    Player.Open();
    EXPECT_TRUE(Player.Active());
    Player.Close();
    EXPECT_TRUE(Script.Posted.empty());
}

TEST(WavePlayer, UnsupportedFormatLeavesItClosed) {
    UseDummyDriver();
    TMessageScript Script;
    TWavePlayer Player;
    Player.Channels = 3;
    Player.Open();
    EXPECT_FALSE(Player.Active());
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_EQ(Script.Posted[0].Text, "WaveOut: WaveOpen (Unsupported wave format: 3 channels)");
    EXPECT_EQ(Script.Posted[0].Level, mlError);
    Player.Close();
}

TEST(WavePlayer, NoDeviceIsReported) {
    platform::ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    TMessageScript Script;
    TWaveRecorder Recorder;
    Recorder.Open();
    EXPECT_FALSE(Recorder.Active());
    ASSERT_EQ(Script.Posted.size(), 1u);
    // Tests for the start of the text alone, since the reason after it comes from the audio
    // library.
    EXPECT_EQ(Script.Posted[0].Text.rfind("WaveIn: WaveOpen (No sound device: ", 0), 0u) << Script.Posted[0].Text;
}

TEST(WavePlayer, SameWaveIsMixedOnce) {
    TWavePlayer Player;
    auto A = MonoWave(16, 8000, {1, 2});
    auto B = MonoWave(16, 8000, {1, 2});
    Player.Add(A.get(), {1024, 1024}, 1024);
    // Added again under other gains, the wave still counts once. B has the same samples but is
    // another object, so it does count.
    Player.Add(A.get(), {0, 0}, 1024);
    Player.Add(B.get(), {1024, 1024}, 1024);
    EXPECT_EQ(Player.MixCount(), 2);
    Player.Remove(A.get());
    EXPECT_FALSE(Player.Contains(A.get()));
    EXPECT_EQ(Player.MixCount(), 1);
}

TEST(WavePlayer, MixesAtGainsRatesAndSizes) {
    TTestPlayer Player;
    Player.SampleRate = 8000;
    Player.Channels = 2;
    Player.BitsPerSample = 16;
    auto Voice = MonoWave(16, 8000, {1000, 2000, -3000});
    auto Slow = MonoWave(8, 4000, {255, 0});
    Player.Add(Voice.get(), {1024, 512}, 1024);
    Player.Add(Slow.get(), {1024, 0}, 1024);
    // The 4000 Hz wave lasts twice as many device frames; 8-bit 255 is 32512, 0 is -32768.
    EXPECT_EQ(Player.Mix(5), (std::vector<int>{32767, 500, 32767, 1000, -32768, -1500, -32768, 0, 0, 0}));
    EXPECT_EQ(Player.MixCount(), 0);

    TTestPlayer Mono;
    Mono.SampleRate = 8000;
    Mono.Channels = 1;
    auto Stereo = std::make_unique<TWave>(2, 16, 8000);
    Stereo->SetSampleCount(1);
    Stereo->AddSample(0, 1000);
    Stereo->AddSample(2, 3000);
    Mono.Add(Stereo.get(), {512, 512}, 1024);
    // For a mono player both channels are added at their gains: 500 + 1500 is 2000. The second
    // frame lies past the end of the wave.
    EXPECT_EQ(Mono.Mix(2), (std::vector<int>{2000, 0}));
}

TEST(WavePlayer, RecorderHandsOverEveryBuffer) {
    UseDummyDriver();
    TMessageScript Script;
    TWaveRecorder Recorder;
    Recorder.SampleRate = 8000;
    Recorder.BufferTime = 400;
    // Atomic because the recorder's thread writes them while the test reads them.
    std::atomic<int> Calls = 0;
    std::atomic<U4> Bytes = 0;
    std::atomic<bool> FromWorker = true;
    const auto Caller = std::this_thread::get_id();
    Recorder.OnData = [&](TWaveRecorder* Sender, const U1*, U4 Count) {
        if (Sender != &Recorder || std::this_thread::get_id() == Caller) FromWorker = false;
        Bytes = Count;
        ++Calls;
    };
    Recorder.Open();
    ASSERT_TRUE(Recorder.Active()) << (Script.Posted.empty() ? "" : Script.Posted[0].Text);
    // 8000 frames a second for 400 ms is 3200, an eighth is 400, at two bytes each 800.
    EXPECT_EQ(Recorder.BufferBytes(), 800u);
    EXPECT_TRUE(test::WaitUntil([&] { return Calls >= 10; }, std::chrono::seconds(10))) << Calls;
    Recorder.Close();
    EXPECT_FALSE(Recorder.Active());
    const int AfterClose = Calls;
    // A buffer lasts 50 ms, so three more would have come in this time if recording still ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Calls, AfterClose);
    EXPECT_EQ(Bytes, 800u);
    EXPECT_TRUE(FromWorker);
    EXPECT_TRUE(Script.Posted.empty());
}

} // namespace
