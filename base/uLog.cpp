/*
 * Writes entries with a severity to a log file and holds the one main log of the program. An entry
 * passes the level test in Add, becomes a line and goes through WriteText to Emit, which writes it
 * at once in direct mode or gathers it in FData until Flush. FMutex belongs to the writing thread,
 * while FQueueMutex guards the queue where other threads leave their lines. Users of the main log
 * hold a shared pointer during a call, so replacing the log does not free it under them.
 */
#include "base/uLog.h"

#include "base/uEscape.h"
#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "base/uParams.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "platform/os/FileSystem.h"

namespace {

// Set on a thread while it writes to a log file, so that the file class's own debug lines (and
// anything the write reports) do not come back into the log.
thread_local bool InLogWrite = false;

// Puts back the previous value instead of false, so a guard nested in another one does not clear
// the flag while the outer write is still going on.
class TWriteGuard {
public:
    TWriteGuard() : FPrevious(InLogWrite) { InLogWrite = true; }
    ~TWriteGuard() { InLogWrite = FPrevious; }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    bool FPrevious;
};

// The mutex guards only the pointer. Callers copy it and write after unlocking, so a slow write
// does not block others that ask for the main log.
struct TMainLogState {
    std::mutex Mutex;
    std::shared_ptr<TLog> Log;
};

TMainLogState& MainLogState() {
    static TMainLogState State;
    return State;
}

std::shared_ptr<TLog> CurrentMainLog() {
    if (InLogWrite) return nullptr;
    TMainLogState& S = MainLogState();
    std::lock_guard Lock(S.Mutex);
    return S.Log;
}

std::string Extension(const std::string& FileName) {
    return FileName.substr(RemoveFileExt(FileName).size());
}

const std::string HeaderLine = ";Local Date Time\tType\tMessage\r\n";

} // namespace

TLog::TLog(const TFileName& FileName, TMessageLevel LogLevel, bool DirectWrite)
    : FFile(std::make_unique<TFile>()), FDirectWrite(DirectWrite), FLoggingLevel(LogLevel) {
    TFileName Name = FileName;
    bool Opened = false;
    for (int Attempt = 0; Attempt < 9; ++Attempt) {
        if (Attempt > 0) Name = RemoveFileExt(Name) + std::to_string(Attempt) + Extension(Name);
        if (OpenAppend(Name)) {
            Opened = true;
            break;
        }
    }
    if (!Opened) return;
    FFileName = Name;
    if (FFile->FileSize() > MaxFileSize) {
        // The file is closed before it is moved, and its dated name comes from its last write, not
        // from the present time.
        FFile->Close(true, false);
        const TDateTime Written = FileTimeToLocalDateTime(GetLastWriteTimeOrZero(Name));
        const TFileName Dated = RemoveFileExt(Name) + "_" + DateToText(Written, ofIO) + Extension(Name);
        // An existing file of that dated name is not overwritten; the log is then reopened as it
        // was and grows on.
        if (!platform::PathExists(Dated, platform::Follow::Links)) MoveFileWithRetry(Name, Dated);
        if (!OpenAppend(Name)) return;
    }
    // Only a new file, or one started after the move, is empty here, so a continued log gets no
    // second header.
    if (FFile->FileSize() == 0) WriteText(HeaderLine);
    Add("Started Version " + GetProjectInfo(piFileVersion), mlInformation);
}

TLog::~TLog() {
    Add("Finished", mlInformation);
    if (FFile->Opened()) {
        // Must come before the lock below: Flush takes FMutex itself, and a std::mutex cannot be
        // locked twice by one thread.
        Flush();
        TWriteGuard Guard;
        std::lock_guard Lock(FMutex);
        FFile->Close(true, false);
    }
}

bool TLog::OpenAppend(const TFileName& FileName) {
    TWriteGuard Guard;
    return FFile->Open(FileName, fmAppend, FileFlagSequentialScan);
}

void TLog::Add(const std::string& Line, TMessageLevel MessageLevel) {
    // Levels ascend in severity: a log set to mlWarning drops mlInformation and keeps mlError.
    // Testing here saves reading the clock for a dropped entry; the overload tests again for those
    // who call it directly.
    if (MessageLevel < LoggingLevel()) return;
    Add(LocalNow(), Line, MessageLevel);
}

