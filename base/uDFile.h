#pragma once

// A file-backed object that writes itself back periodically and reloads when
// another program changed its file.

#include <memory>

#include "base/uRWFile.h"

class TRepeatingCall;

class TDFile : public TRWFile {
public:
    TDFile();
    explicit TDFile(const TFileName& FileName);
    ~TDFile() override;

    // The periodic save, repeated by the event loop every SaveInterval (when a
    // starter of repeating calls is installed): the file leaves the watch list
    // while it is written and goes back on it with the time the save left, so
    // the program's own saves are never offered for reload.
    void PeriodicSave();

    U4 SaveInterval() const { return FSaveInterval; }

private:
    void StartTimer();

    U4 FSaveInterval;
    std::unique_ptr<TRepeatingCall> FTimer;
};
