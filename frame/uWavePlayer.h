#pragma once

// The wave device streamed through eight buffers: TWavePlayer mixes several waves at their own
// gains on the sound output, TWaveRecorder hands recorded buffers to its OnData event.
//
// A returned buffer is handled on the device's worker thread (never inside the sound system's
// own callback): the recorder's OnData runs there, the player's FillBuffer runs there for every
// re-queued buffer, and failures found there are logged at once and shown on the main thread.
// Open, Close and Add belong to one thread (the main thread); Close waits until the device has
// given back every buffer.

#include "base/uTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TWave;

namespace platform {
class AudioDevice;
struct AudioBuffer;
} // namespace platform

// The format record of the device: PCM only.
struct TWaveFormat {
    U2 FormatTag = 1;
    U2 Channels = 0;
    U4 SamplesPerSec = 0;
    U4 AvgBytesPerSec = 0;
    U2 BlockAlign = 0;
    U2 BitsPerSample = 0;
};

inline constexpr int WaveBufferCount = 8;

class TWaveDevice {
public:
    TWaveDevice(const TWaveDevice&) = delete;
    TWaveDevice& operator=(const TWaveDevice&) = delete;
    virtual ~TWaveDevice();

    void Open();
    // Returns at once when closed; never call it from the worker thread.
    void Close();
    void AddBuffer();

    bool Active() const { return FActive; }
    bool Closing() const { return FClosing; }
    U4 LastResult() const { return FLastResult; }
    const TWaveFormat& Format() const { return FFormat; }
    U4 BufferBytes() const { return FBufferBytes; }
    U4 BufferFrames() const { return FBufferFrames; }
    S4 Pending() const { return FPending; }

    // Settings taken by the next Open.
    U2 BitsPerSample = 16;
    U4 SampleRate = 22050;
    U1 Channels = 2;
    // Milliseconds of sound in all eight buffers together.
    U4 BufferTime = 200;

protected:
    explicit TWaveDevice(bool Player);
    // A player fills each buffer before it is queued.
    virtual void FillBuffer(U1* Buffer, U4 Bytes);
    // A recorder gets each buffer that comes back.
    virtual void BufferRecorded(const U1* Data, U4 Bytes);

private:
    bool Check(const char* Step);
    void BufferReturned(std::unique_ptr<platform::AudioBuffer> Buffer);

    const bool FPlayer;
    std::unique_ptr<platform::AudioDevice> FDevice;
    TWaveFormat FFormat;
    std::atomic<U4> FLastResult = 0;
    std::atomic<bool> FActive = false;
    std::atomic<bool> FClosing = false;
    U4 FBufferBytes = 0;
    U4 FBufferFrames = 0;
    std::atomic<S4> FPending = 0;
    // Held while a returned buffer is counted and perhaps closes the device.
    std::mutex FReturnLock;
};

struct TWaveGains {
    S4 Left;
    S4 Right;
};

class TWavePlayer : public TWaveDevice {
public:
    TWavePlayer();
    ~TWavePlayer() override;

    // Mixes the wave from its start unless that wave object is already playing. The wave is not
    // owned: keep it until it has finished or Remove has taken it out.
    void Add(TWave* Wave, TWaveGains Gains, U4 Scale);
    void Remove(const TWave* Wave);
    bool Contains(const TWave* Wave) const;
    int MixCount() const;

protected:
    // Every active wave at its gains, converted to the device's channels, sample size and rate;
    // a wave that has played to its end leaves the list.
    void FillBuffer(U1* Buffer, U4 Bytes) override;

private:
    struct TMixEntry {
        U1 Active;
        U4 FrameCount;
        U4 Position; // source frames played
        U4 Scale;
        U4 Fraction; // the part of a source frame played beyond Position, in 1/65536
        S4 Left;
        S4 Right;
        TWave* Wave;
    };
    mutable std::mutex FMixLock;
    std::vector<TMixEntry> FMix;
    std::vector<S4> FWork; // the mix of one buffer, per sample
};

class TWaveRecorder : public TWaveDevice {
public:
    TWaveRecorder();
    ~TWaveRecorder() override;

    // Runs on the worker thread with the recorded bytes of one buffer.
    std::function<void(TWaveRecorder* Sender, const U1* Data, U4 Bytes)> OnData;

protected:
    void BufferRecorded(const U1* Data, U4 Bytes) override;
};
