#include "base/uDFile.h"

#include <exception>

#include "base/uMsg.h"
#include "base/uRepeatingCall.h"
#include "base/uWatch.h"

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
