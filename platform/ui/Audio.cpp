/*
 * Plays and records PCM sound through SDL, by two routes that share one lazily started audio
 * subsystem. PlaySamples copies a whole sound into SDL's own queue on a single shared device,
 * replacing what was still pending there. AudioDevice streams buffers instead: Open, then Prepare
 * and Queue for each buffer, and Start for a capture. SDL's thread drains or fills the queued
 * buffers and moves finished ones to a second list, from which a worker thread gives them back
 * through the handler. Close refuses while buffers are still out, so a stream that is cut short
 * needs Reset first and time for the handler to run.
 */
#include "platform/ui/Audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// One text per thread, so a failure elsewhere cannot replace the reason a caller is about to read.
// Success does not clear it.
thread_local std::string LastError;

void SetLastError(std::string Text) {
    LastError = std::move(Text);
}

// Hands Result back so that callers can record the reason and fail in one statement. Call it right
// after the failing SDL call, before another one changes SDL's message.
std::uint32_t FailWithSdlError(std::uint32_t Result) {
    const char* Reason = SDL_GetError();
    SetLastError(Reason != nullptr && *Reason != '\0' ? Reason : AudioResultText(Result));
    return Result;
}

// Failed is kept: later starts repeat the stored reason without asking SDL again, until
// ShutdownAudio goes back to NotTried.
enum class StartState { NotTried, Running, Failed };

// Lock guards all the other fields and is held across the SDL calls made on Player.
struct Subsystem {
    std::mutex Lock;
    StartState State = StartState::NotTried;
    std::string FailReason;
    // The device of PlaySamples and the format it was opened with.
    SDL_AudioDeviceID Player = 0;
    AudioFormat PlayerFormat;
};

Subsystem& Audio() {
    static Subsystem S;
    return S;
}

// The caller holds S.Lock. SDL counts subsystem starts, and the Running state ensures one start
// here for the one quit in ShutdownAudio.
std::uint32_t StartLocked(Subsystem& S) {
    switch (S.State) {
    case StartState::Running: return AudioOk;
    case StartState::Failed: SetLastError(S.FailReason); return AudioNoDevice;
    case StartState::NotTried: break;
    }
    // SDL would otherwise take over SIGINT and SIGTERM from the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        const char* Reason = SDL_GetError();
        S.FailReason = std::string("No sound device: ") + (Reason != nullptr ? Reason : "unknown reason");
        S.State = StartState::Failed;
        SetLastError(S.FailReason);
        return AudioNoDevice;
    }
    S.State = StartState::Running;
    return AudioOk;
}

// Expects a width that CheckAudioFormat has accepted, so the default case stands for 32 bits.
// Samples of 8 bits are unsigned, wider ones signed and little-endian.
SDL_AudioFormat SdlFormat(std::uint16_t Bits) {
    switch (Bits) {
    case 8: return AUDIO_U8;
    case 16: return AUDIO_S16LSB;
    default: return AUDIO_S32LSB;
    }
}

// The block size and byte rate are left out because in a checked format they follow from these
// three values.
bool SameFormat(const AudioFormat& A, const AudioFormat& B) {
    return A.Channels == B.Channels && A.SampleRate == B.SampleRate && A.BitsPerSample == B.BitsPerSample;
}

// About 20 ms per SDL period, as a power of two, so a returned buffer is replaced quickly.
Uint16 PeriodFrames(std::uint32_t Rate) {
    // Doubles until 50 periods cover a second: at 44100 Hz, 512 * 50 = 25600 is too few and 1024 *
    // 50 = 51200 is enough, giving 1024 frames or about 23 ms. High rates stop at 4096.
    Uint16 Frames = 64;
    while (Frames < 4096 && Frames * 50u < Rate) Frames = static_cast<Uint16>(Frames * 2);
    return Frames;
}

} // namespace

