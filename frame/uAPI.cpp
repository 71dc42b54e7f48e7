/*
 * Starts files, programs and addresses on detached threads, wraps the folder and file pickers,
 * copies whole files to and from memory streams, names shortcut keys and places dialog buttons.
 * ShellOpen and ShellRun both hand a TShellExecute to a thread of its own, which expands the
 * target, starts it and loops while the user, asked on the main thread, wants another try. An
 * atomic counter tells callers how many of these requests are still running. The picker code
 * writes a path back only after a confirmed choice, so a cancelled dialog leaves the caller's
 * value alone.
 */
#include "frame/uAPI.h"

#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uStrings.h"
#include "frame/uWave.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ShellWindows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Atomic because the starting thread raises it and each request's own thread lowers it, with no
// other lock between them.
std::atomic<int>& RunningShellOpens() {
    static std::atomic<int> Count{0};
    return Count;
}

// One request of ShellOpen. The thread owns it and frees it when it ends, so
// no one waits for a program or a browser the opener keeps running.
class TShellExecute {
public:
    // Run: an executable file of any kind is started itself (ShellRun).
    enum class TKind { Open, Run };
    TShellExecute(std::string FileName, std::string Params, TKind Kind)
        : FFileName(std::move(FileName)), FParams(std::move(Params)), FKind(Kind) {}

    // The count goes up before the thread exists, so ShellOpenRunning includes the request as soon
    // as this returns. If the thread can't be created, Run never gets to lower the count, so the
    // handler does it and logs the failure instead of passing it to the caller.
    static void Start(std::string FileName, std::string Params, TKind Kind = TKind::Open) {
        auto Request = std::make_unique<TShellExecute>(std::move(FileName), std::move(Params), Kind);
        ++RunningShellOpens();
        try {
            std::thread([Request = std::move(Request)] { Request->Run(); }).detach();
        } catch (const std::system_error& E) {
            --RunningShellOpens();
            LogException(E);
        }
    }

    // Target and Arguments are worked out once, before the loop, so a retry starts exactly what
    // failed and the question names the expanded path.
    void Execute() {
        const std::string Target = ExpandVariables(FFileName);
        const TArrayOfString Arguments = SplitCommandLine(FParams, -1);
        FAgain = true;
        while (FAgain) {
            ErrorCode = static_cast<U4>(FKind == TKind::Run ? platform::RunProgramAndWait(Target, Arguments)
                                                            : platform::ShellOpenAndWait(Target, Arguments));
            FAgain = false;
            // The lambda works on this object and on locals by reference, so the loop relies on
            // the call coming back only after the question is answered. With code 0 nothing is
            // asked and FAgain stays false, which ends the loop.
            if (ErrorCode != 0) CallOnMainThread([&] { FAgain = AskRetry(Target, static_cast<int>(ErrorCode)); });
        }
    }

private:
    // An error code would only hide that the desktop has no program for the file.
    static bool AskRetry(const std::string& Target, int Error) {
        if (!platform::NoProgramCouldOpen(Error)) return AskIOErrorRetry(Target, Error);
        // A "://" anywhere in the expanded target makes it an address; this only picks the wording
        // of the question.
        const bool Address = Target.find("://") != std::string::npos;
        return AskIOErrorTextRetry(Target, Address ? "No program could open this address:"
                                                   : "No program could open this file:");
    }

    // Nothing may escape from here: an exception leaving a thread's function ends the whole
    // program. Both handlers fall through to the decrement, so the count stays right after a
    // failure too.
    void Run() {
        try {
            Execute();
        } catch (const std::exception& E) {
            LogException(E, "TShellExecute");
        } catch (...) {}
        --RunningShellOpens();
    }

    bool FAgain = false;
    U4 ErrorCode = 0;
    std::string FFileName;
    std::string FParams;
    TKind FKind;
};

std::string& StartFolder() {
    static std::string Folder;
    return Folder;
}

// An empty path counts as no folder and isn't passed on to the directory check.
bool ExistsAsFolder(const std::string& Path) {
    return !Path.empty() && ExpandedDirectoryExists(Path);
}

