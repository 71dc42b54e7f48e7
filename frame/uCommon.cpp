#include "frame/uCommon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uNewThread.h"
#include "base/uOutputFormat.h"
#include "base/uParams.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "controls/uControlTranslators.h"
#include "controls/uDForm.h"
#include "controls/uDImage.h"
#include "controls/uEventLoopHooks.h"
#include "controls/uMenus.h"
#include "evaluator/uIniConversions.h"
#include "frame/ShellFolders.h"
#include "frame/Shortcuts.h"
#include "frame/Statistics.h"
#include "frame/fFind.h"
#include "frame/uAPI.h"
#include "frame/uAbout.h"
#include "frame/uGColor.h"
#include "frame/uGetInt.h"
#include "frame/uMemStatus.h"
#include "frame/uMsgDlg.h"
#include "frame/uScreen.h"
#include "frame/uSingleInstance.h"
#include "frame/uSounds.h"
#include "frame/uSplash.h"
#include "frame/uStartup.h"
#include "frame/uWebUpdate.h"
#include "frame/ufOptions.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HttpClient.h"
#include "platform/os/ProcessInfo.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"

namespace {

bool HasWebAddress() {
    return !GetProjectInfo(piWeb).empty();
}

constexpr std::array<std::string_view, GlobalOptionCount> GlobalOptionIdentifiers{
    "goStartMenuIcon",
    "goDesktopIcon",
    "goQuickLaunchIcon",
    "goRunAfterStartUp",
    "goShowSplashScreenWhenApplicationStarts",
    "goWindowBackgroundTexture",
    "goWindowBackgroundColor",
    "goAutomaticallyCheckForUpdate",
    "goCheckForUpdateDaysPeriod"};

TOptions MakeGlobalOptions() {
    TOptions Options{
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsCheck, 0, 0, 0, 1, {}},
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsColor, 0, static_cast<S4>(clBtnFace), 0, 0, {}},
        {{}, vsCheck, 0, 1, 0, 1, {}},
        {{}, vsSpin, 0, 14, 0, 365, {}},
    };
    InitOptionNames(GlobalOptionIdentifiers, Options, GlobalOptionCount - 1);
    return Options;
}

TParams MakeGlobalOptionValues() {
    TParams Values(GlobalOptionCount);
    DefaultParams(GlobalOptions(), GlobalOptionCount, Values);
    return Values;
}

S4 OptionValue(TGlobalOption Option) {
    return GlobalOptionValues()[Option].Num;
}

// Whether this run has set the options of the entries and the logon start from
// what the desktop holds; a run without a window never does.
bool& DesktopStateTaken() {
    static bool Taken = false;
    return Taken;
}

// Set by CommonLoopEnded, cleared by CommonCreate: the end of the window runs once per start.
bool& LoopEnded() {
    static bool Ended = false;
    return Ended;
}

bool& MessageDialogInstalled() {
    static bool Installed = false;
    return Installed;
}

TGlobalOptionsWindow& GlobalOptionsWindowHook() {
    static TGlobalOptionsWindow Hook;
    return Hook;
}

// An item the common menu keeps a pointer to: the pointer is cleared when the
// item goes with its window, so the update check's thread never reaches a
// freed item.
class TKeptMenuItem : public TMenuItem {
public:
    TKeptMenuItem(TComponent* Owner, TMenuItem*& Kept) : TMenuItem(Owner), FKept(Kept) { FKept = this; }
    ~TKeptMenuItem() override {
        if (FKept == this) FKept = nullptr;
    }

private:
    TMenuItem*& FKept;
};

template <class TItem = TMenuItem, class... TArgs>
TMenuItem* AddItem(TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                   void (TCommonMenu::*Handler)(TObject*) = nullptr, int ShortCut = 0, TArgs&&... Args) {
    auto Item = std::make_unique<TItem>(Parent, std::forward<TArgs>(Args)...);
    Item->SetName(Name);
    Item->Caption = Caption;
    Item->ShortCut = ShortCut;
    if (Handler) Item->OnClick = [Handler](TObject* Sender) { (CommonMenu().*Handler)(Sender); };
    return Parent->Add(std::move(Item));
}

