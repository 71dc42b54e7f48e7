/*
 * Shows the program's about window: an animated picture above a two-column list of either project
 * information or run statistics. ShowAboutFile creates or reuses the single window that WindowRef
 * points to, loads its picture and shows it modal or modeless. While the window is shown, a timer
 * adds sparks and invalidates the picture control, whose fill handler then draws one frame:
 * background, fading picture, sparks, product name and borders. The list is rebuilt by InitView
 * and asks DViewAboutGetData for its texts. The window pointer, the sparks, the refresh time and
 * the memory status hook are statics of the unit, not members of the window.
 */
#include "frame/uAbout.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDImage.h"
#include "controls/uDTimer.h"
#include "controls/uDView.h"
#include "controls/uDispl.h"
#include "frame/Statistics.h"
#include "frame/uAPI.h"
#include "frame/uMemStatus.h"
#include "frame/uSysInfo.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"
#include "platform/ui/Application.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

// FTyp runs from 0 to 14 and selects the background pattern as well as the way the picture is
// drawn.
constexpr int TypCount = 15;
// Must agree with the Names array and the switch in DViewAboutGetData; a new row needs all three.
constexpr int StatisticsRows = 7;
// The moving background: deep blues, so the logo and the sparks stand out.
constexpr std::array<TColor, 4> BackgroundColors{0x00603010, 0x00C08040, 0x00301808, 0x00F0C090};

// Set by ShowAboutFile and cleared by the window's destructor, so it doesn't dangle when an owner
// frees the window.
TfAbout*& WindowRef() {
    static TfAbout* Window = nullptr;
    return Window;
}

// A modeless window without an owner; made after the window, so it goes at
// exit before the form registry the window leaves.
TComponentPtr<TfAbout>& UnitWindow() {
    static TComponentPtr<TfAbout> Window;
    return Window;
}

// Outlives the window: sparks left over when one closes are still there for the next. AddSpark
// appends, ImageAboutFill moves and removes.
std::vector<TSpark>& Sparks() {
    static std::vector<TSpark> List;
    return List;
}

// Counter value of the last system information refresh, in units of TimeCounterFrequency per
// second.
S8& LastRefresh() {
    static S8 Value = 0;
    return Value;
}

TMemoryStatusHook& MemoryStatusHook() {
    static TMemoryStatusHook Hook;
    return Hook;
}

// Without a dictionary the text is returned unchanged, so the window also works before one is
// loaded.
std::string Translated(const std::string& Text) {
    return Dictionary() ? TranslateText(Text) : Text;
}

TDButton* MakeButton(TfAbout& Form, const char* Name, const char* Caption, int Left, int Top, int Width, int Height) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(Left, Top, Width, Height);
    TFont Font;
    Font.Name = "Tahoma";
    Font.SetSize(8);
    Button->SetFont(Font);
    return Button;
}

