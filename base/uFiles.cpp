/*
 * Resolves the paths the program stores, sets up its folders at start, and lists, moves, copies,
 * deletes, reads and writes files through the platform layer and TFile. InitializeFolders comes
 * first: it sets WorkDir, against which ExpandPath resolves relative names, and calls
 * ReadEnvironment, which fills the EnvironmentTable used for %NAME% and "~". Most operations then
 * pass their names through FullName or ExpandPath, and ShortenPath turns a chosen path back into
 * the stored form. Failures are reported where they happen and come back as false, -1 or an empty
 * value, so callers need not report them again. Whole-file writes go through TFile's protected
 * mode, where the result of Close decides whether the target was replaced.
 */
#include "base/uFiles.h"

#include "base/uCharset.h"
#include "base/uFile.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uProjectInfo.h"
#include "base/uSorts.h"
#include "base/uStrings.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessInfo.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace {

// Linux itself forbids only the slash (and the zero byte) in a name; the others are the characters
// Windows file systems reject.
constexpr std::string_view InvalidFileNameChars = "\\/:*?\"<>|";
// Seconds from 1601-01-01 to 1970-01-01.
constexpr S8 FileTimeEpochOffset = 11644473600;

// Names of the file operations: complete paths stay as they are, others are stored paths.
std::string FullName(std::string_view Name) {
    // A complete path skips ExpandPath, so percent signs in it stay literal: "/a/%HOME%" names
    // exactly that entry here, while ExpandPath would replace the variable.
    if (!Name.empty() && Name.front() == '/') return std::string(Name);
    return ExpandPath(Name);
}

// The size test keeps the root: "/" stays "/", and "//" becomes "/". Callers strip the slash
// before a status call because a trailing slash makes the system resolve a link of that name even
// when links are not to be followed.
std::string WithoutTrailingSlash(std::string Path) {
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    return Path;
}

// Links are followed, so a link to a folder counts as a folder. A status that can not be read, for
// whatever reason, gives false just like a missing entry.
bool IsOfKind(const std::string& Path, platform::EntryKind Kind) {
    const auto Status = platform::GetPathStatus(Path, platform::Follow::Links);
    return Status && Status->Kind == Kind;
}

bool IsFolder(const std::string& Path) {
    return IsOfKind(Path, platform::EntryKind::Folder);
}

bool IsFile(const std::string& Path) {
    return IsOfKind(Path, platform::EntryKind::File);
}

// Counts steps of 100 ns from 1601, so Unix time 0 becomes 116444736000000000. The division drops
// what is finer than 100 ns, so a time converted there and back may lose up to 99 ns.
TFileTime ToFileTime(S8 UnixNs) {
    // Never negative: the earliest 64-bit nanosecond time lies after 1601.
    return static_cast<TFileTime>(UnixNs / 100 + FileTimeEpochOffset * 10000000);
}

// The result must fit 64-bit nanoseconds around 1970, roughly the years 1677 to 2262. A file time
// of 0 (the year 1601) lies outside that range; SetFileTimes sorts it out before calling.
S8 ToUnixNs(TFileTime FileTime) {
    return (static_cast<S8>(FileTime) - FileTimeEpochOffset * 10000000) * 100;
}

// Asks the process environment directly and not EnvironmentTable, so InitializeFolders can use it
// before ReadEnvironment has run. An unset, empty or relative value gives an empty string, which
// the callers take as the sign to use their default.
std::string AbsoluteVariable(const char* Name) {
    std::optional<std::string> Value = platform::EnvironmentVariable(Name);
    if (!Value || Value->empty() || Value->front() != '/') return {};
    return EnsureTrailingBackslashF(*Value);
}

// HOME comes from EnvironmentTable, so ReadEnvironment must have run for the variable to count;
// otherwise, or when it is not a complete path, the platform's home folder is used.
std::string HomeDir() {
    std::string Home = EnvironmentValue("HOME");
    if (Home.empty() || Home.front() != '/') Home = platform::HomeFolder();
    return EnsureTrailingBackslashF(Home);
}

// Makes one level only; the folder above must exist, which CreateDirectoryTreeMode ensures by
// going from the top down. A folder that is already there counts as success and keeps its own
// mode.
bool CreateDirectoryIfMissingMode(const std::string& Dir, unsigned Mode) {
    if (Dir.empty()) return false;
    std::string Path = WithoutTrailingSlash(Dir);
    if (IsFolder(Path)) return true;
    int Error = platform::MakeFolder(Path, Mode);
    // Another process may make the folder between the test above and this call, so EEXIST is a
    // success when a folder is there now.
    if (Error == 0 || (Error == EEXIST && IsFolder(Path))) return true;
    if (Error == EEXIST)
        ReportErrorParams("%1 is not a folder.", {Dir}); // a file (or a link to one) has the name
    else
        ReportIOError(Dir, Error);
    return false;
}

// Why the folder Dir (which mkdir found taken or could not make) is not usable:
// the reason as text, with %2 standing for the folder.
std::string FolderFailure(const std::string& Dir, int Error) {
    if (Error == EEXIST) {
        // Something of that name is there: a file, or a link that leads nowhere usable.
        const int StatusError = platform::GetPathStatus(WithoutTrailingSlash(Dir), platform::Follow::Links).ErrorCode();
        // EEXIST alone does not tell the cause. A readable status means that something other than
        // a folder has the name, and ENOENT means a link to nothing. Other errors, such as a link
        // loop, replace EEXIST because they say more.
        if (StatusError == 0 || StatusError == ENOENT) return "%2 is not a folder.";
        Error = StatusError;
    }
    return SystemErrorText(Error) + " (%2).";
}

// Dir and the folders above it, the topmost first. The root counts as
// existing; a final separator is the whole path.
std::vector<std::string> FolderTree(const std::string& Dir) {
    // "/a/b/" gives "/a/" and "/a/b/": the search starts at index 1 to skip the root, and the
    // slash at the very end does not split off a part of its own. "/a/b" gives "/a/" and "/a/b".
    std::vector<std::string> Tree;
    for (std::size_t Slash = Dir.find('/', 1); Slash != std::string::npos && Slash + 1 < Dir.size();
         Slash = Dir.find('/', Slash + 1))
        Tree.push_back(Dir.substr(0, Slash + 1));
    Tree.push_back(Dir);
    return Tree;
}