// Shared by the owner, SDL's audio thread and the worker, with Lock guarding every field. A buffer
// moves from Queued to Returned and then out to the handler, owned by one place at a time.
struct AudioDevice::State {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::unique_ptr<AudioBuffer>> Queued;
    std::deque<std::unique_ptr<AudioBuffer>> Returned;
    // Raised while the worker hands a buffer over. That buffer is in neither list, so Close would
    // otherwise take the device for idle.
    int InHandler = 0;
    bool Stop = false;
    SDL_AudioDeviceID Device = 0;
    std::uint8_t Silence = 0;
    ReturnHandler Handler;
};

namespace {

// SDL's audio thread: only moves bytes and hands finished buffers to the worker.
void PlaybackCallback(void* User, Uint8* Stream, int Length) {
    auto* S = static_cast<AudioDevice::State*>(User);
    const auto Want = static_cast<std::size_t>(Length);
    std::size_t Pos = 0;
    bool AnyReturned = false;
    {
        std::lock_guard Guard(S->Lock);
        // One call may span buffers. For 4096 bytes with 1000 left in the first buffer and 8000 in
        // the next, the first round copies 1000 and retires that buffer, and the second copies
        // 3096 and leaves the rest for the next call.
        while (Pos < Want && !S->Queued.empty()) {
            AudioBuffer& B = *S->Queued.front();
            const std::size_t N = std::min(Want - Pos, B.Data.size() - B.Done);
            std::memcpy(Stream + Pos, B.Data.data() + B.Done, N);
            B.Done += N;
            Pos += N;
            if (B.Done >= B.Data.size()) {
                S->Returned.push_back(std::move(S->Queued.front()));
                S->Queued.pop_front();
                AnyReturned = true;
            }
        }
        // SDL does not clear the stream beforehand, so whatever the queue could not fill must be
        // overwritten with silence.
        if (Pos < Want) std::memset(Stream + Pos, S->Silence, Want - Pos);
    }
    if (AnyReturned) S->Wake.notify_one();
}

void CaptureCallback(void* User, Uint8* Stream, int Length) {
    auto* S = static_cast<AudioDevice::State*>(User);
    const auto Have = static_cast<std::size_t>(Length);
    std::size_t Pos = 0;
    bool AnyReturned = false;
    {
        std::lock_guard Guard(S->Lock);
        // The reverse of playback: a partly filled buffer stays in front, with Done marking where
        // the next call goes on. Sound that arrives with no buffer queued is dropped.
        while (Pos < Have && !S->Queued.empty()) {
            AudioBuffer& B = *S->Queued.front();
            const std::size_t N = std::min(Have - Pos, B.Data.size() - B.Done);
            std::memcpy(B.Data.data() + B.Done, Stream + Pos, N);
            B.Done += N;
            Pos += N;
            if (B.Done >= B.Data.size()) {
                S->Returned.push_back(std::move(S->Queued.front()));
                S->Queued.pop_front();
                AnyReturned = true;
            }
        }
    }
    if (AnyReturned) S->Wake.notify_one();
}

} // namespace

// Fills in the derived fields without checking anything: 2 channels of 16 bits at 44100 Hz give
// blocks of 4 bytes and 176400 bytes per second.
AudioFormat PcmFormat(std::uint16_t Channels, std::uint32_t SampleRate, std::uint16_t BitsPerSample) {
    AudioFormat F;
    F.FormatTag = 1;
    F.Channels = Channels;
    F.SampleRate = SampleRate;
    F.BitsPerSample = BitsPerSample;
    F.BlockAlign = static_cast<std::uint16_t>(Channels * BitsPerSample / 8);
    F.BytesPerSecond = SampleRate * F.BlockAlign;
    return F;
}

std::string AudioResultText(std::uint32_t Result) {
    switch (Result) {
    case AudioOk: return "No error";
    case AudioFailed: return "The sound system failed";
    case AudioNoDevice: return "No sound device is available";
    case AudioNotOpen: return "The sound device is not open";
    case AudioInvalidParam: return "Invalid sound buffer";
    case AudioBadFormat: return "Unsupported wave format";
    case AudioStillPlaying: return "Sound buffers are still playing";
    case AudioUnprepared: return "The sound buffer is not prepared";
    default: return {};
    }
}