// The picture control of the window. The user drags it about inside the window
// with either button held, as a move of the control by the window system would.
class TAboutImage : public TDImage {
public:
    using TDImage::TDImage;
    TPoint LastMouse() const { return {LMouseX, LMouseY}; }
    // The pointer has moved over the picture and not left it since.
    bool PointerOver() const { return FPointerOver; }

protected:
    // Any button except the middle one starts a drag. The base handler runs first, for the middle
    // button too.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        TDImage::MouseDown(Button, Shift, X, Y);
        if (Button == mbMiddle) return;
        FDragging = true;
        // The anchor is kept in screen coordinates because the control moves under the pointer,
        // which would shift client coordinates with every step.
        FAnchor = ClientToScreen({X, Y});
        FStart = {Left(), Top()};
    }
    // Outside a drag the base class handles the move; during one it's bypassed, so LMouseX and
    // LMouseY are set here to keep LastMouse current.
    void MouseMove(TShiftState Shift, int X, int Y) override {
        FPointerOver = true;
        if (!FDragging) {
            TDImage::MouseMove(Shift, X, Y);
            return;
        }
        const TPoint Now = ClientToScreen({X, Y});
        // Position is start plus total pointer travel, not a sum of small steps, so clamping loses
        // nothing: once the pointer comes back, the picture follows again.
        int NewLeft = FStart.X + Now.X - FAnchor.X;
        int NewTop = FStart.Y + Now.Y - FAnchor.Y;
        // A corner always stays inside the window, so the picture cannot be lost.
        if (const TWinControl* Owner = Parent()) {
            // Keeps 16 pixels of overlap: a picture 320 wide in a parent 344 wide may have its
            // left edge from -304 to 328.
            NewLeft = std::clamp(NewLeft, 16 - Width(), std::max(0, Owner->Width() - 16));
            NewTop = std::clamp(NewTop, 16 - Height(), std::max(0, Owner->Height() - 16));
        }
        if (NewLeft != Left() || NewTop != Top()) SetBounds(NewLeft, NewTop, Width(), Height());
        LMouseX = X;
        LMouseY = Y;
    }
    // Releasing any button ends the drag, even if another is still held.
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        FDragging = false;
        TDImage::MouseUp(Button, Shift, X, Y);
    }
    void MouseLeave() override {
        FPointerOver = false;
        TDImage::MouseLeave();
    }

private:
    bool FDragging = false;
    bool FPointerOver = false;
    TPoint FAnchor{};
    TPoint FStart{};
};

} // namespace

