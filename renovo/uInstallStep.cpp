/*
 * Gives the steps of an install one way to look at paths and to word failures. Look turns a
 * missing entry into a successful result, LookAt turns other errors into a step failure, and
 * MakeFolders stops at the first such failure.
 */
#include "renovo/uInstallStep.h"

#include "base/uMsg.h"
#include "platform/os/Cancel.h"
#include "platform/os/FaultPoints.h"
#include "renovo/uRunWait.h"

platform::Result<platform::PathStatus> Look(const std::string& Path) {
    platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, LinkItself);
    if (!Status && platform::MeansMissing(Status.ErrorCode())) return platform::PathStatus{};
    return Status;
}

void BeforeChange() {
    platform::FaultPoint(platform::TFaultPoint::InstallChange);
}

// The cause is added after the parameters are replaced, so a percent sign in it is not taken for a
// marker.
std::string PackageRefusal(const TPackage& Package, const std::string& Cause) {
    return ReplaceParams("The package %1 of %2 is not installed: ", {Package.Source, Package.Application}) + Cause +
           "; nothing was changed.";
}

void ReportPackageRefusal(const TPackage& Package, const std::string& Cause, const TArrayOfString& Params) {
    // The cause's markers come after the package's two.
    std::string Shifted;
    // With two parameters, "%1 holds %2" becomes "%3 holds %4"; a marker numbered above the count
    // of Params is copied unchanged.
    for (std::size_t I = 0; I < Cause.size(); ++I) {
        Shifted += Cause[I];
        if (Cause[I] == '%' && I + 1 < Cause.size() && Cause[I + 1] >= '1' &&
            static_cast<std::size_t>(Cause[I + 1] - '0') <= Params.size())
            Shifted += static_cast<char>(Cause[++I] + 2);
    }
    TArrayOfString All{Package.Source, Package.Application};
    All.insert(All.end(), Params.begin(), Params.end());
    ReportErrorParams("The package %1 of %2 is not installed: " + Shifted + "; nothing was changed.", All);
}

std::string ErrorAt(int Error, const std::string& Path) {
    return SystemErrorText(Error) + ReplaceParams(" at %1", {Path});
}

std::string NotWritable(const std::string& Folder, int Error) {
    return ReplaceParams("this user may not write in the folder %1", {Folder}) + " (" + SystemErrorText(Error) + ")";
}

TLook LookAt(const std::string& Path) {
    const platform::Result<platform::PathStatus> Status = Look(Path);
    // A failed look also has Kind Missing, so callers must check Failure before they trust
    // Exists().
    if (!Status) return {platform::EntryKind::Missing, 0, TStepResult::Of(Status.ErrorCode(), Path)};
    return {Status->Kind, Status->Mode, {}};
}

TStepResult MakeFolders(const std::string& Folder, unsigned Mode) {
    // Only parts that end before a slash are made: "/a/b/" makes "/a" and "/a/b", while "/a/b"
    // makes just "/a". The search starts at 1 to skip the root.
    for (std::string::size_type Slash = Folder.find('/', 1); Slash != std::string::npos;
         Slash = Folder.find('/', Slash + 1)) {
        const std::string Part = Folder.substr(0, Slash);
        const TLook There = LookAt(Part);
        if (There.Failure.Failed()) return There.Failure;
        if (There.Kind == platform::EntryKind::Folder) continue;
        // EEXIST passes because another process may have made the folder since the look, or a link
        // stands there, which LookAt does not report as a folder.
        if (int Error = platform::MakeFolder(Part, Mode); Error != 0 && Error != EEXIST)
            return TStepResult::Of(Error, Part + "/");
    }
    return {};
}

void RequestInstallStop() {
    platform::ProgramEnd().CancelFromSignal();
}

bool InstallStopRequested() {
    return RunStopped();
}
