#pragma once

// The watch over Renovo's tables and status file: a file changed from outside is read again, at
// once or, while a command works on the rows, once it is done.

#include <functional>

#include "base/uTypes.h"

// While a hold exists, a reload of a table after an outside change (the watch
// list's question answered Yes) waits; when the last hold goes, the waiting
// reloads are carried out. Commands that show messages or process messages
// hold, so the rows they work on stay where they are.
class TReloadHold {
public:
    TReloadHold();
    ~TReloadHold();
    TReloadHold(const TReloadHold&) = delete;
    TReloadHold& operator=(const TReloadHold&) = delete;
};
// Carries out a table reload; the window wraps it to keep its grid in step
// (nothing installed: the reload alone).
using TTableReload = std::function<void()>;
void SetTableReloadHook(std::function<void(const TTableReload& Reload)> Hook);
// Puts a table (or the status file) on the watch list; after an outside change Reader reads it
// again, at once or when the holds are gone.
void WatchTable(const TFileName& FileName, void (*Reader)(const TFileName& FileName));
