#pragma once

// The program's folders and file names, the copy of the process environment, path routines, and
// the file and folder operations of the library.
//
// Paths use "/" as separator; every folder global ends with "/". A path beginning with "/" is
// complete, "~/" is the home folder, and every other stored path is relative to WorkDir (never to
// the current folder). Comparisons of paths and names are exact (case-sensitive file systems).
// Positions are 0-based.

#include "base/uFile.h"
#include "base/uTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TFileNames = TArrayOfString;
// A file time as the library stores it: 100-nanosecond intervals since 1601-01-01 UTC.
using TFileTime = U8;

// Folder globals, filled once by InitializeFolders (empty before).
inline std::string StartDir;
inline TFileName ExeFileName;
inline std::string WorkDir;
inline std::string GraphDir;
inline std::string SoundsDir;
inline std::string DataDir;
inline std::string SysDir;
inline std::string WinDir;
inline std::string ProgramFilesDir;
inline std::string TempDir;
inline std::string AppTempDir;
// Why AppTempDir could not be made (the system's error text); empty when the folder is there.
inline std::string AppTempDirProblem;
// InitializeFolders reports AppTempDirProblem at once; a program whose code says it where it needs
// the folder (naming what it could not do) clears this before.
inline bool ReportAppTempDirProblemAtStart = true;
inline std::string AppDataDir;
inline std::string AppDataProgramDir;
inline bool AppDataProgramDirExisted = false;
// Why AppDataProgramDir could not be made, as reported; empty when it is usable.
inline std::string AppDataProgramDirProblem;
inline TFileName MainIniFileName;
inline TFileName MainLogFileName;
inline std::vector<TStringPair> EnvironmentTable;

// Fills the globals; does nothing once ExeFileName is set.
void InitializeFolders();
// Reloads EnvironmentTable from the process environment.
void ReadEnvironment();
// The value of a variable in EnvironmentTable (exact name), empty when absent.
std::string EnvironmentValue(std::string_view Name);

// The first Count tokens (all when Count < 0): separated by blanks; a token beginning with a double
// quote runs to the next double quote, without the quotes.
TArrayOfString SplitCommandLine(std::string_view Text, int Count);
// Each %NAME% with a non-empty value in EnvironmentTable replaced by the value; inserted values are
// not expanded again.
std::string ExpandVariables(std::string_view Text);
// A stored path as a full path: empty gives WorkDir; variables expanded; "/..." is complete, "~/..."
// is under the home folder, anything else is put behind WorkDir.
std::string ExpandPath(std::string_view Path);
// The reverse, for storing: a path under WorkDir becomes relative; otherwise a leading fixed folder
// (HOME, XDG_*_HOME, TMPDIR, ProgramFiles, as prefix ending at a separator) becomes %NAME%.
std::string ShortenPath(std::string_view Path);
std::string RemoveFileExt(std::string_view FileName);
std::string AddFileSuffix(std::string_view FileName, std::string_view Suffix);
// Cuts the last folder off a folder path ending with "/": "/a/b/" gives "/a/", "/a/" gives "/";
// false (and no change) for "/" or a single relative folder.
bool ParentDir(std::string& Dir);
// Removes \ / : * ? " < > and |.
std::string RemoveInvalidFileNameChars(std::string_view Text);
// The text from the last "/" to the end, that separator included; empty when there is none.
std::string LastPathComponent(std::string_view Path);
// The name of the file or folder as stored; empty when nothing of that name exists.
std::string GetNameOnDisk(std::string_view Path);
// Linux keeps no short names: the path as given.
std::string GetLongFileName(std::string_view Path);
std::string NearestExistingDir(std::string_view Dir);
// The same folder with "~" before the file name.
std::string BackupFileName(std::string_view FileName);
bool ExpandedFileExists(std::string_view Name);
bool ExpandedDirectoryExists(std::string_view Name);
// The same device and inode when both exist, else the exact texts.
bool IsSameFile(std::string_view A, std::string_view B);

// Listing. Folder is a stored path. Extensions are without dot (none lists every file). Hidden
// entries (names beginning with ".") and entries that are neither files nor folders are skipped;
// folders get a trailing "/". Sorted listings use the locale's collation. Symbolic links are
// listed as what they point to but never entered.
void ListFiles(TFileNames& FileNames, std::string_view Folder, bool Sorted, bool Recursive, bool IncludeFolders,
               bool IncludeFiles, const TArrayOfString& Extensions = {});