void AddSeparatorIfItems(TMenuItem* Parent) {
    if (Parent->Count() > 0) AddItem(Parent, {}, "-");
}

TMenuItem* TopItem(TMenu* Menu, std::string_view Name) {
    TMenuItem* Items = Menu->Items();
    for (int I = 0; I < Items->Count(); ++I)
        if (Items->Items(I)->Name() == Name) return Items->Items(I);
    return nullptr;
}

constexpr int ShortCutAltF4 = 0x8000 | 115;

// A name without a folder is relative to the work folder.
std::string FolderOrWorkDir(const std::string& FileName) {
    const std::string Folder = platform::FolderOf(FileName);
    return Folder.empty() ? WorkDir : Folder;
}

// Threads of the frame may wait for the main thread; the end runs their calls
// until every one has finished. Nothing they wait on outlasts the end: every
// transfer stops at once, and the windows leave the screen before the wait.
void FinishFrameThreads() {
    platform::ProgramEnd().Cancel();
    HideSplash(true);
    Application().ProcessPaintMessages();
    while (RunningNewThreads() > 0) {
        RunQueuedMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FinishNewThreads();
}

// The quiet check counts as done whatever it found, so a site that can not be reached warns
// once per period, not at every start; one cut short by the program's end did not run. The
// menu's check counts only when it compared the versions.
void CheckForUpdateOnThread(bool Verbose) {
    const TUpdateCheck Result = CheckForUpdate(Verbose);
    if (Result == ucCompared || (!Verbose && Result == ucFailed)) CallOnMainThread([] { LastUpdate() = LocalNow(); });
}

} // namespace

TOptions& GlobalOptions() {
    static TOptions Options = MakeGlobalOptions();
    return Options;
}

TParams& GlobalOptionValues() {
    static TParams Values = MakeGlobalOptionValues();
    return Values;
}

TDateTime& LastUpdate() {
    static TDateTime Value = 0;
    return Value;
}

TCommonMenu& CommonMenu() {
    static TCommonMenu Menu;
    return Menu;
}

std::string& CommonCommandLine() {
    static std::string Text;
    return Text;
}

void SetGlobalOptionsWindow(TGlobalOptionsWindow Window) {
    GlobalOptionsWindowHook() = std::move(Window);
}

void TCommonMenu::RWCommon(bool Save) {
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    TOptions& Options = GlobalOptions();
    if (Save) {
        Ini->DeleteValue("Options", "ViewSplashScreen");
        Ini->DeleteValue("Options", "AutomaticallyCheckForUpdate");
    } else {
        // A file of an older version is taken over once.
        if (Ini->ValueExists("Options", "ViewSplashScreen"))
            Options[goShowSplashScreenWhenApplicationStarts].Default = Ini->ReadNum("Options", "ViewSplashScreen", 1);
        if (Ini->ValueExists("Options", "AutomaticallyCheckForUpdate"))
            Options[goAutomaticallyCheckForUpdate].Default = Ini->ReadNum("Options", "AutomaticallyCheckForUpdate", 1);
    }
    RWStatistics(Ini, Save);
    // A run without a window leaves the entries' options as the file had them: the first start with a window
    // knows it by their missing keys.
    std::array<bool, goRunAfterStartUp + 1> Kept{};
    const bool KeepDesktopState = Save && !DesktopStateTaken();
    if (KeepDesktopState)
        for (std::size_t I = 0; I < Kept.size(); ++I) Kept[I] = Ini->ValueExists("Global Options", Options[I].Name);
    ReadWriteOptions(Options, GlobalOptionCount, GlobalOptionValues(), Save, "Global Options", *Ini);
    if (KeepDesktopState)
        for (std::size_t I = 0; I < Kept.size(); ++I)
            if (!Kept[I]) Ini->DeleteValue("Global Options", Options[I].Name);
    Ini->RWDateTime("Options", "LastUpdate", LastUpdate(), Save);
}

