#pragma once

// Installing a package as one step: the package is checked, staged beside the application and
// renamed into place only when every entry is staged, so the application is never left mixed. The
// units it is made of (the update lock, the list of entries, the transaction) come with it.

#include "base/uTypes.h"
#include "renovo/uInstallStep.h"
#include "renovo/uInstallTransaction.h"
#include "renovo/uManifest.h"
#include "renovo/uUpdateLock.h"

// Whether this user may install into the folder of the (expanded) program: the nearest folder of
// it that exists must take new entries. Otherwise false, said in one line as a refusal of the
// package; an update asks before it downloads.
bool CanInstallInto(const TPackage& Package, const TFileName& ExeFileName);

// Installs a package into the folder of the (expanded) program. The package is unpacked straight
// into a staging folder beside the application, checked and synced there; every destination must
// take a rename from it (on its file system, writable by this user). Only then are the staged
// entries renamed into place, each old entry kept aside meanwhile (also a file where a folder
// comes, or a folder where a file or link comes; a link is never replaced by a folder): the program under
// BackupFileName (or, when that backup exists, which is never replaced, under the first free name
// "~app_1.2.3.4-2"), the rest in the staging folder. A package that does not hold the program as
// a non-empty file (also under a single top folder, which is unwrapped) is refused whole, and so
// is one that would move aside a folder holding a mount or replace a file that is one. Every
// failure is said in one line naming the application and the package's address; a rename that
// fails undoes the renames made, so the application is wholly old or wholly new. The staging runs
// beside the window; a stop or the program's end cuts it, and nothing of the package is installed.
bool InstallPackage(const TPackage& Package, const TFileName& ExeFileName, const TFileName& BackupFileName);
