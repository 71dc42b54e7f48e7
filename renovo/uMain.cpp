#include "renovo/uMain.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "controls/uControlTranslators.h"
#include "controls/uMenus.h"
#include "frame/uAPI.h"
#include "frame/uGetStr.h"
#include "frame/uStartup.h"
#include "frame/ufStatus.h"
#include "platform/ui/Application.h"
#include "renovo/uCore.h"
#include "renovo/uRunWait.h"

#include <algorithm>
#include <cstddef>
#include <exception>

TMainWindowServices& MainWindowServices() {
    static TMainWindowServices Services{
        [] { ShowStatusWindow(); },
        [] { CloseStatusWindow(); },
        [](int Max) { SetStatusMax(Max); },
        [](int Progress) { SetStatusProgress(Progress); },
        [] { return StopRequested(); },
        [](const std::string& Caption, std::string& Value, const std::string& DefaultValue) {
            return GetStr(Caption, Value, DefaultValue);
        },
        [](S8 Bytes, S8 Length) { SetStatusBytes(Bytes, Length); }};
    return Services;
}

void EnableMenuTree(TMenuItem* Item, bool Enabled) {
    if (!Item) return;
    Item->Enabled = Enabled;
    for (int I = 0; I < Item->Count(); ++I) EnableMenuTree(Item->Items(I), Enabled);
}