// The first folder of the tree that can not be made, and why; true when all exist.
bool MakeDirectoryTree(const std::string& Dir, unsigned Mode, std::string& Failed, std::string& Reason) {
    // Unlike CreateDirectoryTreeMode this reports nothing itself, so that InitializeFolders can
    // put folder and cause into one message. Failed and Reason are set only on failure, and
    // folders made before the failing one stay.
    for (const std::string& Part : FolderTree(Dir)) {
        const std::string Path = WithoutTrailingSlash(Part);
        if (IsFolder(Path)) continue;
        const int Error = platform::MakeFolder(Path, Mode);
        if (Error == 0 || (Error == EEXIST && IsFolder(Path))) continue;
        Failed = Part;
        Reason = FolderFailure(Part, Error);
        return false;
    }
    return true;
}

bool CreateDirectoryTreeMode(const std::string& Dir, unsigned Mode) {
    if (Dir.empty()) return false;
    for (const std::string& Part : FolderTree(Dir))
        if (!CreateDirectoryIfMissingMode(Part, Mode)) return false;
    return true;
}

} // namespace

void ReadEnvironment() {
    std::optional<std::vector<std::string>> Entries = platform::EnvironmentEntries();
    if (!Entries) {
        ReportWarningParams("GetEnvironmentStrings failed (%1)", {SystemErrorText(errno)});
        // An old table is not kept after a failure: later lookups find nothing and their callers
        // use their defaults.
        EnvironmentTable.clear();
        return;
    }
    std::vector<TStringPair> Table;
    Table.reserve(Entries->size());
    for (const std::string& Entry : *Entries) {
        // The first equals sign separates name and value, so "A=b=c" gives the name "A" and the
        // value "b=c". An entry without one is kept as a name with an empty value.
        std::size_t Equal = Entry.find('=');
        if (Equal == std::string::npos)
            Table.push_back({Entry, std::string()});
        else
            Table.push_back({Entry.substr(0, Equal), Entry.substr(Equal + 1)});
    }
    EnvironmentTable = std::move(Table);
}

// Names are compared with case, and the first entry of a name wins. An unset variable and an empty
// one give the same result.
std::string EnvironmentValue(std::string_view Name) {
    for (const TStringPair& Entry : EnvironmentTable)
        if (Entry.Name == Name) return Entry.Value;
    return {};
}

void InitializeFolders() {
    static bool Started = false;
    // Only the first call does the work. A file name already set also stops it, so folders that
    // were given beforehand are not overwritten.
    if (Started || !ExeFileName.empty()) return;
    Started = true;

    // StartDir comes before WorkDir because it is the fallback when the program's file name holds
    // no slash.
    StartDir = EnsureTrailingBackslashF(platform::CurrentFolder());
    ExeFileName = platform::ProcessFileName();
    std::size_t Slash = ExeFileName.find_last_of('/');
    WorkDir = Slash == std::string::npos ? StartDir : ExeFileName.substr(0, Slash + 1);
    GraphDir = WorkDir + "Graphics/";
    SoundsDir = WorkDir + "Sounds/";
    DataDir = WorkDir + "Data/";
    SysDir = "/usr/lib/";
    WinDir = "/";
    ProgramFilesDir = AbsoluteVariable("ProgramFiles");
    if (ProgramFilesDir.empty()) ProgramFilesDir = "/opt/";
    TempDir = AbsoluteVariable("TMPDIR");
    if (TempDir.empty()) TempDir = "/tmp/";

    const std::string InternalName = GetProjectInfo(piInternalName);
    const std::string CompanyName = GetProjectInfo(piCompanyName);
    // Private to the user: a folder of that name that is a link or someone else's is not used.
    std::string Private = TempDir + "_" + InternalName + "-" + std::to_string(platform::UserId());
    const platform::Result<std::string> Used = platform::MakePrivateFolder(Private, Private + "-");
    if (!Used) {
        // A failure does not stop the start: AppTempDir below still gets the wanted name, so it
        // holds a path either way, and AppTempDirProblem tells whether and why it is not usable.
        AppTempDirProblem = SystemErrorText(Used.ErrorCode());
        if (ReportAppTempDirProblemAtStart) ReportIOError(Private + "/", Used.ErrorCode());
    }
    AppTempDir = EnsureTrailingBackslashF(Used.ValueOr(Private));

    // Must come before the first HomeDir call below, which looks HOME up in the table filled here.
    ReadEnvironment();
    AppDataDir = AbsoluteVariable("XDG_CONFIG_HOME");
    if (AppDataDir.empty()) AppDataDir = HomeDir() + ".config/";
    AppDataProgramDir = AppDataDir + CompanyName + "/" + InternalName + "/";
    // Taken before MakeDirectoryTree can make the folder; afterwards an old folder could not be
    // told from one made in this start.
    AppDataProgramDirExisted = IsFolder(AppDataProgramDir);
    std::string Failed, Reason;
    // The mode 0700 goes to every level that has to be made, so these folders are open to their
    // user alone. Existing levels above keep the mode they have.
    bool Usable = AppDataProgramDirExisted || MakeDirectoryTree(AppDataProgramDir, 0700, Failed, Reason);
    if (AppDataProgramDirExisted) {
        // A folder this user may not write in keeps no setting, log or status.
        if (const int Error = platform::CheckFolderWritable(AppDataProgramDir); Error != 0) {
            Usable = false;
            Failed = AppDataProgramDir;
            Reason = FolderFailure(AppDataProgramDir, Error);
        }
    }
    if (!Usable) {
        // One message that names the folder and the cause; what fails later in it only follows from this.
        const std::string Text = "The configuration folder %1 can not be used: " + Reason;
        // %1 is the whole configuration folder and %2, which FolderFailure puts into Reason, the
        // level that failed. These can differ: when a file is in the way further up, the message
        // names that file's path as well.
        AppDataProgramDirProblem = ReplaceParams(Text, {AppDataProgramDir, Failed});
        ReportErrorParams(Text, {AppDataProgramDir, Failed});
    }

    // A settings file beside the program takes precedence over the one in the user's configuration
    // folder, and it moves the log too, since the log's folder is derived from the settings file
    // chosen here.
    std::string PortableIni = WorkDir + InternalName + ".ini";
    if (IsFile(PortableIni))
        MainIniFileName = PortableIni;
    else
        MainIniFileName = AppDataProgramDir + InternalName + ".ini";
    // The log goes to a "Log" folder beside the settings file: with "/opt/x/P.ini" and the
    // internal name "P" it is "/opt/x/Log/P.log".
    MainLogFileName = MainIniFileName.substr(0, MainIniFileName.find_last_of('/') + 1) + "Log/" + InternalName + ".log";
}

