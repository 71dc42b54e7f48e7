/*
 * Downloads files over HTTP under size, time and disk limits, and builds the program's update
 * check on that. DownloadFile does every transfer and throws on failure; FetchRemoteVersion turns
 * such a failure into an error text, and ReceiveRemoteVersion turns that into a warning and an
 * outcome. CheckForUpdateOf then parses the received text, compares it with the own version and
 * may offer the package. Base addresses are joined to file names as they are, so they must end in
 * a slash.
 */
#include "frame/uWebUpdate.h"

#include <cstdlib>
#include <optional>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uLockedWorkFolder.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "evaluator/uProjectVersion.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HttpClient.h"
#include "platform/os/ProcessInfo.h"
#include "platform/os/ProcessSpawn.h"

namespace {

constexpr const char* CanNotReceiveVersion = "%1, can not receive project version from %2!";

TOpenAddressHook& OpenAddressHook() {
    // Built on first use, so a hook can be set even while other static objects are being
    // initialised.
    static TOpenAddressHook Hook;
    return Hook;
}

// The folder one version text is fetched into (base/uLockedWorkFolder.h). A process killed during
// the fetch leaves it unlocked, and Renovo's sweep of the work folders of ended runs removes it.
class TFetchFolder {
public:
    explicit TFetchFolder(const std::string& Parent) {
        // The inner block releases the folders lock before the error is thrown, and the lock is
        // not held during the download that follows.
        int Error = 0;
        {
            const TWorkFoldersLock Guard(Parent);
            Error = FFolder.Create(Guard, "version");
        }
        if (Error != 0) throw EDownloadError(platform::ErrorText(Error) + ": " + Parent);
    }
    const std::string& Path() const { return FFolder.Path(); }

private:
    TLockedWorkFolder FFolder;
};

// "Renovo/1.2.0.0": the running program's internal name and version.
std::string UserAgent() {
    std::string Name = GetProjectInfo(piInternalName);
    // Without a name the agent text is empty, even if a version is known.
    if (Name.empty()) return {};
    const std::string Version = GetProjectInfo(piProductVersion);
    return Version.empty() ? Name : Name + "/" + Version;
}

} // namespace

long VersionTextLimitSeconds() {
    return platform::FaultLimit(platform::TFaultLimit::VersionTextSeconds, VersionTextSeconds);
}

long LowSpeedWindowSeconds() {
    return platform::FaultLimit(platform::TFaultLimit::LowSpeedSeconds, PackageLowSpeedSeconds);
}

void DownloadFile(const std::string& URL, const TFileName& FileName, const TDownloadLimits& Limits) {
    MainLogAdd("Download file \"" + URL + "\"", mlDebug);
    // An old file of that name is never taken for the new one.
    if (platform::PathExists(FileName, platform::Follow::NoLinks) && !DeleteFileLogged(FileName))
        throw EDownloadError("Can not delete file " + FileName);
    platform::HttpOptions Options;
    Options.MaxBytes = Limits.MaxBytes;
    // The low-speed limit applies to every download, whatever the caller's Limits say; the other
    // limits come from Limits.
    Options.LowSpeedBytes = PackageLowSpeedBytes;
    Options.LowSpeedSeconds = LowSpeedWindowSeconds();
    Options.TotalTimeoutSeconds = Limits.TotalSeconds;
    Options.TotalBytesPerSecond = Limits.TotalBytesPerSecond;
    Options.KeepFreeBytes = Limits.KeepFreeBytes;
    Options.UserAgent = UserAgent();
    Options.Cancel = Limits.Cancel;
    Options.Progress = Limits.Progress;
    platform::HttpResult Result = platform::HttpDownloadToFile(URL, FileName, Options);
    // The transfer's own error text becomes the exception's text, which FetchRemoteVersion hands
    // on to its caller.
    if (!Result.Ok) throw EDownloadError(Result.Error);
}

void DownloadPackage(const std::string& URL, const TFileName& FileName, std::int64_t MaxBytes,
                     const platform::CancelToken* Cancel, platform::HttpProgress* Progress) {
    TDownloadLimits Limits;
    Limits.Cancel = Cancel;
    Limits.Progress = Progress;
    Limits.MaxBytes = MaxBytes;
    // This is only the base of the time limit, which grows with the size: a package of 64 MiB gets
    // 60 + 67108864 / 32768 = 2108 seconds.
    Limits.TotalSeconds = LowSpeedWindowSeconds();
    Limits.TotalBytesPerSecond = PackageBytesPerSecond;
    Limits.KeepFreeBytes = PackageKeepFreeBytes;
    DownloadFile(URL, FileName, Limits);
}

