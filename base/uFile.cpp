/*
 * Reads and writes files through one buffered window, hides a byte order mark from data positions,
 * and can protect a target by writing a temporary that replaces it on closing. Open prepares
 * names, handle, size and mark; line reads and text writes work on the window, which LoadBuffer
 * and SaveBuffer move through BlockRead and BlockWrite; Close saves it and settles the temporary.
 * FFilePos is the logical position and FSystemPos that of the handle, and block transfers seek
 * when the two differ. A failed write is remembered in FWriteFailed until the next Open and keeps
 * a protected target from being replaced.
 */
#include "base/uFile.h"

#include "base/uCharset.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

// Totals over all TFile objects. Relaxed order is enough for them, as each is a plain count that
// publishes no other data.
std::atomic<U4> ReadCount{0};
std::atomic<U8> ReadBytes{0};
std::atomic<U4> WriteCount{0};
std::atomic<U8> WriteBytes{0};

namespace {

// Indexed by TFileCharset, so the order must follow that enumeration. Entries that contain zero
// bytes carry an explicit length, because a plain literal would end at the first zero.
constexpr std::string_view Marks[FileCharsetCount] = {
    "",
    "\xEF\xBB\xBF",
    "\xFE\xFF",
    "\xFF\xFE",
    std::string_view("\x00\x00\xFE\xFF", 4),
    std::string_view("\xFF\xFE\x00\x00", 4),
    "\x2B\x2F\x76\x38",
    "\x2B\x2F\x76\x39",
    "\x2B\x2F\x76\x2B",
    "\x2B\x2F\x76\x2F",
    "\xF7\x64\x4C",
    "\xDD\x73\x66\x73",
    "\x0E\xFE\xFF",
    "\xFB\xEE\x28",
    "\xFB\xEE\x28\xFF",
    "\x84\x31\x95\x33",
};

void LogDebug(const std::string& Text) {
    if (MainLogWrites(mlDebug)) MainLogAdd(Text, mlDebug);
}

// A protected write replaces what a link points to, not the link itself.
std::string ResolveLink(const std::string& Path) {
    const auto Status = platform::GetPathStatus(Path, platform::Follow::NoLinks);
    if (!Status || Status->Kind != platform::EntryKind::Link) return Path;
    std::string Real = platform::RealPath(Path);
    return Real.empty() ? Path : Real;
}

// Writes the low byte first whatever the byte order of the machine: U+20AC gives AC 20.
std::string Utf16LeBytes(std::string_view Text) {
    const std::u16string Units = Utf8ToUnicode(Text);
    std::string Bytes(Units.size() * 2, '\0');
    for (std::size_t I = 0; I < Units.size(); ++I) {
        Bytes[2 * I] = static_cast<char>(Units[I] & 0xFF);
        Bytes[2 * I + 1] = static_cast<char>(Units[I] >> 8);
    }
    return Bytes;
}

} // namespace

std::string_view ByteOrderMark(TFileCharset Charset) {
    return Marks[Charset];
}

TFile::TFile() = default;

TFile::~TFile() {
    if (Opened()) {
        ReportWarningParams("Forcing close of file %1.", {FTempFileName});
        // Forced makes Close drop a protected temporary: an object destroyed while open, for
        // instance as an exception unwinds, leaves the target as it was.
        Close(true, true);
    }
}

void TFile::ResetBuffer() {
    // With this start each position lies before the window, so the next line read loads one and
    // the next write begins one.
    FBufStart = INT64_MAX;
    FBufEnd = 0;
    FBufValid = 0;
    FNeedSaveBuffer = false;
}

