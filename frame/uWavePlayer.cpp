/*
 * Streams sound in a loop of buffers between the sound device and a player or recorder. Open
 * queues the first set, and each buffer that comes back passes through BufferReturned, which
 * queues a fresh one until Close raises FClosing; the last return then closes the device. A
 * player's new buffers are mixed in FillBuffer from the list that Add and Remove edit under
 * FMixLock, while a recorder's returned bytes go to OnData. Derived destructors must call Close
 * themselves, because the worker thread calls their overrides.
 */
#include "frame/uWavePlayer.h"

#include "base/uLog.h"
#include "base/uMath.h"
#include "base/uMsg.h"
#include "frame/uWave.h"
#include "platform/ui/Application.h"
#include "platform/ui/Audio.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr std::size_t MaxErrorText = 128;

std::string ResultText(U4 Result) {
    std::string Text = platform::AudioResultText(Result);
    if (Text.empty()) return "MMSYSTEM" + std::to_string(Result) + " Unknown error";
    // These results always come with the sound system's own reason.
    if (Result == platform::AudioFailed || Result == platform::AudioNoDevice || Result == platform::AudioBadFormat) {
        const std::string Reason = platform::LastAudioError();
        if (!Reason.empty()) Text = Reason;
    }
    if (Text.size() > MaxErrorText) Text.resize(MaxErrorText);
    return Text;
}

// On the worker thread the message must not wait for the main thread, which may itself be
// waiting in Close: the text is logged now and shown when the main thread gets to it.
void ReportFromWorker(const std::string& Text) {
    MainLogAdd(Text, mlError);
    // Text is captured by value, because the queued call runs after this function has returned.
    auto Show = [Text] { PostMessageToWindow(Text, {}, false, mlError, {std::string(DlgButtonCaptions[dbOK])}, 15); };
    if (Application().DisplayOpen())
        QueueMainThreadCall(Show);
    else
        Show();
}

platform::AudioFormat ToAudioFormat(const TWaveFormat& F) {
    platform::AudioFormat A;
    A.FormatTag = F.FormatTag;
    A.Channels = F.Channels;
    A.SampleRate = F.SamplesPerSec;
    A.BytesPerSecond = F.AvgBytesPerSec;
    A.BlockAlign = F.BlockAlign;
    A.BitsPerSample = F.BitsPerSample;
    return A;
}