// Builds the controls first and installs the form's own events last, so sizing the form here can't
// call FormResize before the controls it moves exist.
TfAbout::TfAbout(TComponent* owner) : TDForm(owner) {
    SetName("fAbout");
    SetCaption("About");
    SetBorderStyle(bsSizeable);
    SetPosition(poMainFormCenter);
    SetClientSize(344, 480);
    SetConstraints({344, 451});
    SetColor(clBtnFace);

    ImageAbout = Make<TAboutImage>();
    ImageAbout->SetName("ImageAbout");
    ImageAbout->SetParent(this);
    ImageAbout->SetBounds(8, 8, 320, 180);
    ImageAbout->SetZoom(1);
    ImageAbout->SetDisplayMode(dmCustom);
    ImageAbout->OnFill = [this](TObject* Sender) { ImageAboutFill(Sender); };
    ImageAbout->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        ImageAboutMouseDown(Sender, Button, Shift, X, Y);
    };

    ButtonVersionInfo = MakeButton(*this, "ButtonVersionInfo", "&Version Info", 8, 200, 73, 17);
    // Tag is the value ButtonXClick copies into FViewInfo: 0 for project information, 1 for
    // statistics.
    ButtonVersionInfo->Tag = 0;
    ButtonStatistics = MakeButton(*this, "ButtonStatistics", "&Statistics", 88, 200, 73, 17);
    ButtonStatistics->Tag = 1;

    DViewAbout = Make<TDView>();
    DViewAbout->SetName("DViewAbout");
    DViewAbout->SetParent(this);
    DViewAbout->SetBounds(8, 216, 320, 201);
    DViewAbout->SetEnableZoom(true);
    DViewAbout->OnGetData = [this](TObject* Sender, std::string& Data, int Col, int Row, const TRect& Rect) {
        DViewAboutGetData(Sender, Data, Col, Row, Rect);
    };

    ButtonSysInfo = MakeButton(*this, "ButtonSysInfo", "&System Info...", 8, 424, 97, 25);
    ButtonMemoryStatus = MakeButton(*this, "ButtonMemoryStatus", "&Memory Status...", 112, 424, 105, 25);
    ButtonOk = MakeButton(*this, "ButtonOk", "&OK", 248, 424, 81, 25);
    ButtonOk->SetDefault(true);
    ButtonOk->SetCancel(true);
    ButtonOk->ModalResult = mrOk;

    Timer1 = Make<TDTimer>();
    Timer1->SetName("Timer1");
    // Stays off until FormShow, so nothing is animated for a window that was made but not shown.
    Timer1->SetEnabled(false);
    Timer1->SetActiveOnly(true);
    Timer1->SetEventStep(esFrequency);
    Timer1->SetInterval(25);
    Timer1->OnTimer = [this](TObject* Sender) { DTimer1Timer(Sender); };

    ButtonVersionInfo->OnClick = [this](TObject* Sender) { ButtonXClick(Sender); };
    ButtonStatistics->OnClick = [this](TObject* Sender) { ButtonXClick(Sender); };
    ButtonSysInfo->OnClick = [this](TObject* Sender) { ButtonSysInfoClick(Sender); };
    ButtonMemoryStatus->OnClick = [this](TObject* Sender) { ButtonMemoryStatusClick(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

// Clears the shared pointer only if it refers to this window. The components are destroyed in the
// body, while members such as FBmpAbout and FUsedValues, which the handlers use, still exist.
TfAbout::~TfAbout() {
    if (WindowRef() == this) WindowRef() = nullptr;
    DestroyComponents();
}

void TfAbout::FormCreate(TObject*) {
    if (Dictionary()) Dictionary()->TranslateForm(this);
    ButtonMemoryStatus->SetVisible(false);
    SetBackground(baGradient);
    // Maps list rows to project information indices, leaving out empty values: if only 0 and 2
    // have text, row 1 shows index 2.
    FUsedValues.clear();
    for (int I = 0; I < ProjectInfoNameCount; ++I)
        if (!GetProjectInfo(static_cast<TProjectInfoName>(I)).empty()) FUsedValues.push_back(I);
    if (MainIni()) {
        // The pointer is remembered so that FormDestroy can tell whether the current options file
        // is still the one registered with.
        FRegisteredIni = MainIni().get();
        FRegisteredIni->RegisterRW(TRWOptions::Of<&TfAbout::RWPosition>(this));
        FRegistered = true;
    } else {
        // Without an options file RWPosition isn't registered, so the list has to be set up here.
        InitView();
    }
}

void TfAbout::FormDestroy(TObject*) {
    Timer1->SetEnabled(false);
    // The options file may have gone before the window (the frame frees it first).
    if (FRegistered && MainIni().get() == FRegisteredIni)
        FRegisteredIni->UnregisterRW(TRWOptions::Of<&TfAbout::RWPosition>(this));
    FRegistered = false;
    FBmpAbout.reset();
}

// After reading, the list is set up again, since its columns depend on the width the view has by
// then. Saving leaves it alone.
void TfAbout::RWPosition(bool Save) {
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWFormPos(this, Save);
    DViewAbout->Serialize(*Ini, Save);
    if (!Save) InitView();
}

void TfAbout::FormShow(TObject*) {
    Timer1->SetEnabled(true);
    // Starts the one-second wait for the system information afresh; the direct timer call below
    // then brings the first frame without waiting for a tick.
    LastRefresh() = ReadTimeCounter();
    DTimer1Timer(Timer1);
}

void TfAbout::FormClose(TObject*, TCloseAction&) {
    Timer1->SetEnabled(false);
}

// Lays out from the bottom up: the lower buttons, the list at its ideal height, the two view
// buttons directly on top of it, and the picture in whatever remains. Differences are held at 0 so
// a small window gives no negative sizes.
void TfAbout::FormResize(TObject*) {
    const int W = ClientWidth(), H = ClientHeight();
    const int ButtonTop = H - 8 - ButtonOk->Height();
    ButtonOk->SetBounds(W - 8 - ButtonOk->Width(), ButtonTop, ButtonOk->Width(), ButtonOk->Height());
    ButtonSysInfo->SetTop(ButtonTop);
    ButtonMemoryStatus->SetTop(ButtonTop);
    const int ViewHeight = std::max(0, static_cast<int>(DViewAbout->IdealHeight()));
    const int ViewTop = ButtonTop - 8 - ViewHeight;
    DViewAbout->SetBounds(8, ViewTop, std::max(0, W - 16), ViewHeight);
    const int XTop = ViewTop - ButtonVersionInfo->Height();
    ButtonVersionInfo->SetTop(XTop);
    ButtonStatistics->SetTop(XTop);
    ImageAbout->SetBounds(8, 8, std::max(0, W - 16), std::max(0, XTop - 16 - 8));
    // Column widths are derived from the view's width, so they're rebuilt after every resize; this
    // also scrolls to the top and drops the selection.
    InitView();
}

void TfAbout::ButtonOkClick(TObject*) {
    Close();
}

void TfAbout::ButtonSysInfoClick(TObject*) {
    // The data is read anew before the window opens, so it doesn't start with old values.
    RefreshSysInfo(SysInfo());
    ShowSysInfo(SysInfo(), this);
}

void TfAbout::ButtonMemoryStatusClick(TObject*) {
    if (MemoryStatusHook())
        MemoryStatusHook()(this);
    else
        ShowMemStatus(this);
}

void TfAbout::ButtonXClick(TObject* Sender) {
    if (auto* Button = dynamic_cast<TComponent*>(Sender)) FViewInfo = Button->Tag;
    InitView();
}

// Brings the buttons, rows and columns in line with FViewInfo. Call it after changing FViewInfo,
// FUsedValues or the view's width.
void TfAbout::InitView() {
    ButtonVersionInfo->SetDown(FViewInfo == 0);
    ButtonStatistics->SetDown(FViewInfo == 1);
    DViewAbout->ScrollTo(0, 0);
    DViewAbout->DeselectAll();
    DViewAbout->SetRowCount(FViewInfo == 1 ? StatisticsRows : static_cast<int>(FUsedValues.size()));
    const int W = DViewAbout->Width();
    // Removes the old columns first, as AddColumn would otherwise append to them on every call.
    DViewAbout->SetColumnCount(0);
    DViewAbout->AddColumn(Translated("Item Name"), W / 3, taLeftJustify);
    // For a view 320 wide the columns get 106 and 189, which leaves 25 pixels free.
    DViewAbout->AddColumn(Translated("Value"), 2 * W / 3 - 24, taLeftJustify);
    DViewAbout->DataChanged();
}

// Data is cleared first, so a row out of range shows as empty. Column 0 is the name, any other
// column the value.
void TfAbout::DViewAboutGetData(TObject*, std::string& Data, int ColIndex, int RowIndex, const TRect&) {
    Data.clear();
    if (FViewInfo == 1) {
        static const std::array<const char*, StatisticsRows> Names{
            "Run Count",      "Now Run Time",    "Total Run Time", "I/O Read Count",
            "I/O Read Bytes", "I/O Write Count", "I/O Write Bytes"};
        if (RowIndex < 0 || RowIndex >= StatisticsRows) return;
        if (ColIndex == 0) {
            Data = Translated(Names[static_cast<std::size_t>(RowIndex)]);
            return;
        }
        // The byte counters are unsigned; capping at INT64_MAX keeps a huge count from turning
        // negative in the signed conversion.
        auto Size = [](U8 V) { return ByteSizeToText(static_cast<S8>(std::min<U8>(V, INT64_MAX)), ofLocale); };
        switch (RowIndex) {
        case 0: Data = Int64ToText(GetRunCount(), ofLocale); break;
        case 1:
            // Rounded to whole seconds.
            Data = DurationToText(GetNowRunTime() + 500, 4, 0, false, ofLocale);
            break;
        case 2: Data = DurationToText(GetTotalRunTime(), 4, 3, false, ofLocale); break;
        case 3: Data = Int64ToText(ReadCount.load(), ofLocale); break;
        case 4: Data = Size(ReadBytes.load()); break;
        case 5: Data = Int64ToText(WriteCount.load(), ofLocale); break;
        case 6: Data = Size(WriteBytes.load()); break;
        }
        return;
    }
    if (RowIndex < 0 || RowIndex >= static_cast<int>(FUsedValues.size())) return;
    // The row is a position in FUsedValues, not a project information index itself.
    const int Index = FUsedValues[static_cast<std::size_t>(RowIndex)];
    if (ColIndex == 0)
        Data = Translated(CamelCaseToWords(ProjectInfoKeyNames()[static_cast<std::size_t>(Index)]));
    else
        Data = GetProjectInfo(static_cast<TProjectInfoName>(Index));
}

// Replaces the picture of an earlier call. An empty name, or a load that leaves the bitmap empty,
// ends with the generated pattern, so FBmpAbout has something to draw afterwards.
void TfAbout::LoadFile(const TFileName& FileName) {
    if (!FBmpAbout) FBmpAbout = std::make_unique<TDBitmap>();
    FBmpAbout->FreeImage();
    if (!FileName.empty()) {
        FBmpAbout->LoadFromFileEx(FileName);
        const int W = FBmpAbout->Width(), H = FBmpAbout->Height();
        const int IW = ImageAbout->Width(), IH = ImageAbout->Height();
        if (!FBmpAbout->Empty()) {
            // One step of scaling at most, by two, which keeps the proportions. In a control of
            // 320 x 180, a picture of 100 x 80 is doubled to 200 x 160, and one of 400 x 300 is
            // halved to 200 x 150.
            if (2 * W < IW || 2 * H < IH)
                FBmpAbout->Resize(static_cast<U4>(2 * W), static_cast<U4>(2 * H), nullptr);
            else if (W > IW || H > IH)
                FBmpAbout->Resize(static_cast<U4>(std::max(1, W / 2)), static_cast<U4>(std::max(1, H / 2)), nullptr);
        }
    }
    if (FBmpAbout->Empty()) GeneratedPicture();
}

// Needs FBmpAbout to exist, which LoadFile sees to.
void TfAbout::GeneratedPicture() {
    static constexpr std::array<TGenFunc, 5> Patterns{gfSpecHorz, gfTriaHorz, gfLineHorz, gfFade2x, gfFade2xx};
    FBmpAbout->SetSize(64, 64, clNone);
    // The run count picks the pattern, so it changes from one program start to the next: run 7
    // takes index 2, gfLineHorz.
    FBmpAbout->GenerateRGB(Patterns[GetRunCount() % Patterns.size()], {clBtnFace, clBlack, clBtnFace, clWhite}, ef16);
    FBmpAbout->Transparent = false;
}

// The cast holds because the constructor makes ImageAbout as a TAboutImage; making it as another
// class would break this.
void TfAbout::AddSpark() {
    // Sparks come from the pointer; without it over the picture the last place
    // (at first the corner) would pile them up where nobody points.
    const auto* Image = static_cast<TAboutImage*>(ImageAbout);
    const TPoint P = Image->LastMouse();
    if (!Image->PointerOver() || P.X < 0 || P.Y < 0 || P.X >= Image->Width() || P.Y >= Image->Height()) return;
    Sparks().push_back({P.X, P.Y, 160 + Random(111), FireColor(256 + Random(256))});
}

// Returns copies of the positions, so the caller can keep them while the animation goes on.
std::vector<TPoint> AboutSparks() {
    std::vector<TPoint> Points;
    for (const TSpark& S : Sparks()) Points.push_back({S.X, S.Y});
    return Points;
}

// Each tick adds at most one spark and asks for a repaint; the drawing itself happens in
// ImageAboutFill.
void TfAbout::DTimer1Timer(TObject*) {
    const S8 Now = ReadTimeCounter();
    // True once a full second has passed. LastRefresh advances even if the system information
    // window is hidden, so opening it later causes no burst of refreshes.
    if (Now - LastRefresh() >= TimeCounterFrequency()) {
        if (TfSysInfo* Info = SysInfoWindow(); Info && FormVisible(Info)) {
            RefreshSysInfo(SysInfo());
            UpdateSysInfoWindow(SysInfo());
        }
        LastRefresh() = Now;
    }
    AddSpark();
    ImageAbout->Invalidate();
}

// Draws from back to front, and also advances the animation: fade, pattern and sparks change here,
// so each extra repaint ages the sparks a little faster.
void TfAbout::ImageAboutFill(TObject*) {
    TDBitmap& B = ImageAbout->Bitmap();
    const int W = B.Width(), H = B.Height();
    if (W <= 0 || H <= 0) return;
    const S8 Clock = Timer1->Clock;
    // At least 1, because F is a divisor below.
    const S8 F = std::max<S8>(1, TimeCounterFrequency());

    B.GenerateRGBEx(0, 0, W - 1, H - 1, static_cast<TGenFunc>(FTyp), BackgroundColors, ef03,
                    static_cast<int>(16 * Clock / F));

    // A cycle of 128 steps lasts 4 * F of Clock. Steps 0 to 32 fade in (P 20 gives effect 10), 33
    // to 92 hold 16, 93 to 124 fade out (P 100 gives 12), and the last three hide the picture.
    const int P = static_cast<int>((32 * Clock / F) % 128);
    if (P <= 32) {
        FEffect = static_cast<U1>(P / 2);
        FReset = false;
    } else if (P <= 92) {
        FEffect = 16;
    } else if (P <= 124) {
        FEffect = static_cast<U1>(62 - P / 2);
    } else {
        FEffect = 0;
        // Several frames can fall into the hidden steps; FReset lets only the first of them change
        // the pattern, and the next fade-in clears it.
        if (!FReset) {
            FTyp = static_cast<U1>((FTyp + 1) % TypCount);
            FReset = true;
        }
    }
    if (FEffect > 0 && FBmpAbout && !FBmpAbout->Empty())
        B.DrawRotated(FBmpAbout.get(), FTyp, static_cast<int>((1024 * Clock / (8 * F)) % 1024),
                      static_cast<TEffect>(FEffect));

    auto& List = Sparks();
    for (auto It = List.begin(); It != List.end();) {
        // Life counts frames, not time: a spark starting at 160 is drawn 15 times and removed at
        // the sixteenth frame, or sooner if it reaches the bottom edge.
        It->Life -= 10;
        It->Y += 2;
        It->X += RandomPlusMinus(2);
        if (It->Y >= H || It->Life <= 0) {
            // erase returns the next element, so the iterator must not be advanced again in this
            // pass.
            It = List.erase(It);
            continue;
        }
        // A 3 x 3 box around the spark's position. Its strength falls with Life: 260 is capped to
        // 16, 150 gives 9, and anything below 16 gives 0.
        B.BarBorder(It->X - 1, It->Y - 1, It->X + 2, It->Y + 2, It->Color,
                    static_cast<TEffect>(std::min(It->Life / 16, 16)));
        ++It;
    }

    // The product name is drawn only until the timer has counted 200 events, then the picture has
    // the area to itself.
    if (Timer1->TimerCount < 200) {
        TCanvas& C = B.Canvas();
        C.Font.Name = "Times New Roman";
        C.Font.SetHeight(-24);
        C.Font.Style = fsBold;
        C.Brush.Style = bsClear;
        DrawEmbossedText(C, {16, 16, W - 16, H - 16}, GetProjectInfo(piProductName), clBlack, clWhite, clSilver,
                         taCenter, tlCenter);
    }

    // Three nested frames grow stronger towards the outside, which gives a bevelled edge; they
    // come last so that sparks and picture don't cover them.
    B.Border(2, 2, W - 3, H - 3, clWhite, clBlack, 1, ef04);
    B.Border(1, 1, W - 2, H - 2, clWhite, clBlack, 1, ef08);
    B.Border(0, 0, W - 1, H - 1, clWhite, clBlack, 1, ef12);
    if (ImageAbout->Focused()) B.Border(0, 0, W - 1, H - 1, clHighlight, clHighlight, 3, ef08);
}

// Left steps forward through the patterns, right steps back. Adding TypCount - 1 instead of
// subtracting 1 avoids a negative remainder: 0 goes to 14.
void TfAbout::ImageAboutMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button == mbLeft)
        FTyp = static_cast<U1>((FTyp + 1) % TypCount);
    else if (Button == mbRight)
        FTyp = static_cast<U1>((FTyp + TypCount - 1) % TypCount);
}