bool TFile::Open(const TFileName& FileName, TFileMode Mode, U4 Flags) {
    if (Opened()) {
        ReportWarningParams("Forcing close file %1.", {FTempFileName});
        // Unlike in the destructor the close is not forced, so the earlier file's protected
        // content still replaces its target.
        Close(true, false);
    }
    FAfterCarriageReturn = false;
    FFileName = FileName;
    FFilePos = 0;
    FFileSize = 0;
    FFileBegin = 0;
    FSystemPos = 0;
    FMode = Mode;
    FWriteFailed = false;
    ResetBuffer();

    const std::string Expanded = ExpandPath(FileName);
    // Decided once per opening. An append is not protected and works on the file itself.
    FProtected = FProtection && (Mode == fmRewrite || Mode == fmReadAndWrite);
    if (FProtected) {
        FTargetFileName = ResolveLink(Expanded);
        // The temporary stands in the target's folder, so the final rename stays within one file
        // system. For b.txt its name is "~b.txt." and six characters chosen when it is created.
        const std::string Folder = platform::FolderOf(FTargetFileName);
        // A name of its own beside the target, so two writers of one file never share a temporary.
        if (!CreateProtectedCopy(Folder + "~" + FTargetFileName.substr(Folder.size()) + ".XXXXXX")) return false;
        if (Mode == fmReadAndWrite && platform::PathExists(FTargetFileName, platform::Follow::Links) &&
            !CopyFileWithRetry(FTargetFileName, FTempFileName, false)) {
            // Without the copy, closing would replace the file with a partial one.
            DeleteFileLogged(FTempFileName);
            ReleaseTemporary();
            return false;
        }
    } else {
        FTargetFileName = Expanded;
        FTempFileName = Expanded;
    }
    LogDebug("Opening for " + std::string(FileModeNames[Mode]) + " " + FTempFileName);
    if (!OpenHandle()) {
        // The temporary is deleted while its lock is still held, so another process's clean-up
        // cannot claim it in between.
        if (FProtected) DeleteFileLogged(FTempFileName);
        ReleaseTemporary();
        return false;
    }

    S8 Size = 0;
    while (true) {
        const platform::Result<std::int64_t> Read = platform::FileHandleSize(FHandle);
        if (Read) {
            Size = *Read;
            break;
        }
        if (!AskIOErrorRetry(MessageName(), Read.ErrorCode())) {
            platform::IgnoreError(platform::CloseFileHandle(FHandle), "the file is given up; the question was asked");
            FHandle = -1;
            if (FProtected) DeleteFileLogged(FTempFileName);
            ReleaseTemporary();
            return false;
        }
    }
    FFileSize = Size;
    switch (Mode) {
    case fmRewrite:
        // Position and FFileBegin are still 0, so this empties a file that existed before. The
        // mark has to come second, because writing it moves FFileBegin.
        Truncate();
        WriteByteOrderMark(Flags);
        break;
    case fmAppend:
        // No mark is looked for in a file that has content: FFileBegin stays 0 and text is written
        // in the charset already set.
        if (FFileSize > 0) {
            FFilePos = FFileSize; // an O_APPEND handle writes at the end whatever its pointer
            FSystemPos = FFileSize;
        } else {
            WriteByteOrderMark(Flags);
        }
        break;
    case fmReadOnly:
    case fmReadAndWrite:
        // With either flag FCharset stays as it was, and a mark in the file is read as data.
        if ((Flags & (FileFlagNoByteOrderMark | FileFlagNoDetection)) == 0) DetectByteOrderMark();
        break;
    }
    return true;
}

namespace {

// Temporaries of the target that no living process holds are left over from a
// writer that was killed: they go before a new one is made.
void RemoveLeftOverTemporaries(const std::string& Template) {
    // Cuts the six placeholder characters off the template; a left-over name is this prefix with
    // any six characters in their place.
    const std::string Prefix = Template.substr(0, Template.size() - 6);
    const std::string Folder = platform::FolderOf(Prefix);
    const std::string Start = Prefix.substr(Folder.size());
    std::error_code Error;
    std::vector<std::string> Found;
    for (std::filesystem::directory_iterator It(Folder.empty() ? "." : Folder, Error), End; !Error && It != End;
         It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        if (Name.size() == Start.size() + 6 && Name.starts_with(Start)) Found.push_back(Folder + Name);
    }
    // Names are collected first and removed afterwards, so the folder does not change while it is
    // being listed.
    for (const std::string& Path : Found) {
        const platform::Result<platform::TFileHandle> Handle = platform::OpenLockFile(Path);
        if (!Handle) continue;
        // A living writer holds the lock on its temporary through FTempLock, so a file whose lock
        // is refused is in use and stays.
        if (platform::TryLockFile(*Handle) == 0) {
            // Held now by this process alone: its writer is gone.
            if (platform::RemoveFileName(Path) == 0) MainLogAdd("Removed left-over " + Path, mlInformation);
        }
        platform::CloseLockFile(*Handle);
    }
}

} // namespace