void TCommonMenu::GlobalOptionChanged(int OptionIndex) {
    if (OptionIndex < 0 || OptionIndex >= GlobalOptionCount) return;
    const bool On = GlobalOptionValues()[OptionIndex].Num != 0;
    for (TShortcutKind Kind : ShortcutKinds)
        if (ShortcutOption(Kind) == OptionIndex) {
            ShortcutAction(Kind, On ? TShortcutOp::Create : TShortcutOp::Delete);
            return;
        }
    switch (OptionIndex) {
    case goRunAfterStartUp:
        if (On)
            RegisterRunAtStartup("-Minimized");
        else
            UnregisterRunAtStartup();
        break;
    case goShowSplashScreenWhenApplicationStarts:
        if (On)
            ShowSplash(false);
        else
            HideSplash(true);
        break;
    case goWindowBackgroundTexture: RepaintForms(); break;
    case goWindowBackgroundColor: RecolorForms(&Application()); break;
    default: break; // the update check acts at the next start
    }
}

void TCommonMenu::Exit1Click(TObject*) {
    if (TForm* Main = Application().MainForm()) Main->Close();
}

void TCommonMenu::GlobalOptions1Click(TObject*) {
    if (GlobalOptionsWindowHook()) {
        GlobalOptionsWindowHook()();
        return;
    }
    ShowOptionsDialog(
        "Global Options", GlobalOptions(), {}, [this](int Index) { GlobalOptionChanged(Index); }, GlobalOptionValues());
}

void TCommonMenu::Sounds1Click(TObject*) {
    ShowSoundsDialog();
}

void TCommonMenu::ViewIniFile1Click(TObject*) {
    ShellOpen(MainIniFileName);
}

void TCommonMenu::ViewLogFile1Click(TObject*) {
    ShellOpen(MainLog() ? MainLog()->FileName() : MainLogFileName);
}

void TCommonMenu::ViewAllLogFiles1Click(TObject*) {
    ShellOpen(FolderOrWorkDir(MainLogFileName));
}

void TCommonMenu::LoggingLevelClick(TObject* Sender) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    if (!Item) return;
    if (Item->Tag >= 0 && Item->Tag < MessageLevelCount && MainLog())
        MainLog()->SetLoggingLevel(static_cast<TMessageLevel>(Item->Tag));
    Item->Checked = true;
}

void TCommonMenu::WebHomepage1Click(TObject*) {
    OpenWebPage();
}

void TCommonMenu::LocalHomepage1Click(TObject*) {
    OpenLocalHelp();
}

void TCommonMenu::Messages1Click(TObject*) {
    ShowMessageList();
}

void TCommonMenu::Parameters1Click(TObject*) {
    ShowParamHelp();
}

void TCommonMenu::CheckForUpdate1Click(TObject*) {
    // The item is looked up on the main thread each time: it may have gone
    // with its window meanwhile.
    RunInNewThread([] {
        auto SetEnabled = [](bool Enabled) {
            CallOnMainThread([Enabled] {
                if (TMenuItem* Item = CommonMenu().CheckForUpdate1) Item->Enabled = Enabled && HasWebAddress();
            });
        };
        SetEnabled(false);
        struct TEnableAgain {
            decltype(SetEnabled)& Set;
            ~TEnableAgain() { Set(true); }
        } EnableAgain{SetEnabled};
        CheckForUpdateOnThread(true);
    });
}

void TCommonMenu::AboutClick(TObject*) {
    ShowAbout(Application().MainForm(), false);
}