std::string LastAudioError() {
    return LastError;
}

std::uint32_t StartAudio() {
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    return StartLocked(S);
}

// The player is closed before its subsystem. A later start tries afresh, even after an earlier
// failure.
void ShutdownAudio() {
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    if (S.Player != 0) SDL_CloseAudioDevice(S.Player);
    S.Player = 0;
    if (S.State == StartState::Running) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    S.State = StartState::NotTried;
    S.FailReason.clear();
}

std::string AudioDriverName() {
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    if (S.State != StartState::Running) return {};
    const char* Name = SDL_GetCurrentAudioDriver();
    return Name != nullptr ? Name : "";
}

std::uint32_t CheckAudioFormat(const AudioFormat& F) {
    auto Bad = [](const std::string& Why) {
        SetLastError("Unsupported wave format: " + Why);
        return AudioBadFormat;
    };
    if (F.FormatTag != 1) return Bad("format tag " + std::to_string(F.FormatTag) + " is not PCM");
    if (F.Channels < 1 || F.Channels > 2) return Bad(std::to_string(F.Channels) + " channels");
    if (F.BitsPerSample != 8 && F.BitsPerSample != 16 && F.BitsPerSample != 32)
        return Bad(std::to_string(F.BitsPerSample) + " bits per sample");
    if (F.SampleRate < 100 || F.SampleRate > 384000) return Bad(std::to_string(F.SampleRate) + " Hz");
    // The derived fields must agree with the others, since PlaySamples cuts its data by
    // BlockAlign. The checks above also keep BlockAlign from being zero and the product below
    // within 32 bits.
    if (F.BlockAlign != F.Channels * F.BitsPerSample / 8) return Bad("block size " + std::to_string(F.BlockAlign));
    if (F.BytesPerSecond != F.SampleRate * F.BlockAlign)
        return Bad(std::to_string(F.BytesPerSecond) + " bytes per second");
    return AudioOk;
}

std::uint32_t PlaySamples(const AudioFormat& Format, const void* Data, std::size_t Bytes) {
    if (const std::uint32_t R = CheckAudioFormat(Format); R != AudioOk) return R;
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    // StartAudio would take the same lock again and deadlock, hence the variant for callers that
    // hold it.
    if (const std::uint32_t R = StartLocked(S); R != AudioOk) return R;
    if (S.Player != 0 && !SameFormat(S.PlayerFormat, Format)) {
        SDL_CloseAudioDevice(S.Player);
        S.Player = 0;
    }
    if (S.Player == 0) {
        SDL_AudioSpec Want{};
        Want.freq = static_cast<int>(Format.SampleRate);
        Want.format = SdlFormat(Format.BitsPerSample);
        Want.channels = static_cast<Uint8>(Format.Channels);
        Want.samples = PeriodFrames(Format.SampleRate);
        SDL_AudioSpec Have{};
        // No changes allowed: SDL converts to what the hardware takes.
        S.Player = SDL_OpenAudioDevice(nullptr, 0, &Want, &Have, 0);
        if (S.Player == 0) return FailWithSdlError(AudioFailed);
        S.PlayerFormat = Format;
    }
    SDL_ClearQueuedAudio(S.Player);
    // An incomplete last frame is left out: 1003 bytes in blocks of 4 play as 1000.
    const std::size_t Whole = Bytes - Bytes % Format.BlockAlign;
    const auto* P = static_cast<const std::uint8_t*>(Data);
    for (std::size_t Done = 0; Done < Whole;) {
        // SDL takes a 32-bit length, so larger data goes in pieces of at most 1 GiB, a size that
        // keeps frames whole.
        const std::size_t Chunk = std::min<std::size_t>(Whole - Done, std::size_t{1} << 30);
        if (SDL_QueueAudio(S.Player, P + Done, static_cast<Uint32>(Chunk)) != 0) return FailWithSdlError(AudioFailed);
        Done += Chunk;
    }
    // A new device starts paused, and StopSamples leaves a reused one paused.
    SDL_PauseAudioDevice(S.Player, 0);
    return AudioOk;
}

