/*
 * Shows twelve heap figures in a stay-on-top window with a short history. ReadMemCounters puts the
 * platform's figures into a fixed row order; each timer tick shifts the stored columns by one,
 * takes a new reading and rewrites the value labels. The timer runs only while the window is shown
 * and its run button is down. One static pointer tracks the window: ShowMemStatus fills it and the
 * destructor clears it. FormCreate must run before the first tick, because it makes the value
 * labels.
 */
#include "frame/uMemStatus.h"

#include "base/uDictionary.h"
#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "controls/uDLabel.h"
#include "controls/uDTimer.h"
#include "frame/uAbout.h"
#include "platform/os/HeapStatus.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <limits>

namespace {

// Returns a reference, so that callers can set and clear the pointer itself. It does not own the
// window.
TfMemStatus*& Instance() {
    static TfMemStatus* Window = nullptr;
    return Window;
}

// A window made without owner; first used after it exists, so it goes at exit
// before the form registry that the window leaves.
void KeepOwnWindow(TfMemStatus* Window) {
    static TComponentPtr<TfMemStatus> Own(Window);
}

// Values above the S8 maximum are held there, so a huge unsigned figure cannot turn negative.
S8 Bytes(std::uint64_t Value) {
    return static_cast<S8>(std::min<std::uint64_t>(Value, std::numeric_limits<S8>::max()));
}

// Field is a pointer to member, which lets the constructor's loop store each label in its own
// named field.
struct TRowTitle {
    TDLabel* TfMemStatus::*Field;
    const char* Name;
    const char* Caption;
    const char* Hint;
};

// The order must match the array ReadMemCounters returns, since only the row index ties a title to
// its value.
constexpr TRowTitle RowTitles[MemStatusRows] = {
    {&TfMemStatus::LabelAllocMemCount, "LabelAllocMemCount", "AllocMemCount [1]", "Number of allocated memory blocks"},
    {&TfMemStatus::LabelAllocMemSize, "LabelAllocMemSize", "AllocMemSize", "Bytes in allocated memory blocks"},
    {&TfMemStatus::LabelTotalAddrSpace, "LabelTotalAddrSpace", "TotalAddrSpace",
     "Address space taken by the heap from the system"},
    {&TfMemStatus::LabelTotalUncommited, "LabelTotalUncommited", "TotalUncommitted",
     "Address space reserved but not backed by memory"},
    {&TfMemStatus::LabelTotalCommited, "LabelTotalCommited", "TotalCommitted", "Address space backed by memory"},
    {&TfMemStatus::LabelTotalAllocated, "LabelTotalAllocated", "TotalAllocated", "Bytes in use by the program"},
    {&TfMemStatus::LabelTotalFree, "LabelTotalFree", "TotalFree", "Bytes free for new blocks"},
    {&TfMemStatus::LabelFreeSmall, "LabelFreeSmall", "FreeSmall", "Free bytes in small blocks"},
    {&TfMemStatus::LabelFreeBig, "LabelFreeBig", "FreeBig", "Free bytes in big blocks"},
    {&TfMemStatus::LabelUnused, "LabelUnused", "Unused",
     "Free bytes at the end of the heap that can go back to the system"},
    {&TfMemStatus::LabelOverhead, "LabelOverhead", "Overhead", "Bytes the heap needs for its own bookkeeping"},
    {&TfMemStatus::LabelHeapErrorCode, "LabelHeapErrorCode", "HeapErrorCode [?]",
     "Error code of the heap (0 for none)"},
};

TDLabel* MakeLabel(TfMemStatus& Form, const char* Name, int Left, int Top, int Width) {
    auto* Label = Form.Make<TDLabel>();
    Label->SetName(Name);
    Label->SetParent(&Form);
    Label->SetBounds(Left, Top, Width, 16);
    return Label;
}

TDButton* MakeButton(TfMemStatus& Form, const char* Name, const char* Caption, int Left) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(Left, 296, 89, 25);
    return Button;
}

