#pragma once

// Runs one procedure in a thread of its own. The unit keeps every thread it
// started and joins it: finished ones at the next start, the rest when
// FinishNewThreads runs (the frame's end) or, at the latest, when the unit's
// state is released at exit.

#include <functional>

using TExecuteProcedure = std::function<void()>;

// Starts the procedure and returns at once. An exception that leaves it is
// logged. Work for the user interface goes through the main-thread call.
void RunInNewThread(TExecuteProcedure Procedure);

// Waits for every thread started by RunInNewThread.
void FinishNewThreads();

// Threads started and not yet joined.
int RunningNewThreads();
