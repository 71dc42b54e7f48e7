/*
 * Shows a find window that passes its pattern and options on to a TTextFilter while the user
 * changes them. ShowFindDialog looks for the view that has the filter and uses the window owned by
 * that view, or the unit's own window when there is none. It loads the stored options, sets
 * FTextFilter and only then shows the window, whereupon FormShow hands the whole state to the
 * filter. Closing stores the options and clears the filter. LastWindow and OwnWindow are shared
 * pointers to live windows, which the destructor resets.
 */
#include "frame/fFind.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "controls/uTextFilter.h"
#include "platform/ui/Application.h"

namespace {

constexpr const char* OptionsSection = "Options";
constexpr const char* WindowName = "fFindDialog";

TfFindDialog*& LastWindow() {
    static TfFindDialog* Window = nullptr;
    return Window;
}

// The unit's window, for filters that belong to no view.
TfFindDialog*& OwnWindow() {
    static TfFindDialog* Window = nullptr;
    return Window;
}

// The unit frees its window at exit. The holder is made after the window, so it
// goes before the form registry the window leaves.
void KeepOwnWindow(TfFindDialog* Window) {
    static TComponentPtr<TfFindDialog> Own(Window);
}

// The view whose filter it is, searched through the components of every form.
TDView* FindViewOf(const TComponent& Parent, const TTextFilter& Filter) {
    for (int I = 0; I < Parent.ComponentCount(); ++I) {
        TComponent* C = Parent.Components(I);
        // The address is compared, so an equal pattern in another view's filter does not match.
        if (auto* View = dynamic_cast<TDView*>(C); View && View->HasTextFilter() && &View->TextFilter() == &Filter)
            return View;
        // Goes down into the component's own components before its next sibling, so views nested
        // at any depth are found.
        if (TDView* Found = FindViewOf(*C, Filter)) return Found;
    }
    return nullptr;
}

TDView* FindViewOf(const TTextFilter& Filter) {
    for (TForm* Form : ScreenForms())
        if (TDView* View = FindViewOf(*Form, Filter)) return View;
    return nullptr;
}

TCheckBox* MakeCheckBox(TfFindDialog& Form, const char* Name, const char* Caption, int Top, bool Checked) {
    auto* Box = Form.Make<TCheckBox>();
    Box->SetName(Name);
    Box->SetParent(&Form);
    Box->SetCaption(Caption);
    Box->SetBounds(8, Top, 228, 17);
    Box->SetChecked(Checked);
    return Box;
}

TDButton* MakeButton(TfFindDialog& Form, const char* Name, const char* Caption, int Left) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    // With a width of 76, the buttons at 76 and 160 leave a gap of 8 (76 + 76 = 152) and end at
    // 236, which is 8 short of the client width of 244 and in line with the boxes above.
    Button->SetBounds(Left, 164, 76, 24);
    return Button;
}

} // namespace