TPanel* MakeLine(TfMemStatus& Form, const char* Name, int Left, int Top, int Width, int Height) {
    auto* Line = Form.Make<TPanel>();
    Line->SetName(Name);
    Line->SetParent(&Form);
    Line->SetBevelOuter(bvLowered);
    Line->SetBounds(Left, Top, Width, Height);
    return Line;
}

} // namespace

// Mapped blocks lie outside the arena and count both as space and as in use. Arena 1000, mapped
// 500, allocated 700 and free 250 give space 1500, in use 1200 and overhead 1000 - 700 - 250 = 50.
TMemCounters ReadMemCounters() {
    const platform::THeapFigures Heap = platform::ReadHeapFigures();
    const S8 Space = Bytes(Heap.Arena + Heap.MappedBytes);
    const S8 InUse = Bytes(Heap.Allocated + Heap.MappedBytes);
    const S8 Free = Bytes(Heap.Free);
    // Capped at Free, so that the free bytes in big blocks, found by subtraction, cannot go below
    // 0.
    const S8 FreeSmall = Bytes(std::min(Heap.FreeSmall, Heap.Free));
    const S8 Overhead = std::max<S8>(0, Bytes(Heap.Arena) - Bytes(Heap.Allocated) - Free);
    return {0, InUse, Space, 0, Space, InUse, Free, FreeSmall, Free - FreeSmall, Bytes(Heap.Releasable), Overhead, 0};
}

// The timer asks for the source at each tick, so a replacement takes effect with the next reading.
std::function<TMemCounters()>& MemStatusSource() {
    static std::function<TMemCounters()> Source = ReadMemCounters;
    return Source;
}

