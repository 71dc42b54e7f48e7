// Throughput of the thread pool on tiny commands against a plain std::async loop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "base/uThreadPool.h"

namespace {

constexpr int CommandCount = 100000;

// Shared by the commands of one run, so it lives until the last command is freed.
struct TRun {
    std::atomic<int> Done{0};
    std::promise<void> AllDone;
};

class TTinyCommand : public TCommand {
public:
    explicit TTinyCommand(std::shared_ptr<TRun> Run) : FRun(std::move(Run)) {}
    void Execute() override {
        if (FRun->Done.fetch_add(1) + 1 == CommandCount) FRun->AllDone.set_value();
    }

private:
    std::shared_ptr<TRun> FRun;
};

double RunPool(TThreadPool& Pool) {
    const auto Start = std::chrono::steady_clock::now();
    auto Run = std::make_shared<TRun>();
    auto Finished = Run->AllDone.get_future();
    for (int I = 0; I < CommandCount; ++I) Pool.AddCommand(std::make_unique<TTinyCommand>(Run));
    Finished.wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double RunAsync() {
    const auto Start = std::chrono::steady_clock::now();
    std::atomic<int> Done{0};
    // Futures are collected in batches so the loop never holds more threads than the system allows.
    std::vector<std::future<void>> Futures;
    Futures.reserve(256);
    for (int I = 0; I < CommandCount; ++I) {
        Futures.push_back(std::async(std::launch::async, [&] { Done.fetch_add(1); }));
        if (Futures.size() == 256) {
            for (auto& F : Futures) F.wait();
            Futures.clear();
        }
    }
    for (auto& F : Futures) F.wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_ThreadPool(benchmark::State& State) {
    TThreadPool Pool;
    for (auto _ : State) RunPool(Pool);
    State.SetItemsProcessed(State.iterations() * CommandCount);
}
BENCHMARK(BM_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// One run of each (a std::async loop of this size takes long); PoolSpeedup =
// std::async time / pool time.
void BM_PoolVersusAsync(benchmark::State& State) {
    TThreadPool Pool;
    double PoolSeconds = 0, AsyncSeconds = 0;
    for (auto _ : State) {
        PoolSeconds += RunPool(Pool);
        AsyncSeconds += RunAsync();
    }
    const double Runs = static_cast<double>(State.iterations());
    State.counters["PoolCommandsPerSecond"] = Runs * CommandCount / PoolSeconds;
    State.counters["AsyncCommandsPerSecond"] = Runs * CommandCount / AsyncSeconds;
    State.counters["PoolSpeedup"] = AsyncSeconds / PoolSeconds;
}
BENCHMARK(BM_PoolVersusAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
