/*
 * Decides when a watched file that changed is read again. WatchTable wraps the reader in a
 * callback for the watch list, which runs it at once or, while a TReloadHold lives, queues it; the
 * last hold's destructor drains the queue in order of arrival. Both ways go through the hook, if
 * one is set.
 */
#include "renovo/uTableWatch.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "base/uMsg.h"
#include "base/uWatch.h"

namespace {

struct TReloadState {
    int Holds = 0;
    std::vector<std::pair<TFileName, void (*)(const TFileName&)>> Waiting;
    std::function<void(const TTableReload&)> Hook;
};

TReloadState& ReloadState() {
    static TReloadState State;
    return State;
}

void RunReload(const TFileName& FileName, void (*Reader)(const TFileName&)) {
    const TTableReload Reload = [&] { Reader(FileName); };
    if (ReloadState().Hook)
        ReloadState().Hook(Reload);
    else
        Reload();
}

// The watch list's reload routine of a table: at once, or when the holds are gone.
void ReloadTable(const TFileName& FileName, void (*Reader)(const TFileName&)) {
    TReloadState& State = ReloadState();
    if (State.Holds > 0) {
        const std::pair<TFileName, void (*)(const TFileName&)> Entry{FileName, Reader};
        // The same file with the same reader waits once, so three changes during a hold give one
        // reload.
        if (std::find(State.Waiting.begin(), State.Waiting.end(), Entry) == State.Waiting.end())
            State.Waiting.push_back(Entry);
        return;
    }
    const TReloadHold Hold;
    RunReload(FileName, Reader);
}

} // namespace

TReloadHold::TReloadHold() {
    ++ReloadState().Holds;
}

TReloadHold::~TReloadHold() {
    TReloadState& State = ReloadState();
    if (--State.Holds > 0) return;
    // Reloads that arrive meanwhile wait for this loop.
    while (!State.Waiting.empty()) {
        // A copy, since the entry is erased before its reader runs; a change arriving meanwhile
        // can then queue it again.
        const auto [FileName, Reader] = State.Waiting.front();
        State.Waiting.erase(State.Waiting.begin());
        // Raised by hand, so a hold that comes and goes inside the reader counts 1, 2, 1 and
        // starts no second loop.
        ++State.Holds;
        try {
            RunReload(FileName, Reader);
        } catch (const std::exception& E) {
            LogException(E);
        }
        --State.Holds;
    }
}

void SetTableReloadHook(std::function<void(const TTableReload& Reload)> Hook) {
    ReloadState().Hook = std::move(Hook);
}

void WatchTable(const TFileName& FileName, void (*Reader)(const TFileName& FileName)) {
    AddWatchedFile(FileName, [Reader](const TFileName& F) { ReloadTable(F, Reader); });
}
