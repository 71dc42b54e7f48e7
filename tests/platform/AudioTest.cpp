/*
 * Checks the sound layer with SDL's dummy driver, so no sound card is needed. Formats are judged
 * without opening a device, and a failed start is remembered until ShutdownAudio. Ownership of a
 * buffer moves with its unique_ptr: after Prepare, Queue takes it from the caller, and the
 * callback receives it on the device's worker thread. The counter and flag shared with that thread
 * are atomic.
 */
#include "platform/ui/Audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace platform;

void UseDummyDriver() {
    // A start that failed earlier is remembered, so audio is shut down before the new driver name
    // is tried.
    ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(StartAudio(), AudioOk) << "SDL's dummy driver did not start: " << LastAudioError();
}

TEST(Audio, FormatsAreCheckedHere) {
    struct {
        AudioFormat Format;
        std::uint32_t Result;
        const char* Why;
    } Cases[] = {
        {PcmFormat(1, 8000, 8), AudioOk, ""},
        {PcmFormat(2, 44100, 16), AudioOk, ""},
        {PcmFormat(2, 48000, 32), AudioOk, ""},
        {PcmFormat(3, 8000, 16), AudioBadFormat, "3 channels"},
        {PcmFormat(0, 8000, 16), AudioBadFormat, "0 channels"},
        {PcmFormat(1, 8000, 24), AudioBadFormat, "24 bits per sample"},
        {PcmFormat(1, 99, 16), AudioBadFormat, "99 Hz"},
        {PcmFormat(1, 400000, 16), AudioBadFormat, "400000 Hz"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(CheckAudioFormat(C.Format), C.Result) << C.Why;
        if (C.Result != AudioOk) {
            EXPECT_NE(LastAudioError().find(C.Why), std::string::npos) << LastAudioError();
        }
    }
    AudioFormat Adpcm = PcmFormat(1, 8000, 16);
    Adpcm.FormatTag = 2;
    EXPECT_EQ(CheckAudioFormat(Adpcm), AudioBadFormat);
    // Two channels of 16 bits make 4 bytes per frame, so 2 contradicts the other fields. The rate
    // below fails the same way: 8000 frames of 4 bytes are 32000 bytes a second.
    AudioFormat Block = PcmFormat(2, 8000, 16);
    Block.BlockAlign = 2;
    EXPECT_EQ(CheckAudioFormat(Block), AudioBadFormat);
    AudioFormat Rate = PcmFormat(2, 8000, 16);
    Rate.BytesPerSecond = 1;
    EXPECT_EQ(CheckAudioFormat(Rate), AudioBadFormat);
    EXPECT_EQ(AudioResultText(12345), "");
}

TEST(Audio, FailedStartIsNotRetried) {
    ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(StartAudio(), AudioNoDevice);
    const std::string Reason = LastAudioError();
    EXPECT_EQ(Reason.rfind("No sound device: ", 0), 0u) << Reason;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A working driver is set now, yet the first failure and its text stand until ShutdownAudio.
    EXPECT_EQ(StartAudio(), AudioNoDevice);
    EXPECT_EQ(LastAudioError(), Reason);
    EXPECT_EQ(AudioDriverName(), "");
    ShutdownAudio();
    EXPECT_EQ(StartAudio(), AudioOk) << LastAudioError();
    EXPECT_EQ(AudioDriverName(), "dummy");
    ShutdownAudio();
}

TEST(Audio, DeviceGivesBuffersBackOnItsWorker) {
    UseDummyDriver();
    AudioDevice Device;
    std::atomic<int> Returned = 0;
    std::atomic<bool> OnWorker = true;
    const auto Caller = std::this_thread::get_id();
    ASSERT_EQ(Device.Open(PcmFormat(1, 8000, 16), false,
                          [&](std::unique_ptr<AudioBuffer> Buffer) {
                              if (std::this_thread::get_id() == Caller || !Device.OnWorkerThread()) OnWorker = false;
                              // Picks out the short buffers, which must have been played in full;
                              // the long one is cut off by Reset, so its count is left open.
                              if (Buffer->Data.size() == 160) {
                                  EXPECT_EQ(Buffer->Done, 160u);
                              }
                              ++Returned;
                          }),
              AudioOk)
        << LastAudioError();
    EXPECT_TRUE(Device.IsOpen());

    auto Unprepared = std::make_unique<AudioBuffer>();
    Unprepared->Data.resize(64);
    EXPECT_EQ(Device.Queue(Unprepared), AudioUnprepared);
    // A refused buffer stays with the caller; below, a queued one leaves its pointer empty.
    ASSERT_TRUE(Unprepared);
    AudioBuffer Empty;
    EXPECT_EQ(Device.Prepare(Empty), AudioInvalidParam);

    for (int I = 0; I < 3; ++I) {
        auto Buffer = std::make_unique<AudioBuffer>();
        // At 8000 Hz this is 80 samples of 2 bytes.
        Buffer->Data.resize(160); // 10 ms
        ASSERT_EQ(Device.Prepare(*Buffer), AudioOk);
        ASSERT_EQ(Device.Queue(Buffer), AudioOk);
        EXPECT_FALSE(Buffer);
    }
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Returned < 3 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Returned, 3);
    EXPECT_TRUE(OnWorker);

    // A long buffer still queued keeps the device open until Reset hands it back.
    auto Long = std::make_unique<AudioBuffer>();
    // A minute of sound at 16000 bytes a second, so it is far from finished when Close is tried.
    Long->Data.resize(16000 * 60);
    ASSERT_EQ(Device.Prepare(*Long), AudioOk);
    ASSERT_EQ(Device.Queue(Long), AudioOk);
    EXPECT_EQ(Device.Close(), AudioStillPlaying);
    EXPECT_EQ(Device.Reset(), AudioOk);
    const auto Later = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The buffer may still be on its way back after Reset returns, so Close is tried again. The
    // call that succeeds ends the loop, which is why the next one gives AudioNotOpen.
    while (Device.Close() == AudioStillPlaying && std::chrono::steady_clock::now() < Later)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Device.IsOpen());
    EXPECT_EQ(Device.Close(), AudioNotOpen);
    ShutdownAudio();
}

} // namespace
