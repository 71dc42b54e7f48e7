#pragma once

// Renovo's window: the grid of all managed applications with their versions,
// modes and status, the main menu for the whole table and the program's
// options, and the popup menu that acts on the selected rows.

#include "controls/uDForm.h"
#include "controls/uDView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"
#include "renovo/uCore.h"
#include "renovo/uRunWait.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parameters of File > Update On Startup's logon entry (the automatic run).
inline constexpr const char* AutoUpdateStartParams = "-AutoUpdate";

// The progress window of an update run and the text input dialog the window
// uses: the frame's own at first; tests replace them (an empty entry does nothing).
struct TMainWindowServices {
    // Shows the progress window and clears its stop flag.
    std::function<void()> ShowStatusWindow;
    std::function<void()> CloseStatusWindow;
    std::function<void(int Max)> SetStatusMax;
    std::function<void(int Progress)> SetStatusProgress;
    // The progress window's Stop button was pressed.
    std::function<bool()> StopRequested;
    // Edits Value in a one-line text window; True on OK.
    std::function<bool(const std::string& Caption, std::string& Value, const std::string& DefaultValue)> GetStr;
    // The package download under way: Bytes of Length (-1: none declared); Bytes -1 when it ended.
    std::function<void(S8 Bytes, S8 Length)> SetStatusBytes;
};
TMainWindowServices& MainWindowServices();

// Enables or disables a menu item and everything below it.
void EnableMenuTree(TMenuItem* Item, bool Enabled);

class TfMain : public TDForm {
public:
    explicit TfMain(TComponent* Owner);
    ~TfMain() override;

    TMainMenu* MainMenu1;
    TMenuBar* MenuBar1;
    // The frame puts the tool buttons of the menu's pictured items here.
    TPanel* PanelTool;
    TMenuItem* File1;
    TMenuItem* UpdateAll1;
    TMenuItem* UpdateOnStartup1;
    TMenuItem* Options1;
    TMenuItem* EditApplications1;
    TMenuItem* SelectUnpacker1;
    TMenuItem* CustomWebAddress1;
    TMenuItem* Help1;

    TPopupMenu* PopupMenu1;
    TMenuItem* Update1;
    TMenuItem* ForceUpdate1;
    TMenuItem* UpdateMode1;
    TMenuItem* Unknown1;
    TMenuItem* Disabled1;
    TMenuItem* Manual1;
    TMenuItem* Auto1;
    TMenuItem* N1;
    TMenuItem* Run1;
    TMenuItem* N2;
    TMenuItem* ReloadVersions1;
    TMenuItem* ReloadLocalVersion1;
    TMenuItem* ReloadRemoteVersion1;
    TMenuItem* N3;
    TMenuItem* Add1;
    TMenuItem* Delete1;

    TDView* DView1;

    // The open-file dialog of the unpacker and of new applications, on a
    // stored path: on confirmation FileName is the choice in the short form.
    // Replaceable (tests).
    std::function<bool(std::string& FileName, const std::string& Title)> OpenDialog1;
    std::string OpenDialog1Filter;

    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void DView1GetData(TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect);
    void PopupMenu1Popup(TObject* Sender);

    void UpdateAll1Click(TObject* Sender);
    void UpdateOnStartup1Click(TObject* Sender);
    void EditApplications1Click(TObject* Sender);
    void SelectUnpacker1Click(TObject* Sender);
    void CustomWebAddress1Click(TObject* Sender);
    // "Update", and "Force Update" when the sender's Tag is the force item's.
    void Update1Click(TObject* Sender);
    // The four mode items: the sender's Tag is the mode.
    void Unknown1Click(TObject* Sender);
    void Run1Click(TObject* Sender);
    void ReloadVersions1Click(TObject* Sender);
    void ReloadLocalVersion1Click(TObject* Sender);
    void ReloadRemoteVersion1Click(TObject* Sender);
    void Add1Click(TObject* Sender);
    void Delete1Click(TObject* Sender);

    void RWOptions(bool Save);
    void ReloadLocalVersions();
    // The window stays responsive meanwhile (also while a row's version is fetched).
    void ReloadRemoteVersions();

    // The data rows whose selection flag is set, in list order.
    std::vector<int> SelectedIndexes() const;
    // The keys of the selected rows (uCore's ApplicationKey), in list order: a
    // command takes its rows so before it shows a message or processes messages.
    std::vector<U8> SelectedKeys() const;
    // An update run or reload is going on, or a wait (a lock, a status write) serves the window.
    bool Running() const { return FRunning > 0 || RunWaitsUnderWay() > 0; }
    // The published versions of the rows listed at creation are fetched once
    // the window has been drawn, with the window responsive; the failures are
    // reported together in one message, as every command over several rows does.
    bool StartupCheckDone() const { return FStartup == TStartup::Done; }

protected:
    void Resize() override;
    void Showing() override;
    void Paint(const TDeviceContext& DC) override;

private:
    void RefreshGrid();
    void FitNewColumns();
    void ReloadRemoteOfSelected();
    // The rows' failures in one message (uCore's TRemoteFailures::Gathered); Settled runs once every
    // answer is in, before that message.
    void ReloadRemoteVersionsOf(const std::vector<U8>& Keys, const std::function<void()>& Settled = {});
    void RunStartupCheck();
    void RunningChanged();
    void QueueStartupCheck();
    void LanguageChanged();
    // A table reload after an outside change: the grid gets the new row count
    // and texts at once, and the selection follows the rows by key.
    void ReloadTable(const TTableReload& Reload);
    int FRunning = 0;
    enum class TStartup { None, Waiting, Queued, Done };
    TStartup FStartup = TStartup::None;
    std::vector<U8> FStartupKeys;
    // Starts the check when the first paint of the window itself does not come.
    TTimer* FStartupTimer = nullptr;
    // Cleared when the window goes: a queued call must not reach it then.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    int FLanguageHandle = 0;
    // The columns that had no saved width when the window was created.
    std::vector<bool> FAutoWidth;
};