// Clips instead of wrapping: for S2, 40000 becomes 32767 and -40000 becomes -32768.
template <class T> T Saturate(S8 Value) {
    return static_cast<T>(std::clamp<S8>(Value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// A sample of the wave as 16-bit, 0 outside its data.
S4 Sample16(const TWave& Wave, U8 Index) {
    // 8-bit samples are unsigned around 128, so 128 gives 0, 255 gives 32512 and 0 gives -32768.
    // Other sizes pass unscaled, so callers must let in only 8 and 16 bits.
    const S4 S = Wave.Sample(Index);
    return Wave.Format().BitsPerSample == 8 ? (S - 128) * 256 : S;
}

} // namespace

TWaveDevice::TWaveDevice(bool Player) : FPlayer(Player), FDevice(std::make_unique<platform::AudioDevice>()) {}

// The overrides of a derived class are already gone here. After a derived destructor has closed
// the device, this Close returns at once.
TWaveDevice::~TWaveDevice() {
    Close();
    // Joins the worker thread: nothing of this object runs after that.
    FDevice.reset();
}

void TWaveDevice::FillBuffer(U1*, U4) {}
void TWaveDevice::BufferRecorded(const U1*, U4) {}

// Judges the result last stored in FLastResult, so each device call must store its result there
// just before. The local copy keeps the test and the message on the same value even if the other
// thread stores a new one meanwhile.
bool TWaveDevice::Check(const char* Step) {
    const U4 Result = FLastResult;
    if (Result == platform::AudioOk) return true;
    const std::string Text = std::string(FPlayer ? "WaveOut: " : "WaveIn: ") + Step + " (" + ResultText(Result) + ")";
    if (FDevice && FDevice->OnWorkerThread())
        ReportFromWorker(Text);
    else
        ReportError(Text);
    return false;
}

void TWaveDevice::Open() {
    if (FActive) Close();
    FActive = false;
    FClosing = false;
    FFormat = {};
    FFormat.FormatTag = 1;
    FFormat.Channels = Channels;
    FFormat.SamplesPerSec = SampleRate;
    FFormat.BitsPerSample = BitsPerSample;
    // For 16 bits and 2 channels this is 4 bytes a frame, which at 22050 Hz makes 88200 bytes per
    // second.
    FFormat.BlockAlign = static_cast<U2>(BitsPerSample * Channels / 8);
    FFormat.AvgBytesPerSec = SampleRate * FFormat.BlockAlign;
    const platform::AudioFormat Format = ToAudioFormat(FFormat);

    FLastResult = platform::AudioDevice::Query(Format, !FPlayer);
    if (!Check("WaveOpen")) return;
    FLastResult = FDevice->Open(
        Format, !FPlayer, [this](std::unique_ptr<platform::AudioBuffer> Buffer) { BufferReturned(std::move(Buffer)); });
    if (!Check("WaveOpen")) return;

    FPending = 0;
    // The divisor 8000 is eight buffers times 1000 ms, so it must change together with
    // WaveBufferCount. At 48000 Hz and 200 ms each buffer gets 1200 frames, or 25 ms; with 4-byte
    // frames that is 4800 bytes.
    FBufferFrames = static_cast<U4>(DivideRoundedUnsigned64(U8(SampleRate) * BufferTime, 8000));
    FBufferBytes = static_cast<U4>((U4(BitsPerSample) * Channels + 7) / 8 * FBufferFrames);
    if (!FPlayer) {
        FLastResult = FDevice->Start();
        Check("Start");
    }
    // Must be set before the first buffer is queued: BufferReturned drops a buffer that comes back
    // while FActive is false, and it would be neither counted down nor replaced.
    FActive = true;
    for (int I = 0; I < WaveBufferCount; ++I) AddBuffer();
}

void TWaveDevice::AddBuffer() {
    auto Buffer = std::make_unique<platform::AudioBuffer>();
    // Starts as silence, which is 128 for unsigned 8-bit samples and 0 for signed ones.
    Buffer->Data.assign(FBufferBytes, BitsPerSample == 8 ? U1(128) : U1(0));
    if (FPlayer && !Buffer->Data.empty()) FillBuffer(Buffer->Data.data(), FBufferBytes);
    FLastResult = FDevice->Prepare(*Buffer);
    if (!Check("Prepare")) return;
    // Counted first: the buffer may come back before Queue returns.
    ++FPending;
    FLastResult = FDevice->Queue(Buffer);
    // Takes back the early count, else Close would wait for a buffer that never returns. Buffer is
    // used again here, so a failing Queue must leave it with the caller.
    if (!Check("AddBuffer")) {
        --FPending;
        FDevice->Unprepare(*Buffer);
    }
}

void TWaveDevice::BufferReturned(std::unique_ptr<platform::AudioBuffer> Buffer) {
    // Runs before FReturnLock is taken, so a slow OnData does not hold that lock. The bytes are
    // valid only during the call, as the buffer is freed below.
    if (!FPlayer) BufferRecorded(Buffer->Data.data(), static_cast<U4>(Buffer->Done));
    FLastResult = FDevice->Unprepare(*Buffer);
    Check("UnPrepare");
    Buffer.reset();

    std::lock_guard Guard(FReturnLock);
    if (!FActive) return;
    if (--FPending < 0) FPending = 0;
    if (!FClosing) {
        // Calls FillBuffer with FReturnLock held, which then takes FMixLock. Code that holds
        // FMixLock must therefore never wait for FReturnLock.
        AddBuffer();
    } else if (FPending == 0) {
        FLastResult = FDevice->Close();
        if (Check("Close")) FActive = false;
    }
}

void TWaveDevice::Close() {
    // On the worker thread the wait below could not end normally, since that same thread has to
    // count the returning buffers.
    if (!FActive || FDevice->OnWorkerThread()) return;
    FClosing = true;
    // A device that stops giving buffers back is reset, so Close always ends.
    const auto Patience = std::chrono::milliseconds(2000 + 2 * S8(BufferTime));
    auto LastChange = std::chrono::steady_clock::now();
    S4 LastPending = FPending;
    bool ResetDone = false;
    // Each returned buffer restarts the clock. With a BufferTime of 200, Patience is 2400 ms:
    // Reset comes after 2400 ms without a return, and the wait is given up 4800 ms after the last
    // one.
    while (FPending > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (FPending != LastPending) {
            LastPending = FPending;
            LastChange = std::chrono::steady_clock::now();
        } else if (!ResetDone && std::chrono::steady_clock::now() - LastChange > Patience) {
            FDevice->Reset();
            ResetDone = true;
        } else if (ResetDone && std::chrono::steady_clock::now() - LastChange > 2 * Patience) {
            break;
        }
    }
    {
        // The worker has finished its part: it either closed the device with the last buffer,
        // or no buffer was queued at all and the device is closed here.
        std::lock_guard Guard(FReturnLock);
        if (FDevice->IsOpen()) {
            FLastResult = FDevice->Close();
            Check("Close");
        }
    }
    FActive = false;
    FClosing = false;
}

TWavePlayer::TWavePlayer() : TWaveDevice(true) {}

TWavePlayer::~TWavePlayer() {
    // Before this part of the object goes: no FillBuffer may run on it afterwards.
    Close();
}

// A wave already in the list keeps its position and its old gains; the new ones are ignored. Scale
// is the divisor of the gains, so it is raised to at least 1.
void TWavePlayer::Add(TWave* Wave, TWaveGains Gains, U4 Scale) {
    if (Wave == nullptr) return;
    std::lock_guard Guard(FMixLock);
    if (std::any_of(FMix.begin(), FMix.end(), [&](const TMixEntry& E) { return E.Wave == Wave; })) return;
    FMix.push_back({1, Wave->SampleCount(), 0, std::max<U4>(Scale, 1), 0, Gains.Left, Gains.Right, Wave});
}

// FillBuffer holds the same lock for its whole mix, so once this returns the wave is no longer
// read. Buffers already mixed still play their part of it.
void TWavePlayer::Remove(const TWave* Wave) {
    std::lock_guard Guard(FMixLock);
    std::erase_if(FMix, [&](const TMixEntry& E) { return E.Wave == Wave; });
}

// Turns false when the wave's last frame has been mixed, which is before it is heard.
bool TWavePlayer::Contains(const TWave* Wave) const {
    std::lock_guard Guard(FMixLock);
    return std::any_of(FMix.begin(), FMix.end(), [&](const TMixEntry& E) { return E.Wave == Wave; });
}

int TWavePlayer::MixCount() const {
    std::lock_guard Guard(FMixLock);
    return static_cast<int>(FMix.size());
}

void TWavePlayer::FillBuffer(U1* Buffer, U4 Bytes) {
    const U4 OutChannels = std::clamp<U4>(Channels, 1, 2);
    const U4 OutBits = BitsPerSample == 8 ? 8 : 16;
    const U4 FrameBytes = OutChannels * OutBits / 8;
    const U4 Frames = Bytes / FrameBytes;
    std::lock_guard Guard(FMixLock);
    // Sums are kept in 32 bits and clipped once at the end, so loud waves can cancel each other
    // out before clipping.
    FWork.assign(std::size_t(Frames) * OutChannels, 0);
    for (TMixEntry& E : FMix) {
        const TWaveFormatChunk& In = E.Wave->Format();
        const U2 InChannels = In.Channels;
        const bool Playable = (In.BitsPerSample == 8 || In.BitsPerSample == 16) &&
                              (InChannels == 1 || InChannels == 2) && In.SampleRate > 0 && SampleRate > 0 &&
                              E.Wave->Data() != nullptr;
        if (!Playable) {
            E.Active = 0;
            continue;
        }
        // Limited by the frame count taken in Add and by the bytes now present, whichever is
        // smaller.
        const U4 Available =
            static_cast<U4>(std::min<U8>(E.FrameCount, U8(E.Wave->DataBytes()) / (InChannels * In.BitsPerSample / 8)));
        // Source frames per output frame in 16.16, so the wave keeps its pitch at any device rate.
        const U8 Step = (U8(In.SampleRate) << 16) / SampleRate;
        for (U4 F = 0; F < Frames; ++F) {
            if (E.Position >= Available) {
                E.Active = 0;
                break;
            }
            const U8 Base = U8(E.Position) * InChannels;
            const S8 L = Sample16(*E.Wave, Base);
            const S8 R = InChannels == 2 ? Sample16(*E.Wave, Base + 1) : L;
            if (OutChannels == 2) {
                // The gain is Left / Scale: a sample of 10000 with Left 32768 and Scale 65536 adds
                // 5000.
                FWork[2 * F] += static_cast<S4>(L * E.Left / S8(E.Scale));
                FWork[2 * F + 1] += static_cast<S4>(R * E.Right / S8(E.Scale));
            } else {
                // Mono output adds both sides, so gains of half of Scale each keep a mono wave at
                // its own level.
                FWork[F] += static_cast<S4>((L * E.Left + R * E.Right) / S8(E.Scale));
            }
            // Takes the source frame at or before the exact position, without interpolation. A
            // 44100 Hz wave on a 22050 Hz device has Step 131072 and skips every second frame; at
            // 11025 Hz Step is 32768 and each frame is used twice.
            const U8 Next = U8(E.Fraction) + Step;
            E.Position += static_cast<U4>(Next >> 16);
            E.Fraction = static_cast<U4>(Next & 0xFFFF);
        }
        // Catches a wave that ended exactly with this buffer, so that it leaves the list now and
        // not one buffer later.
        if (E.Position >= Available) E.Active = 0;
    }
    // Erased only after the loop, since erasing inside it would invalidate its iterators.
    std::erase_if(FMix, [](const TMixEntry& E) { return E.Active == 0; });
    for (std::size_t I = 0; I < FWork.size(); ++I) {
        if (OutBits == 8)
            Buffer[I] = static_cast<U1>(Saturate<S1>(FWork[I] / 256) + 128);
        else {
            // Copied bytewise, because Buffer is a plain byte pointer with no promised alignment
            // for S2.
            const S2 V = Saturate<S2>(FWork[I]);
            std::memcpy(Buffer + 2 * I, &V, 2);
        }
    }
}

TWaveRecorder::TWaveRecorder() : TWaveDevice(false) {
    // With 1000 ms over eight buffers, OnData gets about 125 ms of sound per call.
    Channels = 1;
    BufferTime = 1000;
}

TWaveRecorder::~TWaveRecorder() {
    // Must happen here, while OnData still exists; the base destructor runs after it has been
    // destroyed.
    Close();
}

void TWaveRecorder::BufferRecorded(const U1* Data, U4 Bytes) {
    if (OnData) OnData(this, Data, Bytes);
}