// A negative Count means no limit; otherwise splitting stops after Count tokens and the rest of
// the text is dropped. Only spaces separate. A quote counts only at the start of a token, so a"b
// c" gives the two tokens a"b and c".
TArrayOfString SplitCommandLine(std::string_view Text, int Count) {
    TArrayOfString Tokens;
    std::size_t I = 0;
    while (I < Text.size() && (Count < 0 || static_cast<int>(Tokens.size()) < Count)) {
        while (I < Text.size() && Text[I] == ' ') ++I;
        // Spaces at the end of the text must not produce an empty token; a quoted "" does give
        // one.
        if (I >= Text.size()) break;
        std::size_t End;
        if (Text[I] == '"') {
            ++I;
            End = Text.find('"', I);
            // A quote that is never closed takes everything up to the end of the text.
            if (End == std::string_view::npos) End = Text.size();
            Tokens.emplace_back(Text.substr(I, End - I));
            // Skips the closing quote. After an unclosed one the index lies one past the end,
            // which the outer loop's comparison allows for.
            I = End + 1;
        } else {
            End = Text.find(' ', I);
            if (End == std::string_view::npos) End = Text.size();
            Tokens.emplace_back(Text.substr(I, End - I));
            I = End;
        }
    }
    return Tokens;
}

std::string ExpandVariables(std::string_view Text) {
    std::string Result(Text);
    std::size_t From = 0;
    for (;;) {
        std::size_t Open = Result.find('%', From);
        if (Open == std::string::npos) break;
        std::size_t Close = Result.find('%', Open + 1);
        if (Close == std::string::npos) break;
        std::string Value = EnvironmentValue(std::string_view(Result).substr(Open + 1, Close - Open - 1));
        // An unknown or empty variable stays in the text as written. In "50% of %HOME%" the first
        // pair encloses " of ", which is no variable; the search goes on at its closing sign at
        // index 7, which then opens HOME.
        if (Value.empty()) {
            // The closing sign may open the next name.
            From = Close;
            continue;
        }
        Result.replace(Open, Close - Open + 1, Value);
        // The search continues behind the inserted value, so percent signs inside a value are not
        // expanded, and a variable that contains its own name can not loop forever.
        From = Open + Value.size();
    }
    return Result;
}

// Variables are replaced first, so "%HOME%/x" is already complete when the slash is tested. What
// is still relative belongs to the program's folder, not to the current one. Parts such as ".."
// are left unresolved.
std::string ExpandPath(std::string_view Path) {
    if (Path.empty()) return WorkDir;
    std::string Result = ExpandVariables(Path);
    if (!Result.empty() && Result.front() == '/') return Result;
    if (Result == "~" || Result.starts_with("~/")) {
        // Without a known home folder the name stays relative to the program folder.
        std::string Home = HomeDir();
        // Sizes 1 and 2 are "~" and "~/", both the home folder itself. Otherwise the two
        // characters "~/" are dropped, as Home already ends with a slash. A form such as "~name"
        // does not get here and counts as an ordinary relative name.
        if (!Home.empty()) return Result.size() <= 2 ? Home : Home + Result.substr(2);
    }
    return WorkDir + Result;
}

std::string ShortenPath(std::string_view Path) {
    std::string Result(Path);
    // WorkDir ends with a slash, so "/opt/x/" does not match a neighbour such as "/opt/xy/a".
    // WorkDir itself becomes an empty string, which ExpandPath turns back into WorkDir.
    if (!WorkDir.empty() && Result.starts_with(WorkDir)) return Result.substr(WorkDir.size());
    // Only variables that name a lasting folder qualify. One like PWD also holds a path, but may
    // hold another at the next start, and a stored path would then lead elsewhere. The size test
    // demands something between "XDG_" and "_HOME" (4 + 5 characters), which excludes "XDG_HOME",
    // where both share the underscore.
    auto IsFixedFolder = [](std::string_view Name) {
        return Name == "HOME" || Name == "TMPDIR" || Name == "ProgramFiles" ||
               (Name.starts_with("XDG_") && Name.ends_with("_HOME") && Name.size() > 9);
    };
    // The first fitting entry in the table's order is used, not the longest one, and at most one
    // replacement is made.
    for (const TStringPair& Entry : EnvironmentTable) {
        if (!IsFixedFolder(Entry.Name) || Entry.Value.empty() || Entry.Value.front() != '/') continue;
        std::string Value = WithoutTrailingSlash(Entry.Value);
        if (Value == "/") continue;
        // The match must end at a component boundary: with HOME=/home/a the path "/home/a/x"
        // becomes "%HOME%/x", while "/home/ab" stays as it is.
        if (Result.starts_with(Value) && (Result.size() == Value.size() || Result[Value.size()] == '/')) {
            Result.replace(0, Value.size(), "%" + Entry.Name + "%");
            break;
        }
    }
    return Result;
}

namespace {
// Position of the extension's dot in the last component, npos when there is none; a leading dot
// names a hidden file, not an extension.
std::size_t ExtensionStart(std::string_view FileName) {
    // Only the last component is searched, so the dot of "/dir.d/file" is not taken for an
    // extension. Of "a.tar.gz" the last dot, index 5, counts.
    std::size_t NameStart = FileName.find_last_of('/');
    NameStart = NameStart == std::string_view::npos ? 0 : NameStart + 1;
    std::string_view Name = FileName.substr(NameStart);
    // The last dot of ".." is at index 1 and would pass the leading-dot test below, making the
    // parent folder look like a name with an extension.
    if (Name == "." || Name == "..") return std::string_view::npos;
    std::size_t Dot = Name.find_last_of('.');
    if (Dot == std::string_view::npos || Dot == 0) return std::string_view::npos;
    // The dot was found within the last component; the start of that component is added so that
    // callers can cut the full path with it.
    return NameStart + Dot;
}
} // namespace

std::string RemoveFileExt(std::string_view FileName) {
    std::size_t Dot = ExtensionStart(FileName);
    return std::string(Dot == std::string_view::npos ? FileName : FileName.substr(0, Dot));
}

