#pragma once

// Where an application's program is: its stored path expanded, what stands there, and the file an
// update replaces. A step reads the file system for it once and works on the result.

#include <string>

#include "base/uTypes.h"
#include "platform/os/FileSystem.h"

struct TProgramLocation {
    // The path as expanded (ExpandPath of the stored one).
    TFileName Expanded;
    // What stands at Expanded itself (a link is not followed); Missing when nothing is there, or
    // when its status could not be read (StatusError).
    platform::EntryKind Kind = platform::EntryKind::Missing;
    // The error of a status read that failed for another reason than a missing entry
    // (platform::MeansMissing); 0 otherwise.
    int StatusError = 0;
    // For a link: the file it leads to with every link resolved; empty when it leads to no file.
    TFileName LinkTarget;
    // Why a link leads to no file, for a message (see ProgramLinkProblem); empty otherwise.
    std::string LinkProblem;
    // The program file an update replaces and its folder, ending in "/": where the path is a link
    // (as "bin/app -> ../app-1.0/app", the layout of versioned folders), the file it leads to, which
    // is updated in its own folder while the link stays; otherwise the path itself. A link whose file
    // is missing gives the place the link's text names (where an interrupted install left its
    // staging folder), or, when not even that folder is there, the path itself.
    TFileName Program;
    TFileName Folder;
    // What stands at Program (links followed): a folder is no program.
    platform::EntryKind ProgramKind = platform::EntryKind::Missing;

    // The "version.txt" beside the program (beside the file a link leads to).
    TFileName VersionFile() const { return Folder + "version.txt"; }
};

// Expands a stored program path (relative to the program folder, or with %VARIABLES%) and looks
// at what is there.
TProgramLocation LocateProgram(const TFileName& StoredFileName);
// The same for a path that is expanded already.
TProgramLocation LocateExpandedProgram(const TFileName& ExeFileName);

// Why a program path that is a link leads to no file, for a message ("is a link that leads to no
// file ('../app-1.2/app')", "is a link in a loop of links (...)"); empty when it leads to a file or
// is no link.
std::string ProgramLinkProblem(const TFileName& ExeFileName);
