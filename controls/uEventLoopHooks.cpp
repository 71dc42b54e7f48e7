#include "controls/uEventLoopHooks.h"

#include <functional>
#include <memory>
#include <utility>

#include "base/uRepeatingCall.h"
#include "base/uWaitService.h"
#include "base/uWatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

namespace {

class TTimerCall final : public TRepeatingCall {
public:
    TTimerCall(U4 IntervalMs, std::function<void()> Call) : FCall(std::move(Call)) {
        FTimer.OnTimer = [this](TObject*) { FCall(); };
        FTimer.SetInterval(IntervalMs);
    }

private:
    std::function<void()> FCall;
    // Declared last: it stops before the call it runs goes.
    TTimer FTimer{nullptr};
};

} // namespace

void InstallEventLoopHooks() {
    SetRepeatingCallStarter([](U4 IntervalMs, std::function<void()> Call) -> std::unique_ptr<TRepeatingCall> {
        return std::make_unique<TTimerCall>(IntervalMs, std::move(Call));
    });
    // A lock another process holds, a transfer and the archiver are waited for with the window served.
    SetWaitService([] { return ServingMessages(); });
    static bool ActivationAdded = false;
    if (std::exchange(ActivationAdded, true)) return;
    // The handler stays for the life of the application object; it checks only on activation.
    Application().AddActivationHandler([](bool Active) {
        if (Active) CheckWatchedFiles();
    });
}