// The suffix goes in front of the extension: "/d/a.txt" with "-2" becomes "/d/a-2.txt". Without an
// extension it is appended, so ".profile" becomes ".profile-2".
std::string AddFileSuffix(std::string_view FileName, std::string_view Suffix) {
    std::size_t Dot = ExtensionStart(FileName);
    if (Dot == std::string_view::npos) return std::string(FileName) + std::string(Suffix);
    return std::string(FileName.substr(0, Dot)) + std::string(Suffix) + std::string(FileName.substr(Dot));
}

// The search starts before the last character so that a trailing slash is not found: "/a/b/"
// becomes "/a/", then "/". At the root, or when no slash is left, the result is false and Dir
// stays unchanged, which ends the loop in NearestExistingDir.
bool ParentDir(std::string& Dir) {
    if (Dir.size() < 2) return false;
    std::size_t Slash = Dir.find_last_of('/', Dir.size() - 2);
    if (Slash == std::string::npos) return false;
    Dir.resize(Slash + 1);
    return true;
}

// Works on bytes, which leaves UTF-8 text whole, since all the removed characters are ASCII. The
// result can be empty when nothing else was in the text.
std::string RemoveInvalidFileNameChars(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (char C : Text)
        if (InvalidFileNameChars.find(C) == std::string_view::npos) Result += C;
    return Result;
}

// The slash belongs to the result: "/a/b" gives "/b", and a path that ends with a slash gives just
// "/". Without a slash the result is empty.
std::string LastPathComponent(std::string_view Path) {
    std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string_view::npos) return {};
    return std::string(Path.substr(Slash));
}

std::string GetNameOnDisk(std::string_view Path) {
    std::string Name = WithoutTrailingSlash(std::string(Path));
    // Links are not followed, so a link that leads nowhere still counts as existing. Anything
    // whose status can not be read gives an empty name.
    if (Name.empty() || !platform::GetPathStatus(Name, platform::Follow::NoLinks)) return {};
    std::size_t Slash = Name.find_last_of('/');
    if (Slash == std::string::npos) return Name;
    // Only the root still ends with a slash here, and it has no other name.
    if (Slash + 1 == Name.size()) return "/";
    return Name.substr(Slash + 1);
}

// Linux has no short 8.3 aliases, so the path is already the long form; no check is made that it
// exists.
std::string GetLongFileName(std::string_view Path) {
    return std::string(Path);
}

std::string NearestExistingDir(std::string_view Dir) {
    std::string Result = EnsureTrailingBackslashF(GetLongFileName(ExpandPath(Dir)));
    // Each round cuts one component, so the climb ends at the root at the latest. The result keeps
    // its trailing slash.
    while (!IsFolder(Result))
        if (!ParentDir(Result)) break;
    return Result;
}

// Only the last component gets the sign: "/d/a.txt" becomes "/d/~a.txt", in the same folder.
std::string BackupFileName(std::string_view FileName) {
    std::size_t Slash = FileName.find_last_of('/');
    std::size_t At = Slash == std::string_view::npos ? 0 : Slash + 1;
    std::string Result(FileName);
    Result.insert(At, 1, '~');
    return Result;
}

bool ExpandedFileExists(std::string_view Name) {
    return IsFile(ExpandPath(Name));
}

bool ExpandedDirectoryExists(std::string_view Name) {
    return IsFolder(ExpandPath(Name));
}

// Device and inode together identify a file, so two hard links, or a link and its target, count as
// the same. If either status can not be read, the names are compared as text. The paths are used
// as given, without ExpandPath.
bool IsSameFile(std::string_view A, std::string_view B) {
    if (const auto SA = platform::GetPathStatus(std::string(A), platform::Follow::Links))
        if (const auto SB = platform::GetPathStatus(std::string(B), platform::Follow::Links))
            return SA->Device == SB->Device && SA->Inode == SB->Inode;
    return GetLongFileName(A) == GetLongFileName(B);
}

// Listing.

namespace {

// Changes only A to Z and leaves the bytes of other UTF-8 characters alone, so the result does not
// depend on the locale.
std::string LowerAscii(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return Result;
}

// Wanted extensions come without the dot, and case is ignored: "wav" accepts "A.WAV". An empty
// list accepts every file; with any other list a name without an extension is refused. Since only
// the last extension is compared, "tar.gz" matches nothing.
bool ExtensionMatches(const std::string& Name, const TArrayOfString& Extensions) {
    if (Extensions.empty()) return true;
    std::size_t Dot = ExtensionStart(Name);
    if (Dot == std::string::npos) return false;
    std::string Extension = LowerAscii(std::string_view(Name).substr(Dot));
    for (const std::string& Wanted : Extensions)
        if (Extension == "." + LowerAscii(Wanted)) return true;
    return false;
}

void ListFolderInto(TFileNames& FileNames, const std::string& Folder, const std::string& Prefix, bool Sorted,
                    bool Recursive, bool IncludeFolders, bool IncludeFiles, const TArrayOfString& Extensions,
                    bool Top) {
    // Below the top folder a link is never entered, also when a folder is swapped for one meanwhile.
    platform::Result<std::vector<platform::FolderEntry>> Listed =
        platform::ListFolder(Folder, Top ? platform::Follow::Links : platform::Follow::NoLinks);
    if (!Listed) {
        // Only this branch is given up; what was collected so far stays, and the caller goes on
        // with the neighbouring folders.
        ReportIOError(Folder, Listed.ErrorCode());
        return;
    }
    std::vector<platform::FolderEntry> Entries = *std::move(Listed);
    std::erase_if(Entries, [](const platform::FolderEntry& E) {
        // Hidden names are left out, and so is whatever leads neither to a file nor to a folder.
        // Target is tested here rather than Kind, so links to files and folders remain in the
        // list.
        return E.Name.front() == '.' ||
               (E.Target != platform::EntryKind::File && E.Target != platform::EntryKind::Folder);
    });
    // An index is sorted instead of the entries, because the sort works on plain strings. Index
    // holds each position once, so moving the entries out in its order takes each exactly once.
    if (Sorted && Entries.size() > 1) {
        std::vector<std::string> Names;
        Names.reserve(Entries.size());
        for (const auto& E : Entries) Names.push_back(E.Name);
        std::vector<TIndex> Index(Entries.size());
        std::iota(Index.begin(), Index.end(), 0);
        SortIndexByStrings(Index.data(), Names.data(), static_cast<S4>(Index.size()), false);
        std::vector<platform::FolderEntry> Ordered;
        Ordered.reserve(Entries.size());
        for (TIndex I : Index) Ordered.push_back(std::move(Entries[I]));
        Entries = std::move(Ordered);
    }
    for (const platform::FolderEntry& E : Entries) {
        if (E.Target == platform::EntryKind::File) {
            if (IncludeFiles && ExtensionMatches(E.Name, Extensions)) FileNames.push_back(Prefix + E.Name);
            continue;
        }
        // A folder comes before its contents and ends with a slash, which tells it from a file.
        // Names are relative to the top folder: Prefix grows along with Folder.
        if (IncludeFolders) FileNames.push_back(Prefix + E.Name + "/");
        // Kind describes the entry itself, so a link to a folder is listed but not entered; this
        // also keeps a link to a folder above from causing endless recursion.
        if (Recursive && E.Kind == platform::EntryKind::Folder)
            ListFolderInto(FileNames, Folder + E.Name + "/", Prefix + E.Name + "/", Sorted, Recursive, IncludeFolders,
                           IncludeFiles, Extensions, false);
    }
}

} // namespace