void AddCommonMenuItems(TMenu* Menu) {
    if (!Menu) return;
    TCommonMenu& C = CommonMenu();
    if (TMenuItem* File = TopItem(Menu, "File1")) {
        AddSeparatorIfItems(File);
        AddItem(File, "Exit1", "Exit", &TCommonMenu::Exit1Click, ShortCutAltF4);
    }
    if (TMenuItem* Options = TopItem(Menu, "Options1")) {
        if (Dictionary()) {
            Dictionary()->CreateLanguageMenu(Options);
            InstallLanguageSwitch(*Dictionary());
        }
        AddSeparatorIfItems(Options);
        AddItem(Options, "GlobalOptions1", "Global Options...", &TCommonMenu::GlobalOptions1Click);
        AddItem(Options, "Sounds1", "Sounds...", &TCommonMenu::Sounds1Click);
        AddItem(Options, "ViewIniFile1", "View Options File", &TCommonMenu::ViewIniFile1Click);
        TMenuItem* Log = AddItem(Options, "Log1", "Log");
        AddItem(Log, "ViewLogFile1", "View Log File", &TCommonMenu::ViewLogFile1Click);
        AddItem(Log, "ViewAllLogFiles1", "View All Log Files", &TCommonMenu::ViewAllLogFiles1Click);
        AddItem<TKeptMenuItem>(Log, "LoggingLevel1", "Logging Level", nullptr, 0, C.LoggingLevel1);
        for (int Level = 0; Level < MessageLevelCount; ++Level) {
            const std::string Caption(MessageLevelNames[Level]);
            TMenuItem* Item =
                AddItem(C.LoggingLevel1, MakeIdentifier(Caption) + "21", Caption, &TCommonMenu::LoggingLevelClick);
            Item->Tag = Level;
            Item->RadioItem = true;
            Item->Checked = MainLog() && MainLog()->LoggingLevel() == Level;
        }
    }
    if (TMenuItem* Help = TopItem(Menu, "Help1")) {
        AddSeparatorIfItems(Help);
        // Without a web address of its own the program has no page to open and no version to check.
        const bool HasWeb = HasWebAddress();
        AddItem(Help, "WebHomepage1", "Web Homepage", &TCommonMenu::WebHomepage1Click)->Enabled = HasWeb;
        if (ExpandedFileExists(LocalHelpFileName()))
            AddItem(Help, "LocalHomepage1", "Local Homepage", &TCommonMenu::LocalHomepage1Click);
        AddItem(Help, "Messages1", "View Messages...", &TCommonMenu::Messages1Click);
        AddItem(Help, "Parameters1", "View Parameters...", &TCommonMenu::Parameters1Click);
        AddItem(Help, {}, "-");
        AddItem<TKeptMenuItem>(Help, "CheckForUpdate1", "Check For Update...", &TCommonMenu::CheckForUpdate1Click, 0,
                               C.CheckForUpdate1)
            ->Enabled = HasWeb;
        AddItem(Help, "About", "About...", &TCommonMenu::AboutClick);
    }
}

TGlobalOption ShortcutOption(TShortcutKind Kind) {
    switch (Kind) {
    case TShortcutKind::StartMenu: return goStartMenuIcon;
    case TShortcutKind::Desktop: return goDesktopIcon;
    case TShortcutKind::QuickLaunch: return goQuickLaunchIcon;
    }
    return goQuickLaunchIcon;
}

std::string ShortcutProductName() {
    // A program without a product name is named by its internal name, so that
    // no shortcut is a bare extension.
    std::string Product = RemoveInvalidFileNameChars(GetProjectInfo(piProductName));
    if (Product.empty()) Product = RemoveInvalidFileNameChars(GetProjectInfo(piInternalName));
    return Product;
}

std::string ShortcutFileName(TShortcutKind Kind) {
    const std::string Product = ShortcutProductName();
    if (Product.empty()) return {};
    const std::string Link = Product + std::string(ShellLinkExt);
    switch (Kind) {
    case TShortcutKind::StartMenu: {
        const std::string Programs = ReadShellFolder("Programs", false);
        return Programs.empty() ? std::string() : Programs + Product + "/" + Link;
    }
    case TShortcutKind::Desktop: {
        const std::string Desktop = ReadShellFolder("Common Desktop", true);
        return Desktop.empty() ? std::string() : Desktop + Link;
    }
    case TShortcutKind::QuickLaunch: return {};
    }
    return {};
}

