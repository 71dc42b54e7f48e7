#pragma once

// Watch list of files the program has loaded. When the application becomes
// active again, every file whose last-write time changed is offered for reload.

#include <functional>
#include <vector>

#include "base/uTypes.h"

using TWatchFileChanged = std::function<void(const TFileName& FileName)>;

struct TWatchedFile {
    // Last-write time last seen; 0 = not seen yet.
    U8 LastWriteTime = 0;
    TFileName FileName;
    // The program changed the file too (only mentioned in the question).
    bool Changed = false;
    TWatchFileChanged OnChange;
    TWatchFileChanged OnChangeEx;
};

// A file is on the list at most once: adding a file that is already watched
// replaces its entry (in place), with the file's current time.
void AddWatchedFile(const TFileName& FileName, TWatchFileChanged OnChange);
void AddWatchedFileMethod(const TFileName& FileName, TWatchFileChanged OnChangeEx);
void RemoveWatchedFile(const TFileName& FileName);

// The check that runs when the application is activated (the controls install
// that at start, InstallEventLoopHooks); tests call it directly. A call during a
// running check only makes the check run once more afterwards.
void CheckWatchedFiles();

// A copy of the list, for inspection.
std::vector<TWatchedFile> WatchedFiles();
