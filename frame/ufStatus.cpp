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
}

void TfStatus::ButtonStopClick(TObject*) {
    if (FThreadPool) {
        FThreadPool->Clear();
        FThreadPool->Resume();
    } else {
        StopFlag() = true;
    }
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
    StartTime += Now() - PauseTime;
    FPaused = false;
    ButtonPause->SetEnabled(true);
    ButtonResume->SetEnabled(false);
}

void TfStatus::ClockTick() {
    if (!FTicking || FPaused || !Visible()) return;
    ElapsedTime = Now() - StartTime;
    const S8 Max = DGauge->Max(), Position = DGauge->Position();
    if (Max > 0 && Position > 0) RemainTime = DivideRounded64(ElapsedTime * (Max - Position), Position);
    ShowTimes();
}

void TfStatus::ShowTimes() {
    EditElapsedTime->SetText(TimeText(ElapsedTime));
    if (DGauge->Max() <= 0 || DGauge->Position() <= 0) {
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
    // The run's end closes it: a key meant for its Stop button must not reach the window below.
    if (Window->Visible()) platform::DiscardPendingInput();
    Window->Close();
}

void SetStatusMax(int Value) {
    TfStatus* Window = Instance();
    if (!Window) return;
    Window->DGauge->SetPosition(0);
    Window->DGauge->SetMax(Value);
    Window->UpdateTimes();
}

void SetStatusProgress(int Value) {
    TfStatus* Window = Instance();
    if (!Window) return;
    TfStatus& Form = *Window;
    if (Value == 0) {
        Form.StartTime = Now();
        Form.ElapsedTime = 0;
        Form.RemainTime = 0;
        Form.FTicking = true;
        Form.FPaused = false;
        Form.ButtonResume->SetEnabled(false);
        Form.ButtonPause->SetEnabled(Form.FThreadPool != nullptr);
    } else if (Value > 0) {
        Form.ElapsedTime = Now() - Form.StartTime;
        const S8 Max = Form.DGauge->Max();
        if (Max > 0) Form.RemainTime = DivideRounded64(Form.ElapsedTime * (Max - Value), Value);
    }
    Form.DGauge->SetPosition(Value);
    Form.UpdateTimes();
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
