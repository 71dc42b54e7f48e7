#include "frame/ufStatus.h"

#include "base/uDictionary.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uThreadPool.h"
#include "controls/uDButton.h"
#include "controls/uDGauge.h"
#include "platform/os/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputGuard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

TfStatus*& Instance() {
    static TfStatus* Window = nullptr;
    return Window;
}

// First used after the first window exists, so it goes at exit before the
// form registry that the window leaves.
TComponentPtr<TfStatus>& Holder() {
    static TComponentPtr<TfStatus> Own;
    return Own;
}

bool& StopFlag() {
    static bool Flag = false;
    return Flag;
}

S8 Now() {
    return StatusTickCount()();
}

// While the length of an item's transfer is known, the gauge counts the item in this many steps.
constexpr S4 TransferSteps = 1000;
constexpr int MostItemsInSteps = std::numeric_limits<S4>::max() / TransferSteps - 1;

// Minutes and seconds from the first second on, so that a short time reads as a time.
std::string TimeText(S8 Ms) {
    return DurationToText(Ms, 1, -3, false, ofLocale);
}

TLabeledEdit* MakeTimeEdit(TfStatus& Form, const char* Name, const char* Caption, int Top) {
    auto* Edit = Form.Make<TLabeledEdit>();
    Edit->SetName(Name);
    Edit->SetParent(&Form);
    Edit->SetLabelPosition(lpLeft);
    Edit->SetBounds(80, Top, 89, 21);
    Edit->EditLabel().SetCaption(Caption);
    Edit->SetReadOnly(true);
    return Edit;
}

TDButton* MakeButton(TfStatus& Form, const char* Name, const char* Caption, int Top) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(177, Top, 89, 25);
    return Button;
}

} // namespace

std::function<S8()>& StatusTickCount() {
    static std::function<S8()> Tick = [] { return static_cast<S8>(platform::TickCountMilliseconds()); };
    return Tick;
}