bool TFile::CreateProtectedCopy(const std::string& Template) {
    RemoveLeftOverTemporaries(Template);
    while (true) {
        const platform::Result<platform::TNewFile> Made = platform::CreateUniqueFile(Template);
        int Error = Made.ErrorCode();
        if (Made) {
            const int Handle = Made->Handle;
            const std::string& Name = Made->Path;
            Error = platform::TryLockFile(Handle);
            // Another process may take an unlocked new file for a left-over one before the lock.
            if (Error == 0 && !platform::FileHandleUnlinked(Handle)) {
                // This handle stays open to hold the lock. Data goes through FHandle, which
                // OpenHandle opens separately by name; ReleaseTemporary ends the lock after the
                // rename or deletion.
                FTempLock = Handle;
                FTempFileName = Name;
                return true;
            }
            platform::CloseLockFile(Handle);
            // Losing the new file to another process's clean-up is no error for the user, so
            // another name is tried without asking.
            if (Error == 0 || Error == EWOULDBLOCK) continue;
        }
        if (!AskIOErrorRetry(FTargetFileName, Error)) return false;
    }
}

void TFile::ReleaseTemporary() {
    platform::CloseLockFile(FTempLock);
    FTempLock = -1;
}

bool TFile::OpenHandle() {
    using platform::TFileAccess;
    const TFileAccess Access = FMode == fmReadOnly       ? TFileAccess::Read
                               : FMode == fmAppend       ? TFileAccess::Append
                               : FMode == fmReadAndWrite ? TFileAccess::ReadWrite
                                                         : TFileAccess::Write;
    while (true) {
        // Tested again on each retry, since the file may appear or vanish while the question is
        // open. A read never creates a file, so a missing one leads to the question.
        const bool Exists = platform::PathExists(FTempFileName, platform::Follow::Links);
        const auto Creation =
            Exists || FMode == fmReadOnly ? platform::TFileCreation::OpenExisting : platform::TFileCreation::CreateNew;
        const platform::Result<platform::TFileHandle> Handle =
            platform::OpenFileHandle(FTempFileName, Access, Creation, platform::TFileOrder::Sequential);
        if (Handle) {
            FHandle = *Handle;
            break;
        }
        if (!AskIOErrorRetry(MessageName(), Handle.ErrorCode())) return false;
    }
    if (FProtected && !CopyTargetMode()) {
        platform::IgnoreError(platform::CloseFileHandle(FHandle), "the copy is removed unused");
        FHandle = -1;
        return false;
    }
    return true;
}