TfAbout* AboutWindow() {
    return WindowRef();
}

// An existing window is reused, so only its picture changes, even if another Owner is passed.
void ShowAboutFile(TForm* Owner, const TFileName& FileName, bool Modal) {
    if (Modal && !WindowRef()) {
        // A modal window is the caller's for the call only: made without owner and freed after it closes.
        TComponentPtr<TfAbout> Window = MakeForm<TfAbout>();
        // Registered for the length of the call, so AboutWindow finds the modal window too; its
        // destructor takes the pointer back on return.
        WindowRef() = Window.get();
        Window->LoadFile(FileName);
        Window->SetFormStyle(fsNormal);
        Window->ShowModal();
        Window->Close();
        return;
    }
    if (!WindowRef()) {
        TfAbout* Window = nullptr;
        if (Owner) {
            Window = Owner->Make<TfAbout>();
            // A window made through its owner needs DoCreate called here, which runs FormCreate;
            // the MakeForm paths have no such call.
            Window->DoCreate();
        } else {
            UnitWindow() = MakeForm<TfAbout>();
            Window = UnitWindow().get();
        }
        WindowRef() = Window;
    }
    TfAbout* Window = WindowRef();
    Window->LoadFile(FileName);
    if (Modal) {
        Window->SetFormStyle(fsNormal);
        Window->ShowModal();
        return;
    }
    // Above its owner only (the main window), not above other programs.
    TForm* Parent = Owner ? Owner : Application().MainForm();
    // Without a visible parent to stay above, the window is kept on top of everything instead. A
    // window can't be its own parent, hence the comparison.
    const bool OverParent = Parent && Parent != Window && Parent->OnScreen();
    Window->SetFormStyle(OverParent ? fsNormal : fsStayOnTop);
    Window->SetPopupParent(OverParent ? Parent : nullptr);
    BringFormToFront(Window);
}

