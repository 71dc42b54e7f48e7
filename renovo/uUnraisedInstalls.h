#pragma once

// The record of installs that left the version below the published one ("UnraisedInstalls.csv",
// beside the status file, whose six columns stay as older copies and the window read them): such a
// package is not downloaded again while that version is published and the program is the one it
// left.

#include <string>
#include <vector>

#include "base/uTypes.h"

// The fields of a record: Program, Published Version, Installed Version, Address, Version Source.
inline constexpr std::size_t UnraisedInstallColumnCount = 5;

struct TUnraisedInstall {
    // The expanded program file the install replaced.
    std::string Program;
    // The version published then, and the version the install left.
    std::string Published;
    std::string Installed;
    // The package's address.
    std::string Address;
    // Where the left version was read from: "program", "none", "version.txt" or "no version.txt".
    std::string Source;
};

// Beside the status file; empty while LastStatusFileName is.
TFileName UnraisedInstallsFileName();

// Whether a read names the rows that are no record (one warning for the file); each change of
// the record reads it again and keeps those rows quietly.
enum class TRowProblems { Report, Quiet };
// The records of the file; a row that does not hold the five fields is no record and is left out
// (named unless Quiet), as is a row whose quote its line does not close.
std::vector<TUnraisedInstall> ReadUnraisedInstalls(const TFileName& FileName,
                                                   TRowProblems Problems = TRowProblems::Report);
// Replaces the record of Program (removes it when Record is null), under the status file's lock.
// Rows that are no record stay as they are. False when it could not be written (reported).
bool ChangeUnraisedInstall(const std::string& Program, const TUnraisedInstall* Record);

// What a message says of a record's Source.
std::string VersionSourceText(const std::string& Source);