void TLog::Add(TDateTime LogTime, const std::string& Line, TMessageLevel MessageLevel) {
    if (MessageLevel < LoggingLevel()) return;
    std::string Text = DateTimeToText(LogTime, 3, ofIO);
    Text += '\t';
    Text += MessageLevelNames[MessageLevel].front();
    Text += '\t';
    Text += AddEscape(Line, true);
    Text += "\r\n";
    WriteText(Text);
}

// A thread that finds the writer busy queues its entry; whoever holds the writer's lock writes the
// queue in order and looks at it again after unlocking. So a thread never waits for another
// thread's write (which may be waiting for a retry answer on the main thread).
void TLog::WriteText(const std::string& Text) {
    if (Text.empty()) return;
    std::unique_lock Writer(FMutex, std::try_to_lock);
    if (Writer.owns_lock()) {
        DrainQueue(); // queued entries came first
        Emit(Text);
    } else {
        {
            std::lock_guard Lock(FQueueMutex);
            FQueue += Text;
        }
        // The holder may have made its last look at the queue just before our entry went in. This
        // second try catches that case; otherwise the entry would wait for some later write.
        if (!Writer.try_lock()) return; // the holder takes our entry after its own
        DrainQueue();
    }
    // Another thread can queue an entry between DrainQueue and unlock and then fail its own
    // try_lock. Looking again after unlocking picks that entry up.
    while (true) {
        Writer.unlock();
        {
            std::lock_guard Lock(FQueueMutex);
            if (FQueue.empty()) return;
        }
        if (!Writer.try_lock()) return;
        DrainQueue();
    }
}

// The caller holds FMutex, which Emit needs for FData and the file. The text is swapped out under
// FQueueMutex and written after its release, so other threads can go on queueing during a slow
// write.
void TLog::DrainQueue() {
    std::string Chunk;
    {
        std::lock_guard Lock(FQueueMutex);
        if (FQueue.empty()) return;
        Chunk.swap(FQueue);
    }
    Emit(Chunk);
}

void TLog::Emit(const std::string& Text) {
    if (!FDirectWrite) {
        FData += Text;
    } else if (FFile->Opened()) {
        TWriteGuard Guard;
        FFile->BlockWrite(Text.data(), static_cast<U4>(Text.size()));
    }
}

void TLog::Flush() {
    TWriteGuard Guard;
    // FMutex comes before FQueueMutex, as in DrainQueue; the opposite order in one place could
    // deadlock.
    std::lock_guard Lock(FMutex);
    {
        std::lock_guard QueueLock(FQueueMutex);
        // Queued entries are later than those in FData, so buffered mode appends them there and
        // writes everything in one piece below.
        if (FDirectWrite && FFile->Opened() && !FQueue.empty())
            FFile->BlockWrite(FQueue.data(), static_cast<U4>(FQueue.size()));
        else if (!FDirectWrite)
            FData += FQueue;
        FQueue.clear();
    }
    if (!FFile->Opened()) return;
    if (!FDirectWrite && !FData.empty()) {
        FFile->Write(FData);
        FData.clear();
    }
    FFile->FlushFileBuffers();
}

TFileName TLog::FileName() const {
    return FFileName;
}

bool TLog::Opened() const {
    return FFile->Opened();
}

TLog* MainLog() {
    return CurrentMainLog().get();
}

void MainLogAdd(const std::string& Line, TMessageLevel MessageLevel) {
    if (std::shared_ptr<TLog> Log = CurrentMainLog()) Log->Add(Line, MessageLevel);
}

bool MainLogWrites(TMessageLevel MessageLevel) {
    std::shared_ptr<TLog> Log = CurrentMainLog();
    return Log && MessageLevel >= Log->LoggingLevel();
}

bool FindMessageLevel(const std::string& Text, TMessageLevel& Level) {
    // Set before any test, so that ParseMessageLevel can ignore a false result and still return
    // Information.
    Level = mlInformation;
    if (Text.empty()) return true;
    if (Text[0] == '0') {
        Level = mlNone;
        return true;
    }
    for (int L = 0; L < MessageLevelCount; ++L) {
        const std::string Name(MessageLevelNames[L]);
        // "Fatal Error" is also taken as one word, which needs no quotes on a command line.
        if (EqualsNoCase(Text, Name) || EqualsNoCase(Text, RemoveCharF(Name, ' '))) {
            Level = static_cast<TMessageLevel>(L);
            return true;
        }
    }
    return false;
}

TMessageLevel ParseMessageLevel(const std::string& Text) {
    TMessageLevel Level = mlInformation;
    FindMessageLevel(Text, Level);
    return Level;
}