void ShowAbout(TForm* Owner, bool Modal) {
    ShowAboutFile(Owner, FindLogoFile(), Modal);
}

// The order of the extensions decides when several files exist: a png wins over a gif. GraphDir is
// joined without a separator, so it must end with one.
TFileName FindPictureFile(const std::string& Name) {
    static const std::array<const char*, 5> Extensions{"png", "gif", "jpg", "jpeg", "ico"};
    for (const char* Extension : Extensions) {
        const TFileName FileName = GraphDir + Name + "." + Extension;
        std::error_code Error;
        // The error_code form doesn't throw; a path that can't be examined counts as not found and
        // the search goes on.
        if (std::filesystem::is_regular_file(FileName, Error)) return FileName;
    }
    return {};
}

// A file named Logo comes first, then one named after the program. An empty result is allowed and
// leads LoadFile to the generated pattern.
TFileName FindLogoFile() {
    TFileName FileName = FindPictureFile("Logo");
    if (FileName.empty()) FileName = FindPictureFile(GetProjectInfo(piInternalName));
    return FileName;
}

TFileName LocalHelpFileName() {
    return WorkDir + "ReadMe/index.html";
}

void OpenLocalHelp() {
    ShellOpen(LocalHelpFileName());
}

// With no web address in the project information nothing happens, because ShellOpen returns on an
// empty name.
void OpenWebPage() {
    ShellOpen(GetProjectInfo(piWeb));
}

// Replaces the previous hook. An empty one brings back the built-in ShowMemStatus, as
// ButtonMemoryStatusClick tests the hook on each click.
void SetMemoryStatusHook(TMemoryStatusHook Hook) {
    MemoryStatusHook() = std::move(Hook);
}