void ListFiles(TFileNames& FileNames, std::string_view Folder, bool Sorted, bool Recursive, bool IncludeFolders,
               bool IncludeFiles, const TArrayOfString& Extensions) {
    std::string Path = EnsureTrailingBackslashF(ExpandPath(Folder));
    // The list is appended to, not cleared, so the log line has to subtract what the caller
    // already had in it. Folders in the list are counted as well.
    std::size_t Before = FileNames.size();
    ListFolderInto(FileNames, Path, std::string(), Sorted, Recursive, IncludeFolders, IncludeFiles, Extensions, true);
    if (MainLogWrites(mlDebug))
        MainLogAdd(Int64ToText(static_cast<S8>(FileNames.size() - Before), ofIO) + " files found in folder " + Path +
                       ".",
                   mlDebug);
}

// Sizes and times.

S8 GetFileSizeByHandle(int Handle) {
    // Asks again as long as the question is answered with a retry; -1 means the user gave up, so
    // callers must test for it before using the size.
    for (;;) {
        const platform::Result<std::int64_t> Size = platform::FileHandleSize(Handle);
        if (Size) return *Size;
        if (!AskErrorQuestion(SystemErrorText(Size.ErrorCode()))) return -1;
    }
}

S8 GetFileSizeByName(const TFileName& FileName) {
    const auto Status = platform::GetPathStatus(FullName(FileName), platform::Follow::Links);
    int Error = Status.ErrorCode();
    // A folder also has a size in its status, but not that of any content, so it is treated as an
    // error.
    if (Error == 0 && Status->Kind == platform::EntryKind::Folder) Error = EISDIR;
    if (Error != 0) {
        ReportIOError(FileName, Error);
        return -1;
    }
    return static_cast<S8>(Status->Size);
}

bool GetFileTimes(const TFileName& FileName, TFileTime& Creation, TFileTime& LastAccess, TFileTime& LastWrite) {
    // Cleared first, so that after a failure the caller sees zeros and not leftovers.
    Creation = LastAccess = LastWrite = 0;
    const auto Status = platform::GetPathStatus(FullName(FileName), platform::Follow::Links);
    if (!Status) {
        ReportIOError(FileName, Status.ErrorCode());
        return false;
    }
    // A birth time of 0 means that none is known. The inode's change time stands in for it; it can
    // be later than the last write, for example after a change of mode.
    Creation = ToFileTime(Status->BirthNs != 0 ? Status->BirthNs : Status->ChangeNs);
    LastAccess = ToFileTime(Status->AccessNs);
    LastWrite = ToFileTime(Status->WriteNs);
    return true;
}

// Creation has no effect, since Linux offers no call that sets the birth time.
bool SetFileTimes(const TFileName& FileName, TFileTime Creation, TFileTime LastAccess, TFileTime LastWrite) {
    (void)Creation;
    std::string Name = FullName(FileName);
    // Both times are set in one call, so the present ones are read first to fill in for a time
    // passed as 0.
    const auto Status = platform::GetPathStatus(Name, platform::Follow::Links);
    if (!Status) {
        ReportIOError(FileName, Status.ErrorCode());
        return false;
    }
    // A time of 0 leaves that time as it is.
    S8 Access = LastAccess != 0 ? ToUnixNs(LastAccess) : Status->AccessNs;
    S8 Write = LastWrite != 0 ? ToUnixNs(LastWrite) : Status->WriteNs;
    if (int Error = platform::SetPathTimes(Name, Access, Write, platform::Follow::Links); Error != 0) {
        ReportIOError(FileName, Error);
        return false;
    }
    return true;
}

bool GetLastWriteTime(const TFileName& FileName, TFileTime& Time) {
    TFileTime Creation, Access;
    return GetFileTimes(FileName, Creation, Access, Time);
}

// By the time 0 is returned, GetFileTimes has already reported the error.
TFileTime GetLastWriteTimeOrZero(const TFileName& FileName) {
    TFileTime Time = 0;
    return GetLastWriteTime(FileName, Time) ? Time : 0;
}

TDateTime FileTimeToLocalDateTime(TFileTime FileTime) {
    S8 UnixNs = ToUnixNs(FileTime);
    S8 Seconds = UnixNs / 1000000000;
    S8 Rest = UnixNs % 1000000000;
    // Division rounds toward zero, so times before 1970 leave a negative rest. For -100 ns it
    // gives 0 seconds and -100; the correction makes it -1 second and 999999900, so the rest stays
    // between 0 and 999999999.
    if (Rest < 0) {
        Rest += 1000000000;
        --Seconds;
    }
    return UnixTimeToLocalDateTime(Seconds, Rest);
}

// Moving, copying, creating, deleting.

bool MoveFileWithRetry(const TFileName& Source, const TFileName& Dest) {
    // The user can remove the cause and retry without limit; false means the question was
    // declined. The message shows the names as the caller gave them, the move uses the expanded
    // ones.
    for (;;) {
        int Error = platform::MovePath(FullName(Source), FullName(Dest));
        if (Error == 0) return true;
        if (!AskErrorQuestion(SystemErrorText(Error) + "\n" + Source + "\n" + Dest)) return false;
    }
}