std::string InstalledMenuEntry() {
    const std::string Prefix = InstallPrefix();
    const std::string Product = ShortcutProductName();
    if (Prefix.empty() || Product.empty() || !IsDesktopDataFolder(Prefix + "share/")) return {};
    const std::string Entry = Prefix + "share/applications/" + Product + "/" + Product + std::string(ShellLinkExt);
    return ExpandedFileExists(Entry) ? Entry : std::string();
}

bool ShortcutAction(TShortcutKind Kind, TShortcutOp Op) {
    const std::string LinkFileName = ShortcutFileName(Kind);
    if (LinkFileName.empty()) return false;
    // The install's own menu entry serves as the program's: it is never written over or deleted
    // (with the prefix ~/.local it is the very file), and a second one would list the program twice.
    const std::string Installed = Kind == TShortcutKind::StartMenu ? InstalledMenuEntry() : std::string();
    switch (Op) {
    case TShortcutOp::Test: return !Installed.empty() || ExpandedFileExists(LinkFileName);
    case TShortcutOp::Create:
        if (!Installed.empty()) return false;
        // A new account may not have the menu's applications folder or the desktop folder yet.
        CreateDirectoryTree(FolderOrWorkDir(LinkFileName));
        CreateShellLink(LinkFileName, ProgramCommandFileName(), {}, WorkDir, 0, GetProjectInfo(piFileDescription),
                        ProgramEntryIcon(), 0);
        // Desktops start only the entries on the desktop that their owner may execute.
        if (Kind == TShortcutKind::Desktop && ExpandedFileExists(LinkFileName)) {
            if (const int Error = platform::SetPathMode(LinkFileName, 0744); Error != 0)
                ReportIOError(LinkFileName, Error);
        }
        return false;
    case TShortcutOp::Delete: {
        std::error_code Ignored;
        if (!Installed.empty() && std::filesystem::equivalent(Installed, LinkFileName, Ignored)) return false;
        if (ExpandedFileExists(LinkFileName)) DeleteFileLogged(LinkFileName);
        // The product's own folder goes when it is empty.
        if (Kind == TShortcutKind::StartMenu) std::filesystem::remove(FolderOrWorkDir(LinkFileName), Ignored);
        return false;
    }
    }
    return false;
}

namespace {

// The controls keep pictures of the window's background: all are drawn anew.
void InvalidateControls(TWinControl& Control) {
    Control.Invalidate();
    for (int I = 0; I < Control.ControlCount(); ++I) {
        TControl* Child = Control.Controls(I);
        if (auto* Win = dynamic_cast<TWinControl*>(Child))
            InvalidateControls(*Win);
        else
            Child->Invalidate();
    }
}

// The forms the application owns, and the library's windows that nothing owns.
std::vector<TForm*> ApplicationForms() {
    std::vector<TForm*> Forms;
    TApplication& App = Application();
    for (int I = 0; I < App.ComponentCount(); ++I)
        if (auto* Form = dynamic_cast<TForm*>(App.Components(I))) Forms.push_back(Form);
    for (TForm* Form : ScreenForms())
        if (!Form->Owner() && dynamic_cast<TDForm*>(Form) && std::find(Forms.begin(), Forms.end(), Form) == Forms.end())
            Forms.push_back(Form);
    return Forms;
}

void RecolorForm(TForm& Form) {
    Form.SetColor(GetBackgroundColor());
    InvalidateControls(Form);
    RecolorForms(&Form);
}

} // namespace

void RecolorForms(TComponent* Owner) {
    if (!Owner) return;
    if (Owner == &Application()) {
        for (TForm* Form : ApplicationForms()) RecolorForm(*Form);
        return;
    }
    for (int I = 0; I < Owner->ComponentCount(); ++I)
        if (auto* Form = dynamic_cast<TForm*>(Owner->Components(I))) RecolorForm(*Form);
}

