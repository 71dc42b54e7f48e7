#include "frame/uWebUpdate.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "evaluator/uProjectVersion.h"
#include "platform/HttpClient.h"
#include "platform/ProcessSpawn.h"

namespace {

constexpr const char* CanNotReceiveVersion = "%1, can not receive project version from %2!";

TOpenAddressHook& OpenAddressHook() {
    static TOpenAddressHook Hook;
    return Hook;
}

bool PathExists(const TFileName& FileName) {
    struct stat Info {};
    return lstat(FileName.c_str(), &Info) == 0;
}

// A new empty file of our own in Folder, so two downloads never share a name.
TFileName NewPrivateFile(const std::string& Folder, const std::string& Name) {
    std::string Pattern = Folder + Name + "-XXXXXX";
    int Fd = mkstemp(Pattern.data());
    if (Fd < 0) throw EDownloadError(platform::ErrorText(errno) + ": " + Folder);
    close(Fd);
    return Pattern;
}

} // namespace

void DownloadFile(const std::string& URL, const TFileName& FileName, std::int64_t MaxBytes, long TotalSeconds) {
    MainLogAdd("Download file \"" + URL + "\"", mlDebug);
    // An old file of that name is never taken for the new one.
    if (PathExists(FileName) && !DeleteFileLogged(FileName)) throw EDownloadError("Can not delete file " + FileName);
    platform::HttpOptions Options;
    Options.MaxBytes = MaxBytes;
    Options.LowSpeedBytes = PackageLowSpeedBytes;
    Options.LowSpeedSeconds = PackageLowSpeedSeconds;
    Options.TotalTimeoutSeconds = TotalSeconds;
    platform::HttpResult Result = platform::HttpDownloadToFile(URL, FileName, Options);
    if (!Result.Ok) throw EDownloadError(Result.Error);
}

std::string GetRemoteVersion(const std::string& BaseAddress, std::string& Failure) {
    Failure.clear();
    std::string Result = "?";
    if (BaseAddress.empty()) {
        Failure = "No web address";
        return Result;
    }
    TFileName LocalCopy;
    try {
        LocalCopy = NewPrivateFile(AppTempDir.empty() ? std::string("/tmp/") : AppTempDir, "version.txt");
        DownloadFile(BaseAddress + "version.txt", LocalCopy, MaxVersionTextSize, VersionTextSeconds);
        std::string Text;
        if (!TryReadFileText(LocalCopy, Text)) throw EDownloadError("Can not read " + LocalCopy);
        Result = Text;
    } catch (const std::exception& E) {
        Failure = TrimWhiteF(E.what());
        if (Failure.empty()) Failure = "Unknown error";
    }
    if (!LocalCopy.empty() && PathExists(LocalCopy)) DeleteFileLogged(LocalCopy);
    return Result;
}

std::string GetRemoteVersion(const std::string& BaseAddress) {
    std::string Failure;
    std::string Result = GetRemoteVersion(BaseAddress, Failure);
    if (!Failure.empty()) ReportWarningParams(CanNotReceiveVersion, {Failure, BaseAddress + "version.txt"});
    return Result;
}

void CheckForUpdate(bool Verbose) {
    CheckForUpdateOf(GetProjectInfo(piWeb), GetProjectInfo(piProductVersion), GetProjectInfo(piInternalName), Verbose);
}

void CheckForUpdateOf(const std::string& BaseAddress, const std::string& Own, const std::string& InternalName,
                      bool Verbose) {
    const std::string RemoteText = GetRemoteVersion(BaseAddress);
    if (RemoteText == "?") return;
    // What the server sent is shown only as the version it parses to.
    TProjectVersion Parsed{};
    TextToProjectVersion(RemoteText, nullptr, Parsed);
    const std::string Remote = ProjectVersionToText(Parsed);
    int Compare = CompareVersionTexts(Remote, Own);
    if (Compare < 0) {
        ReportWarning("You are using newer version " + Own + " that version " + Remote + " on the web!");
    } else if (Compare > 0) {
        if (AskConfirmation("New version " + Remote + " is available. Your version is " + Own +
                                ". Do you want to download it?",
                            {dbYes, dbNo}) == dbYes) {
            const std::string Package = BaseAddress + InternalName + ".zip";
            if (OpenAddressHook())
                OpenAddressHook()(Package);
            else if (platform::IsHttpAddress(Package))
                RunProcessAndWait({"xdg-open", Package}, {}, 1);
        }
    } else if (Verbose) {
        ReportInformation("You are using the latest version " + Own + ".");
    }
}

void CheckForUpdateVerbose() {
    CheckForUpdate(true);
}

void SetOpenAddressHook(TOpenAddressHook Hook) {
    OpenAddressHook() = std::move(Hook);
}
