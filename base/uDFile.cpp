#include "base/uDFile.h"

#include <exception>

#include "base/uMsg.h"
#include "base/uWatch.h"
#include "platform/ui/Timer.h"

struct TDFile::TSaveTimer {
    TTimer Timer{nullptr};
};

TDFile::TDFile() {
    StartTimer();
}

TDFile::TDFile(const TFileName& FileName) : TRWFile(FileName) {
    StartTimer();
}

TDFile::~TDFile() {
    FTimer.reset();
    RemoveWatchedFile(FFileName);
}

void TDFile::StartTimer() {
    FTimer = std::make_unique<TSaveTimer>();
    FTimer->Timer.OnTimer = [this](TObject*) { PeriodicSave(); };
    FTimer->Timer.SetInterval(FSaveInterval);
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
