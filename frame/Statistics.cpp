#include "frame/Statistics.h"

#include "base/uDIniFile.h"
#include "base/uFile.h"
#include "base/uProjectInfo.h"
#include "platform/os/Clock.h"

#include <string>

namespace {

const std::string Section = "Statistics";

struct TStatistics {
    std::string Version;
    U4 RunCount = 0;
    S8 TotalRunTime = 0;
    // The total as read, less this run's share in it, to which this run's time is added.
    S8 StartTotalRunTime = 0;
    U8 StartTick = 0;
    // What this run has written into the options file itself: its count and its
    // time up to that save. A read after it (a reload after an outside change)
    // finds that share in the file's totals already.
    bool RunWritten = false;
    S8 RunTimeWritten = 0;
};

std::function<U8()>& TickSource() {
    static std::function<U8()> Source = [] { return static_cast<U8>(platform::TickCountMilliseconds()); };
    return Source;
}

U8 Now() {
    return TickSource() ? TickSource()() : 0;
}

TStatistics& Statistics() {
    static TStatistics Values = [] {
        TStatistics S;
        S.StartTick = Now();
        return S;
    }();
    return Values;
}

template <class T, class A> void RWCounter(TDIniFile& Ini, const std::string& Ident, A& Counter, bool Save) {
    T Value = static_cast<T>(Counter.load());
    Ini.RWNum(Section, Ident, Value, Save);
    if (!Save) Counter.store(static_cast<typename A::value_type>(Value));
}

} // namespace

std::function<U8()>& StatisticsTickSource() {
    return TickSource();
}

void ResetStatistics() {
    Statistics() = TStatistics{};
    Statistics().StartTick = Now();
}

S8 GetNowRunTime() {
    return static_cast<S8>(Now() - Statistics().StartTick);
}

void RWStatistics(TDIniFile* IniFile, bool Save) {
    TStatistics& S = Statistics();
    const S8 NowRunTime = GetNowRunTime();
    if (Save) S.TotalRunTime = S.StartTotalRunTime + NowRunTime;
    if (IniFile) {
        if (Save)
            S.Version = GetProjectInfo(piProductVersion);
        else
            S.Version.clear();
        IniFile->RWString(Section, "Version", S.Version, Save);
        // Every process that runs adds its own share to the totals in the file.
        for (const char* Ident : {"RunCount", "RunTime", "ReadCount", "ReadBytes", "WriteCount", "WriteBytes"})
            IniFile->MarkCounter(Section, Ident);
        IniFile->RWNum(Section, "RunCount", S.RunCount, Save);
        IniFile->RWNum(Section, "RunTime", S.TotalRunTime, Save);
        // Sizes and times are kept as signed 64-bit numbers in the file.
        RWCounter<U4>(*IniFile, "ReadCount", ReadCount, Save);
        RWCounter<S8>(*IniFile, "ReadBytes", ReadBytes, Save);
        RWCounter<U4>(*IniFile, "WriteCount", WriteCount, Save);
        RWCounter<S8>(*IniFile, "WriteBytes", WriteBytes, Save);
    }
    if (Save && IniFile) {
        S.RunWritten = true;
        S.RunTimeWritten = NowRunTime;
    } else if (!Save) {
        if (!S.RunWritten) ++S.RunCount;
        S.StartTotalRunTime = S.TotalRunTime - S.RunTimeWritten;
    }
}

U4 GetRunCount() {
    return Statistics().RunCount;
}

bool IsFirstRun() {
    return Statistics().RunCount < 2;
}

S8 GetTotalRunTime() {
    return Statistics().TotalRunTime;
}

U8 GetStartTick() {
    return Statistics().StartTick;
}

const std::string& GetStatisticsVersion() {
    return Statistics().Version;
}
