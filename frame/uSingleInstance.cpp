#include "frame/uSingleInstance.h"

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uParams.h"
#include "controls/uDForm.h"
#include "platform/os/FileSystem.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Application.h"

#include <memory>
#include <vector>

namespace {

std::unique_ptr<platform::TInstanceGuard>& Guard() {
    static std::unique_ptr<platform::TInstanceGuard> G;
    return G;
}

// Set once the program ends: a hand-over that reaches the main thread after that would be lost.
bool& HandOversStopped() {
    static bool Stopped = false;
    return Stopped;
}

std::string RealProgramPath() {
    const std::string Real = platform::RealPath(ExeFileName);
    return Real.empty() ? ExeFileName : Real;
}

std::string OwnCommandLine() {
    std::vector<std::string> Arguments = platform::ProcessArguments();
    std::vector<const char*> Argv;
    for (const std::string& A : Arguments) Argv.push_back(A.c_str());
    return JoinCommandLine(static_cast<int>(Argv.size()), Argv.data());
}

} // namespace

bool InitSingleInstance() {
    InitializeFolders();
    FreeSingleInstance();
    std::string Folder = platform::PrivateRuntimeFolder();
    if (Folder.empty()) Folder = AppTempDir;
    HandOversStopped() = false;
    // One instance per display: a window on another display is out of the user's reach there.
    auto G = std::make_unique<platform::TInstanceGuard>(
        Folder, platform::InstanceKey(RealProgramPath(), Application().DisplayName()));
    platform::TInstanceRole Role =
        G->Start(OwnCommandLine(), [](const std::string& Message, platform::TInstanceAnswer Answer) {
            // Taken only once the main thread has it, so that a start never ends on a hand-over
            // that an ending or hanging instance never acts on.
            QueueMainThreadCall([Message, Answer]() mutable {
                if (HandOversStopped())
                    Answer.Refuse();
                else if (Answer.Take())
                    HandleInstanceMessage(Message);
            });
        });
    switch (Role) {
    case platform::TInstanceRole::Second:
        if (!G->HandedOver()) ReportError(G->ErrorText());
        return false;
    case platform::TInstanceRole::Failed: ReportError(G->ErrorText()); return true;
    case platform::TInstanceRole::First:
        if (!G->ErrorText().empty()) ReportError(G->ErrorText());
        Guard() = std::move(G);
        return true;
    }
    return true;
}

void StopInstanceHandOvers() {
    HandOversStopped() = true;
    if (Guard()) Guard()->StopListening();
}

void FreeSingleInstance() {
    Guard().reset();
}

void HandleInstanceMessage(const std::string& CommandLine) {
    if (TForm* Main = Application().MainForm(); Main && Main->WindowState() != wsMinimized) BringFormToFront(Main);
    if (!CommandLine.empty()) ReadCommandLine(CommandLine);
}
