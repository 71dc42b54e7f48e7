/*
 * Shows one start-up picture window and takes it away again by time, by mouse or on request.
 * ShowSplashPicture creates or reuses the window, has MakePicture compose everything into the back
 * bitmap, and starts the timer; from then on the timer drives two states, a wait and a fade, both
 * measured from FStartTime. Mouse input, a normal close and HideSplash lead to StartClosing or set
 * the closing state themselves, since FormCloseQuery lets a close through only in that state.
 * FormClose then takes the window out of Instance and leaves the freeing to a queued call.
 */
#include "frame/uSplash.h"

#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "evaluator/uInputFormat.h"
#include "frame/uAPI.h"
#include "graphics/uDrawStyle.h"
#include "graphics/uGraph.h"
#include "platform/os/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"

#include <array>
#include <utility>

// Covers the client area: paints the picture and hands the mouse to the window.
class TSplashPicture : public TCustomControl {
public:
    TSplashPicture(TComponent* owner, TfSplash& form) : TCustomControl(owner), FForm(form) {}

protected:
    // Only copies the finished bitmap, so whatever changes the picture must write to the back
    // bitmap and then invalidate this control.
    void Paint(const TDeviceContext& dc) override { FForm.BackBitmap().DrawToDC(dc, 0, 0); }

private:
    TfSplash& FForm;
};

namespace {

constexpr S8 WaitTime = 2000;
constexpr S8 FadeTime = 1500;
constexpr U1 StartAlpha = 240;
constexpr int MoveDistance = 16;

// The shown splash, and one that closed and waits to be freed after its close
// has completed. The holder is first used after the first window exists, so
// it goes at exit before the form registry that the windows leave.
struct TSplashHolder {
    // Owns the window from its creation until FormClose moves it to Closed.
    TComponentPtr<TfSplash> Current;
    TComponentPtr<TfSplash> Closed;
};
TSplashHolder& Holder() {
    static TSplashHolder Held;
    return Held;
}
TfSplash*& Instance() {
    // Does not own the window; FormClose and the destructor both clear it, so a closing window is
    // no longer found here.
    static TfSplash* Window = nullptr;
    return Window;
}
bool& HolderUsed() {
    // Lets FreeClosed ask whether there was a window yet without calling Holder(), which would
    // construct the holder too early.
    static bool Used = false;
    return Used;
}

S8 Now() {
    return SplashTickCount()();
}

std::string Info(TProjectInfoName Name) {
    return SplashProjectInfo()(Name);
}

void FreeClosed() {
    if (HolderUsed()) Holder().Closed.reset();
}

} // namespace

std::function<S8()>& SplashTickCount() {
    static std::function<S8()> Tick = [] { return static_cast<S8>(platform::TickCountMilliseconds()); };
    return Tick;
}

std::function<std::string(TProjectInfoName)>& SplashProjectInfo() {
    static std::function<std::string(TProjectInfoName)> Source = [](TProjectInfoName Name) {
        return GetProjectInfo(Name);
    };
    return Source;
}

TfSplash::TfSplash(TComponent* owner) : TDForm(owner) {
    SetName("fSplash");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetAlphaBlend(true);
    SetCursor(crHourGlass);
    SetClientSize(512, 384);

    FPicture = Make<TSplashPicture>(*this);
    FPicture->SetName("Picture");
    FPicture->SetParent(this);
    FPicture->SetBounds(0, 0, 512, 384);
    FPicture->SetCursor(crHourGlass);
    FPicture->OnMouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) {
        FormMouseMove(Sender, Shift, X, Y);
    };
    FPicture->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        FormMouseDown(Sender, Button, Shift, X, Y);
    };

    Timer1 = Make<TTimer>();
    Timer1->SetName("Timer1");
    Timer1->SetInterval(40);
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    // A message is never under the splash: the splash goes at once.
    FMessageHandler = Application().AddMessageHandler([this] {
        // The comparison keeps a window that has closed but is not freed yet from hiding a newer
        // one.
        if (Instance() == this) HideSplash(true);
    });
}

TfSplash::~TfSplash() {
    // The handler captures this window, so it is removed before anything else goes.
    Application().RemoveMessageHandler(FMessageHandler);
    if (Instance() == this) Instance() = nullptr;
    DestroyComponents();
}