void SetMainLog(std::unique_ptr<TLog> Log) {
    std::shared_ptr<TLog> Old;
    {
        TMainLogState& S = MainLogState();
        std::lock_guard Lock(S.Mutex);
        Old = std::move(S.Log);
        S.Log = std::move(Log);
    }
    // Old is freed here, outside the lock; its "Finished" goes to its own file.
}

void FreeMainLog() {
    SetMainLog(nullptr);
}

namespace {

// An old log beside the program: its lines "S|F<TAB>date time" become entries of the new form.
std::string ConvertOldLog(const std::string& Old) {
    std::string Result = HeaderLine;
    std::size_t I = 0;
    while (I < Old.size()) {
        // Lines may end with CR LF, CR or LF alone; the two steps below skip either form, and
        // empty lines are dropped.
        std::size_t End = Old.find_first_of("\r\n", I);
        if (End == std::string::npos) End = Old.size();
        const std::string Line = Old.substr(I, End - I);
        I = End;
        if (I < Old.size() && Old[I] == '\r') ++I;
        if (I < Old.size() && Old[I] == '\n') ++I;
        if (Line.empty()) continue;
        const std::size_t Tab = Line.find('\t');
        // "S<TAB>T" becomes "T<TAB>I<TAB>Started". A line without a tab gets an empty time and is
        // taken whole as the message.
        const std::string After = Tab == std::string::npos ? std::string() : Line.substr(Tab + 1);
        std::string Before = Tab == std::string::npos ? Line : Line.substr(0, Tab);
        std::string Words;
        for (char C : Before)
            Words += C == 'S' ? std::string("Started") : C == 'F' ? std::string("Finished") : std::string(1, C);
        Result += After + "\tI\t" + Words + "\r\n";
    }
    return Result;
}

void MigrateOldLog() {
    // The old name is the main log's name without its first character: for "_Prog.log" it is
    // "Prog.log" in WorkDir.
    const TFileName OldName = WorkDir + RemoveFileExt(LastPathComponent(MainLogFileName).substr(1)) + ".log";
    if (OldName == MainLogFileName || !platform::PathExists(OldName, platform::Follow::Links)) return;
    // An existing main log is never replaced; the old file then stays where it is.
    if (const auto Status = platform::GetPathStatus(MainLogFileName, platform::Follow::Links);
        Status && Status->Size > 0)
        return;
    std::string Text;
    if (!TryReadFileText(OldName, Text)) return;
    // A leading ';' is the start of the new header, so such a file is moved unchanged, as is an
    // empty one. Anything else is converted, and the old file is deleted only once the write has
    // returned true.
    if (!Text.empty() && Text[0] != ';') {
        if (WriteFileTextIfChanged(MainLogFileName, ConvertOldLog(Text), false, fcUTF8)) DeleteFileLogged(OldName);
    } else {
        MoveFileWithRetry(OldName, MainLogFileName);
    }
}

} // namespace

void InitializeMainLog() {
    InitializeFolders();
    if (MainLogFileName.empty()) return;
    std::string Folder = MainLogFileName.substr(0, MainLogFileName.size() - LastPathComponent(MainLogFileName).size());
    CreateDirectoryIfMissing(Folder);
    // Has to run before the log is opened: the constructor writes a header, and a main log that is
    // not empty stops the migration.
    MigrateOldLog();
    SetMainLog(std::make_unique<TLog>(MainLogFileName, mlInformation, true));
    RegisterLogParam();
}

void RegisterLogParam() {
    std::string Names;
    for (int L = 0; L < MessageLevelCount; ++L) {
        if (L > 0) Names += "|";
        Names += MessageLevelNames[L];
    }
    RegisterParam("Log", "Logging level: Log[" + Names + "]", [](const std::string& Value) {
        TMessageLevel Level = mlInformation;
        // A refused value throws before the level is touched, so the log keeps the level it had.
        if (!FindMessageLevel(Value, Level)) {
            std::string Listed(MessageLevelNames[0]);
            for (int L = 1; L < MessageLevelCount; ++L)
                Listed += (L + 1 == MessageLevelCount ? " or " : ", ") + std::string(MessageLevelNames[L]);
            throw EParamValueRefused("the logging level is one of " + Listed);
        }
        // The log is looked up when the parameter is applied, not when it is registered, so a log
        // installed in between gets the level.
        if (std::shared_ptr<TLog> Log = CurrentMainLog()) Log->SetLoggingLevel(Level);
    });
}