// Names of the key codes 0..255; empty entries have no name.
const std::array<std::string, 256>& KeyNames() {
    // Built once on first use; as a function static its initialization is thread-safe, and the
    // table is read-only afterwards.
    static const std::array<std::string, 256> Names = [] {
        std::array<std::string, 256> N{};
        const std::pair<int, const char*> Fixed[] = {
            {1, "L. Button"},  {2, "R. Button"},    {3, "Cancel"},       {4, "M.Button"},      {8, "BkSp"},
            {9, "Tab"},        {12, "Clear"},       {13, "Enter"},       {16, "Shift"},        {17, "Ctrl"},
            {18, "Alt"},       {19, "Pause"},       {20, "Caps Lock"},   {21, "Kana"},         {23, "Junja"},
            {24, "Final"},     {25, "Hanja"},       {27, "ESC"},         {28, "Convert"},      {29, "Nonconvert"},
            {30, "Accept"},    {31, "Mode Change"}, {32, "Space"},       {33, "PgUp"},         {34, "PgDn"},
            {35, "End"},       {36, "Home"},        {37, "Left"},        {38, "Up"},           {39, "Right"},
            {40, "Down"},      {41, "Select"},      {42, "Print"},       {43, "Execute"},      {44, "Print Screen"},
            {45, "Ins"},       {46, "Del"},         {47, "Help"},        {91, "L.Win"},        {92, "R.Win"},
            {93, "Apps"},      {106, "Num *"},      {107, "Num +"},      {108, "Separator"},   {109, "Num -"},
            {110, "Num ,"},    {111, "Num /"},      {144, "Num Lock"},   {145, "Scroll Lock"}, {160, "L. Shift"},
            {161, "R. Shift"}, {162, "L. Control"}, {163, "R. Control"}, {164, "L. Alt"},      {165, "R. Alt"},
            {170, "Search"},   {172, "WWW"},        {180, "Mail"},       {186, ";"},           {187, "="},
            {188, ","},        {189, "-"},          {190, "."},          {191, "/"},           {192, "~"},
            {219, "["},        {220, "\\"},         {221, "]"},          {222, "'"},           {229, "Process Key"},
            {246, "Attn"},     {247, "CRSEL"},      {248, "EXSEL"},      {249, "EREOF"},       {250, "Play"},
            {251, "Zoom"},     {252, "Noname"},     {253, "PA1"},        {254, "OEM Clear"}};
        for (const auto& [Code, Name] : Fixed) N[Code] = Name;
        for (int C = '0'; C <= '9'; ++C) N[C] = std::string(1, static_cast<char>(C));
        for (int C = 'A'; C <= 'Z'; ++C) N[C] = std::string(1, static_cast<char>(C));
        // The number pad digits take codes 96 to 105, so 96 + 5 = 101 is "Num 5".
        for (int D = 0; D <= 9; ++D) N[96 + D] = "Num " + std::to_string(D);
        // F1 is 112 and F24 is 135, so the range ends below Num Lock at 144.
        for (int F = 1; F <= 24; ++F) N[111 + F] = "F" + std::to_string(F);
        return N;
    }();
    return Names;
}

} // namespace

void SetBusyCursor(bool AppStart) {
    platform::SetScreenCursor(AppStart ? platform::ScreenCursor::AppStart : platform::ScreenCursor::HourGlass);
}

void ResetCursor(bool Sound) {
    if (Sound) PlayWinSound(snAsterisk);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
}

void ShellOpen(const std::string& FileName, const std::string& Params) {
    MainLogAdd("ShellExecute " + FileName + " " + Params, mlDebug);
    // Nothing to open: refused here rather than asked about as an error of the opener.
    if (FileName.empty()) return;
    TShellExecute::Start(FileName, Params);
}

void ShellRun(const std::string& FileName, const std::string& Params) {
    MainLogAdd("ShellExecute " + FileName + " " + Params, mlDebug);
    if (FileName.empty()) return;
    TShellExecute::Start(FileName, Params, TShellExecute::TKind::Run);
}

int ShellOpenRunning() {
    return RunningShellOpens().load();
}

bool SelectFolderDialog(std::string& Folder, const std::string& Caption) {
    // Worked out even for an empty Folder, but handed to the picker only when Folder names
    // something.
    StartFolder() = NearestExistingDir(Folder);
    platform::ChooserRequest Request;
    Request.Kind = platform::ChooserKind::Folder;
    if (!Caption.empty()) Request.Title = TranslateText("Select " + Caption) + ".";
    if (!Folder.empty()) Request.Directory = StartFolder();
    std::string Chosen;
    if (!platform::RunChooser(Request, Chosen) || Chosen.empty()) return false;
    Folder = EnsureTrailingBackslashF(Chosen);
    return true;
}