TfMemStatus::TfMemStatus(TComponent* owner) : TDForm(owner) {
    SetName("fMemStatus");
    SetCaption("Memory Status");
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetColor(clBtnFace);
    SetClientSize(384, 329);
    TFont Font;
    Font.Name = "MS Sans Serif";
    Font.SetSize(8);
    SetFont(Font);

    for (int Row = 0; Row < MemStatusRows; ++Row) {
        const TRowTitle& Title = RowTitles[Row];
        // Row 3 lies at 8 + 72 = 80. FormCreate uses the same formula, which keeps titles and
        // values level.
        TDLabel* Label = MakeLabel(*this, Title.Name, 8, 8 + 24 * Row, 128);
        Label->SetCaption(Title.Caption);
        Label->SetFontShadow(1);
        Label->SetBorderStyle(bsSingle);
        Label->SetBevelOuter(bvNone);
        Label->SetHint(Title.Hint);
        Label->SetShowHint(true);
        this->*Title.Field = Label;
    }
    Bevel1 = MakeLine(*this, "Bevel1", 8, 290, 368, 2);
    Bevel2 = MakeLine(*this, "Bevel2", 140, 8, 2, 276);

    ButtonStart = MakeButton(*this, "ButtonStart", "&Run", 8);
    ButtonStart->SetAutoChange(true);
    // Starts pressed, so the first FormShow turns the timer on.
    ButtonStart->SetDown(true);
    ButtonOk = MakeButton(*this, "ButtonOk", "&OK", 287);
    ButtonOk->SetDefault(true);
    ButtonOk->SetCancel(true);

    Timer1 = Make<TDTimer>();
    Timer1->SetName("Timer1");
    // Off until the window shows: a tick before FormCreate would meet null value labels.
    Timer1->SetEnabled(false);

    ButtonStart->OnClick = [this](TObject* Sender) { ButtonStartClick(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
}

TfMemStatus::~TfMemStatus() {
    // The test keeps a window made directly, outside ShowMemStatus, from clearing the pointer to
    // the shared one.
    if (Instance() == this) Instance() = nullptr;
    DestroyComponents();
}

// The columns lie at 144, 224 and 304, newest first. Translation comes last, when all the labels
// exist.
void TfMemStatus::FormCreate(TObject*) {
    SetBackground(baGradient);
    for (int Column = 0; Column < MemStatusColumns; ++Column)
        for (int Row = 0; Row < MemStatusRows; ++Row) {
            const std::string Name = "LabelX" + std::to_string(Column) + "_" + std::to_string(Row);
            TDLabel* Label = MakeLabel(*this, Name.c_str(), 144 + 80 * Column, 8 + 24 * Row, 72);
            Label->SetAlignment(taRightJustify);
            LabelX[Column][Row] = Label;
        }
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

void TfMemStatus::FormShow(TObject*) {
    // Follows the button, so a window that was stopped and hidden comes back stopped.
    Timer1->SetEnabled(ButtonStart->Down());
}

// No readings are taken while hidden; the stored columns stay and are shifted on at the next tick.
void TfMemStatus::FormHide(TObject*) {
    Timer1->SetEnabled(false);
}

void TfMemStatus::ButtonStartClick(TObject*) {
    Timer1->SetEnabled(ButtonStart->Down());
}

void TfMemStatus::ButtonOkClick(TObject*) {
    Close();
}

void TfMemStatus::Timer1Timer(TObject*) {
    // One reading serves all rows, so the figures of a column belong to the same moment.
    const TMemCounters Now = MemStatusSource()();
    for (int Row = 0; Row < MemStatusRows; ++Row) {
        // Shifted from the oldest column on, so each value is copied before it is overwritten.
        // Before the third tick the older columns still hold their initial zeros.
        LabelV[2][Row] = LabelV[1][Row];
        LabelV[1][Row] = LabelV[0][Row];
        LabelV[0][Row] = Now[Row];
    }
    for (int Row = 0; Row < MemStatusRows; ++Row)
        for (int Column = 0; Column < MemStatusColumns; ++Column) {
            TDLabel* Label = LabelX[Column][Row];
            // Readings of 5, 5 and then 7 show as 7, 5, 5, and only the middle one is highlighted,
            // because it differs from the 7 beside it.
            const bool Changed = Column > 0 && LabelV[Column][Row] != LabelV[Column - 1][Row];
            TFont Font = Label->Font();
            Font.Color = Changed ? clHighlightText : clWindowText;
            Label->SetFont(Font);
            Label->SetColor(Changed ? clHighlight : clBtnFace);
            Label->SetCaption(Int64ToText(LabelV[Column][Row], ofLocale));
            Label->Update();
        }
}

// Owner decides the ownership only when the window is made; later calls use it just for placing.
void ShowMemStatus(TForm* Owner) {
    TfMemStatus*& Window = Instance();
    if (!Window) {
        if (Owner) {
            Window = Owner->Make<TfMemStatus>();
        } else {
            Window = new TfMemStatus(nullptr);
            KeepOwnWindow(Window);
        }
        // Runs FormCreate, so it belongs to a new window only: a second run would make a second
        // set of value labels.
        Window->DoCreate();
    }
    TfMemStatus& Form = *Window;
    // A window already showing is not moved, so it stays where the user put it. A hidden one is
    // centred on a visible owner: with widths of 584 and 384 it starts 100 pixels in from the
    // owner's left edge.
    if (!Form.Visible()) {
        if (Owner && Owner->Visible())
            Form.SetBounds(Owner->Left() + (Owner->Width() - Form.Width()) / 2,
                           Owner->Top() + (Owner->Height() - Form.Height()) / 2, Form.Width(), Form.Height());
        else
            Form.Center();
    }
    BringFormToFront(&Form);
}

TfMemStatus* MemStatusWindow() {
    return Instance();
}

// The hook lets the About window open this one without depending on this unit.
void InstallMemStatus() {
    SetMemoryStatusHook([](TForm* Owner) { ShowMemStatus(Owner); });
}