void RepaintForms() {
    for (TForm* Form : ApplicationForms()) {
        // The base window keeps its background in a bitmap, which the texture option changes.
        if (auto* DForm = dynamic_cast<TDForm*>(Form)) DForm->UpdateBackBitmap(true);
        InvalidateControls(*Form);
        RecolorForms(Form);
    }
}

bool UpdateCheckDue(TDateTime Now) {
    if (OptionValue(goAutomaticallyCheckForUpdate) == 0) return false;
    // A last check after now (the clock set back, a file from a machine with a wrong clock) would
    // silence the check until that date and the period: it counts as none.
    if (LastUpdate() > Now) return true;
    // A period below 0 reads as 0: every start.
    const S4 Period = std::max<S4>(0, OptionValue(goCheckForUpdateDaysPeriod));
    return Now - LastUpdate() > static_cast<TDateTime>(Period);
}

namespace {

// Until the message window is installed, messages reach standard error only.
// For a program started from the desktop, which has no terminal, they are
// gathered and shown once in a box.
class TStartMessages {
public:
    TStartMessages() {
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            std::fprintf(stderr, "%s\n", MessageLine(Text, Params, Level).c_str());
            if (Level >= mlWarning) FTexts.push_back(ReplaceParams(Text, Params));
            return -1;
        });
    }
    TStartMessages(const TStartMessages&) = delete;
    TStartMessages& operator=(const TStartMessages&) = delete;
    // Ends the gathering (unless the message window has taken over already) and
    // shows what was gathered.
    void Show(bool HookStillOurs) {
        if (HookStillOurs) SetMessageWindowHook({});
        std::vector<std::string> Texts = std::move(FTexts);
        FTexts.clear();
        // The folders were made before the gathering began; an unusable
        // configuration folder is the cause of what failed after it.
        if (!AppDataProgramDirProblem.empty()) {
            std::erase(Texts, AppDataProgramDirProblem);
            Texts.insert(Texts.begin(), AppDataProgramDirProblem);
        }
        if (Texts.empty() || !Application().DisplayOpen() || platform::StandardErrorIsTerminal()) return;
        std::string Box;
        int Shown = 0;
        for (size_t I = 0; I < Texts.size(); ++I) {
            if (std::find(Texts.begin(), Texts.begin() + I, Texts[I]) != Texts.begin() + I) continue;
            if (Shown++ == 3) {
                Box += "\n...";
                break;
            }
            Box += (Box.empty() ? "" : "\n\n") + Texts[I];
        }
        Application().ShowErrorBox(Box);
    }

private:
    std::vector<std::string> FTexts;
};

// The start's quiet self-update check waits for the main window: a slow web site
// keeps no window off the screen, and its question shows over the window. It runs
// once per start, after the window's first paint, or while the shown window stays
// minimized (such a window is painted only when restored).
struct TStartUpdateCheck {
    bool Pending = false;
    // Told apart from a start before, whose queued call may still come.
    unsigned Start = 0;
};

TStartUpdateCheck& StartUpdateCheck() {
    static TStartUpdateCheck Check;
    return Check;
}

void RunStartUpdateCheck(unsigned Start) {
    TStartUpdateCheck& Check = StartUpdateCheck();
    if (Start != Check.Start || !std::exchange(Check.Pending, false)) return;
    if (UpdateCheckDue(LocalNow()) && HasWebAddress()) {
        // On a thread of its own, as from the menu: the window stays answering
        // while the web site is slow.
        RunInNewThread([] { CheckForUpdateOnThread(false); });
    }
}

void QueueStartUpdateCheck(TForm* Main) {
    const TStartUpdateCheck& Check = StartUpdateCheck();
    if (!Check.Pending) return;
    auto Run = [Start = Check.Start] { RunStartUpdateCheck(Start); };
    if (!Main) {
        QueueMainThreadCall(Run);
        return;
    }
    Main->QueueAfterFirstPaint(Run);
    // Owned by the window, so it never outlives the window it looks at.
    auto* Minimized = Main->Make<TTimer>();
    Minimized->SetInterval(300);
    Minimized->OnTimer = [Main, Minimized, Run](TObject*) {
        const bool Shown = Main->Visible() && Main->WindowState() == wsMinimized;
        if (!StartUpdateCheck().Pending || Shown) Minimized->SetEnabled(false);
        if (Shown) Run();
    };
}

} // namespace

