#pragma once

// The splash window: a borderless, stay-on-top picture with the product name
// and version, the release date and the author, shown while a program starts.
// Its window fades out once two seconds have passed (or at once on a click or
// a mouse move of 16 pixels), and every close goes through that fade. No
// message of the program is ever under it: before one shows, the splash closes
// at once.

#include "base/uProjectInfo.h"
#include "base/uTypes.h"
#include "controls/uDForm.h"

#include <functional>
#include <string>

class TTimer;
class TSplashPicture;

enum TSplashState : U1 { stWait, stClosing };

class TfSplash : public TDForm {
public:
    explicit TfSplash(TComponent* owner);
    ~TfSplash() override;

    TTimer* Timer1 = nullptr;

    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);

    void StartClosing();
    // Builds the picture with its texts for a work area of that size and sizes
    // the client area to it (the back bitmap holds it).
    void MakePicture(const std::string& FileName, int AreaWidth, int AreaHeight);

    TSplashState State() const { return FState; }
    S8 StartTime() const { return FStartTime; }
    int MoveCount() const { return FMoveCount; }

    // The texts drawn on the last picture.
    std::string TitleText;
    std::string ReleaseText;
    std::string AuthorText;

private:
    friend void ShowSplashPicture(const std::string& FileName);
    friend void HideSplash(bool Immediately);

    TSplashPicture* FPicture = nullptr;
    int FFirstX = 0;
    int FFirstY = 0;
    int FMoveCount = 0;
    TSplashState FState = stWait;
    S8 FStartTime = 0;
    int FMessageHandler = 0;
};

// With Busy the hourglass shows over every window first; the picture is the
// first "Logo." file found in the "Graphics" folder, else a generated one.
void ShowSplash(bool Busy);
void ShowSplashPicture(const std::string& FileName);
// Nothing without a visible splash. Immediately closes it at once; otherwise
// the fade starts now when two seconds have passed since it was shown.
void HideSplash(bool Immediately);

// The logo file ShowSplash shows, empty when there is none.
std::string SplashLogoFile();
// The visible or fading splash, nullptr when there is none.
TfSplash* Splash();

// Milliseconds of the tick count the splash times itself with, and the source
// of its product texts; tests replace them.
std::function<S8()>& SplashTickCount();
std::function<std::string(TProjectInfoName)>& SplashProjectInfo();