void TfSplash::FormCreate(TObject*) {
    SetBackground(baUser);
}

// Loads the logo or generates a picture, draws the texts on a separate layer of equal size, merges
// the two, and copies the result to the back bitmap. The picture is to fit half the work area each
// way: 1920 by 1040 gives limits of 960 and 520.
void TfSplash::MakePicture(const std::string& FileName, int AreaWidth, int AreaHeight) {
    TDBitmap Picture;
    const int MaxW = AreaWidth / 2;
    const int MaxH = AreaHeight / 2;
    if (!FileName.empty()) {
        Picture.LoadFromFile(FileName);
        int W = Picture.Width();
        int H = Picture.Height();
        if (FitByPowersOfTwo(W, H, MaxW, MaxH) && W > 0 && H > 0) {
            TDBitmap Loaded;
            // Picture is the target of the resize, so its pixels are first copied to serve as the
            // source.
            Loaded.FromBitmap(&Picture);
            Picture.Resize(static_cast<U4>(W), static_cast<U4>(H), &Loaded);
        }
    }
    // A logo that gave no picture at all would leave an invisible window.
    if (Picture.Empty()) {
        int W = 512;
        int H = 384;
        HalveToFit(W, H, MaxW, MaxH);
        // Halving for a tiny work area may reach 0; the bitmap keeps at least one pixel each way.
        Picture.SetSize(std::max(W, 1), std::max(H, 1), clNone);
        Picture.GenerateRGB(gfTriaHorz, {clRed, clGreen, clBlue, clSilver}, ef16);
        Picture.GenerateRGB(gfFade2x, {clWhite, clBlack, clWhite, clBlack}, ef10);
    }
    const int W = Picture.Width();
    const int H = Picture.Height();

    TitleText = Info(piProductName) + " " + Info(piProductVersion);
    ReleaseText = DateToText(ParseDate(Info(piRelease), ifIO), ofLocale);
    const std::string Author = Info(piAuthor);
    AuthorText = Author.empty() ? std::string() : "by " + Author;

    TDBitmap Layer;
    Layer.SetSize(W, H, clSilver);
    TCanvas& Canvas = Layer.Canvas();
    Canvas.Brush.Style = bsClear;
    SaveFont(Canvas.Font);
    Canvas.Font.Name = "Times New Roman";
    Canvas.Font.Style = fsBold;
    Canvas.Font.SetHeight(38);
    DrawEmbossedText(Canvas, TRect{16, 16, W - 1 - 16, H - 1 - 16}, TitleText, clBlack, clWhite, clSilver, 2, 1);
    Canvas.Font.Name = "Tahoma";
    Canvas.Font.SetHeight(16);
    // Measured with the small font that was just set, so the font lines must stay ahead of this
    // one. Both bottom texts share this height.
    const int Y = H - Canvas.TextHeight("W") - 9;
    DrawShadowText(Canvas, 9, Y, ReleaseText, clWhite, clNone);
    if (!AuthorText.empty())
        DrawShadowText(Canvas, W - 10 - Canvas.TextWidth(AuthorText), Y, AuthorText, clWhite, clNone);
    RestoreFont(Canvas.Font);

    Picture.Bmp(0, 0, &Layer, ef12);
    Picture.Border(clWhite, clBlack, 7, ef08);

    // The client area takes the picture's size before the back bitmap is renewed and filled, and
    // the repaint is asked for last.
    SetClientSize(W, H);
    FPicture->SetBounds(0, 0, W, H);
    UpdateBackBitmap(true);
    BackBitmap().Bmp(0, 0, &Picture, ef16);
    FPicture->Invalidate();
}

void TfSplash::StartClosing() {
    // A second click or move during the fade must not restart it, so the start time is set only on
    // the first call.
    if (FState == stClosing) return;
    FState = stClosing;
    FStartTime = Now();
}

void TfSplash::Timer1Timer(TObject*) {
    const S8 T = Now() - FStartTime;
    if (FState == stWait) {
        if (T >= WaitTime) StartClosing();
        return;
    }
    if (T > FadeTime) {
        Close();
        return;
    }
    // The fade falls in a straight line from 240: after 750 of 1500 ms the value is 120, at 1500
    // it is 0, and the next later tick closes the window.
    SetAlphaBlendValue(static_cast<U1>(DivideRounded64(StartAlpha * (FadeTime - T), FadeTime)));
}