bool CopyFileWithRetry(const TFileName& Source, const TFileName& Dest, bool FailIfExists) {
    MainLogAdd("Copy file " + QuoteText(Source) + " to " + QuoteText(Dest), mlDebug);
    for (;;) {
        int Error = platform::CopyFile(FullName(Source), FullName(Dest), FailIfExists);
        if (Error == 0) return true;
        if (!AskErrorQuestion(SystemErrorText(Error) + "\nDuring copying file \n" + Source + "\nto\n" + Dest))
            return false;
    }
}

bool CreateDirectoryIfMissing(const std::string& Dir) {
    // The process's umask still takes its bits away from 0777. Dir is used as given, without
    // ExpandPath, so a relative one counts from the current folder.
    return CreateDirectoryIfMissingMode(Dir, 0777);
}

bool CreateDirectoryTree(const std::string& Dir) {
    return CreateDirectoryTreeMode(Dir, 0777);
}

namespace {
// Fails without a message: the callers ignore the result, since a folder with other times is still
// a usable copy.
bool CopyFolderTimes(const std::string& Source, const std::string& Dest) {
    const auto Status = platform::GetPathStatus(WithoutTrailingSlash(Source), platform::Follow::Links);
    return Status && platform::SetPathTimes(WithoutTrailingSlash(Dest), Status->AccessNs, Status->WriteNs,
                                            platform::Follow::Links) == 0;
}
} // namespace

bool CopyDirectoryWithTimes(const std::string& Source, const std::string& Dest) {
    std::string From = WithoutTrailingSlash(FullName(Source));
    std::string To = WithoutTrailingSlash(FullName(Dest));
    const auto Status = platform::GetPathStatus(From, platform::Follow::Links);
    const bool SourceRead = static_cast<bool>(Status);
    // Only the nine permission bits are taken over, without set-user-ID, set-group-ID and the
    // sticky bit. If the source's status can not be read, the folder is still made, with 0777 and
    // without copied times.
    const unsigned Mode = SourceRead ? Status->Mode & 0777 : 0777;
    int Error = platform::MakeFolder(To, Mode);
    // An existing destination folder is accepted and keeps its mode, so a tree can be copied into
    // one that is already there.
    if (Error != 0 && !(Error == EEXIST && IsFolder(To))) {
        ReportIOError(Dest, Error);
        return false;
    }
    if (SourceRead) CopyFolderTimes(From, To);
    return true;
}

bool CopyDirectoryTree(const std::string& Source, const std::string& Dest) {
    std::string From = EnsureTrailingBackslashF(FullName(Source));
    std::string To = EnsureTrailingBackslashF(FullName(Dest));
    if (!CopyDirectoryWithTimes(From, To)) return false;
    const platform::Result<std::vector<platform::FolderEntry>> Entries = platform::ListFolder(From);
    if (!Entries) {
        ReportIOError(Source, Entries.ErrorCode());
        return false;
    }
    // One failure does not end the copy: the remaining entries are still tried, and All remembers
    // it. That is why each call below stands to the left of "&& All"; the other way round, the
    // first failure would skip all later copies.
    bool All = true;
    for (const platform::FolderEntry& E : *Entries) {
        // Kind is the entry itself, so a link to a folder takes the link branch and is not
        // descended into. Unlike in ListFolderInto, names with a leading dot are not left out.
        switch (E.Kind) {
        case platform::EntryKind::File: All = CopyFileWithRetry(From + E.Name, To + E.Name, false) && All; break;
        case platform::EntryKind::Link: {
            // A link is copied as a link, never followed out of the tree.
            MainLogAdd("Copy link " + QuoteText(From + E.Name) + " to " + QuoteText(To + E.Name), mlDebug);
            int Error = platform::CopyLink(From + E.Name, To + E.Name);
            if (Error != 0) {
                ReportIOError(From + E.Name, Error);
                All = false;
            }
            break;
        }
        case platform::EntryKind::Folder: {
            // Refuse a folder that became a link since it was listed.
            if (const auto Probe = platform::ListFolder(From + E.Name, platform::Follow::NoLinks); !Probe) {
                ReportIOError(From + E.Name + "/", Probe.ErrorCode());
                All = false;
                break;
            }
            All = CopyDirectoryTree(From + E.Name + "/", To + E.Name + "/") && All;
            break;
        }
        default:
            // Devices, pipes and sockets are no files to copy.
            break;
        }
    }
    // Adding entries changed the folder's times; give it the source's again.
    CopyFolderTimes(From, To);
    return All;
}

bool DeleteFileLogged(const TFileName& FileName) {
    MainLogAdd("Delete file " + QuoteText(FileName), mlDebug);
    if (int Error = platform::RemoveFile(FullName(FileName)); Error != 0) {
        ReportIOError(FileName, Error);
        return false;
    }
    return true;
}

bool RemoveDirectoryLogged(const std::string& Dir) {
    MainLogAdd("Remove directory " + QuoteText(Dir), mlDebug);
    if (int Error = platform::RemoveFolder(WithoutTrailingSlash(FullName(Dir))); Error != 0) {
        ReportIOError(Dir, Error);
        return false;
    }
    return true;
}

