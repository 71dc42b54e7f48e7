/*
 * Finds the file behind a program path, following a link to its end. A path that is no link is its
 * own program; a working link is resolved by RealPath, and only a broken one is walked link by
 * link to learn where it would lead and why it fails. The folder is derived last, from the program
 * found. Nothing is cached: each call, also of the two short helpers at the end, reads the file
 * system anew.
 */
#include "renovo/uProgramLocation.h"

#include <cerrno>

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uStrings.h"
#include "platform/os/FileSystem.h"

namespace {

using platform::EntryKind;
using platform::Follow;

// Where a link leads by the text of each link on the way, also when nothing is at its end (as
// when an interrupted install moved the file aside): that entry's place, with its folder
// resolved. Empty, with ELOOP for a loop or ENOENT when even the folder is missing, otherwise.
std::string LinkedPlace(const std::string& Link, int& Error) {
    std::string Path = Link;
    // A loop such as a -> b -> a shows no error while single links are read, so the hop count ends
    // it.
    for (int Hops = 0;; ++Hops) {
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, Follow::NoLinks);
        Error = Status.ErrorCode();
        if (Error == ELOOP || Hops > 40) {
            Error = ELOOP;
            return {};
        }
        if (Error == 0 && Status->Kind != EntryKind::Link) return platform::RealPath(Path);
        // The walk ended at an entry whose status can not be read; its name may still be usable
        // below.
        if (Error != 0) break;
        const platform::Result<std::string> Text = platform::ReadLink(Path);
        if ((Error = Text.ErrorCode()) != 0) return {};
        // A relative text counts from the link's own folder: "bin/app" with "../app-1.0/app" gives
        // "bin/../app-1.0/app".
        Path = Text->starts_with('/') ? *Text : platform::FolderOf(Path) + *Text;
    }
    const std::string Name = platform::FileNameOnly(Path);
    // Only the folder is resolved, because RealPath needs an existing entry and the last one may
    // be gone.
    const std::string Folder = platform::RealPath(platform::FolderOf(Path));
    if (Name.empty() || Name == "." || Name == ".." || Folder.empty()) {
        Error = platform::GetPathStatus(platform::FolderOf(Path), Follow::Links).ErrorCode() == ELOOP ? ELOOP : ENOENT;
        return {};
    }
    Error = 0;
    // A root folder already ends in "/", so "/" and "app" give "/app".
    return Folder + (Folder.ends_with('/') ? "" : "/") + Name;
}

// Where a link that leads to no file would lead, and why it leads nowhere.
void LocateBrokenLink(TProgramLocation& Location) {
    int Error = 0;
    const std::string Place = LinkedPlace(Location.Expanded, Error);
    // Falls back to the path itself, so that Program and the folder taken from it are set in
    // either case.
    Location.Program = Place.empty() ? Location.Expanded : Place;
    if (!Place.empty()) Location.ProgramKind = platform::GetPathStatus(Place, Follow::NoLinks)->Kind;
    // Tested before the link's text is read, since that text may read well and would not explain a
    // loop.
    if (Error == ELOOP) {
        Location.LinkProblem = "is a link in a loop of links (" + SystemErrorText(ELOOP) + ")";
        return;
    }
    const platform::Result<std::string> Text = platform::ReadLink(Location.Expanded);
    if (!Text)
        Location.LinkProblem = "is a link whose text can not be read (" + SystemErrorText(Text.ErrorCode()) + ")";
    else
        Location.LinkProblem = ReplaceParams("is a link that leads to no file (%1)", {*Text});
}

} // namespace

TProgramLocation LocateProgram(const TFileName& StoredFileName) {
    return LocateExpandedProgram(ExpandPath(StoredFileName));
}

TProgramLocation LocateExpandedProgram(const TFileName& ExeFileName) {
    TProgramLocation Location;
    Location.Expanded = ExeFileName;
    Location.Program = ExeFileName;
    const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(ExeFileName, Follow::NoLinks);
    if (!Status) {
        // Kind stays Missing here too; StatusError alone tells "could not look" from "nothing
        // there".
        if (!platform::MeansMissing(Status.ErrorCode())) Location.StatusError = Status.ErrorCode();
    } else if (Status->Kind != EntryKind::Link) {
        Location.Kind = Status->Kind;
        Location.ProgramKind = Status->Kind;
    } else {
        Location.Kind = EntryKind::Link;
        Location.LinkTarget = platform::RealPath(ExeFileName);
        if (Location.LinkTarget.empty()) {
            LocateBrokenLink(Location);
        } else {
            Location.Program = Location.LinkTarget;
            Location.ProgramKind = platform::GetPathStatus(Location.Program, Follow::NoLinks)->Kind;
        }
    }
    // Taken from Program, not Expanded, so for a working link it is the folder of the real file.
    Location.Folder = platform::FolderOf(Location.Program);
    return Location;
}

TFileName ProgramFile(const TFileName& ExeFileName) {
    return LocateExpandedProgram(ExeFileName).Program;
}

std::string ProgramLinkProblem(const TFileName& ExeFileName) {
    return LocateExpandedProgram(ExeFileName).LinkProblem;
}