// Sizes and times; -1 when the size cannot be read.
S8 GetFileSizeByHandle(int Handle);
S8 GetFileSizeByName(const TFileName& FileName);
// Creation is the birth time where the file system keeps one, else the status-change time;
// SetFileTimes cannot set it and leaves it alone.
bool GetFileTimes(const TFileName& FileName, TFileTime& Creation, TFileTime& LastAccess, TFileTime& LastWrite);
bool SetFileTimes(const TFileName& FileName, TFileTime Creation, TFileTime LastAccess, TFileTime LastWrite);
bool GetLastWriteTime(const TFileName& FileName, TFileTime& Time);
TFileTime GetLastWriteTimeOrZero(const TFileName& FileName);
TDateTime FileTimeToLocalDateTime(TFileTime FileTime);

// Moving, copying, creating and deleting; all return success and report failures themselves.
// File names that do not begin with "/" are stored paths (ExpandPath).
// Moving renames, replacing an existing target; across file systems a file is copied, then removed.
bool MoveFileWithRetry(const TFileName& Source, const TFileName& Dest);
// The copy is written beside Dest and renamed over it: Dest is the old or the whole new file (a
// running program can be replaced), with the source's permission bits and times.
bool CopyFileWithRetry(const TFileName& Source, const TFileName& Dest, bool FailIfExists);
bool CreateDirectoryIfMissing(const std::string& Dir);
// Every level in turn; the first one that fails stops it.
bool CreateDirectoryTree(const std::string& Dir);
// Dest made with the source folder's permission bits and times; false when it cannot be made.
bool CopyDirectoryWithTimes(const std::string& Source, const std::string& Dest);
// Every entry, hidden ones too; a symbolic link is copied as a link, never followed. True only when
// every file and folder was copied.
bool CopyDirectoryTree(const std::string& Source, const std::string& Dest);
bool DeleteFileLogged(const TFileName& FileName);
bool RemoveDirectoryLogged(const std::string& Dir);
// False (and nothing reported) for a missing folder; a symbolic link inside is removed, never
// entered, and a Dir that is itself a link is only removed (with DeleteSelf). The delete stays on
// Dir's file system and mount: an entry on another (a mount point inside) is kept whole and said
// once (naming Owner, the application or file the tree belongs to, when given), and the folders
// above it stay. True only when every step succeeded.
bool DeleteDirectoryTree(const std::string& Dir, bool DeleteSelf, const std::string& Owner = {});

// Whole files. ReadFileBytes gives every byte of the file, a byte-order mark included.
bool ReadFileBytes(const TFileName& FileName, std::vector<U1>& Buffer);
bool WriteFileBytes(const TFileName& FileName, const void* Buffer, std::size_t Count);
bool WriteFileBlock(const TFileName& FileName, const void* Buffer, std::size_t Count);
// The text as UTF-8: a file with a UTF-8 mark or none is taken as it is, a UTF-16 file is
// converted; any other mark gives the warning "Unsupported charset." and false.
bool TryReadFileText(const TFileName& FileName, std::string& Text);
std::string ReadFileText(const TFileName& FileName);
// The text's bytes without byte-order mark for fcAnsi and fcUTF8; any other set gives the warning
// "Unsupported charset." and no bytes.
std::string EncodeText(std::string_view Text, TFileCharset Charset);
bool FileHoldsBytes(const TFileName& FileName, std::string_view Bytes);
bool WriteFileTextIfChanged(const TFileName& FileName, std::string_view Text, bool Append, TFileCharset Charset);

// Runs an open or save dialog for a stored path: the dialog gets the file part as its name and the
// nearest existing folder of the stored folder; on confirmation FileName becomes ShortenPath of the
// choice. The dialog itself (a later layer) is passed in: it gets the name and the folder, sets the
// chosen full path and returns whether the user confirmed.
using TFileDialogRunner = std::function<bool(std::string& FileName, const std::string& InitialDir)>;
bool ExecuteDialog(const TFileDialogRunner& Dialog, std::string& FileName);

// File dialog filters: "Description (*.a;*.b)|*.a;*.b|".
std::string FileTypeFilter(std::string_view Description, const TArrayOfString& Extensions);
std::string ExtensionsFilter(const TArrayOfString& Extensions, const TArrayOfString& Descriptions);
std::string ExtensionsFilterWithAll(const TArrayOfString& Extensions, const TArrayOfString& Descriptions);
std::string AllFilesFilter();
std::string ExecutableFilesFilter();
std::string SoundWaveFilter();