TfFindDialog::TfFindDialog(TComponent* owner) : TDForm(owner) {
    // ShowFindDialog finds a view's window again by this name; with another one it would make a
    // second window.
    SetName(WindowName);
    SetCaption("Find Text");
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    SetClientSize(244, 196);

    LabelText = Make<TLabel>();
    LabelText->SetName("LabelText");
    LabelText->SetParent(this);
    LabelText->SetCaption("&Text to find:");
    LabelText->SetHint("Pattern");
    LabelText->SetShowHint(true);
    LabelText->SetBounds(8, 8, 120, 13);

    cbPattern = Make<TComboBox>();
    cbPattern->SetName("cbPattern");
    cbPattern->SetParent(this);
    cbPattern->SetBounds(8, 24, 228, 21);

    cbIgnoreCaseSensitive = MakeCheckBox(*this, "cbIgnoreCaseSensitive", "Ignore &Case Sensitive", 56, true);
    cbIgnoreDiacriticMarks = MakeCheckBox(*this, "cbIgnoreDiacriticMarks", "Ignore &Diacritic Marks", 78, true);
    cbWholeWordsOnly = MakeCheckBox(*this, "cbWholeWordsOnly", "&Whole Words Only", 100, false);
    // Disabled, so the user cannot change it here; its value still comes from the stored options
    // and reaches the filter in FormShow.
    cbWholeWordsOnly->SetEnabled(false);
    cbInteligentMode = MakeCheckBox(*this, "cbInteligentMode", "&Intelligent Mode", 122, true);
    cbInteligentMode->SetHint("\"this is my pen\" can be found with pattern \"t i m p\"");
    cbInteligentMode->SetShowHint(true);

    Bevel = Make<TPanel>();
    Bevel->SetName("Bevel");
    Bevel->SetParent(this);
    Bevel->SetBevelOuter(bvLowered);
    Bevel->SetBounds(8, 152, 228, 2);

    ButtonOk = MakeButton(*this, "ButtonOk", "&OK", 76);
    ButtonOk->SetDefault(true);
    ButtonCancel = MakeButton(*this, "ButtonCancel", "&Cancel", 160);
    ButtonCancel->SetCancel(true);

    // Attached after the controls have their first values, so that setting these up calls no
    // handler.
    cbPattern->OnChange = [this](TObject* Sender) { cbPatternChange(Sender); };
    cbIgnoreCaseSensitive->OnClick = [this](TObject* Sender) { cbIgnoreCaseSensitiveClick(Sender); };
    cbIgnoreDiacriticMarks->OnClick = [this](TObject* Sender) { cbIgnoreDiacriticMarksClick(Sender); };
    cbWholeWordsOnly->OnClick = [this](TObject* Sender) { cbWholeWordsOnlyClick(Sender); };
    cbInteligentMode->OnClick = [this](TObject* Sender) { cbInteligentModeClick(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    ButtonCancel->OnClick = [this](TObject* Sender) { ButtonCancelClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

TfFindDialog::~TfFindDialog() {
    // FindDialog and ShowFindDialog would otherwise use a window that is gone. Only pointers to
    // this very window are reset, as each view can have its own.
    if (LastWindow() == this) LastWindow() = nullptr;
    if (OwnWindow() == this) OwnWindow() = nullptr;
    // The filter may be gone already (its view is going): it is not touched.
    FTextFilter = nullptr;
    // The controls go while this class's members still exist, since their handlers capture this;
    // with FTextFilter null, a late event does nothing.
    DestroyComponents();
}

// Reads or writes all settings by the same list, so both directions stay in step. Without an
// options file nothing happens and the controls keep their values.
void TfFindDialog::RWOptions(bool Save) {
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWComboBox(OptionsSection, cbPattern, Save);
    Ini->RWCheckBox(OptionsSection, cbIgnoreCaseSensitive, Save);
    Ini->RWCheckBox(OptionsSection, cbIgnoreDiacriticMarks, Save);
    Ini->RWCheckBox(OptionsSection, cbWholeWordsOnly, Save);
    Ini->RWCheckBox(OptionsSection, cbInteligentMode, Save);
    Ini->RWFormPos(this, Save);
}

void TfFindDialog::FormCreate(TObject*) {
    if (Dictionary()) Dictionary()->TranslateForm(this);
    RWOptions(false);
}

void TfFindDialog::FormShow(TObject*) {
    if (!FTextFilter) return;
    // The filter shows what the window shows, the stored options included.
    FTextFilter->SetIgnoreCaseSensitive(cbIgnoreCaseSensitive->Checked());
    FTextFilter->SetIgnoreDiacriticMarks(cbIgnoreDiacriticMarks->Checked());
    FTextFilter->SetWholeWords(cbWholeWordsOnly->Checked());
    FTextFilter->SetIntelligentMode(cbInteligentMode->Checked());
    // Called directly, because the text may be the same as at the last showing and then no change
    // event would come, while FormClose has cleared the filter since.
    cbPatternChange(cbPattern);
}

void TfFindDialog::FormResize(TObject*) {
    AlignControlRight(*cbPattern);
}

void TfFindDialog::cbPatternChange(TObject*) {
    // FTextFilter is null while ShowFindDialog reloads the options of an existing window; the
    // other handlers test it for the same reason.
    if (FTextFilter) FTextFilter->SetPattern(cbPattern->Text());
}

void TfFindDialog::cbIgnoreCaseSensitiveClick(TObject*) {
    if (FTextFilter) FTextFilter->SetIgnoreCaseSensitive(cbIgnoreCaseSensitive->Checked());
}

void TfFindDialog::cbIgnoreDiacriticMarksClick(TObject*) {
    if (FTextFilter) FTextFilter->SetIgnoreDiacriticMarks(cbIgnoreDiacriticMarks->Checked());
}

void TfFindDialog::cbWholeWordsOnlyClick(TObject*) {
    if (FTextFilter) FTextFilter->SetWholeWords(cbWholeWordsOnly->Checked());
}

void TfFindDialog::cbInteligentModeClick(TObject*) {
    if (FTextFilter) FTextFilter->SetIntelligentMode(cbInteligentMode->Checked());
}

void TfFindDialog::ButtonOkClick(TObject*) {
    // The pattern must join the list before Close, since FormClose stores the combo box and then
    // clears the filter. Cancel leaves this out, but its Close stores the options and clears the
    // filter just the same.
    if (FTextFilter) cbPattern->AddItem(FTextFilter->Pattern());
    Close();
}

void TfFindDialog::ButtonCancelClick(TObject*) {
    Close();
}

void TfFindDialog::FormClose(TObject*, TCloseAction&) {
    RWOptions(true);
    if (FTextFilter) FTextFilter->Clear();
}

void ShowFindDialog(TTextFilter& TextFilter) {
    TDView* View = FindViewOf(TextFilter);
    // A view without such a component, or with one of another type under that name, gives nullptr,
    // and a new window is made below.
    TfFindDialog* Window = View ? dynamic_cast<TfFindDialog*>(View->FindComponent(WindowName)) : OwnWindow();
    if (Window && Window->Visible()) {
        // Already open for this filter: it only comes to the front, and reloading the options
        // would overwrite what the user has typed.
        if (Window->TextFilter() == &TextFilter) {
            LastWindow() = Window;
            Window->BringToFront();
            return;
        }
        // The unit's window moves to another filter: the first one shows all rows again.
        Window->Close();
    }
    if (Window) {
        // Another window may have stored newer settings since this one was made.
        Window->FTextFilter = nullptr;
        // With no filter set, events raised by the loaded values change nothing in the old filter,
        // which may no longer exist.
        Window->RWOptions(false);
    } else if (View) {
        // The view owns this window and frees it with its other components. DoCreate then runs
        // FormCreate, which loads the stored options.
        Window = View->Make<TfFindDialog>();
        Window->DoCreate();
    } else {
        Window = OwnWindow() = new TfFindDialog(nullptr);
        KeepOwnWindow(Window);
        Window->DoCreate();
    }
    // Must come before Show, because FormShow returns at once without a filter. TextFilter is kept
    // by address, not copied.
    Window->FTextFilter = &TextFilter;
    LastWindow() = Window;
    Window->Show();
    Window->cbPattern->SetFocus();
}

TfFindDialog* FindDialog() {
    // The window last asked for, which may be closed by now; nullptr before the first use and
    // after that window was destroyed.
    return LastWindow();
}

void StartFindDialog() {
    // Requests through the hook reach ShowFindDialog only after this call.
    SetFindDialogHook([](TTextFilter& Filter) { ShowFindDialog(Filter); });
}
