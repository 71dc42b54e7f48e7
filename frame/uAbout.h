#pragma once

// The About window: an animated picture made from the program's logo over a
// moving pattern, and a grid with either the program's version information or
// its run statistics. The unit also gives the Help menu its two page commands.

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "graphics/uDBitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDImage;
class TDButton;
class TDView;
class TDTimer;
class TDIniFile;

// One spark of the picture: position, remaining life and colour.
struct TSpark {
    S4 X = 0;
    S4 Y = 0;
    S4 Life = 0;
    S4 Color = 0;
};

class TfAbout : public TDForm {
public:
    explicit TfAbout(TComponent* owner);
    ~TfAbout() override;

    TDImage* ImageAbout;
    TDButton* ButtonVersionInfo;
    TDButton* ButtonStatistics;
    TDView* DViewAbout;
    TDButton* ButtonSysInfo;
    TDButton* ButtonMemoryStatus;
    TDButton* ButtonOk;
    TDTimer* Timer1;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonSysInfoClick(TObject* Sender);
    void ButtonMemoryStatusClick(TObject* Sender);
    // Both view buttons: the view by the button's Tag.
    void ButtonXClick(TObject* Sender);
    void ImageAboutMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageAboutFill(TObject* Sender);
    void DTimer1Timer(TObject* Sender);
    void DViewAboutGetData(TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect);

    // The logo from the file (an empty name or a picture that cannot be read
    // gives the generated one).
    void LoadFile(const TFileName& FileName);
    void InitView();

    // 0 version information, 1 run statistics.
    int ViewInfo() const { return FViewInfo; }
    // Pattern and rotation variant, 0..14, and the logo's blend strength, 0..16.
    U1 Typ() const { return FTyp; }
    U1 Effect() const { return FEffect; }
    const TDBitmap* BmpAbout() const { return FBmpAbout.get(); }
    // The indexes of the project-information values that are not empty.
    const std::vector<int>& UsedValues() const { return FUsedValues; }

private:
    void AddSpark();
    void GeneratedPicture();
    void RWPosition(bool Save);

    U1 FEffect = 0;
    U1 FTyp = 0;
    bool FReset = false;
    std::unique_ptr<TDBitmap> FBmpAbout;
    int FViewInfo = 0;
    std::vector<int> FUsedValues;
    bool FRegistered = false;
    TDIniFile* FRegisteredIni = nullptr;
};

// The window while it exists (nullptr before the first ShowAbout and after it
// was freed).
TfAbout* AboutWindow();
// FindLogoFile, then ShowAboutFile.
void ShowAbout(TForm* Owner, bool Modal);
// Creates the window when there is none and loads the picture. Modal: shown
// modally and freed; otherwise kept on top, modeless.
void ShowAboutFile(TForm* Owner, const TFileName& FileName, bool Modal);
// The first existing GraphDir + Name + "." + png, gif, jpg, jpeg or ico; empty when none.
TFileName FindPictureFile(const std::string& Name);
// "Logo", else the program's internal name.
TFileName FindLogoFile();
TFileName LocalHelpFileName();
void OpenLocalHelp();
void OpenWebPage();

// Where the sparks of the picture are now, in its pixels (for tests).
std::vector<TPoint> AboutSparks();

// Opens the memory status window owned by the About window (the window's
// hidden Memory Status button) in place of the memory status unit's own.
using TMemoryStatusHook = std::function<void(TForm* Owner)>;
void SetMemoryStatusHook(TMemoryStatusHook Hook);
