#pragma once

// Everything the library fetches over HTTP: a file, the version number
// published beside a program ("version.txt" under its base address) and the
// self-update check of the running program.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/uTypes.h"
#include "platform/os/HttpClient.h"

// A download that did not complete.
class EDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest "version.txt" accepted.
inline constexpr std::int64_t MaxVersionTextSize = 65536;
// A version text must arrive within this time.
inline constexpr long VersionTextSeconds = 30;
// Every download fails when fewer than this many bytes per second arrived over
// the last PackageLowSpeedSeconds.
inline constexpr long PackageLowSpeedBytes = 1024;
inline constexpr long PackageLowSpeedSeconds = 60;
// A package may take the low-speed window plus one second per this many bytes
// of its size (its declared length, else its size limit).
inline constexpr long PackageBytesPerSecond = 32768;
// A package stops before it leaves less than this free beside it.
inline constexpr std::int64_t PackageKeepFreeBytes = std::int64_t{64} << 20;

// The limits in force: the constants above, or shorter ones that a test set
// through the fault points.
long VersionTextLimitSeconds();
long LowSpeedWindowSeconds();

struct TDownloadLimits {
    // Largest body; 0 is no limit.
    std::int64_t MaxBytes = 0;
    // The whole transfer; 0 is no total limit.
    long TotalSeconds = 0;
    // When not 0, the total limit grows by one second per this many bytes of
    // the size (declared length, else MaxBytes).
    long TotalBytesPerSecond = 0;
    // The body stops before it leaves less than this free; 0 is no check.
    std::int64_t KeepFreeBytes = 0;
    // When given, its cancel cuts the transfer short (from any thread).
    const platform::CancelToken* Cancel = nullptr;
    // When given, follows the transfer's bytes (read from any thread).
    platform::HttpProgress* Progress = nullptr;
};

// Fetches URL into FileName with an HTTP GET (redirects followed, http and
// https only, a content encoding decoded). FileName gets the body only when
// the transfer is complete; an old file of that name is deleted first, so a
// failed download leaves none. Throws EDownloadError. Requests name the
// program and its version as User-Agent.
void DownloadFile(const std::string& URL, const TFileName& FileName, const TDownloadLimits& Limits = {});
// A package: at most MaxBytes, leaving PackageKeepFreeBytes free, within the
// low-speed window plus its size at PackageBytesPerSecond.
void DownloadPackage(const std::string& URL, const TFileName& FileName, std::int64_t MaxBytes,
                     const platform::CancelToken* Cancel = nullptr, platform::HttpProgress* Progress = nullptr);

// The whole text of BaseAddress + "version.txt" into Text; false with the
// reason in Error when it was not fetched. No message is shown.
bool FetchRemoteVersion(const std::string& BaseAddress, std::string& Text, std::string& Error,
                        const platform::CancelToken* Cancel = nullptr);
// The whole text of BaseAddress + "version.txt", or "?" after the warning
// "%1, can not receive project version from %2!" (none when the program's end
// cut the fetch short). Each call downloads into a locked folder of its own in
// the temporary folder ("version.XXXXXX") and removes it; one left by a killed
// process is removed with Renovo's sweep of the work folders of ended runs.
std::string GetRemoteVersion(const std::string& BaseAddress);

// How a self-update check ended: the published version was received and compared;
// it was not (the fetch failed or timed out, or the text holds no version), which
// the check has said; or the program's end cut the fetch short, which says nothing.
enum TUpdateCheck { ucCompared, ucFailed, ucCutShort };

// The self-update check of the running program against its web address.
TUpdateCheck CheckForUpdate(bool Verbose);
void CheckForUpdateVerbose();
// The same check for a program with this base address, own version and internal name.
TUpdateCheck CheckForUpdateOf(const std::string& BaseAddress, const std::string& OwnVersion,
                              const std::string& InternalName, bool Verbose);

// Opens a web address for the user (the package of a newer version). The
// default starts xdg-open with the address; the shell services may replace it.
using TOpenAddressHook = std::function<void(const std::string& Address)>;
void SetOpenAddressHook(TOpenAddressHook Hook);