// A new file beside the target gets the target's permissions, so the rename keeps them: a private
// file stays private, a program stays executable. Without them the target is not replaced.
bool TFile::CopyTargetMode() {
    while (true) {
        const auto Target = platform::GetPathStatus(FTargetFileName, platform::Follow::Links);
        if (Target.ErrorCode() == ENOENT) return true; // a new file: nothing to keep
        const int Error = Target ? platform::SetFileHandleMode(FHandle, Target->Mode) : Target.ErrorCode();
        if (Error == 0) return true;
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
}

bool TFile::WriteByteOrderMark(U4 Flags) {
    if (Flags & FileFlagNoByteOrderMark) return true;
    const std::string_view Mark = Marks[FCharset];
    if (Mark.empty()) return true;
    // Goes straight to the handle rather than through the window, whose positions count from
    // FFileBegin.
    if (!BlockWrite(Mark.data(), static_cast<U4>(Mark.size()))) return false;
    // Data positions count from behind the mark.
    FFileBegin = static_cast<S8>(Mark.size());
    FFilePos = 0;
    FFileSize = 0;
    // With a three-byte mark the handle now stands at byte 3, which has become data position 0, so
    // both positions agree without a seek.
    FSystemPos = 0;
    return true;
}

void TFile::DetectByteOrderMark() {
    // Blanks occur in none of the marks, so a file shorter than a mark cannot match it by its
    // padding.
    char Head[4] = {' ', ' ', ' ', ' '};
    const U4 Count = static_cast<U4>(std::min<S8>(4, FFileSize));
    FCharset = FDefaultCharset;
    if (Count > 0 && !BlockRead(Head, Count)) {
        SeekBegin();
        return;
    }
    const std::string_view Start(Head, 4);
    for (int C = fcUTF8; C < FileCharsetCount; ++C) {
        if (Start.substr(0, Marks[C].size()) == Marks[C]) {
            FCharset = static_cast<TFileCharset>(C);
            FFileBegin = static_cast<S8>(Marks[C].size());
            FFileSize -= FFileBegin;
            break;
        }
    }
    // The probe has moved the position, and FFileBegin may have changed, so reading starts again
    // at data position 0, behind any mark found.
    SeekBegin();
}

bool TFile::SystemSeek(S8 DataPos) {
    while (true) {
        const int Error = platform::SeekFileHandle(FHandle, DataPos + FFileBegin);
        if (Error == 0) {
            // Set on success alone: after a failed seek the old value stays, and the next block
            // transfer sees the difference and seeks again.
            FSystemPos = DataPos;
            return true;
        }
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
}

// The window is neither saved nor dropped, as it knows its own place in the file. A pending line
// feed is forgotten, because it belonged to the old position.
bool TFile::Seek(S8 Pos) {
    if (!Opened()) return false;
    FAfterCarriageReturn = false;
    if (!SystemSeek(Pos)) return false;
    FFilePos = Pos;
    return true;
}

bool TFile::SyncToFilePos() {
    return FSystemPos == FFilePos || SystemSeek(FFilePos);
}

// Bypasses the window, so bytes still waiting there are not seen; LoadBuffer saves them first.
// Success means the full Count: a shorter read advances the position by what came, warns and
// returns false.
bool TFile::BlockRead(void* Buf, U4 Count) {
    if (!Opened() || !SyncToFilePos()) return false;
    std::size_t Moved = 0;
    while (true) {
        const platform::Result<std::size_t> Read = platform::ReadFileHandle(FHandle, Buf, Count);
        if (Read) {
            Moved = *Read;
            break;
        }
        if (AskIOErrorRetry(MessageName(), Read.ErrorCode())) {
            // The failed call may have moved the handle, so it goes back to FFilePos before the
            // whole block is tried again.
            SystemSeek(FFilePos);
            continue;
        }
        // When the user gives up, the part that did arrive still counts, so the position matches
        // what was transferred.
        FFilePos += static_cast<S8>(Read.Failure().Moved);
        SystemSeek(FFilePos);
        return false;
    }
    ReadCount.fetch_add(1, std::memory_order_relaxed);
    ReadBytes.fetch_add(Moved, std::memory_order_relaxed);
    FFilePos += static_cast<S8>(Moved);
    FSystemPos = FFilePos;
    if (Moved == Count) {
        LogDebug("Reading " + ByteSizeToText(Count, ofIO) + " from " + FTempFileName);
        return true;
    }
    ReportWarning("Reading only " + ByteSizeToText(static_cast<S8>(Moved), ofIO) + "/" + ByteSizeToText(Count, ofIO) +
                  " from " + FTempFileName);
    return false;
}

// Each failure here, a short write included, sets FWriteFailed. Later successful writes do not
// clear it, so Close still returns false.
bool TFile::BlockWrite(const void* Buf, U4 Count) {
    if (!Opened() || !SyncToFilePos()) {
        FWriteFailed = true;
        return false;
    }
    std::size_t Moved = 0;
    while (true) {
        const platform::Result<std::size_t> Written = platform::WriteFileHandle(FHandle, Buf, Count);
        if (Written) {
            Moved = *Written;
            break;
        }
        if (AskIOErrorRetry(MessageName(), Written.ErrorCode())) {
            SystemSeek(FFilePos);
            continue;
        }
        FFilePos += static_cast<S8>(Written.Failure().Moved);
        FFileSize = std::max(FFileSize, FFilePos);
        SystemSeek(FFilePos);
        FWriteFailed = true;
        return false;
    }
    WriteCount.fetch_add(1, std::memory_order_relaxed);
    WriteBytes.fetch_add(Moved, std::memory_order_relaxed);
    FFilePos += static_cast<S8>(Moved);
    // Overwriting inside the file leaves its size alone; writing past the end extends it.
    FFileSize = std::max(FFileSize, FFilePos);
    FSystemPos = FFilePos;
    if (Moved == Count) {
        LogDebug("Writing " + ByteSizeToText(Count, ofIO) + " to " + FTempFileName);
        return true;
    }
    FWriteFailed = true;
    ReportWarning("Writing only " + ByteSizeToText(static_cast<S8>(Moved), ofIO) + "/" + ByteSizeToText(Count, ofIO) +
                  " to " + FTempFileName);
    return false;
}

bool TFile::FillWrite(U4 Count) {
    if (Count == 0) return true;
    const std::vector<U1> Zeros(static_cast<std::size_t>(std::min<S8>(Count, FileBufferSize)), 0);
    while (Count > 0) {
        const U4 Block = static_cast<U4>(std::min<S8>(Count, FileBufferSize));
        // The block bypasses the window, so unsaved bytes go out first; saved later, they could
        // overwrite the zeros.
        if (!SaveBuffer() || !BlockWrite(Zeros.data(), Block)) return false;
        Count -= Block;
    }
    return true;
}

bool TFile::SaveBuffer() {
    if (!FNeedSaveBuffer) return true;
    const S8 Pos = FFilePos;
    // BlockWrite works at FFilePos, so that is pointed at the window's start for the call and then
    // restored. After a failure the window stays marked as unsaved and a later call tries again.
    FFilePos = FBufStart;
    const bool Ok = BlockWrite(FBuffer.data(), static_cast<U4>(FBufValid));
    FFilePos = Pos;
    if (Ok) FNeedSaveBuffer = false;
    return Ok;
}

// Loads the aligned window that holds FilePos; FilePos is kept.
bool TFile::LoadBuffer() {
    if (!SaveBuffer()) return false;
    const S8 Pos = FFilePos;
    // FFilePos must lie before the end of the file, or there is nothing to load. With a window of
    // 1000 bytes, position 2345 in a file of 2600 gives Start 2000 and Count 600.
    const S8 Start = Pos / FileBufferSize * FileBufferSize;
    const S8 Count = std::min(FileBufferSize, FFileSize - Start);
    // Sized to the data, so a small file costs no full window to allocate and zero.
    if (static_cast<S8>(FBuffer.size()) < Count) FBuffer.resize(static_cast<std::size_t>(Count));
    // Invalidated before the read, so a failed read cannot leave the old bounds standing over
    // half-replaced bytes.
    ResetBuffer();
    FFilePos = Start;
    const bool Ok = BlockRead(FBuffer.data(), static_cast<U4>(Count));
    FFilePos = Pos;
    if (!Ok) return false;
    FBufStart = Start;
    FBufValid = Count;
    FBufEnd = Start + Count - 1;
    return true;
}

// Gathers the raw bytes of one line over as many windows as it spans and leaves out the line end.
// False with an empty Line means the end of the file; a last line without a line end still counts,
// and an empty line gives true.
bool TFile::ReadlnNoConversion(std::string& Line) {
    Line.clear();
    if (!Opened() || Eof()) return false;
    const bool Wide = FCharset == fcUTF16LE;
    while (!Eof()) {
        if (FFilePos < FBufStart || FFilePos >= FBufStart + FBufValid) {
            if (!LoadBuffer()) {
                // The rest cannot be read (the question was answered Ignore): it counts as ended.
                FFilePos = FFileSize;
                return !Line.empty();
            }
        }
        const U1* Data = FBuffer.data() + (FFilePos - FBufStart);
        const S8 Available = std::min(FBufStart + FBufValid, FFileSize) - FFilePos;
        // The LF of a CR LF pair is skipped on the call after the one that met the CR, because it
        // may lie in the next window.
        if (FAfterCarriageReturn) {
            FAfterCarriageReturn = false;
            const S8 Lf = Wide ? 2 : 1;
            if (Available >= Lf && Data[0] == '\n' && (!Wide || Data[1] == 0)) {
                FFilePos += Lf;
                continue;
            }
        }
        if (!Wide) {
            const U1* End = nullptr;
            if (FCarriageReturnEndsLine) {
                for (const U1* P = Data; P < Data + Available; ++P)
                    if (*P == '\n' || *P == '\r') {
                        End = P;
                        break;
                    }
            } else {
                End = static_cast<const U1*>(std::memchr(Data, '\n', static_cast<std::size_t>(Available)));
            }
            const S8 Take = End ? End - Data : Available;
            const std::size_t Start = Line.size();
            Line.append(reinterpret_cast<const char*>(Data), static_cast<std::size_t>(Take));
            // When CR does not end a line it is dropped wherever it stands, so "ab", CR, LF gives
            // "ab". Only the part just appended is searched; earlier parts are already done.
            if (!FCarriageReturnEndsLine && std::memchr(Data, '\r', static_cast<std::size_t>(Take)))
                Line.erase(std::remove(Line.begin() + static_cast<std::ptrdiff_t>(Start), Line.end(), '\r'),
                           Line.end());
            FFilePos += Take;
            if (End) {
                ++FFilePos;
                FAfterCarriageReturn = *End == '\r';
                return true;
            }
            // No line end in this window: the position is now at its end, so the next round loads
            // the following one and the line goes on growing.
            continue;
        }
        S8 I = 0;
        // Takes whole code units only, so the second byte of a pair is never read beyond the
        // available data.
        for (; I + 1 < Available; I += 2) {
            const U1 Lo = Data[I], Hi = Data[I + 1];
            if (Hi == 0 && Lo == '\n') {
                FFilePos += I + 2;
                return true;
            }
            if (Hi == 0 && Lo == '\r' && FCarriageReturnEndsLine) {
                FFilePos += I + 2;
                FAfterCarriageReturn = true;
                return true;
            }
            if (Hi == 0 && Lo == '\r') continue;
            Line += static_cast<char>(Lo);
            Line += static_cast<char>(Hi);
        }
        if (I < Available) { // an odd last byte
            Line += static_cast<char>(Data[I]);
            ++I;
        }
        FFilePos += I;
    }
    return true;
}

// The result tells whether a line was read, not whether it could be converted: for an unsupported
// charset Line is emptied and a warning given, yet a loop over the file still comes to its end.
bool TFile::Readln(std::string& Line) {
    const bool Result = ReadlnNoConversion(Line);
    switch (FCharset) {
    case fcAnsi:
    case fcUTF8: break;
    case fcUTF16LE: {
        std::u16string Units(Line.size() / 2, u'\0');
        for (std::size_t I = 0; I < Units.size(); ++I)
            Units[I] = static_cast<char16_t>(static_cast<U1>(Line[2 * I]) | (static_cast<U1>(Line[2 * I + 1]) << 8));
        // An odd byte at the end of the data is half a code unit and shows as U+FFFD.
        Line = UnicodeToUtf8(Units) + (Line.size() % 2 ? "\xEF\xBF\xBD" : "");
        break;
    }
    default:
        Line.clear();
        ReportWarningParams("Unsupported charset in file %1", {FFileName});
        break;
    }
    return Result;
}

// Success means that the bytes are in the window. They reach the file when the window is saved, so
// a write error may show only in a later call or in Close.
bool TFile::WriteNoConversion(const void* Line, std::size_t LineLength) {
    if (!Opened()) return false;
    const U1* P = static_cast<const U1*>(Line);
    // The usual case: the bytes continue the window and fit in it.
    if (const S8 Offset = FFilePos - FBufStart;
        Offset >= 0 && Offset <= FBufValid && Offset + static_cast<S8>(LineLength) <= static_cast<S8>(FBuffer.size())) {
        std::memcpy(FBuffer.data() + Offset, P, LineLength);
        FFilePos += static_cast<S8>(LineLength);
        FBufValid = std::max(FBufValid, Offset + static_cast<S8>(LineLength));
        FBufEnd = FBufStart + FBufValid - 1;
        FNeedSaveBuffer = FNeedSaveBuffer || LineLength > 0;
        FFileSize = std::max(FFileSize, FFilePos);
        return true;
    }
    while (LineLength > 0) {
        const S8 Offset = FFilePos - FBufStart;
        // The window holds contiguous data only: a write elsewhere starts a new window there.
        if (FFilePos < FBufStart || Offset > FBufValid || Offset >= FileBufferSize) {
            if (!SaveBuffer()) return false;
            // Starts exactly at the write position, not at a multiple of the window size as in
            // LoadBuffer, so nothing has to be read first.
            FBufStart = FFilePos;
            FBufValid = 0;
            continue;
        }
        // A text longer than the room left is split. With a window of 1000 bytes and Offset 900,
        // 250 bytes go as 100 now; the next round saves the window and the other 150 begin a new
        // one.
        const std::size_t N = std::min<std::size_t>(LineLength, static_cast<std::size_t>(FileBufferSize - Offset));
        // The window grows with what is written, at least doubling, so a small file
        // never pays for a full window.
        if (const std::size_t Needed = static_cast<std::size_t>(Offset) + N; FBuffer.size() < Needed)
            FBuffer.resize(
                std::min<std::size_t>(FileBufferSize, std::max<std::size_t>({Needed, 2 * FBuffer.size(), 4096})));
        std::memcpy(FBuffer.data() + Offset, P, N);
        FBufValid = std::max<S8>(FBufValid, Offset + static_cast<S8>(N));
        FBufEnd = FBufStart + FBufValid - 1;
        FNeedSaveBuffer = true;
        FFilePos += static_cast<S8>(N);
        FFileSize = std::max(FFileSize, FFilePos);
        P += N;
        LineLength -= N;
    }
    return true;
}

bool TFile::Write(std::string_view Line) {
    if (Line.empty()) return true;
    // The text comes as UTF-8, and for fcAnsi its bytes are written unchanged. UTF-16LE is
    // converted call by call, so a character must not be split between two calls.
    switch (FCharset) {
    case fcAnsi:
    case fcUTF8: return WriteNoConversion(Line);
    case fcUTF16LE: return WriteNoConversion(Utf16LeBytes(Line));
    default: ReportWarningParams("Unsupported charset in file %1", {FFileName}); return false;
    }
}

bool TFile::Writeln(std::string_view Line) {
    // The line end passes through Write too, so it takes the file's charset: 0D 00 0A 00 in
    // UTF-16LE.
    return Write(Line) && Write("\r\n");
}

bool TFile::Truncate() {
    // Cuts at the current position. Unsaved bytes before the cut must reach the file first, and
    // the window is then dropped so that bytes behind the cut cannot be written back.
    if (!Opened() || !SaveBuffer()) return false;
    ResetBuffer();
    while (true) {
        const int Error = platform::TruncateFileHandle(FHandle, FFilePos + FFileBegin);
        if (Error == 0) break;
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
    FFileSize = FFilePos;
    return true;
}

bool TFile::FlushFileBuffers() {
    if (!Opened()) return false;
    // A failed save does not stop the sync of what was already written, but the result is then
    // false.
    bool Ok = SaveBuffer();
    while (true) {
        const int Error = platform::SyncFileHandle(FHandle);
        if (Error == 0) break;
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
    return Ok;
}

// From is passed on without adding FFileBegin, so unlike the position in Seek it does not allow
// for a byte order mark.
bool TFile::Lock(S8 From, S8 Count) {
    if (!Opened()) return false;
    while (true) {
        const int Error = platform::LockFileRange(FHandle, From, Count, true);
        if (Error == 0) return true;
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
}

bool TFile::UnLock(S8 From, S8 Count) {
    if (!Opened()) return false;
    while (true) {
        const int Error = platform::LockFileRange(FHandle, From, Count, false);
        if (Error == 0) return true;
        if (!AskIOErrorRetry(MessageName(), Error)) return false;
    }
}

bool TFile::Close(bool ChangeDate, bool Forced) {
    if (!Opened()) {
        ReportWarningParams("Cannot again close file %1.", {FTempFileName});
        return false;
    }
    LogDebug("Closing " + FTempFileName);
    bool Result = true;
    // After a failed write the protected copy is dropped anyway; writing the rest would only ask again.
    if (!(FProtected && FWriteFailed) && !SaveBuffer()) Result = false;
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    ResetBuffer();
    // The date is set after the window is saved, since that write would change it again. Failing
    // to set it does not make the close fail.
    if (ChangeDate && FMode != fmReadOnly) {
        while (true) {
            const int Error = platform::TouchFileHandle(FHandle);
            if (Error == 0 || !AskIOErrorRetry(MessageName(), Error)) break;
        }
    }
    // Any one of these conditions leaves the old target in place: a forced close, a file meant for
    // deletion, a lost write or a failed last save.
    const bool Replace = FProtected && !Forced && !FDeleteAfterClose && !FWriteFailed && Result;
    bool Synced = true;
    if (Replace) {
        // The sync is what may be retried; close(2) itself never is.
        while (true) {
            // The content must be on the disk before the rename, or a crash could leave the
            // target's name on a file whose data never arrived.
            const int Error = platform::SyncFileHandle(FHandle);
            if (Error == 0) break;
            if (!AskIOErrorRetry(MessageName(), Error)) {
                Synced = false;
                Result = false;
                break;
            }
        }
    }
    const int CloseError = platform::CloseFileHandle(FHandle);
    // Cleared even after an error: the descriptor's number may already belong to another file, so
    // closing it again could hit that one.
    FHandle = -1;
    if (CloseError != 0) {
        ReportIOError(MessageName(), CloseError);
        Result = false;
    }
    if (FProtected) {
        // An error from the close may report a write that failed late, so it prevents the
        // replacement too.
        FinishProtected(Replace && Synced && CloseError == 0, Result);
    } else if (FDeleteAfterClose) {
        DeleteFileLogged(FTempFileName);
    }
    if (FWriteFailed) Result = false;
    return Result;
}

// The temporary file of a protected open replaces the target, or is dropped.
void TFile::FinishProtected(bool Replace, bool& Result) {
    // A folder that has vanished is reported without offering a retry, and the temporary is then
    // dropped below.
    if (Replace && !platform::PathExists(platform::FolderOf(FTargetFileName), platform::Follow::Links)) {
        ReportIOError(FTargetFileName, ENOENT);
        Replace = false;
        Result = false;
    }
    while (Replace) {
        const int Error = platform::ReplaceFileByRename(FTempFileName, FTargetFileName);
        if (Error == 0) {
            // The rename has used up the temporary's name, so nothing is left to delete and just
            // the lock has to go.
            ReleaseTemporary();
            return;
        }
        if (!AskIOErrorRetry(FTargetFileName, Error)) {
            Result = false;
            break;
        }
    }
    // Reached when the target is not replaced. With FDeleteAfterClose that is the wanted outcome,
    // so no warning is logged.
    if (!FDeleteAfterClose) MainLogAdd("Kept " + FTargetFileName + " unchanged", mlWarning);
    if (platform::PathExists(FTempFileName, platform::Follow::Links)) DeleteFileLogged(FTempFileName);
    ReleaseTemporary();
}