void StopSamples() {
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    if (S.Player == 0) return;
    SDL_PauseAudioDevice(S.Player, 1);
    SDL_ClearQueuedAudio(S.Player);
}

std::size_t PendingSampleBytes() {
    Subsystem& S = Audio();
    std::lock_guard Guard(S.Lock);
    return S.Player != 0 ? SDL_GetQueuedAudioSize(S.Player) : 0;
}

AudioDevice::AudioDevice() : FState(std::make_shared<State>()) {}

// Buffers still queued or returned are destroyed without reaching the handler. The device is
// closed outside the lock, which its callback may be waiting for, and a handler call under way is
// waited for by the join.
AudioDevice::~AudioDevice() {
    SDL_AudioDeviceID Device;
    {
        std::lock_guard Guard(FState->Lock);
        Device = FState->Device;
        FState->Device = 0;
        FState->Queued.clear();
        // The owner is going: nothing may be handed back to it any more.
        FState->Returned.clear();
        FState->Handler = nullptr;
    }
    if (Device != 0) SDL_CloseAudioDevice(Device);
    StopWorker();
}

std::uint32_t AudioDevice::Query(const AudioFormat& Format, bool Capture) {
    if (const std::uint32_t R = CheckAudioFormat(Format); R != AudioOk) return R;
    (void)Capture;
    return StartAudio();
}

std::uint32_t AudioDevice::Open(const AudioFormat& Format, bool Capture, ReturnHandler Handler) {
    // Opening has to join the previous worker, which a thread cannot do to itself.
    if (OnWorkerThread()) {
        SetLastError("A device can not be opened from its own worker thread");
        return AudioFailed;
    }
    // If the old device still has buffers out, this fails with AudioStillPlaying and the old
    // device stays open.
    if (IsOpen()) {
        if (const std::uint32_t R = Close(); R != AudioOk) return R;
    }
    if (const std::uint32_t R = CheckAudioFormat(Format); R != AudioOk) return R;
    if (const std::uint32_t R = StartAudio(); R != AudioOk) return R;
    // A Close made from the handler leaves its thread unjoined, and assigning a new thread over a
    // joinable one would end the program. Stop is reset only after this join, so the old worker
    // cannot miss it.
    StopWorker();
    {
        std::lock_guard Guard(FState->Lock);
        FState->Stop = false;
        FState->Queued.clear();
        FState->Returned.clear();
        FState->Handler = std::move(Handler);
    }
    SDL_AudioSpec Want{};
    Want.freq = static_cast<int>(Format.SampleRate);
    Want.format = SdlFormat(Format.BitsPerSample);
    Want.channels = static_cast<Uint8>(Format.Channels);
    Want.samples = PeriodFrames(Format.SampleRate);
    Want.callback = Capture ? CaptureCallback : PlaybackCallback;
    Want.userdata = FState.get();
    SDL_AudioSpec Have{};
    const SDL_AudioDeviceID Device = SDL_OpenAudioDevice(nullptr, Capture ? 1 : 0, &Want, &Have, 0);
    if (Device == 0) return FailWithSdlError(AudioFailed);
    {
        std::lock_guard Guard(FState->Lock);
        FState->Device = Device;
        FState->Silence = Have.silence;
    }
    FFormat = Format;
    FCapture = Capture;
    FWorker = std::thread([this] { WorkerLoop(); });
    // Playback runs at once and gives silence until something is queued. A capture waits for
    // Start, so buffers can be queued before sound arrives.
    if (!Capture) SDL_PauseAudioDevice(Device, 0);
    return AudioOk;
}

std::uint32_t AudioDevice::Start() {
    std::lock_guard Guard(FState->Lock);
    if (FState->Device == 0) return AudioNotOpen;
    SDL_PauseAudioDevice(FState->Device, 0);
    return AudioOk;
}

std::uint32_t AudioDevice::Prepare(AudioBuffer& Buffer) {
    if (!IsOpen()) return AudioNotOpen;
    if (Buffer.Data.empty() || Buffer.Queued) return AudioInvalidParam;
    Buffer.Prepared = true;
    return AudioOk;
}

