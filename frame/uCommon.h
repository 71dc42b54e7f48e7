#pragma once

// The common frame of a library program: its start and end around the
// program's own work, the File, Options and Help items that every main menu
// gets, the nine global options and the program's shortcuts.
//
// CommonCreate runs before the program's own start-up, CommonForm once the
// main window exists, CommonFree after the message loop. A Minimal start (a
// run without windows, such as Renovo's automatic update) creates only the
// options file and the translation dictionary.
//
// The frame gives the base window, the button and the owner-drawn menus their
// two background options (GetBackgroundTexture and GetBackgroundColor of
// controls/uDForm.h) from the global options at its start.

#include "base/uTypes.h"
#include "frame/uOptions.h"
#include "platform/ui/Component.h"

#include <functional>
#include <string>

class TComponent;
class TForm;
class TMenu;
class TMenuItem;

enum TGlobalOption : U1 {
    goStartMenuIcon,
    goDesktopIcon,
    goQuickLaunchIcon,
    goRunAfterStartUp,
    goShowSplashScreenWhenApplicationStarts,
    goWindowBackgroundTexture,
    goWindowBackgroundColor,
    goAutomaticallyCheckForUpdate,
    goCheckForUpdateDaysPeriod
};
inline constexpr int GlobalOptionCount = goCheckForUpdateDaysPeriod + 1;

// The option table (keys in section "Global Options") and the current values.
TOptions& GlobalOptions();
TParams& GlobalOptionValues();
// When the program last checked its own web version ("Options", "LastUpdate"); 0 is never.
TDateTime& LastUpdate();

class TCommonMenu : public TObject {
public:
    // The frame's settings: old keys taken over, run statistics, the global
    // options and LastUpdate.
    void RWCommon(bool Save);
    // Applies a value changed in the Global Options window at once.
    void GlobalOptionChanged(int OptionIndex);

    void Exit1Click(TObject* Sender);
    void GlobalOptions1Click(TObject* Sender);
    void Sounds1Click(TObject* Sender);
    void ViewIniFile1Click(TObject* Sender);
    void ViewLogFile1Click(TObject* Sender);
    void ViewAllLogFiles1Click(TObject* Sender);
    void LoggingLevelClick(TObject* Sender);
    void WebHomepage1Click(TObject* Sender);
    void LocalHomepage1Click(TObject* Sender);
    void Messages1Click(TObject* Sender);
    void Parameters1Click(TObject* Sender);
    // The verbose self-update check on a thread of its own; the item is
    // disabled meanwhile and every window operation runs on the main thread.
    void CheckForUpdate1Click(TObject* Sender);
    void AboutClick(TObject* Sender);

private:
    friend void AddCommonMenuItems(TMenu* Menu);
    friend bool CommonFree();
    TMenuItem* CheckForUpdate1 = nullptr;
    TMenuItem* LoggingLevel1 = nullptr;
};
TCommonMenu& CommonMenu();

// Adds the common items under the menu's top items named "File1", "Options1"
// and "Help1" (a missing one gets none).
void AddCommonMenuItems(TMenu* Menu);

// Where a shortcut of the program goes: in a folder of its name in the menu's
// applications folder, on the desktop, or on the quick-launch bar (which
// desktops here do not have: nothing is found or written there).
enum class TShortcutKind : U1 { StartMenu, Desktop, QuickLaunch };
enum class TShortcutOp : U1 { Test, Create, Delete };
// The option that keeps whether the shortcut of Kind exists.
TGlobalOption ShortcutOption(TShortcutKind Kind);
inline constexpr TShortcutKind ShortcutKinds[] = {TShortcutKind::StartMenu, TShortcutKind::Desktop,
                                                  TShortcutKind::QuickLaunch};

// The program's shortcut of Kind, named after its product name (its internal
// name when it has none): tests, creates or deletes it (a delete also removes
// the Start menu's folder when it is empty). True only for a test that finds
// the shortcut.
bool ShortcutAction(TShortcutKind Kind, TShortcutOp Op);
// The shortcut file of Kind; empty when the desktop has no such place.
std::string ShortcutFileName(TShortcutKind Kind);
// The name of the program's shortcuts (without extension).
std::string ShortcutProductName();
// The menu entry an install of the program put where the desktop's menu reads it
// (<prefix>/share/applications/<product>/<product>.desktop); empty when there is
// none. It stands for the Start menu shortcut: that is then not written, and a
// test finds it.
std::string InstalledMenuEntry();

// Every form of the application redrawn and recoloured.
void RepaintForms();
// Every form Owner owns (and the forms they own) gets the background colour;
// for the application also every base window that nothing owns (the
// library's own windows).
void RecolorForms(TComponent* Owner);

// The start's automatic check is on and its period has passed since LastUpdate (a LastUpdate after
// Now counts as no check).
bool UpdateCheckDue(TDateTime Now);

// The command line the frame reads: the process's own unless set.
std::string& CommonCommandLine();

// The Global Options window as CommonForm opens it on the first run and the
// menu item opens it; tests replace it (an empty hook restores the window).
// A seam: the modal window waits for a person; the first run's other steps are tested without it.
using TGlobalOptionsWindow = std::function<void()>;
void SetGlobalOptionsWindow(TGlobalOptionsWindow Window);

// CommonCreate's Minimal: a run without windows, or the start of a window program.
inline constexpr bool MinimalStart = true;
inline constexpr bool WindowStart = false;
void CommonCreate(bool Minimal);
// Form is the main window (nullptr: the application's main form). The start's
// quiet self-update check, when due, runs from the message loop after the
// window's first paint (or once the shown window stays minimized), once per start.
void CommonForm(TForm* Form);
// The program's message loop has ended (the program calls it at once): a new
// start no longer hands over to this instance but waits for its end, what the
// end reports (a file that could not be saved) goes to standard error as well
// as to the message window, and the main window goes (its settings written
// into the options file), so the program can save its own state after it.
// Once per start: CommonFree does it when the program has not.
void CommonLoopEnded();
// The end, after CommonLoopEnded: every transfer under way stops, the windows
// leave the screen, and then the frame's threads are waited for and its
// objects freed. False when the options file could not be saved (reported).
bool CommonFree();