namespace {
// MountKept is separate from Failed so that the folders above a kept mount point are not tried and
// reported one by one. It wins when both occur in the same folder.
enum class TTreeDeleted { All, Failed, MountKept };

// The delete never leaves the file system and mount of the folder it began in: an entry on another
// (a mount point below, a bind mount) is neither entered nor removed, and is said once; the
// folders above it stay without a message of their own, as they can not be empty.
TTreeDeleted DeleteTree(const std::string& Path, const platform::PathStatus& Base, bool DeleteSelf,
                        const std::string& Owner) {
    // Path comes without a trailing slash except for the root, for which adding one would give
    // "//".
    std::string Folder = Path == "/" ? Path : Path + "/";
    bool All = true, MountKept = false;
    const platform::Result<std::vector<platform::FolderEntry>> Listed =
        platform::ListFolder(Folder, platform::Follow::NoLinks);
    if (!Listed) {
        ReportIOError(Folder, Listed.ErrorCode());
        // The loop below then has nothing to do, but the folder itself is still tried: an
        // unreadable folder can be empty. The result stays Failed even if that works.
        All = false;
    }
    for (const platform::FolderEntry& E : Listed.ValueOr({})) {
        const std::string Entry = Folder + E.Name;
        // Tested before the kind, because a single file can be a mount point too.
        if (platform::OnOtherMount(E.Status, Base)) {
            const std::string Kept = Entry + (E.Kind == platform::EntryKind::Folder ? "/" : "");
            if (Owner.empty())
                ReportIOErrorText(Kept, "A mount point (another file system or mount) is kept, with everything on it");
            else
                ReportErrorParams(
                    "%1: the mount point %2 (another file system or mount) is kept, with everything on it.",
                    {Owner, Kept});
            MountKept = true;
            continue;
        }
        if (E.Kind == platform::EntryKind::Folder) {
            switch (DeleteTree(Entry, Base, true, Owner)) {
            case TTreeDeleted::All: break;
            case TTreeDeleted::Failed: All = false; break;
            case TTreeDeleted::MountKept: MountKept = true; break;
            }
        } else {
            // Links come here as well, so the link is removed and not what it leads to. The delete
            // stands before "&& All" so that it still runs after an earlier failure.
            All = DeleteFileLogged(Entry) && All;
        }
    }
    // Returns before the folder is removed, as it still holds the mount point. The caller one
    // level up does the same, up to where the delete began.
    if (MountKept) return TTreeDeleted::MountKept;
    if (DeleteSelf) All = RemoveDirectoryLogged(Folder) && All;
    return All ? TTreeDeleted::All : TTreeDeleted::Failed;
}

bool DeleteTree(const std::string& Dir, bool DeleteSelf, const std::string& Owner) {
    std::string Path = WithoutTrailingSlash(Dir);
    const auto Status = platform::GetPathStatus(Path, platform::Follow::NoLinks);
    // A missing path is false without a message; so is anything below that is neither a link nor a
    // folder.
    if (!Status) return false;
    if (Status->Kind == platform::EntryKind::Link) {
        // Never entered: the link itself is what goes.
        if (!DeleteSelf) return false;
        return DeleteFileLogged(Path);
    }
    if (Status->Kind != platform::EntryKind::Folder) return false;
    // The folder itself may be a mount point: its own mount is the one the delete stays on.
    platform::PathStatus Base = *Status;
    Base.MountRoot = false;
    // A kept mount point counts as not done for the caller, although everything else may be gone.
    return DeleteTree(Path, Base, DeleteSelf, Owner) == TTreeDeleted::All;
}
} // namespace

bool DeleteDirectoryTree(const std::string& Dir, bool DeleteSelf, const std::string& Owner) {
    return DeleteTree(FullName(Dir), DeleteSelf, Owner);
}

// Whole files.

namespace {
// Reads the data part of an open file (after any byte-order mark the open detected).
bool ReadAll(TFile& File, std::string& Bytes) {
    // A negative size must not reach resize, where the conversion to an unsigned type would make
    // it huge.
    S8 Size = File.FileSize();
    if (Size < 0) return false;
    Bytes.resize(static_cast<std::size_t>(Size));
    if (!File.SeekBegin()) return false;
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
        // BlockRead takes a 32-bit count, so large files are read in blocks of at most 1 GiB: 2.5
        // GiB takes two full blocks and one of half a GiB.
        U4 Chunk = static_cast<U4>(std::min<std::size_t>(Bytes.size() - Done, 1u << 30));
        if (!File.BlockRead(Bytes.data() + Done, Chunk)) return false;
        Done += Chunk;
    }
    return true;
}

bool WriteWhole(const TFileName& FileName, const void* Buffer, std::size_t Count) {
    TFile File;
    // With this set and no byte-order mark, the file holds exactly the bytes given. A Count of 0
    // skips the loop and leaves an empty file.
    File.SetCharset(fcAnsi);
    if (!File.Open(FileName, fmRewrite, FileFlagSequentialScan | FileFlagNoByteOrderMark)) return false;
    bool Ok = true;
    const auto* Bytes = static_cast<const U1*>(Buffer);
    std::size_t Done = 0;
    while (Ok && Done < Count) {
        U4 Chunk = static_cast<U4>(std::min<std::size_t>(Count - Done, 1u << 30));
        Ok = File.BlockWrite(Bytes + Done, Chunk);
        Done += Chunk;
    }
    Ok = Ok && File.Truncate();
    // Close reports the failed write too and then keeps the old file.
    return File.Close() && Ok;
}

// A Unicode text file's content as UTF-8; false for a set this library does not read.
bool DecodeText(TFileCharset Charset, const std::string& Bytes, std::string& Text) {
    switch (Charset) {
    case fcAnsi:
    case fcUTF8: Text = Bytes; return true;
    case fcUTF16LE:
    case fcUTF16BE: {
        // An odd last byte has no partner and is dropped.
        std::u16string Units(Bytes.size() / 2, u'\0');
        for (std::size_t I = 0; I < Units.size(); ++I) {
            // The cast to an unsigned byte matters: a char of 0xE9 could be negative, and its sign
            // bits would spoil the high byte. In little-endian order 41 00 gives Lo 0x41 and Hi 0,
            // the letter A; in big-endian order 00 41 gives the same.
            auto Lo = static_cast<U1>(Bytes[2 * I + (Charset == fcUTF16LE ? 0 : 1)]);
            auto Hi = static_cast<U1>(Bytes[2 * I + (Charset == fcUTF16LE ? 1 : 0)]);
            Units[I] = static_cast<char16_t>(Lo | (Hi << 8));
        }
        Text = UnicodeToUtf8(Units);
        return true;
    }
    default: return false;
    }
}
} // namespace

bool ReadFileBytes(const TFileName& FileName, std::vector<U1>& Buffer) {
    Buffer.clear();
    TFile File;
    // Without detection a byte-order mark counts as data, so Buffer gets the file as stored.
    if (!File.Open(FileName, fmReadOnly, FileFlagSequentialScan | FileFlagNoByteOrderMark)) return false;
    std::string Bytes;
    bool Ok = ReadAll(File, Bytes);
    // Closed before Ok is tested, since a file still open at the end would be closed by force in
    // the destructor.
    File.Close();
    if (!Ok) return false;
    Buffer.assign(Bytes.begin(), Bytes.end());
    return true;
}

