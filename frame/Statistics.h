#pragma once

// Run statistics kept across runs in section "Statistics" of the options file:
// how often the program has run, how long it has run in all and the file
// class's counts of reads and writes and their bytes.

#include "base/uTypes.h"

#include <functional>
#include <string>

class TDIniFile;

// Save: first the total run time is brought up to now; then, with an options
// file, the values are written. Reading (Save false) takes them from the file
// and counts this run, once: a read after this run's values were written (a
// reload after an outside change) finds its count and time in the file.
void RWStatistics(TDIniFile* IniFile, bool Save);

U4 GetRunCount();
bool IsFirstRun();
// Milliseconds of all runs, this one up to the last save.
S8 GetTotalRunTime();
// The tick count (milliseconds) when the statistics started.
U8 GetStartTick();
// Milliseconds of this run so far.
S8 GetNowRunTime();
// The product version read back from the file (not used otherwise).
const std::string& GetStatisticsVersion();

// The tick source in milliseconds (the monotonic clock); tests replace it.
std::function<U8()>& StatisticsTickSource();
// Starts the statistics afresh as at program start: all values 0, the start
// tick now. The file class's counters are not touched.
void ResetStatistics();
