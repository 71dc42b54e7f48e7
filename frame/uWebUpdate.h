#pragma once

// Everything the library fetches over HTTP: a file, the version number
// published beside a program ("version.txt" under its base address) and the
// self-update check of the running program.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/uTypes.h"

// A download that did not complete.
class EDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest "version.txt" accepted.
inline constexpr std::int64_t MaxVersionTextSize = 65536;
// A version text must arrive within this time: it is fetched on the window's thread.
inline constexpr long VersionTextSeconds = 30;
// Every download fails when fewer than this many bytes per second arrived over
// the last PackageLowSpeedSeconds.
inline constexpr long PackageLowSpeedBytes = 1024;
inline constexpr long PackageLowSpeedSeconds = 60;

// Fetches URL into FileName with an HTTP GET (redirects followed, http and
// https only). FileName gets the body only when the transfer is complete; an
// old file of that name is deleted first, so a failed download leaves none.
// Throws EDownloadError. MaxBytes 0 is no limit; TotalSeconds 0 is no total limit.
void DownloadFile(const std::string& URL, const TFileName& FileName, std::int64_t MaxBytes = 0, long TotalSeconds = 0);

// The whole text of BaseAddress + "version.txt", or "?" after the warning
// "%1, can not receive project version from %2!". Each call downloads into a
// private file of its own in the temporary folder and deletes it.
std::string GetRemoteVersion(const std::string& BaseAddress);
// The same without the warning: a failure gives "?" and its reason in Failure
// (the address is not part of it).
std::string GetRemoteVersion(const std::string& BaseAddress, std::string& Failure);

// The self-update check of the running program against its web address.
void CheckForUpdate(bool Verbose);
void CheckForUpdateVerbose();
// The same check for a program with this base address, own version and internal name.
void CheckForUpdateOf(const std::string& BaseAddress, const std::string& OwnVersion, const std::string& InternalName,
                      bool Verbose);

// Opens a web address for the user (the package of a newer version). The
// default starts xdg-open with the address; the shell services may replace it.
using TOpenAddressHook = std::function<void(const std::string& Address)>;
void SetOpenAddressHook(TOpenAddressHook Hook);