bool WriteFileBytes(const TFileName& FileName, const void* Buffer, std::size_t Count) {
    return WriteWhole(FileName, Buffer, Count);
}

bool WriteFileBlock(const TFileName& FileName, const void* Buffer, std::size_t Count) {
    return WriteWhole(FileName, Buffer, Count);
}

bool TryReadFileText(const TFileName& FileName, std::string& Text) {
    Text.clear();
    TFile File;
    // Here detection stays on: the mark is not part of the text, and it sets the Charset that
    // DecodeText needs.
    if (!File.Open(FileName, fmReadOnly)) return false;
    std::string Bytes;
    bool Ok = ReadAll(File, Bytes);
    TFileCharset Charset = File.Charset();
    File.Close();
    if (!Ok) return false;
    if (!DecodeText(Charset, Bytes, Text)) {
        ReportWarning("Unsupported charset.");
        return false;
    }
    return true;
}

// An empty file and a failed read look the same here; TryReadFileText tells them apart.
std::string ReadFileText(const TFileName& FileName) {
    std::string Text;
    if (!TryReadFileText(FileName, Text)) return {};
    return Text;
}

std::string EncodeText(std::string_view Text, TFileCharset Charset) {
    // The system code page is UTF-8 here, so both forms are the text's own bytes.
    if (Charset == fcAnsi || Charset == fcUTF8) return std::string(Text);
    ReportWarning("Unsupported charset.");
    return {};
}

bool FileHoldsBytes(const TFileName& FileName, std::string_view Bytes) {
    // A missing file is an ordinary answer here, so it is sorted out before Open could ask the
    // user about it.
    if (!ExpandedFileExists(FileName)) return false;
    TFile File;
    if (!File.Open(FileName, fmReadOnly)) return false;
    // Differing sizes settle it without reading. Sizes and bytes are those after a byte-order
    // mark, so a file that has a mark in front of the same text counts as equal.
    bool Same = File.FileSize() == static_cast<S8>(Bytes.size()) && File.SeekBegin();
    std::string Block;
    std::size_t Done = 0;
    while (Same && Done < Bytes.size()) {
        // Comparing in blocks of 128 KiB keeps memory small and stops reading at the first block
        // that differs.
        std::size_t Chunk = std::min<std::size_t>(Bytes.size() - Done, 0x20000);
        Block.resize(Chunk);
        Same = File.BlockRead(Block.data(), static_cast<U4>(Chunk)) && Bytes.compare(Done, Chunk, Block) == 0;
        Done += Chunk;
    }
    File.Close();
    return Same;
}

bool WriteFileTextIfChanged(const TFileName& FileName, std::string_view Text, bool Append, TFileCharset Charset) {
    // An unsupported set would write an empty file over the old one.
    if (Charset != fcAnsi && Charset != fcUTF8) {
        ReportWarning("Unsupported charset.");
        return false;
    }
    std::string Bytes = EncodeText(Text, Charset);
    // Leaving an equal file alone also keeps its last write time. When appending there is nothing
    // to compare, as the text is added in any case.
    if (!Append && FileHoldsBytes(FileName, Bytes)) return true;
    TFile File;
    File.SetCharset(Charset);
    if (!File.Open(FileName, Append ? fmAppend : fmRewrite)) return false;
    // The write is buffered, so it may reach the disk only in Close. Close therefore stands first
    // in the return and runs even after a failed write.
    bool Ok = File.WriteNoConversion(Bytes);
    return File.Close() && Ok;
}

bool ExecuteDialog(const TFileDialogRunner& Dialog, std::string& FileName) {
    if (!Dialog) return false;
    std::size_t Slash = FileName.find_last_of('/');
    std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    std::string Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
    // The dialog needs a folder that exists; without one in FileName the empty name expands to the
    // program's folder.
    std::string InitialDir = NearestExistingDir(Folder);
    std::string Chosen = Name;
    // On cancel FileName stays untouched, since the dialog works on the copy in Chosen.
    if (!Dialog(Chosen, InitialDir)) return false;
    FileName = ShortenPath(Chosen);
    return true;
}

// Filters.

namespace {
std::string Patterns(const TArrayOfString& Extensions) {
    std::string Result;
    for (const std::string& E : Extensions) {
        if (!Result.empty()) Result += ';';
        // An entry with a dot is taken as a complete pattern, others get "*." in front: "wav" and
        // "a.b" give "*.wav;a.b".
        Result += E.find('.') != std::string::npos ? E : "*." + E;
    }
    return Result;
}
} // namespace

std::string FileTypeFilter(std::string_view Description, const TArrayOfString& Extensions) {
    std::string P = Patterns(Extensions);
    // Label and pattern are separated by a bar, as in "Sound Wave (*.wav)|*.wav".
    return std::string(Description) + " (" + P + ")|" + P;
}

std::string ExtensionsFilter(const TArrayOfString& Extensions, const TArrayOfString& Descriptions) {
    std::string Result;
    // The joint entry is worthwhile only from two extensions on: "a" and "b" give "Any (a,
    // b)|*.a;*.b|" in front of their single entries.
    if (Extensions.size() >= 2) {
        std::string Joined;
        for (const std::string& E : Extensions) Joined += (Joined.empty() ? "" : ", ") + E;
        std::string All;
        for (const std::string& E : Extensions) All += (All.empty() ? "*." : ";*.") + E;
        Result += "Any (" + Joined + ")|" + All + "|";
    }
    for (std::size_t I = 0; I < Extensions.size(); ++I) {
        std::string Description = I < Descriptions.size() ? Descriptions[I] : std::string();
        // Each entry ends with a bar so that another can follow; AllFilesFilter has none at its
        // end and therefore goes last. An extension without a description gets a label of just its
        // pattern.
        Result += Description + " (*." + Extensions[I] + ")|*." + Extensions[I] + "|";
    }
    return Result;
}

std::string ExtensionsFilterWithAll(const TArrayOfString& Extensions, const TArrayOfString& Descriptions) {
    return ExtensionsFilter(Extensions, Descriptions) + AllFilesFilter();
}

// Linux names need no dot: "*" is every file, and programs carry no extension.
std::string AllFilesFilter() {
    return "All Files (*)|*";
}
std::string ExecutableFilesFilter() {
    return "Executable files (*)|*";
}
std::string SoundWaveFilter() {
    return FileTypeFilter("Sound Wave", {"wav"});
}