bool SelectFileDialog(std::string& FileName, const std::string& Title, const std::string& Filter, bool Save) {
    platform::ChooserRequest Request;
    Request.Kind = Save ? platform::ChooserKind::SaveFile : platform::ChooserKind::OpenFile;
    Request.Title = Title;
    Request.Filter = Filter.empty() ? AllFilesFilter() : Filter;
    Request.ConfirmOverwrite = Save;
    // ExecuteDialog supplies the name and the initial folder; the lambda runs the picker and
    // reports true only with an acceptable file in Name.
    return ExecuteDialog(
        [&Request, Save](std::string& Name, const std::string& InitialDir) {
            Request.Directory = InitialDir;
            Request.FileName = Name;
            // A refused choice is reported and the picker opens again near the folder just tried,
            // with the typed file name kept; only cancelling or an acceptable file leaves the
            // loop.
            for (;;) {
                std::string Chosen;
                if (!platform::RunChooser(Request, Chosen) || Chosen.empty()) return false;
                // The file must exist to be opened, and its folder to be saved into.
                if (!Save && !ExpandedFileExists(Chosen)) {
                    ReportIOError(Chosen, ENOENT);
                } else if (Save && !ExistsAsFolder(platform::FolderOf(Chosen))) {
                    ReportIOError(platform::FolderOf(Chosen), ENOENT);
                } else {
                    Name = Chosen;
                    return true;
                }
                Request.Directory = NearestExistingDir(platform::FolderOf(Chosen));
                Request.FileName = Chosen.substr(platform::FolderOf(Chosen).size());
            }
        },
        FileName);
}

bool ReadStreamFromFile(const TFileName& FileName, TMemoryStream& Stream) {
    std::vector<U1> Buffer;
    const bool Ok = ReadFileBytes(FileName, Buffer);
    if (Ok) {
        // Writing overlays existing bytes and never shortens the stream: with 10 bytes, Position 4
        // and a 3-byte file, End is 7, bytes 4 to 6 are replaced and 7 to 9 stay. A Position past
        // the end leaves a gap that resize fills with zeros.
        const std::size_t End = Stream.Position + Buffer.size();
        if (Stream.Bytes.size() < End) Stream.Bytes.resize(End);
        std::copy(Buffer.begin(), Buffer.end(), Stream.Bytes.begin() + static_cast<std::ptrdiff_t>(Stream.Position));
    }
    // Rewound after a failed read as well, while the bytes then stay as they were.
    Stream.Position = 0;
    return Ok;
}

// Position is neither used nor moved.
bool WriteStreamToFile(const TFileName& FileName, const TMemoryStream& Stream) {
    return WriteFileBytes(FileName, Stream.Bytes.data(), Stream.Bytes.size());
}

std::string VirtualKeyToText(U2 ShortCut) {
    const U1 Key = static_cast<U1>(ShortCut & 0xFF);
    std::string Text;
    if (Key != 0) {
        const std::string& Name = KeyNames()[Key];
        // The whole value is shown, modifiers included: 0x4007 has no key name and gives "Ctrl+SC:
        // 16391".
        Text = Name.empty() ? "SC: " + std::to_string(ShortCut) : Name;
    }
    // Each prefix goes in front of the earlier ones, so testing Alt, Ctrl, Shift yields the order
    // Shift, Ctrl, Alt: 0x6070 becomes "Shift+Ctrl+F1". A zero key code leaves just the prefixes,
    // and 0 gives an empty text.
    if (ShortCut & scAlt) Text = "Alt+" + Text;
    if (ShortCut & scCtrl) Text = "Ctrl+" + Text;
    if (ShortCut & scShift) Text = "Shift+" + Text;
    return Text;
}

// Works from the last button to the first, so the last visible one ends up at the right edge. Null
// entries are skipped like hidden ones.
void PlaceButtons(std::span<TControl* const> Buttons, int Width, int Height) {
    int X = Width;
    for (auto It = Buttons.rbegin(); It != Buttons.rend(); ++It) {
        TControl* Button = *It;
        if (!Button || !Button->Visible()) continue;
        // 84 is the width of 76 plus the gap of 8: with Width 344 the last button starts at 260
        // and ends at 336, the one before it starts at 176.
        X -= 84;
        Button->SetBounds(X, Height - 32, 76, 24);
    }
}

// Callers get the table itself, so their changes are seen by everyone; references to entries end
// with FreeFileTypes.
std::vector<TFileType>& FileTypes() {
    static std::vector<TFileType> Table;
    return Table;
}

// clear drops the entries but keeps the capacity; shrink_to_fit asks for that memory back too. The
// table can be filled again afterwards.
void FreeFileTypes() {
    FileTypes().clear();
    FileTypes().shrink_to_fit();
}