void CommonCreate(bool Minimal) {
    LoopEnded() = false;
    std::optional<TStartMessages> Early;
    if (!Minimal) Early.emplace();
    // A start after an end in the same process (tests) fetches again.
    platform::ProgramEnd().Reset();
    InitializeFolders();
    InstallIniConversions();
    // Before the options file: its periodic save and the re-check of its file run on the event loop.
    InstallEventLoopHooks();
    if (CommonCommandLine().empty()) {
        const std::vector<std::string> Arguments = platform::ProcessArguments();
        std::vector<const char*> Argv;
        for (const std::string& A : Arguments) Argv.push_back(A.c_str());
        CommonCommandLine() = JoinCommandLine(static_cast<int>(Argv.size()), Argv.data());
    }
    if (!Minimal) {
        if (!InitSingleInstance()) {
            Early->Show(true);
            std::exit(1);
        }
        // A log in a configuration folder that could not be made would only
        // repeat that failure for each of its names; the cause has been told.
        if (AppDataProgramDirProblem.empty() || !MainLogFileName.starts_with(AppDataProgramDir)) InitializeMainLog();
        MessageDialogInstalled() = InstallMessageDialog();
        Early->Show(!MessageDialogInstalled());
        InstallScreenModeHooks();
        InstallButtonSounds();
        InstallMemStatus();
        StartFindDialog();
        SetImageDialogs([](const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max,
                           TImageApplyInt OnApply) { return GetNumber(Caption, Value, Min, Def, Max, OnApply); },
                        [](const std::string& Caption, TColor& Color, TColor Default, TImageApplyColor OnApply) {
                            return GetColor(Caption, Color, Default, OnApply);
                        });
        SetOpenAddressHook([](const std::string& Address) { ShellOpen(Address); });
        InstallJpegQualityQuestion();
    }
    BackgroundOptionHooks() = {[] { return OptionValue(goWindowBackgroundTexture) != 0; },
                               [] { return static_cast<TColor>(OptionValue(goWindowBackgroundColor)); }};
    MainIni() = std::make_unique<TDIniFile>(MainIniFileName);
    MainIni()->RegisterRW(TRWOptions::Of<&TCommonMenu::RWCommon>(&CommonMenu()));
    // The dictionary registers its language setting with the options file.
    RegisterControlTranslators();
    Dictionary() = std::make_unique<TDictionary>();
    if (Minimal) return;
    if (OptionValue(goShowSplashScreenWhenApplicationStarts) != 0 &&
        CommonCommandLine().find("-Minimized") == std::string::npos)
        ShowSplash(true);
    // CommonForm hands it to the main window.
    TStartUpdateCheck& Check = StartUpdateCheck();
    ++Check.Start;
    Check.Pending = true;
}

