#pragma once

// The library's file class: four open modes, byte-order marks, a 128 KiB line buffer, protected
// writing, a debug log line per system call, and a Retry or Ignore question after every failure.
//
// Protected writing (fmRewrite and fmReadAndWrite with Protection on) works on "~" + the file name
// + "." + six random characters, a new file beside the target (so two writers never share one); a normal Close syncs it
// and renames it over the target, so the target is either the old file or the complete new one. When a write failed
// (answered Ignore), when the sync or close fails, or after a forced close, the target keeps its old content and Close
// returns false.

#include "base/uTypes.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

enum TFileMode : U1 { fmReadOnly, fmRewrite, fmAppend, fmReadAndWrite };

inline constexpr std::array<std::string_view, 4> FileModeNames{"Read Only", "Rewrite", "Append", "Read And Write"};

enum TFileCharset : U1 {
    fcAnsi,
    fcUTF8,
    fcUTF16BE,
    fcUTF16LE,
    fcUTF32BE,
    fcUTF32LE,
    fcUTF7a,
    fcUTF7b,
    fcUTF7c,
    fcUTF7d,
    fcUTF1,
    fcUTFEBCDIC,
    fcSCSU,
    fcBOCU1,
    fcBOCU1b,
    fcGB18030
};

inline constexpr int FileCharsetCount = fcGB18030 + 1;

// The byte-order mark of each set (empty for fcAnsi).
std::string_view ByteOrderMark(TFileCharset Charset);

// Open flags: the sequential-scan hint every caller passes, no byte-order mark written or
// detected, and no detection when reading.
inline constexpr U4 FileFlagSequentialScan = 0x8000000;
inline constexpr U4 FileFlagNoByteOrderMark = 8;
inline constexpr U4 FileFlagNoDetection = 0x20000000;

inline constexpr S8 FileBufferSize = 131072;

// Counters of successful block reads and writes and their bytes, over all files of the process.
extern std::atomic<U4> ReadCount;
extern std::atomic<U8> ReadBytes;
extern std::atomic<U4> WriteCount;
extern std::atomic<U8> WriteBytes;

class TFile {
public:
    TFile();
    // An open file is closed by force ("Forcing close of file %1."): protected changes are dropped.
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    TFileCharset Charset() const { return FCharset; }
    void SetCharset(TFileCharset Value) { FCharset = Value; }
    TFileCharset DefaultCharset() const { return FDefaultCharset; }
    void SetDefaultCharset(TFileCharset Value) { FDefaultCharset = Value; }
    bool Protection() const { return FProtection; }
    void SetProtection(bool Value) { FProtection = Value; }
    bool DeleteAfterClose() const { return FDeleteAfterClose; }
    void SetDeleteAfterClose(bool Value) { FDeleteAfterClose = Value; }

    int Handle() const { return FHandle; }
    bool Opened() const { return FHandle >= 0; }
    const TFileName& FileName() const { return FFileName; }
    // The name actually opened: the temporary file under protection, else the expanded name.
    const TFileName& TempFileName() const { return FTempFileName; }
    TFileMode Mode() const { return FMode; }
    // Data positions, counted after the byte-order mark.
    S8 FilePos() const { return FFilePos; }
    S8 FileSize() const { return FFileSize; }
    // Size of the byte-order mark found at the start (0 when none).
    S8 FileBegin() const { return FFileBegin; }

    bool Open(const TFileName& FileName, TFileMode Mode, U4 Flags = FileFlagSequentialScan);
    bool Seek(S8 Pos);
    bool SeekBegin() { return Seek(0); }
    bool SeekEnd() { return Seek(FFileSize); }

    // Unbuffered transfer at the system's file position.
    bool BlockRead(void* Buf, U4 Count);
    bool BlockWrite(const void* Buf, U4 Count);
    // Count zero bytes in blocks of at most FileBufferSize.
    bool FillWrite(U4 Count);

    // Buffered line reading; false only at the end of the data. CR is dropped, LF ends a line; with
    // SetCarriageReturnEndsLine a CR ends a line too (CR LF counts once), so a file written with
    // CR alone (old Mac line ends) is read as lines.
    bool ReadlnNoConversion(std::string& Line);
    void SetCarriageReturnEndsLine(bool Value) { FCarriageReturnEndsLine = Value; }
    // The line as UTF-8 text (fcAnsi and fcUTF8 as stored, fcUTF16LE converted).
    bool Readln(std::string& Line);

    // Buffered writing.
    bool WriteNoConversion(const void* Line, std::size_t LineLength);
    bool WriteNoConversion(std::string_view Line) { return WriteNoConversion(Line.data(), Line.size()); }
    // UTF-8 text in the file's set (fcAnsi and fcUTF8 as is, fcUTF16LE converted).
    bool Write(std::string_view Line);
    bool Writeln(std::string_view Line);

    bool Close(bool ChangeDate = true, bool Forced = false);
    // The end of the file at the system's file position.
    bool Truncate();
    bool FlushFileBuffers();
    bool Eof() const { return FFilePos >= FFileSize; }
    // Byte ranges of the file as stored (not offset by the byte-order mark); never waits. Exclusive
    // for a file opened for writing, shared for one opened read-only.
    bool Lock(S8 From, S8 Count);
    bool UnLock(S8 From, S8 Count);

private:
    // The name a message gives: the file the user knows, not the temporary beside it.
    const TFileName& MessageName() const { return FProtected ? FTargetFileName : FTempFileName; }
    bool CreateProtectedCopy(const std::string& Template);
    bool OpenHandle();
    bool CopyTargetMode();
    void DetectByteOrderMark();
    bool WriteByteOrderMark(U4 Flags);
    bool SaveBuffer();
    bool LoadBuffer();
    void ResetBuffer();
    bool SystemSeek(S8 DataPos);
    bool SyncToFilePos();
    bool TransferFailed(int Error, bool Write);
    void FinishProtected(bool Replace, bool& Result);
    void ReleaseTemporary();

    TFileCharset FCharset = fcUTF8;
    bool FProtection = true;
    TFileCharset FDefaultCharset = fcAnsi;
    bool FDeleteAfterClose = false;
    bool FCarriageReturnEndsLine = false;
    bool FAfterCarriageReturn = false; // the last line ended at a CR: an LF right after it is its end too
    int FHandle = -1;
    TFileName FFileName;
    TFileName FTempFileName;
    TFileName FTargetFileName; // the expanded target of a protected file
    TFileMode FMode = fmReadOnly;
    bool FProtected = false; // this open works on a temporary file beside the target
    // Held while the temporary exists, so that a temporary no living process holds is known as left over.
    int FTempLock = -1;
    bool FWriteFailed = false; // a write of this open failed and was answered Ignore
    // One window of the file: FBufValid bytes from FBufStart hold the data (FBufEnd is the last).
    std::vector<U1> FBuffer;
    S8 FBufStart = INT64_MAX;
    S8 FBufEnd = 0;
    S8 FBufValid = 0;
    bool FNeedSaveBuffer = false;
    S8 FFileBegin = 0;
    S8 FFilePos = 0;
    S8 FFileSize = 0;
    S8 FSystemPos = 0; // the data position of the system's file pointer
};
