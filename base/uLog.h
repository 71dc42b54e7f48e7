#pragma once

// The tab-separated log file and the program's main log.
//
// File format (UTF-8 with byte-order mark, lines ended by CR LF): the header
// ";Local Date Time<TAB>Type<TAB>Message", then one line per entry: YYYY-MM-DD HH:MM:SS.ZZZ, a tab,
// the level letter, a tab and the message escaped by AddEscape (non-ASCII kept).

#include "base/uLogger.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TFile;

class TLog : public TLogger {
public:
    // Opens FileName for appending; when that fails, up to eight more names are tried (X.log,
    // X1.log, X12.log, ...). A log that opened nothing stays usable and drops its entries.
    TLog(const TFileName& FileName, TMessageLevel LogLevel, bool DirectWrite);
    ~TLog() override;
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    using TLogger::Add;
    void Add(const std::string& Line, TMessageLevel MessageLevel) override;
    void Add(TDateTime LogTime, const std::string& Line, TMessageLevel MessageLevel) override;
    // Writes gathered text (buffered mode) and flushes the file to disk.
    void Flush();

    // The name actually opened (after the fallback names); empty when none opened.
    TFileName FileName() const;
    bool Opened() const;
    TMessageLevel LoggingLevel() const { return FLoggingLevel.load(std::memory_order_relaxed); }
    void SetLoggingLevel(TMessageLevel Level) { FLoggingLevel.store(Level, std::memory_order_relaxed); }

    // Rotation threshold: a file above this size is moved aside under a dated name.
    static constexpr S8 MaxFileSize = 4194304;

private:
    void WriteText(const std::string& Text);
    void DrainQueue();
    void Emit(const std::string& Text);
    bool OpenAppend(const TFileName& FileName);

    std::mutex FMutex;      // held by the thread that writes to the file
    std::mutex FQueueMutex; // guards FQueue
    std::string FQueue;     // entries not yet taken by a writer
    std::string FData;
    TFileName FFileName;
    std::unique_ptr<TFile> FFile;
    bool FDirectWrite;
    std::atomic<TMessageLevel> FLoggingLevel;
};

// The main log; nullptr before InitializeMainLog, after FreeMainLog, and on a thread that is
// inside a write of the main log (so the file class's own debug lines never loop back).
TLog* MainLog();
// Adds Line to the main log when there is one; any thread.
void MainLogAdd(const std::string& Line, TMessageLevel MessageLevel);
// True when the main log exists and keeps entries of this level; test before building costly text.
bool MainLogWrites(TMessageLevel MessageLevel);
// A level from its name (letters in any case; "Fatal Error" also without its blank); an empty
// text is Information and one beginning with "0" None. False for any other text.
bool FindMessageLevel(const std::string& Text, TMessageLevel& Level);
// The same, with Information for a text that names no level.
TMessageLevel ParseMessageLevel(const std::string& Text);

// Creates the main log on MainLogFileName (migrating an old log beside the program) and registers
// the command-line parameter "Log".
void InitializeMainLog();
// Registers "Log" alone (InitializeMainLog does it too): a run that lists the parameters without
// opening the log.
void RegisterLogParam();
// Frees the main log (writes "Finished"); safe to call when there is none.
void FreeMainLog();
// Installs a log as the main log (tests, or a program with its own log name); nullptr removes it.
void SetMainLog(std::unique_ptr<TLog> Log);