void TfSplash::FormMouseMove(TObject*, TShiftState, int X, int Y) {
    // The first move only sets the origin, so a window that comes up under a resting pointer does
    // not start to fade.
    if (FMoveCount == 0) {
        FFirstX = X;
        FFirstY = Y;
    }
    const S8 DX = X - FFirstX;
    const S8 DY = Y - FFirstY;
    // Compares squares and needs no root: an offset of 12 and 11 gives 265, which reaches 256,
    // while 11 and 11 gives 242 and does not.
    if (DX * DX + DY * DY >= MoveDistance * MoveDistance) StartClosing();
    ++FMoveCount;
}

void TfSplash::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    StartClosing();
}

void TfSplash::FormCloseQuery(TObject*, bool& CanClose) {
    // The timer and an immediate hide call Close in the closing state and pass here. A close
    // during the wait is refused once and becomes the fade.
    if (FState == stClosing) return;
    StartClosing();
    CanClose = false;
}

void TfSplash::FormClose(TObject*, TCloseAction&) {
    ResetCursor(false);
    BackBitmap().FreeImage();
    Timer1->SetEnabled(false);
    if (Instance() == this) {
        Instance() = nullptr;
        TSplashHolder& Held = Holder();
        Held.Closed = std::move(Held.Current);
        // The window goes after its close has returned.
        QueueMainThreadCall([] { Holder().Closed.reset(); });
    }
}

std::string SplashLogoFile() {
    // Walks the extensions backwards, so when several logo files exist the one with the later
    // extension in the list wins.
    for (auto Ext = PictureExtensions.rbegin(); Ext != PictureExtensions.rend(); ++Ext) {
        const std::string FileName = GraphDir + "Logo." + std::string(*Ext);
        if (ExpandedFileExists(FileName)) return FileName;
    }
    return {};
}

void ShowSplash(bool Busy) {
    if (Busy) SetBusyCursor(false);
    ShowSplashPicture(SplashLogoFile());
}

void ShowSplashPicture(const std::string& FileName) {
    FreeClosed();
    TfSplash*& Window = Instance();
    if (!Window) {
        Window = new TfSplash(Application().MainForm());
        Holder().Current.reset(Window);
        HolderUsed() = true;
        Window->DoCreate();
    }
    TfSplash& Form = *Window;
    Form.SetCursor(crHourGlass);
    Form.FPicture->SetCursor(crHourGlass);
    const TRect Area = ScreenWorkArea(0);
    Form.MakePicture(FileName, Area.Width(), Area.Height());
    // Centres on the work area; without a border the client size is the window size. A width of
    // 512 in 1920 starts 704 pixels from the left edge.
    Form.SetBounds(Area.Left + (Area.Width() - Form.ClientWidth()) / 2,
                   Area.Top + (Area.Height() - Form.ClientHeight()) / 2, Form.ClientWidth(), Form.ClientHeight());
    // A reused window may be partly faded, so its opacity and its move count start afresh.
    Form.SetAlphaBlendValue(StartAlpha);
    Form.FMoveCount = 0;
    // The timer may run while the window comes up.
    Form.FState = stWait;
    Form.FStartTime = Now();
    Form.Timer1->SetEnabled(true);
    Form.Show();
    Form.FPicture->Update();
    Application().ProcessMessages();
    // Handling the messages may have taken time or begun the fade; the two seconds count from
    // here, with the picture already painted.
    Form.FState = stWait;
    Form.FStartTime = Now();
}

void HideSplash(bool Immediately) {
    TfSplash* Window = Instance();
    if (!Window || !Window->Visible()) return;
    Window->SetCursor(crArrow);
    Window->FPicture->SetCursor(crArrow);
    ResetCursor(false);
    if (Immediately) {
        // Sets the state directly, because FormCloseQuery would otherwise turn this close into a
        // fade.
        Window->FState = stClosing;
        Window->FStartTime = Now();
        Window->Close();
    } else if (Now() - Window->FStartTime >= WaitTime) {
        Window->StartClosing();
    }
}

TfSplash* Splash() {
    return Instance();
}