namespace {

// The Tag of the "Force Update" item, which shares the handler of "Update".
constexpr int ForceUpdateTag = 1;
// SetBusyCursor's AppStart: commands show the hourglass.
constexpr bool HourGlassCursor = false;
// ResetCursor's Sound: the end of a command is heard.
constexpr bool WithEndSound = true;
// SelectFileDialog's Save: the archiver is chosen among existing files.
constexpr bool OpenExistingFile = false;
// AddColumn's Sortable and OwnDraw: every column sorts and is drawn as text.
constexpr bool SortableColumn = true;
constexpr bool TextColumn = false;

TMenuItem* AddItem(TMenuItem* Parent, const char* Name, const char* Caption, int Tag = 0) {
    TMenuItem* Item = Parent->Add(Caption);
    Item->SetName(Name);
    Item->Tag = Tag;
    return Item;
}

void ShowProgress() {
    if (MainWindowServices().ShowStatusWindow) MainWindowServices().ShowStatusWindow();
}
void CloseProgress() {
    if (MainWindowServices().CloseStatusWindow) MainWindowServices().CloseStatusWindow();
}
void SetProgressMax(int Max) {
    if (MainWindowServices().SetStatusMax) MainWindowServices().SetStatusMax(Max);
}
void SetProgress(int Progress) {
    if (MainWindowServices().SetStatusProgress) MainWindowServices().SetStatusProgress(Progress);
}
void SetProgressBytes(S8 Bytes, S8 Length) {
    if (MainWindowServices().SetStatusBytes) MainWindowServices().SetStatusBytes(Bytes, Length);
}
// Runs that show the progress window; its Stop concerns them only.
int ProgressRuns = 0;

bool StopPressed() {
    return ProgressRuns > 0 && MainWindowServices().StopRequested && MainWindowServices().StopRequested();
}

std::string DateTimeCell(TDateTime Value) {
    return Value == 0 ? std::string() : DateTimeToText(Value, 0, ofLocale);
}

// A disabled row's version is never fetched: its status says so, not "Error".
const std::string& StatusCell(const TMyApplication& A) {
    if (A.UpdateMode == umDisabled && (A.Status == asError || A.Status == asUnknown))
        return UpdateModeNames()[umDisabled];
    return ApplicationStatusNames()[A.Status];
}

std::string NameWithoutFolderAndExt(const std::string& Path) {
    const std::string::size_type Slash = Path.rfind('/');
    return RemoveFileExt(Slash == std::string::npos ? Path : Path.substr(Slash + 1));
}

// "Update" and "Force Update" install only rows in mode Manual or Auto; a new row is Unknown.
void ReportModesNotUpdated(std::vector<TUpdateMode> Modes) {
    std::sort(Modes.begin(), Modes.end());
    TArrayOfString Names;
    for (TUpdateMode Mode : Modes) Names.push_back(UpdateModeNames()[Mode]);
    const std::string Which = Names.size() == 1 ? "mode %1 is" : "modes %1 and %2 are";
    ReportMessageParams(mlInformation,
                        "No selected application can be updated: " + Which +
                            " never updated. Choose Update Mode, then Manual or Auto, in the row menu.",
                        Names);
}

// Counts a run or reload that processes messages, so the commands cannot nest; Changed follows
// each change of the count.
class TRunGuard {
public:
    // A Stop of an earlier run does not reach this one, nor what follows it.
    TRunGuard(int& Count, std::function<void()> Changed) : FCount(Count), FChanged(std::move(Changed)) {
        if (FCount++ == 0) RunCancel().Reset();
        FChanged();
    }
    ~TRunGuard() {
        if (--FCount == 0) RunCancel().Reset();
        FChanged();
    }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

private:
    int& FCount;
    std::function<void()> FChanged;
};

// Whether a command shows the progress window (with its Stop button) while it runs.
enum class TProgressWindow { None, Shown };

// The busy cursor for a command; restored with the end-of-work sound also
// after an exception.
class TBusyCursor {
public:
    explicit TBusyCursor(TProgressWindow Progress) : FWithStatus(Progress == TProgressWindow::Shown) {
        SetBusyCursor(HourGlassCursor);
        if (!FWithStatus) return;
        ++ProgressRuns;
        ShowProgress();
    }
    ~TBusyCursor() {
        if (FWithStatus) {
            CloseProgress();
            --ProgressRuns;
        }
        ResetCursor(WithEndSound);
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FWithStatus;
};

} // namespace

TfMain::TfMain(TComponent* Owner) : TDForm(Owner) {
    SetName("fMain");
    SetCaption("Renovo");
    SetPosition(poDesigned);
    SetBounds(234, 111, 368, 323);

    MainMenu1 = Make<TMainMenu>();
    MainMenu1->SetName("MainMenu1");
    File1 = AddItem(MainMenu1->Items(), "File1", "File");
    UpdateAll1 = AddItem(File1, "UpdateAll1", "Update All");
    UpdateOnStartup1 = AddItem(File1, "UpdateOnStartup1", "Update On Startup");
    Options1 = AddItem(MainMenu1->Items(), "Options1", "Options");
    EditApplications1 = AddItem(Options1, "EditApplications1", "Edit Applications...");
    EditApplications1->Visible = false;
    SelectUnpacker1 = AddItem(Options1, "SelectUnpacker1", "Select Unpacker...");
    CustomWebAddress1 = AddItem(Options1, "CustomWebAddress1", "Custom Web Address...");
    Help1 = AddItem(MainMenu1->Items(), "Help1", "Help");

    MenuBar1 = Make<TMenuBar>();
    MenuBar1->SetName("MenuBar1");
    MenuBar1->SetParent(this);
    MenuBar1->SetMenu(MainMenu1);

    PanelTool = Make<TPanel>();
    PanelTool->SetName("PanelTool");
    PanelTool->SetBevelOuter(bvNone);
    PanelTool->SetParent(this);

    PopupMenu1 = Make<TPopupMenu>();
    PopupMenu1->SetName("PopupMenu1");
    TMenuItem* Root = PopupMenu1->Items();
    Update1 = AddItem(Root, "Update1", "Update");
    Update1->Default = true;
    ForceUpdate1 = AddItem(Root, "ForceUpdate1", "Force Update", ForceUpdateTag);
    UpdateMode1 = AddItem(Root, "UpdateMode1", "Update Mode");
    Unknown1 = AddItem(UpdateMode1, "Unknown1", "Unknown", umUnknown);
    Disabled1 = AddItem(UpdateMode1, "Disabled1", "Disabled", umDisabled);
    Manual1 = AddItem(UpdateMode1, "Manual1", "Manual", umManual);
    Auto1 = AddItem(UpdateMode1, "Auto1", "Auto", umAuto);
    N1 = AddItem(Root, "N1", "-");
    Run1 = AddItem(Root, "Run1", "Run...");
    N2 = AddItem(Root, "N2", "-");
    ReloadVersions1 = AddItem(Root, "ReloadVersions1", "Reload Versions");
    ReloadLocalVersion1 = AddItem(Root, "ReloadLocalVersion1", "Reload Local Version");
    ReloadRemoteVersion1 = AddItem(Root, "ReloadRemoteVersion1", "Reload Remote Version");
    N3 = AddItem(Root, "N3", "-");
    Add1 = AddItem(Root, "Add1", "Add...");
    Delete1 = AddItem(Root, "Delete1", "Delete...");
    Delete1->ShortCut = VK_DELETE;
    for (TMenuItem* Hidden : {N3, Add1, Delete1}) Hidden->Visible = false;

    // Only the grid may be painted when it covers the whole client area.
    FStartupTimer = Make<TTimer>();
    FStartupTimer->SetEnabled(false);
    FStartupTimer->SetInterval(300);
    FStartupTimer->OnTimer = [this](TObject*) {
        FStartupTimer->SetEnabled(false);
        if (FStartup == TStartup::Waiting) QueueStartupCheck();
    };

    DView1 = Make<TDView>();
    DView1->SetName("DView1");
    DView1->SetParent(this);
    DView1->SetZoom(1);
    DView1->SetEnableZoom(true);
    DView1->SetDisplayMode(dmCustom);

    OpenDialog1 = [this](std::string& FileName, const std::string& Title) {
        return SelectFileDialog(FileName, Title, OpenDialog1Filter, OpenExistingFile);
    };

    const auto Bind = [this](void (TfMain::*Handler)(TObject*)) {
        return [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    };
    // One action per command: the menus, the Del key and the tool buttons all ask it whether
    // the command may run now, so none of them acts on a state that another left behind.
    const auto Link = [this](std::initializer_list<TMenuItem*> Items, void (TfMain::*Handler)(TObject*),
                             std::function<bool()> Rule) {
        auto* Action = Make<TAction>();
        if (Handler) Action->OnExecute = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
        Action->OnUpdate = std::move(Rule);
        for (TMenuItem* Item : Items) Item->SetAction(Action);
    };
    const auto Idle = [this] { return !Running(); };
    const auto OnRows = [this] { return !Running() && !SelectedIndexes().empty(); };
    Link({UpdateAll1}, &TfMain::UpdateAll1Click, Idle);
    UpdateOnStartup1->OnClick = Bind(&TfMain::UpdateOnStartup1Click);
    EditApplications1->OnClick = Bind(&TfMain::EditApplications1Click);
    SelectUnpacker1->OnClick = Bind(&TfMain::SelectUnpacker1Click);
    Link({CustomWebAddress1}, &TfMain::CustomWebAddress1Click, Idle);
    Link({Update1}, &TfMain::Update1Click, OnRows);
    Link({ForceUpdate1}, &TfMain::Update1Click, OnRows);
    Link({UpdateMode1}, nullptr, OnRows);
    Link({Unknown1, Disabled1, Manual1, Auto1}, &TfMain::Unknown1Click, OnRows);
    Link({Run1}, &TfMain::Run1Click, OnRows);
    Link({ReloadVersions1}, &TfMain::ReloadVersions1Click, OnRows);
    Link({ReloadLocalVersion1}, &TfMain::ReloadLocalVersion1Click, OnRows);
    Link({ReloadRemoteVersion1}, &TfMain::ReloadRemoteVersion1Click, OnRows);
    Link({Add1}, &TfMain::Add1Click, Idle);
    Link({Delete1}, &TfMain::Delete1Click, OnRows);
    PopupMenu1->OnPopup = Bind(&TfMain::PopupMenu1Popup);

    // Rows follow the list also when a table was reloaded after an outside change.
    DView1->OnGetRowCount = [](TObject*) { return static_cast<int>(Applications().size()); };
    DView1->OnGetData = [this](TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect) {
        DView1GetData(Sender, Data, ColIndex, RowIndex, Rect);
    };
    DView1->PopupMenu = PopupMenu1;
    DView1->OnKeyDown = [this](TObject*, std::uint16_t& Key, TShiftState Shift) {
        if (Key == VK_DELETE && Shift == 0 && Delete1->IsEnabled()) {
            Key = 0;
            Delete1->Click();
        }
    };
    OnCreate = Bind(&TfMain::FormCreate);
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

TfMain::~TfMain() {
    *FAlive = false;
    if (FLanguageHandle) RemoveLanguageChangeHandler(FLanguageHandle);
    SetProgressHooks({});
    SetPackageProgressHook({});
    SetTableReloadHook({});
}

void TfMain::Resize() {
    TDForm::Resize();
    const int BarHeight = MenuBar1->BarHeight();
    MenuBar1->SetBounds(0, 0, std::max(ClientWidth(), 1), BarHeight);
    // The tool bar takes room only once the frame has given it buttons.
    const int ToolHeight = PanelTool->ControlCount() > 0 ? 22 : 0;
    PanelTool->SetVisible(ToolHeight > 0);
    PanelTool->SetBounds(0, BarHeight, std::max(ClientWidth(), 1), std::max(ToolHeight, 1));
    const int Top = BarHeight + ToolHeight;
    DView1->SetBounds(0, Top, std::max(ClientWidth(), 1), std::max(ClientHeight() - Top, 1));
}

void TfMain::Showing() {
    TDForm::Showing();
    if (FStartup == TStartup::Waiting) FStartupTimer->SetEnabled(true);
    // The frame may have added its items since the bar was set up.
    MenuBar1->SetMenu(MainMenu1);
    Resize();
}

void TfMain::Paint(const TDeviceContext& DC) {
    TDForm::Paint(DC);
    // The first paint: the window is on the screen, so the check may begin.
    if (FStartup == TStartup::Waiting) QueueStartupCheck();
}

void TfMain::QueueStartupCheck() {
    FStartup = TStartup::Queued;
    QueueMainThreadCall([this, Alive = std::weak_ptr<bool>(FAlive)] {
        const std::shared_ptr<bool> Living = Alive.lock();
        if (Living && *Living) RunStartupCheck();
    });
}

void TfMain::RunStartupCheck() {
    if (FStartup != TStartup::Queued) return;
    // A command that processes messages came first: the check follows it.
    if (Running()) {
        FStartup = TStartup::Waiting;
        FStartupTimer->SetEnabled(true);
        return;
    }
    FStartup = TStartup::Done;
    const std::vector<U8> Keys = std::move(FStartupKeys);
    FStartupKeys.clear();
    ReloadRemoteVersionsOf(Keys, [this] {
        FitNewColumns();
        RefreshGrid();
    });
}

void TfMain::LanguageChanged() {
    // Captions and cell texts changed their widths.
    FitNewColumns();
    RefreshGrid();
}

void TfMain::FormCreate(TObject*) {
    SetBackground(baNone);
    OwnerDrawMenu(PopupMenu1);
    OpenDialog1Filter = ExecutableFilesFilter() + "|" + AllFilesFilter();
    SetProgressHooks({SetProgressMax, SetProgress, StopPressed});
    SetPackageProgressHook(SetProgressBytes);
    SetTableReloadHook([this](const TTableReload& Reload) { ReloadTable(Reload); });

    for (const char* Caption : {"#", "Id", "Name", "Executable File Name", "Local Version", "Remote Version",
                                "Update Mode", "Web", "Status", "Packed Size", "Last Updated", "Created"})
        DView1->AddColumn(Caption, 0, taLeftJustify, SortableColumn, TextColumn);
    RWOptions(ReadOptions);
    for (const TColumn& Column : DView1->Columns()) FAutoWidth.push_back(Column.Width == 0);
    Resize();

    UpdateOnStartup1->Checked = IsRunAtStartup(AutoUpdateStartParams);

    DView1->SetRowCount(static_cast<int>(Applications().size()));
    DView1->SelectAll();
    // What an interrupted run left is completed or undone before any version is read.
    RecoverInterruptedInstalls();
    ReloadLocalVersions();
    FitNewColumns();
    RefreshGrid();
    // The published versions follow once the window shows (first paint).
    FStartupKeys = SelectedKeys();
    FStartup = TStartup::Waiting;
    FLanguageHandle = AddLanguageChangeHandler([this] { LanguageChanged(); });
}

void TfMain::FormCloseQuery(TObject*, bool& CanClose) {
    RWOptions(SaveOptions);
    CanClose = true;
}

void TfMain::RWOptions(bool Save) {
    RWCoreOptions(Save);
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWFormPos(this, Save);
    DView1->Serialize(*Ini, Save);
}

void TfMain::DView1GetData(TObject*, std::string& Data, int ColIndex, int RowIndex, const TRect&) {
    const std::vector<TMyApplication>& List = Applications();
    if (RowIndex < 0 || RowIndex >= static_cast<int>(List.size())) return;
    const TMyApplication& A = List[static_cast<std::size_t>(RowIndex)];
    switch (ColIndex) {
    case 0: Data = IntegerToText(RowIndex + 1, ofLocale); break;
    case 1: Data = IntegerToText(A.Id, ofLocale); break;
    case 2: Data = A.Name; break;
    case 3: Data = A.ExeFileName; break;
    case 4: Data = ProjectVersionToText(A.LocalVersion); break;
    case 5: Data = ProjectVersionToText(A.RemoteVersion); break;
    case 6: Data = TranslateText(UpdateModeNames()[A.UpdateMode]); break;
    case 7: Data = A.Web; break;
    case 8: Data = TranslateText(StatusCell(A)); break;
    case 9: Data = ByteSizeToText(A.Size, ofLocale); break;
    case 10: Data = DateTimeCell(A.Updated); break;
    case 11: Data = DateTimeCell(A.Created); break;
    default: break;
    }
}

std::vector<int> TfMain::SelectedIndexes() const {
    std::vector<int> Rows;
    const TArrayOfBG& Selected = DView1->SelectedRows();
    const std::size_t Count = std::min(Selected.size(), Applications().size());
    for (std::size_t I = 0; I < Count && static_cast<int>(I) < DView1->RowCount(); ++I)
        if (Selected[I]) Rows.push_back(static_cast<int>(I));
    return Rows;
}

std::vector<U8> TfMain::SelectedKeys() const {
    std::vector<U8> Keys;
    for (int Row : SelectedIndexes()) Keys.push_back(ApplicationKey(Applications()[static_cast<std::size_t>(Row)]));
    return Keys;
}

void TfMain::ReloadTable(const TTableReload& Reload) {
    const std::vector<U8> Keys = SelectedKeys();
    Reload();
    DView1->SetRowCount(static_cast<int>(Applications().size()));
    DView1->DeselectAll();
    const std::vector<TMyApplication>& List = Applications();
    for (std::size_t I = 0; I < List.size(); ++I)
        if (std::find(Keys.begin(), Keys.end(), List[I].Key) != Keys.end()) {
            const int Position = DView1->RowPosition(static_cast<int>(I));
            if (Position >= 0) DView1->SelectRow(Position);
        }
    RefreshGrid();
}

void TfMain::RefreshGrid() {
    DView1->DataChanged();
    DView1->Invalidate();
}

void TfMain::FitNewColumns() {
    // Columns without a saved width fit their caption and texts.
    for (int C = 0; C < DView1->ColumnCount() && C < static_cast<int>(FAutoWidth.size()); ++C) {
        if (!FAutoWidth[static_cast<std::size_t>(C)]) continue;
        S4 Width = DView1->CellWidth(DView1->Columns()[static_cast<std::size_t>(C)].Caption);
        for (int R = 0; R < static_cast<int>(Applications().size()); ++R) {
            std::string Text;
            DView1GetData(DView1, Text, C, R, {});
            Width = std::max(Width, DView1->CellWidth(Text));
        }
        DView1->SetColumnWidth(C, Width);
    }
}

void TfMain::ReloadLocalVersions() {
    const TReloadHold Hold;
    for (U8 Key : SelectedKeys())
        if (TMyApplication* A = FindApplicationByKey(Key)) ReloadLocalVersion(*A);
}

void TfMain::ReloadRemoteVersions() {
    ReloadRemoteVersionsOf(SelectedKeys());
}

void TfMain::ReloadRemoteVersionsOf(const std::vector<U8>& Keys, const std::function<void()>& Settled) {
    TRunGuard Guard(FRunning, [this] { RunningChanged(); });
    const TReloadHold Hold;
    // The rows' servers are asked together; each row shows its result as it arrives, and the
    // failures follow in one message in the rows' order (a lone row's in its own), once the grid
    // shows every answer.
    ReloadRemoteVersionsTogether(
        Keys, [&](U8, const std::string&) { RefreshGrid(); }, TRemoteFailures::Gathered,
        [&] {
            RefreshGrid();
            if (Settled) Settled();
        });
    RefreshGrid();
    // The status file is written a few times a second while the rows come in, and once at the end.
    FlushLastStatus();
}

void TfMain::RunningChanged() {
    // The commands that would start another run wait for this one; the bar shows it at once.
    UpdateActionLinks(MainMenu1->Items());
    MenuBar1->Invalidate();
}

void TfMain::PopupMenu1Popup(TObject*) {
    // The items' actions decide; their fields follow for what reads them.
    UpdateActionLinks(PopupMenu1->Items());
}

void TfMain::UpdateAll1Click(TObject*) {
    if (Running()) return;
    TRunGuard Guard(FRunning, [this] { RunningChanged(); });
    {
        TBusyCursor Busy(TProgressWindow::Shown);
        UpdateAutoApplications();
    }
    RefreshGrid();
}

void TfMain::UpdateOnStartup1Click(TObject*) {
    // The entry of its own: the frame's "Run After Start Up" keeps another.
    if (IsRunAtStartup(AutoUpdateStartParams))
        UnregisterRunAtStartup(AutoUpdateStartParams);
    else
        // The desktop's list of logon programs shows it beside the frame's own entry.
        RegisterRunAtStartup(AutoUpdateStartParams, TranslateText("%1 (update at logon)"));
    UpdateOnStartup1->Checked = IsRunAtStartup(AutoUpdateStartParams);
}

void TfMain::EditApplications1Click(TObject*) {
    ShellOpen(UserApplicationsFileName());
}

void TfMain::SelectUnpacker1Click(TObject*) {
    TFileName FileName = UnpackerFileName();
    if (OpenDialog1(FileName, "Select Unpacker Executable")) UnpackerFileName() = FileName;
}

void TfMain::CustomWebAddress1Click(TObject*) {
    if (Running() || !MainWindowServices().GetStr) return;
    std::string Address = WebAddress();
    if (!MainWindowServices().GetStr("Custom Web Address", Address, DefaultWebAddress())) return;
    WebAddress() = Address;
    ReloadRemoteOfSelected();
}

void TfMain::Update1Click(TObject* Sender) {
    if (Running()) return;
    const auto* Item = dynamic_cast<const TComponent*>(Sender);
    const TUpdateKind Kind = Item && Item->Tag == ForceUpdateTag ? TUpdateKind::Forced : TUpdateKind::IfOlder;
    // The rows chosen now are the rows updated, whatever the list does meanwhile.
    const std::vector<U8> Keys = SelectedKeys();
    TRunGuard Guard(FRunning, [this] { RunningChanged(); });
    // The modes of the selected rows when none of them may be updated, said once the run is over.
    std::vector<TUpdateMode> BlockingModes;
    {
        TBusyCursor Busy(TProgressWindow::Shown);
        // Declared after the busy cursor: a waiting reload runs before the progress window goes.
        const TReloadHold Hold;
        SetProgress(0);
        ReloadRemoteVersionsOf(Keys);

        std::vector<U8> Rows;
        bool AnyUpdatable = false;
        for (U8 Key : Keys) {
            const TMyApplication* A = FindApplicationByKey(Key);
            if (!A) continue;
            if (A->UpdateMode != umManual && A->UpdateMode != umAuto) {
                if (std::find(BlockingModes.begin(), BlockingModes.end(), A->UpdateMode) == BlockingModes.end())
                    BlockingModes.push_back(A->UpdateMode);
                continue;
            }
            AnyUpdatable = true;
            if (Kind == TUpdateKind::Forced || CompareProjectVersions(A->LocalVersion, A->RemoteVersion) == -1)
                Rows.push_back(Key);
        }
        if (AnyUpdatable) BlockingModes.clear();
        SetProgressMax(static_cast<int>(Rows.size()));
        SetProgress(0);
        int Done = 0;
        for (U8 Key : Rows) {
            // A Stop during the reload: no update begins, and every row stays as it was.
            if (RunStopped()) break;
            if (TMyApplication* A = FindApplicationByKey(Key)) UpdateApplication(*A, Kind);
            if (TMyApplication* A = FindApplicationByKey(Key)) ReloadLocalVersion(*A);
            RefreshGrid();
            SetProgress(++Done);
            Application().ProcessMessages();
            if (RunStopped()) break;
        }
    }
    if (!BlockingModes.empty()) ReportModesNotUpdated(BlockingModes);
}

void TfMain::Unknown1Click(TObject* Sender) {
    if (Running()) return;
    const auto* Item = dynamic_cast<const TComponent*>(Sender);
    if (!Item || Item->Tag < umUnknown || Item->Tag > umAuto) return;
    const TReloadHold Hold;
    for (U8 Key : SelectedKeys())
        if (TMyApplication* A = FindApplicationByKey(Key)) A->UpdateMode = static_cast<TUpdateMode>(Item->Tag);
    RefreshGrid();
    WriteLastStatus(LastStatusFileName());
}

void TfMain::Run1Click(TObject*) {
    for (U8 Key : SelectedKeys())
        if (const TMyApplication* A = FindApplicationByKey(Key)) ShellRun(ExpandPath(A->ExeFileName));
}

void TfMain::ReloadRemoteOfSelected() {
    TBusyCursor Busy(TProgressWindow::None);
    ReloadRemoteVersions();
}

void TfMain::ReloadVersions1Click(TObject*) {
    if (Running()) return;
    TBusyCursor Busy(TProgressWindow::None);
    const std::vector<U8> Keys = SelectedKeys();
    ReloadLocalVersions();
    ReloadRemoteVersionsOf(Keys);
}

void TfMain::ReloadLocalVersion1Click(TObject*) {
    if (Running()) return;
    ReloadLocalVersions();
    RefreshGrid();
}

void TfMain::ReloadRemoteVersion1Click(TObject*) {
    if (Running()) return;
    ReloadRemoteOfSelected();
}

void TfMain::Add1Click(TObject*) {
    if (Running()) return;
    std::string FileName;
    if (!OpenDialog1(FileName, TranslateText("Add Executable Application"))) return;
    TMyApplication A;
    A.ExeFileName = FileName;
    A.Name = NameWithoutFolderAndExt(FileName);
    A.InternalName = A.Name;
    A.Created = LocalNow();
    const U8 Key = ApplicationKey(A);
    const TReloadHold Hold;
    Applications().push_back(std::move(A));
    if (TMyApplication* Added = FindApplicationByKey(Key)) ReloadVersions(*Added);
    DView1->SetRowCount(static_cast<int>(Applications().size()));
    RefreshGrid();
}

void TfMain::Delete1Click(TObject*) {
    if (Running()) return;
    // The rows the user chose, before the question lets a table reload in.
    const std::vector<U8> Keys = SelectedKeys();
    if (Keys.empty()) return;
    const TReloadHold Hold;
    const int Count = static_cast<int>(Keys.size());
    const std::string Question = "Delete " + IntegerToText(Count, ofLocale) + " item" + (Count == 1 ? "" : "s") + "?";
    if (AskConfirmation(Question, {dbYes, dbNo}) != dbYes) return;
    std::vector<TMyApplication>& List = Applications();
    for (U8 Key : Keys)
        if (TMyApplication* A = FindApplicationByKey(Key)) A->Status = asDeleteMe;
    std::erase_if(List, [](const TMyApplication& A) { return A.Status == asDeleteMe; });
    DView1->SetRowCount(static_cast<int>(List.size()));
    // The flags belonged to the removed rows' positions.
    DView1->DeselectAll();
    RefreshGrid();
}
