/*
 * Saves the object at a fixed interval and reloads it when its watched file changes. Each timer
 * call takes the file off the watch list, saves through RWData and puts it back, also after a save
 * that threw an exception, so watching goes on either way.
 */
#include "base/uDFile.h"

#include <exception>

#include "base/uMsg.h"
#include "base/uRepeatingCall.h"
#include "base/uWatch.h"
#include "platform/os/FaultPoints.h"

namespace {

constexpr U4 SaveIntervalMs = 60000;

// A minute, which the tests' builds may shorten.
U4 PeriodicSaveInterval() {
    return static_cast<U4>(platform::FaultLimit(platform::TFaultLimit::SaveIntervalMs, SaveIntervalMs));
}

} // namespace

TDFile::TDFile() : FSaveInterval(PeriodicSaveInterval()) {
    StartTimer();
}

TDFile::TDFile(const TFileName& FileName) : TRWFile(FileName), FSaveInterval(PeriodicSaveInterval()) {
    StartTimer();
}

TDFile::~TDFile() {
    // The timer goes first, since its callback uses this object and would put the file back on the
    // watch list.
    FTimer.reset();
    RemoveWatchedFile(FFileName);
}

void TDFile::StartTimer() {
    FTimer = StartRepeatingCall(FSaveInterval, [this] { PeriodicSave(); });
}

void TDFile::PeriodicSave() {
    RemoveWatchedFile(FFileName);
    try {
        RWData(true);
    } catch (const std::exception& E) {
        LogException(E, "TDFile");
    }
    AddWatchedFileMethod(FFileName, [this](const TFileName&) { RWData(false); });
}
