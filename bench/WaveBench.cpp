// Wave conversions and the player's mix against real time: "realtime" is how many seconds of
// sound one second of work gets through (the road without a player converts the whole wave of an
// event on every play; the player mixes every buffer on its worker).

#include "frame/uWave.h"
#include "frame/uWavePlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr U4 Rate = 44100;

std::unique_ptr<TWave> Tone(U2 Channels, U2 Bits, U4 Frames) {
    auto Wave = std::make_unique<TWave>(Channels, Bits, Rate);
    Wave->SetSampleCount(Frames);
    for (U8 I = 0; I < U8(Frames) * Channels; ++I) {
        const double S = std::sin(double(I) * 0.05);
        if (Bits == 8)
            Wave->Data()[I] = static_cast<U1>(128 + 100 * S);
        else
            Wave->AddSample(2 * I, static_cast<S2>(20000 * S));
    }
    return Wave;
}

void SetRealtime(benchmark::State& State, double SecondsPerIteration) {
    State.counters["realtime"] =
        benchmark::Counter(SecondsPerIteration * double(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_MonoToStereo16(benchmark::State& State) {
    auto Wave = Tone(1, 16, Rate);
    for (auto _ : State) benchmark::DoNotOptimize(Wave->ConvertChannels(2, 49152, 16384));
    SetRealtime(State, 1.0);
}
BENCHMARK(BM_MonoToStereo16);

void BM_StereoToMono8(benchmark::State& State) {
    auto Wave = Tone(2, 8, Rate);
    for (auto _ : State) benchmark::DoNotOptimize(Wave->ConvertChannels(1, 65536, 65536));
    SetRealtime(State, 1.0);
}
BENCHMARK(BM_StereoToMono8);

void BM_SixteenToEightBits(benchmark::State& State) {
    auto Wave = Tone(2, 16, Rate);
    for (auto _ : State) benchmark::DoNotOptimize(Wave->ConvertBitsPerSample(8));
    SetRealtime(State, 1.0);
}
BENCHMARK(BM_SixteenToEightBits);

class TBenchPlayer : public TWavePlayer {
public:
    using TWavePlayer::FillBuffer;
};

// One buffer of the default player (25 ms of 22050 Hz stereo) with Arg waves of 44100 Hz mixed in.
void BM_MixBuffer(benchmark::State& State) {
    TBenchPlayer Player;
    const U4 Frames = 551;
    std::vector<U1> Buffer(Frames * 4);
    std::vector<std::unique_ptr<TWave>> Waves;
    for (int I = 0; I < State.range(0); ++I) Waves.push_back(Tone(I % 2 + 1, 16, Rate * 60));
    for (auto _ : State) {
        // Already playing: Add only finds it; a finished wave starts again.
        for (auto& W : Waves) Player.Add(W.get(), {512, 512}, 1024);
        Player.FillBuffer(Buffer.data(), static_cast<U4>(Buffer.size()));
        benchmark::DoNotOptimize(Buffer.data());
    }
    SetRealtime(State, double(Frames) / Player.SampleRate);
}
BENCHMARK(BM_MixBuffer)->Arg(1)->Arg(4)->Arg(16);

} // namespace
