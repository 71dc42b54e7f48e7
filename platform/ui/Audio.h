#pragma once

// Sound output and input on SDL's audio subsystem: one sound played from memory at a time (the
// plain sound routine), and a streaming device that plays or records through queued buffers.
//
// The subsystem starts on first use with SDL's signal handlers off. A start that fails is not
// tried again until ShutdownAudio, so a machine without sound pays for it once. SDL converts
// between our format and the hardware's, so the format is checked here: PCM, 1 or 2 channels,
// 8, 16 or 32 bits, 100 to 384000 Hz, and block size and byte rate that match.
//
// Every call returns an AudioResult; LastAudioError gives the sound system's reason for the
// last failure of the calling thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct AudioFormat {
    std::uint16_t FormatTag = 1; // 1 PCM, the only tag a device takes
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t BytesPerSecond = 0;
    std::uint16_t BlockAlign = 0; // bytes of one frame over all channels
    std::uint16_t BitsPerSample = 0;
};

// A PCM format with block size and byte rate computed.
AudioFormat PcmFormat(std::uint16_t Channels, std::uint32_t SampleRate, std::uint16_t BitsPerSample);

enum AudioResult : std::uint32_t {
    AudioOk = 0,
    AudioFailed = 1,        // the sound system refused (see LastAudioError)
    AudioNoDevice = 2,      // no sound device could be started
    AudioNotOpen = 5,       // the device is not open
    AudioInvalidParam = 11, // an empty or unprepared buffer, or one already queued
    AudioBadFormat = 32,
    AudioStillPlaying = 33, // buffers are still queued
    AudioUnprepared = 34,
};
// The text of a result; empty for a number this layer does not give.
std::string AudioResultText(std::uint32_t Result);
std::string LastAudioError();

// Starts the subsystem (once); AudioOk, or AudioNoDevice with the reason in LastAudioError.
std::uint32_t StartAudio();
// Closes every device and stops the subsystem; the next call starts it again.
void ShutdownAudio();
// The driver in use ("dummy", "disk", "pulseaudio", ...); empty when not started.
std::string AudioDriverName();
std::uint32_t CheckAudioFormat(const AudioFormat& Format);

// Plays the frames asynchronously, stopping any sound played this way before. The samples are
// copied, so the caller may free them at once; a trailing part of a frame is dropped.
std::uint32_t PlaySamples(const AudioFormat& Format, const void* Data, std::size_t Bytes);
void StopSamples();
// Bytes of the last sound not yet handed to the hardware.
std::size_t PendingSampleBytes();

struct AudioBuffer {
    std::vector<std::uint8_t> Data;
    std::size_t Done = 0; // bytes played or recorded so far
    bool Prepared = false;
    bool Queued = false;
};

// A streaming device. Queued buffers are played (or filled) in order; each one that is done goes
// back to the handler on a worker thread of the device, never on SDL's own audio thread, so the
// handler may queue buffers and close the device. Close and Reset may not be called while a
// handler runs on another thread waits for them.
class AudioDevice {
public:
    using ReturnHandler = std::function<void(std::unique_ptr<AudioBuffer> Buffer)>;

    AudioDevice();
    // Closes the device; buffers still queued are dropped.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Whether a device could be opened with this format; opens nothing.
    static std::uint32_t Query(const AudioFormat& Format, bool Capture);
    // Playback runs from here (silence while no buffer is queued); capture runs from Start.
    std::uint32_t Open(const AudioFormat& Format, bool Capture, ReturnHandler Handler);
    std::uint32_t Start();
    std::uint32_t Prepare(AudioBuffer& Buffer);
    std::uint32_t Unprepare(AudioBuffer& Buffer);
    // On success the device takes the buffer (Buffer becomes empty).
    std::uint32_t Queue(std::unique_ptr<AudioBuffer>& Buffer);
    // Returns every queued buffer to the handler at once, as done.
    std::uint32_t Reset();
    // AudioStillPlaying while buffers are queued or being returned.
    std::uint32_t Close();

    bool IsOpen() const;
    bool Capture() const { return FCapture; }
    // The format the hardware side runs with after Open (for tests and messages).
    AudioFormat Format() const { return FFormat; }
    bool OnWorkerThread() const { return std::this_thread::get_id() == FWorker.get_id(); }

    struct State;

private:
    void WorkerLoop();
    void StopWorker();

    std::shared_ptr<State> FState;
    std::thread FWorker;
    AudioFormat FFormat;
    bool FCapture = false;
};

} // namespace platform