// Failures that arrive as standard exceptions, including one from creating the folder, end as
// false with Error set and Text empty. Callers need no try block for them.
bool FetchRemoteVersion(const std::string& BaseAddress, std::string& Text, std::string& Error,
                        const platform::CancelToken* Cancel) {
    Text.clear();
    Error.clear();
    if (BaseAddress.empty()) {
        Error = "No web address";
        return false;
    }
    bool Fetched = false;
    try {
        // Lives until the end of the try block, so the copy must be read into Text before that.
        // The file name is appended directly, so Path has to end in a slash.
        const TFetchFolder Folder(AppTempDir.empty() ? std::string("/tmp/") : AppTempDir);
        const TFileName LocalCopy = Folder.Path() + "version.txt";
        TDownloadLimits Limits;
        Limits.MaxBytes = MaxVersionTextSize;
        // TotalBytesPerSecond stays 0, so this limit is fixed and does not grow with the size of
        // the text.
        Limits.TotalSeconds = VersionTextLimitSeconds();
        Limits.Cancel = Cancel;
        DownloadFile(BaseAddress + "version.txt", LocalCopy, Limits);
        if (!TryReadFileText(LocalCopy, Text)) throw EDownloadError("Can not read " + LocalCopy);
        Fetched = true;
    } catch (const std::exception& E) {
        // Drops whatever a failed read may have left, so that Text is never partial.
        Text.clear();
        Error = TrimWhiteF(E.what());
    }
    return Fetched;
}

namespace {

// The text of BaseAddress + "version.txt" into Text; when it did not come, how the check ends:
// failed after the warning, or cut short by the program's end, for which nobody waits.
std::optional<TUpdateCheck> ReceiveRemoteVersion(const std::string& BaseAddress, std::string& Text) {
    std::string Error;
    // An empty optional means success here; a value is the reason to stop.
    if (FetchRemoteVersion(BaseAddress, Text, Error)) return std::nullopt;
    // Asked only after a failure: any failed fetch counts as cut short once the program is ending,
    // and no warning appears then.
    if (platform::ProgramEnd().Cancelled()) return ucCutShort;
    ReportWarningParams(CanNotReceiveVersion, {Error, BaseAddress + "version.txt"});
    return ucFailed;
}

} // namespace

std::string GetRemoteVersion(const std::string& BaseAddress) {
    std::string Text;
    // "?" stands for every outcome without a text. A file that was received but is empty gives an
    // empty string instead.
    return ReceiveRemoteVersion(BaseAddress, Text) ? "?" : Text;
}

TUpdateCheck CheckForUpdate(bool Verbose) {
    return CheckForUpdateOf(GetProjectInfo(piWeb), GetProjectInfo(piProductVersion), GetProjectInfo(piInternalName),
                            Verbose);
}

// An empty BaseAddress ends like a failed fetch, with the reason "No web address" in the warning.
TUpdateCheck CheckForUpdateOf(const std::string& BaseAddress, const std::string& Own, const std::string& InternalName,
                              bool Verbose) {
    std::string RemoteText;
    if (const std::optional<TUpdateCheck> NotReceived = ReceiveRemoteVersion(BaseAddress, RemoteText))
        return *NotReceived;
    // Read whole: a page or a damaged text is no version, not an old one. What the server sent is
    // shown only as the version it reads as.
    TProjectVersion Parsed{};
    std::string Problem;
    if (!ReadWholeProjectVersion(RemoteText, Parsed, Problem)) {
        ReportWarningParams("%1 holds no version number.", {BaseAddress + "version.txt"});
        return ucFailed;
    }
    // Written anew from the parsed numbers, so the messages and the comparison use the normal form
    // and none of the server's raw text.
    const std::string Remote = ProjectVersionToText(Parsed);
    // Positive when the published version is the newer one, negative when the running program is
    // ahead.
    int Compare = CompareVersionTexts(Remote, Own);
    if (Compare < 0) {
        ReportWarning("You are using newer version " + Own + " that version " + Remote + " on the web!");
    } else if (Compare > 0) {
        if (AskConfirmation("New version " + Remote + " is available. Your version is " + Own +
                                ". Do you want to download it?",
                            {dbYes, dbNo}) == dbYes) {
            const std::string Package = BaseAddress + InternalName + ".zip";
            // A hook gets the address unchecked. The default passes on only HTTP addresses, and as
            // a separate argument of xdg-open.
            if (OpenAddressHook())
                OpenAddressHook()(Package);
            else if (platform::IsHttpAddress(Package))
                RunProcessAndWait({"xdg-open", Package}, {}, 1);
        }
    } else if (Verbose) {
        ReportInformation("You are using the latest version " + Own + ".");
    }
    // Also returned when the user declines the download: the result tells that versions were
    // compared, not what was done about it.
    return ucCompared;
}

void CheckForUpdateVerbose() {
    // The outcome can be dropped, because the check itself has shown its messages.
    CheckForUpdate(true);
}

void SetOpenAddressHook(TOpenAddressHook Hook) {
    // Setting an empty hook brings back the xdg-open default.
    OpenAddressHook() = std::move(Hook);
}