std::uint32_t AudioDevice::Unprepare(AudioBuffer& Buffer) {
    if (Buffer.Queued) return AudioStillPlaying;
    Buffer.Prepared = false;
    return AudioOk;
}

// Takes the buffer only on success, leaving the caller's pointer null; on failure the caller keeps
// it. Prepared survives a round, so a returned buffer can be queued again directly.
std::uint32_t AudioDevice::Queue(std::unique_ptr<AudioBuffer>& Buffer) {
    if (!Buffer || Buffer->Data.empty()) return AudioInvalidParam;
    if (!Buffer->Prepared) return AudioUnprepared;
    std::lock_guard Guard(FState->Lock);
    if (FState->Device == 0) return AudioNotOpen;
    Buffer->Done = 0;
    Buffer->Queued = true;
    FState->Queued.push_back(std::move(Buffer));
    return AudioOk;
}

// Returns unfinished buffers in order, with Done showing how far each got. The device stays open,
// and the handler runs later on the worker, so a Close right after this may still be refused.
std::uint32_t AudioDevice::Reset() {
    {
        std::lock_guard Guard(FState->Lock);
        if (FState->Device == 0) return AudioNotOpen;
        while (!FState->Queued.empty()) {
            FState->Returned.push_back(std::move(FState->Queued.front()));
            FState->Queued.pop_front();
        }
    }
    FState->Wake.notify_one();
    return AudioOk;
}

std::uint32_t AudioDevice::Close() {
    SDL_AudioDeviceID Device;
    {
        std::lock_guard Guard(FState->Lock);
        if (FState->Device == 0) return AudioNotOpen;
        // A Close from inside the handler must not be blocked by that very call: InHandler is then
        // 1 and is allowed, while from another thread 1 exceeds 0 and refuses.
        const int OwnHandler = OnWorkerThread() ? 1 : 0;
        if (!FState->Queued.empty() || !FState->Returned.empty() || FState->InHandler > OwnHandler)
            return AudioStillPlaying;
        Device = FState->Device;
        // Cleared under the same lock as the check, so no Queue can slip a buffer in between.
        FState->Device = 0;
    }
    // Not under our lock: closing waits for SDL's thread, whose callback takes that lock.
    SDL_CloseAudioDevice(Device);
    StopWorker();
    return AudioOk;
}

bool AudioDevice::IsOpen() const {
    std::lock_guard Guard(FState->Lock);
    return FState->Device != 0;
}

void AudioDevice::WorkerLoop() {
    State& S = *FState;
    for (;;) {
        std::unique_ptr<AudioBuffer> Buffer;
        ReturnHandler Handler;
        {
            std::unique_lock Guard(S.Lock);
            S.Wake.wait(Guard, [&] { return S.Stop || !S.Returned.empty(); });
            // Empty here means Stop was set; buffers already returned are delivered before the
            // loop ends.
            if (S.Returned.empty()) return;
            Buffer = std::move(S.Returned.front());
            S.Returned.pop_front();
            // A copy, so the call runs without the lock and the handler may itself call Queue,
            // Reset or Close.
            Handler = S.Handler;
            ++S.InHandler;
        }
        // Cleared before the handler sees the buffer, so that it can be prepared or unprepared
        // there. Without a handler the buffer is destroyed at the end of the round.
        Buffer->Queued = false;
        if (Handler) {
            try {
                Handler(std::move(Buffer));
            } catch (...) {
                // A handler that throws loses its buffer, never the worker.
            }
        }
        std::lock_guard Guard(S.Lock);
        --S.InHandler;
    }
}

void AudioDevice::StopWorker() {
    {
        std::lock_guard Guard(FState->Lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        FState->Stop = true;
    }
    FState->Wake.notify_one();
    // A close from the handler itself ends the loop after the handler returns; the thread is
    // joined by the next Open or the destructor.
    if (FWorker.joinable() && !OnWorkerThread()) FWorker.join();
}

} // namespace platform