void CommonForm(TForm* Form) {
    RegisterDefaultParams();
    ReadCommandLine(CommonCommandLine());
    if (Form) {
        TMenu* Menu = nullptr;
        for (int I = 0; I < Form->ComponentCount() && !Menu; ++I) Menu = dynamic_cast<TMainMenu*>(Form->Components(I));
        for (int I = 0; I < Form->ComponentCount() && !Menu; ++I) Menu = dynamic_cast<TPopupMenu*>(Form->Components(I));
        if (Menu) {
            AddCommonMenuItems(Menu);
            OwnerDrawMenu(Menu);
            for (int I = 0; I < Form->ComponentCount(); ++I)
                if (auto* Panel = dynamic_cast<TPanel*>(Form->Components(I)); Panel && Panel->Name() == "PanelTool") {
                    MenuToToolButtons(Menu, Panel);
                    break;
                }
        }
    }
    // The first start with a window: the user's folder is new, or only runs without a window (the logon
    // update) used it. It makes the entries whose options are on.
    const bool FirstRun =
        !AppDataProgramDirExisted ||
        (MainIni() && !MainIni()->ValueExists("Global Options", GlobalOptions()[goStartMenuIcon].Name));
    TParams& Values = GlobalOptionValues();
    if (FirstRun)
        for (TShortcutKind Kind : ShortcutKinds)
            if (Values[ShortcutOption(Kind)].Num != 0) ShortcutAction(Kind, TShortcutOp::Create);
    // These options show the state of the system, whatever the file held.
    for (TShortcutKind Kind : ShortcutKinds)
        Values[ShortcutOption(Kind)].Num = ShortcutAction(Kind, TShortcutOp::Test) ? -1 : 0;
    Values[goRunAfterStartUp].Num = IsRunAtStartup() ? -1 : 0;
    DesktopStateTaken() = true;
    if (Form && Dictionary()) TranslateWindow(Form);
    if (FirstRun) CommonMenu().GlobalOptions1Click(nullptr);
    HideSplash(false);
    // A program that publishes no web address has nothing to check quietly.
    if (!UpdateCheckDue(LocalNow()) || !HasWebAddress()) StartUpdateCheck().Pending = false;
    QueueStartUpdateCheck(Form ? Form : Application().MainForm());
}

namespace {

// The end's messages: the window has gone and the program may be ending unattended, so each is
// also written to standard error, as a run without windows writes it.
void EndMessagesToStandardError() {
    if (!MessageDialogInstalled()) return;
    SetMessageWindowHook([](const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                            const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom) {
        // A save into a configuration folder found unusable at the start fails because of what was
        // told then (the log has it).
        if (!AppDataProgramDirProblem.empty() && std::any_of(Params.begin(), Params.end(), [](const std::string& P) {
                return P.starts_with(AppDataProgramDir);
            }))
            return -1;
        std::fprintf(stderr, "%s\n", MessageLine(Text, Params, Level).c_str());
        std::fflush(stderr);
        // Without the display (it was lost) the line is all there is.
        if (!Application().DisplayOpen()) return -1;
        return AddMessage(Text, Params, Retry, Level, Buttons, TimeLeft, LiteralFrom);
    });
}

} // namespace

void CommonLoopEnded() {
    if (std::exchange(LoopEnded(), true)) return;
    StopInstanceHandOvers();
    EndMessagesToStandardError();
    // After the user's close the end's messages are shown, and wait for their reader as any.
    Application().AllowModalWindowsAfterClose();
    // The window goes before the frame that keeps its settings.
    if (Application().MainForm()) Application().Finalize();
}

bool CommonFree() {
    StartUpdateCheck().Pending = false;
    // A program that ends without telling of its loop's end (or has none) ends its window here.
    CommonLoopEnded();
    // Threads still running may use what is freed below.
    FinishFrameThreads();
    if (MainIni()) {
        MainIni()->UnregisterRW(TRWOptions::Of<&TCommonMenu::RWCommon>(&CommonMenu()));
        if (Dictionary()) MainIni()->UnregisterRW(TRWOptions::Of<&TDictionary::RWLanguage>(Dictionary().get()));
    }
    DesktopStateTaken() = false;
    FreeSoundEvents();
    FreeFileTypes();
    // Each global is cleared before its object goes.
    std::unique_ptr<TDictionary> OldDictionary = std::move(Dictionary());
    OldDictionary.reset();
    std::unique_ptr<TDIniFile> OldIni = std::move(MainIni());
    // Saved here rather than by its destructor, so the caller learns whether the settings are kept.
    const bool Stored = !OldIni || OldIni->Save();
    OldIni.reset();
    FreeMainLog();
    FreeSingleInstance();
    if (MessageDialogInstalled()) {
        UninstallMessageDialog();
        MessageDialogInstalled() = false;
    }
    return Stored;
}