TfStatus::TfStatus(TComponent* owner) : TDForm(owner) {
    SetName("fStatus");
    SetCaption("Status");
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    SetEscapeCloses(true);
    SetColor(clBtnFace);
    SetClientSize(275, 114);
    TFont Font;
    Font.Name = "MS Sans Serif";
    Font.SetSize(8);
    SetFont(Font);

    DGauge = Make<TDGauge>();
    DGauge->SetName("DGauge");
    DGauge->SetParent(this);
    DGauge->SetBounds(0, 0, 275, 25);
    DGauge->SetColor(clAppWorkSpace);
    DGauge->SetFontShadow(1);
    DGauge->SetMax(1024);

    EditElapsedTime = MakeTimeEdit(*this, "EditElapsedTime", "Elapsed Time", 32);
    EditRemainTime = MakeTimeEdit(*this, "EditRemainTime", "Remain Time", 56);
    EditTotalTime = MakeTimeEdit(*this, "EditTotalTime", "Total Time", 80);

    ButtonResume = MakeButton(*this, "ButtonResume", "&Resume", 29);
    ButtonPause = MakeButton(*this, "ButtonPause", "&Pause", 57);
    ButtonStop = MakeButton(*this, "ButtonStop", "&Stop", 85);

    FClock = Make<TTimer>();
    FClock->SetInterval(250);
    FClock->OnTimer = [this](TObject*) { ClockTick(); };

    ButtonResume->OnClick = [this](TObject* Sender) { ButtonResumeClick(Sender); };
    ButtonPause->OnClick = [this](TObject* Sender) { ButtonPauseClick(Sender); };
    ButtonStop->OnClick = [this](TObject* Sender) { ButtonStopClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TfStatus::~TfStatus() {
    if (Instance() == this) Instance() = nullptr;
    DestroyComponents();
}

void TfStatus::FormCreate(TObject*) {
    SetBackground(baStandard);
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

void TfStatus::FormShow(TObject*) {
    if (FMenuItem) FMenuItem->Checked = true;
}

void TfStatus::FormClose(TObject*, TCloseAction&) {
    FTicking = false;
    if (FMenuItem) FMenuItem->Checked = false;
    // Escape or the close box: a run that went on unseen could no longer be stopped.
    if (!FClosingForRun) StopRun();
}

void TfStatus::StopRun() {
    if (FThreadPool) {
        FThreadPool->Clear();
        FThreadPool->Resume();
    } else {
        StopFlag() = true;
    }
}

void TfStatus::ButtonStopClick(TObject*) {
    StopRun();
    CloseForRun();
}

void TfStatus::CloseForRun() {
    FClosingForRun = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } Reset{FClosingForRun};
    Close();
}

void TfStatus::ButtonPauseClick(TObject*) {
    if (FThreadPool) FThreadPool->Pause();
    PauseTime = Now();
    FPaused = true;
    ButtonPause->SetEnabled(false);
    ButtonResume->SetEnabled(true);
}

void TfStatus::ButtonResumeClick(TObject*) {
    if (FThreadPool) FThreadPool->Resume();
    const S8 Paused = Now() - PauseTime;
    StartTime += Paused;
    FItemStart += Paused;
    FTransfer.Start += Paused;
    FPaused = false;
    ButtonPause->SetEnabled(true);
    ButtonResume->SetEnabled(false);
}

void TfStatus::ClockTick() {
    if (!FTicking || FPaused || !Visible()) return;
    Reckon(Now());
    ShowTimes();
}

S4 TfStatus::TransferThousandths() const {
    if (!FTransfer.Reported || FTransfer.Length <= 0 || FItems > MostItemsInSteps) return -1;
    return static_cast<S4>(std::clamp<S8>(FTransfer.Bytes * TransferSteps / FTransfer.Length, 0, TransferSteps));
}

void TfStatus::Reckon(S8 At) {
    ElapsedTime = At - StartTime;
    FRemainKnown = false;
    if (TransferThousandths() >= 0) {
        // The transfer's own rest at its rate, then the items after it at the time an item took.
        const TTransfer& T = FTransfer;
        S8 Left = -1;
        if (!T.Running || T.Bytes >= T.Length)
            Left = 0;
        else if (T.Flowing && T.Bytes > T.FirstBytes && At > T.Start)
            Left = DivideRounded64((At - T.Start) * (T.Length - T.Bytes), T.Bytes - T.FirstBytes);
        if (Left >= 0) {
            const S8 After = std::max<S8>(S8(std::max(FItems, 1)) - FDone - 1, 0);
            const S8 PerItem = FDone > 0 ? DivideRounded64(FItemStart - StartTime, FDone) : At - FItemStart + Left;
            RemainTime = Left + After * PerItem;
            FRemainKnown = true;
            return;
        }
    }
    if (FItems > 0 && FDone > 0) {
        RemainTime = DivideRounded64(ElapsedTime * (S8(FItems) - FDone), FDone);
        FRemainKnown = true;
    }
}

void TfStatus::ShowGauge() {
    const S4 Part = TransferThousandths();
    if (Part < 0) {
        DGauge->SetMax(FItems);
        DGauge->SetPosition(FDone);
        // Without a length the bytes received are what moves.
        const bool Bytes = FTransfer.Reported && FTransfer.Bytes > 0;
        DGauge->SetFaceText(Bytes ? GaugeText(GaugeThousandths(0, FDone, FItems)) + " - " +
                                        ByteSizeToText(FTransfer.Bytes, ofLocale)
                                  : std::string());
        return;
    }
    const S4 Items = std::max(FItems, 1);
    DGauge->SetFaceText({});
    DGauge->SetMax(Items * TransferSteps);
    DGauge->SetPosition(std::clamp(FDone, 0, Items - 1) * TransferSteps + Part);
}

void TfStatus::ShowTimes() {
    EditElapsedTime->SetText(TimeText(ElapsedTime));
    if (!FRemainKnown) {
        EditRemainTime->SetText("N/A");
        EditTotalTime->SetText("N/A");
    } else {
        EditRemainTime->SetText(TimeText(RemainTime));
        EditTotalTime->SetText(TimeText(ElapsedTime + RemainTime));
    }
}

void TfStatus::UpdateTimes() {
    ShowTimes();
    // The caller's loop may process no messages between items, so that the
    // run takes no input; the window is painted here all the same.
    if (Visible()) {
        DGauge->Invalidate();
        Application().ProcessPaintMessages();
    }
}

void ShowStatusWindow(TThreadPool* ThreadPool, TMenuItem* MenuItem) {
    StopFlag() = false;
    TfStatus*& Window = Instance();
    if (!Window) {
        Window = new TfStatus(nullptr);
        Holder().reset(Window);
        Window->FThreadPool = ThreadPool;
        Window->FMenuItem = MenuItem;
        Window->DoCreate();
    }
    Window->FTransfer = {};
    if (!Window->Visible()) {
        // Above the program's own main window only, where that is on the screen: a
        // window manager hides a popup of an iconified window with it.
        TForm* Main = Application().MainForm();
        const bool OverMain = Main && Main != Window && Main->OnScreen();
        Window->SetFormStyle(OverMain ? fsNormal : fsStayOnTop);
        Window->SetPopupParent(OverMain ? Main : nullptr);
        Window->Center();
        Window->Show();
        // The run that follows may process no messages before its first step.
        Application().ProcessPaintMessages(Window);
    }
}

void CloseStatusWindow() {
    TfStatus* Window = Instance();
    if (!Window) return;
    // The run closes it at its end, with no stop; a key meant for its Stop button must not reach the
    // window below, also in the moment after it went (which starts once it is gone).
    const bool Shown = Window->Visible();
    Window->CloseForRun();
    if (Shown) platform::DiscardPendingInput();
}

void SetStatusMax(int Value) {
    TfStatus* Window = Instance();
    if (!Window) return;
    Window->FItems = Value;
    Window->FDone = 0;
    Window->FTransfer = {};
    Window->FRemainKnown = false;
    Window->ShowGauge();
    Window->UpdateTimes();
}

void SetStatusProgress(int Value) {
    TfStatus* Window = Instance();
    if (!Window) return;
    TfStatus& Form = *Window;
    const S8 At = Now();
    if (Value == 0) {
        Form.StartTime = At;
        Form.ElapsedTime = 0;
        Form.RemainTime = 0;
        Form.FTicking = true;
        Form.FPaused = false;
        Form.ButtonResume->SetEnabled(false);
        Form.ButtonPause->SetEnabled(Form.FThreadPool != nullptr);
    }
    // The item's transfer is over with it; the next item begins.
    Form.FDone = Value;
    Form.FItemStart = At;
    Form.FTransfer = {};
    if (Value > 0)
        Form.Reckon(At);
    else
        Form.FRemainKnown = false;
    Form.ShowGauge();
    Form.UpdateTimes();
}

void SetStatusBytes(S8 Bytes, S8 Length) {
    TfStatus* Window = Instance();
    if (!Window) return;
    TfStatus& Form = *Window;
    TfStatus::TTransfer& T = Form.FTransfer;
    const S8 At = Now();
    if (Bytes < 0) {
        if (!T.Running) return;
        T.Running = false;
        // Only a whole transfer stays the item's done part until the item ends.
        if (T.Length <= 0 || T.Bytes < T.Length) T = {};
    } else {
        if (Length <= 0) Length = -1;
        if (T.Running && T.Bytes == Bytes && T.Length == Length) return;
        // A new transfer, or one that began again (a redirect).
        if (!T.Running || Bytes < T.Bytes) {
            T = {};
            T.Reported = true;
            T.Running = true;
        }
        T.Bytes = Bytes;
        T.Length = Length;
        if (!T.Flowing && Bytes > 0) {
            T.Flowing = true;
            T.FirstBytes = Bytes;
            T.Start = At;
        }
    }
    Form.ShowGauge();
    if (Form.FTicking && !Form.FPaused) Form.Reckon(At);
    Form.ShowTimes();
}

bool StopRequested() {
    return StopFlag();
}

TfStatus* StatusWindow() {
    return Instance();
}

void FreeStatusWindow() {
    if (!Instance()) return;
    Holder().reset();
}
