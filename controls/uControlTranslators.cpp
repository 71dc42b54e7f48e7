/*
 * Lets open windows change language by keeping, for their texts, the English beside what the last
 * translation left on screen, in one store keyed by object address. RetranslateWindow walks the
 * component tree with one visitor after another: it records changed texts, restores the English,
 * lets the dictionary translate and finally notes what is now shown. The next round relies on that
 * note to tell a translation from a text the program set itself. SwitchLanguage does this for the
 * open windows, then runs the registered handlers.
 */
#include "controls/uControlTranslators.h"

#include "base/uDictionary.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDLabel.h"
#include "controls/uDView.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A text as the window was made with it and as the last translation left it.
// Only a text that still shows the translation goes back to its English:
// one the program changed since is taken as the new English.
struct TKeptText {
    std::string Original;
    std::string Shown;
};

enum TField : int { fdCaption, fdHint, fdLabel };

struct TKept {
    std::map<int, TKeptText> Texts;
    std::optional<std::vector<TKeptText>> List;
};

std::unordered_map<const void*, TKept>& Store() {
    static std::unordered_map<const void*, TKept> Value;
    return Value;
}

// With "Close" kept and "Fermer" shown, a current "Fermer" leaves the entry alone, while a current
// "Exit" makes "Exit" both the original and the shown text.
void Keep(const void* Key, int Field, const std::string& Current) {
    TKept& K = Store()[Key];
    auto It = K.Texts.find(Field);
    if (It == K.Texts.end() || It->second.Shown != Current) K.Texts[Field] = {Current, Current};
}

// The English to translate from: the kept one while the text still shows what
// a translation made of it, else the text itself (kept from now on).
std::string Source(const void* Key, int Field, const std::string& Current) {
    TKept& K = Store()[Key];
    auto It = K.Texts.find(Field);
    // Original is accepted as well because TRestoreVisitor puts the English back without touching
    // Shown, which then still holds the older translation.
    if (It != K.Texts.end() && (It->second.Shown == Current || It->second.Original == Current))
        return It->second.Original;
    K.Texts[Field] = {Current, Current};
    return Current;
}

void Shown(const void* Key, int Field, const std::string& Current) {
    auto It = Store().find(Key);
    if (It == Store().end()) return;
    auto Text = It->second.Texts.find(Field);
    if (Text != It->second.Texts.end()) Text->second.Shown = Current;
}

std::optional<std::string> Original(const void* Key, int Field) {
    auto It = Store().find(Key);
    if (It == Store().end()) return std::nullopt;
    auto Text = It->second.Texts.find(Field);
    if (Text == It->second.Texts.end()) return std::nullopt;
    return Text->second.Original;
}

// Records and returns in one step. The result has as many entries as Current, since a list of
// another size is rebuilt from it; callers rely on this when writing back by position.
std::vector<std::string> ListSource(const void* Key, const std::vector<std::string>& Current) {
    TKept& K = Store()[Key];
    bool Matches = K.List && K.List->size() == Current.size();
    for (std::size_t I = 0; Matches && I < Current.size(); ++I)
        Matches = (*K.List)[I].Shown == Current[I] || (*K.List)[I].Original == Current[I];
    // Entries are paired by position, so a single changed item, or a different count, makes the
    // whole list be recorded anew as it shows now.
    if (!Matches) {
        K.List.emplace();
        for (const std::string& Text : Current) K.List->push_back({Text, Text});
    }
    std::vector<std::string> Result;
    for (const TKeptText& Text : *K.List) Result.push_back(Text.Original);
    return Result;
}

void ListShown(const void* Key, const std::vector<std::string>& Current) {
    auto It = Store().find(Key);
    if (It == Store().end() || !It->second.List || It->second.List->size() != Current.size()) return;
    for (std::size_t I = 0; I < Current.size(); ++I) (*It->second.List)[I].Shown = Current[I];
}

std::vector<std::string> ColumnCaptions(const TDView& View) {
    std::vector<std::string> Captions;
    for (const TColumn& Column : View.Columns()) Captions.push_back(Column.Caption);
    return Captions;
}

bool HasCaption(const TComponent* Component) {
    return dynamic_cast<const TLabel*>(Component) || dynamic_cast<const TDLabel*>(Component) ||
           dynamic_cast<const TButton*>(Component) || dynamic_cast<const TCheckBox*>(Component);
}

// The menu item of that name in a menu of the window, or nullptr.
TMenuItem* FindItem(TMenuItem* Item, const std::string& Name) {
    if (!Item) return nullptr;
    for (int I = 0; I < Item->Count(); ++I) {
        TMenuItem* Sub = Item->Items(I);
        if (Sub->Name() == Name) return Sub;
        if (TMenuItem* Found = FindItem(Sub, Name)) return Found;
    }
    return nullptr;
}

TMenuItem* FindMenuItem(TComponent* Root, const std::string& Name) {
    for (int I = 0; I < Root->ComponentCount(); ++I)
        if (auto* Menu = dynamic_cast<TMenu*>(Root->Components(I)))
            if (TMenuItem* Found = FindItem(Menu->Items(), Name)) return Found;
    return nullptr;
}

// A tool button made from a menu item (named after it with "I"), its hint the item's caption.
TMenuItem* ToolButtonItem(TComponent* Root, const TComponent* Component) {
    const auto* Button = dynamic_cast<const TDButton*>(Component);
    // The button must have no caption and a name ending in "I": "OpenI" looks for the item "Open".
    // Without such an item the button counts as an ordinary one.
    if (!Button || !Button->Caption().empty() || !Button->Name().ends_with('I')) return nullptr;
    return FindMenuItem(Root, Button->Name().substr(0, Button->Name().size() - 1));
}

template <class Visit> void ForMenuItems(TMenuItem* Item, const Visit& Action) {
    if (!Item) return;
    for (int I = 0; I < Item->Count(); ++I) {
        TMenuItem* Sub = Item->Items(I);
        if (!Sub->IsLine()) Action(Sub);
        ForMenuItems(Sub, Action);
    }
}

// Every text of a component and of what it owns: Action(key, field, text getter, setter).
struct TTextVisitor {
    virtual ~TTextVisitor() = default;
    virtual void Text(const void* Key, int Field, const std::string& Current,
                      const std::function<void(const std::string&)>& Set) = 0;
    virtual void List(const void* Key, const std::vector<std::string>& Current,
                      const std::function<void(const std::vector<std::string>&)>& Set) = 0;
};

// Root stays the window throughout, because tool buttons are looked up in its menus, while
// Component moves down the tree. One component can pass several branches: a labeled edit gives its
// hint and its label.
void VisitTexts(TComponent* Root, TComponent* Component, TTextVisitor& Visitor) {
    if (auto* Control = dynamic_cast<TControl*>(Component)) {
        // A tool button's hint is rebuilt from its menu item by TranslateToolButtons, so it has no
        // English of its own to keep.
        if (!ToolButtonItem(Root, Control))
            Visitor.Text(Control, fdHint, Control->Hint(), [Control](const std::string& T) { Control->SetHint(T); });
        // A form's caption counts too, except for the form named "fMain", whose title is neither
        // recorded nor restored.
        if (HasCaption(Control) || (dynamic_cast<TForm*>(Control) && Control->Name() != "fMain"))
            Visitor.Text(Control, fdCaption, Control->Caption(),
                         [Control](const std::string& T) { Control->SetCaption(T); });
    }
    if (auto* Labeled = dynamic_cast<TLabeledEdit*>(Component))
        Visitor.Text(Labeled, fdLabel, Labeled->EditLabel().Caption(),
                     [Labeled](const std::string& T) { Labeled->EditLabel().SetCaption(T); });
    if (auto* Combo = dynamic_cast<TComboBox*>(Component))
        Visitor.List(Combo, Combo->Items(), [Combo](const std::vector<std::string>& Items) {
            // The index is read before the items are replaced and set again after, so that the
            // same position stays selected in the new wording.
            const int Index = Combo->ItemIndex();
            Combo->SetItems(Items);
            Combo->SetItemIndex(Index);
        });
    if (auto* View = dynamic_cast<TDView*>(Component))
        Visitor.List(View, ColumnCaptions(*View), [View](const std::vector<std::string>& Captions) {
            for (std::size_t I = 0; I < Captions.size() && I < View->Columns().size(); ++I)
                View->SetColumnCaption(static_cast<int>(I), Captions[I]);
        });
    if (auto* Menu = dynamic_cast<TMenu*>(Component))
        ForMenuItems(Menu->Items(), [&](TMenuItem* Item) {
            Visitor.Text(Item, fdCaption, Item->Caption, [Item](const std::string& T) { Item->Caption = T; });
        });
    // Menu items were handled through their menu above, so the walk does not descend into them as
    // owned components.
    if (dynamic_cast<TMenuItem*>(Component)) return;
    for (int I = 0; I < Component->ComponentCount(); ++I) VisitTexts(Root, Component->Components(I), Visitor);
}

struct TKeepVisitor : TTextVisitor {
    void Text(const void* Key, int Field, const std::string& Current,
              const std::function<void(const std::string&)>&) override {
        Keep(Key, Field, Current);
    }
    void List(const void* Key, const std::vector<std::string>& Current,
              const std::function<void(const std::vector<std::string>&)>&) override {
        ListSource(Key, Current);
    }
};

// Puts the English back where a translation still shows. Shown is left as it was, which Source and
// ListSource allow for by also accepting the original.
struct TRestoreVisitor : TTextVisitor {
    void Text(const void* Key, int Field, const std::string& Current,
              const std::function<void(const std::string&)>& Set) override {
        auto It = Store().find(Key);
        if (It == Store().end()) return;
        auto Text = It->second.Texts.find(Field);
        // A text the program changed since the last note fails the first comparison and stays; one
        // already in English is not set again.
        if (Text != It->second.Texts.end() && Text->second.Shown == Current && Current != Text->second.Original)
            Set(Text->second.Original);
    }
    void List(const void* Key, const std::vector<std::string>& Current,
              const std::function<void(const std::vector<std::string>&)>& Set) override {
        // A list that no longer matches is recorded by this call and comes back equal to Current,
        // so nothing is set.
        const std::vector<std::string> Originals = ListSource(Key, Current);
        if (Originals != Current) Set(Originals);
    }
};

// Closing pass: takes what the texts show now as the result of the translation, so that the next
// Keep recognizes it.
struct TShownVisitor : TTextVisitor {
    void Text(const void* Key, int Field, const std::string& Current,
              const std::function<void(const std::string&)>&) override {
        Shown(Key, Field, Current);
    }
    void List(const void* Key, const std::vector<std::string>& Current,
              const std::function<void(const std::vector<std::string>&)>&) override {
        ListShown(Key, Current);
    }
};

// Room a button's face keeps around its caption (frame and rounding).
constexpr int ButtonCaptionMargin = 12;

// Gives the width the caption needs, or 0 when there is none or it cannot be measured; FitButton
// takes 0 as no reason to grow.
int CaptionWidth(TButton& Button) {
    const std::string Shown = StripAccelerator(Button.Caption());
    if (Shown.empty()) return 0;
    if (auto* DButton = dynamic_cast<TDButton*>(&Button)) {
        TDBitmap Measure;
        Measure.SetSize(1, 1, clBtnFace);
        if (Measure.Empty()) return 0;
        TCanvas& Canvas = Measure.Canvas();
        Canvas.Font = DButton->Font();
        int Width = Canvas.TextWidth(Shown) + ButtonCaptionMargin;
        // A glyph adds its width and 8 more: a caption of 60 with a glyph of 16 needs 60 + 12 + 16
        // + 8 = 96.
        if (DButton->FGlyph && !DButton->FGlyph->Empty()) Width += DButton->FGlyph->Width() + 6 + 2;
        return Width;
    }
    TLabel Measure(nullptr);
    Measure.SetParentFont(false);
    Measure.SetFont(Button.Font());
    Measure.SetAutoSize(true);
    Measure.SetCaption(Button.Caption());
    return Measure.Width() + ButtonCaptionMargin;
}

// True when the vertical spans overlap, even partly. Touching edges do not count: a control at top
// 10 with height 20 shares no row with one that starts at 30.
bool SameRow(const TControl& A, const TControl& B) {
    return A.Top() < B.Top() + B.Height() && B.Top() < A.Top() + A.Height();
}

} // namespace

// A button at left 100, 75 wide, that needs 95 grows by 20; a neighbour at 181, also 75 wide,
// moves to 201 and ends at 276. A form with client width 275 is then too narrow, since 276 + 4
// exceeds it, and becomes 284 wide.
void FitButton(TButton& Button) {
    const int Needed = CaptionWidth(Button);
    const int Growth = Needed - Button.Width();
    // A button is not shrunk: once widened for a longer language, it keeps that width when a
    // shorter caption follows.
    if (Growth <= 0) return;
    const int OldRight = Button.Left() + Button.Width();
    TWinControl* Parent = Button.Parent();
    int RowRight = OldRight + Growth;
    if (Parent)
        for (int I = 0; I < Parent->ControlCount(); ++I) {
            TControl* Other = Parent->Controls(I);
            if (Other == &Button || !dynamic_cast<TButton*>(Other) || !SameRow(*Other, Button)) continue;
            if (Other->Left() >= OldRight) {
                Other->SetBounds(Other->Left() + Growth, Other->Top(), Other->Width(), Other->Height());
                RowRight = std::max(RowRight, Other->Left() + Other->Width());
            }
        }
    Button.SetBounds(Button.Left(), Button.Top(), Needed, Button.Height());
    // The window grows only when it is the button's direct parent; inside another container the
    // buttons move but the form keeps its size.
    if (auto* Form = dynamic_cast<TForm*>(Parent); Form && RowRight + 4 > Form->ClientWidth())
        Form->SetClientSize(RowRight + 8, Form->ClientHeight());
}

namespace {

void TranslateCaption(TDictionary& Dictionary, TControl& Control) {
    const std::string From = Source(&Control, fdCaption, Control.Caption());
    Control.SetCaption(Dictionary.Translate(From));
    Shown(&Control, fdCaption, Control.Caption());
}

// Translates one component by its kind, from the recorded English rather than the present text,
// and returns false for a kind it does not handle. Owned components are not visited here.
bool TranslateControl(TDictionary& Dictionary, TComponent* Component) {
    if (auto* Label = dynamic_cast<TDLabel*>(Component)) {
        TranslateCaption(Dictionary, *Label);
        return true;
    }
    if (auto* View = dynamic_cast<TDView*>(Component)) {
        const std::vector<std::string> From = ListSource(View, ColumnCaptions(*View));
        for (std::size_t I = 0; I < From.size(); ++I)
            View->SetColumnCaption(static_cast<int>(I), Dictionary.Translate(From[I]));
        ListShown(View, ColumnCaptions(*View));
        View->Invalidate();
        return true;
    }
    if (auto* Button = dynamic_cast<TButton*>(Component)) {
        TranslateCaption(Dictionary, *Button);
        // Must follow the new caption, since the needed width is measured from it.
        FitButton(*Button);
        Button->Invalidate();
        return true;
    }
    if (auto* Label = dynamic_cast<TLabel*>(Component)) {
        TranslateCaption(Dictionary, *Label);
        return true;
    }
    if (auto* Check = dynamic_cast<TCheckBox*>(Component)) {
        TranslateCaption(Dictionary, *Check);
        return true;
    }
    if (auto* Labeled = dynamic_cast<TLabeledEdit*>(Component)) {
        const std::string From = Source(Labeled, fdLabel, Labeled->EditLabel().Caption());
        Labeled->EditLabel().SetCaption(Dictionary.Translate(From));
        Shown(Labeled, fdLabel, Labeled->EditLabel().Caption());
        return true;
    }
    if (auto* Combo = dynamic_cast<TComboBox*>(Component)) {
        // This is a copy, so translating in place leaves the recorded originals intact.
        std::vector<std::string> Items = ListSource(Combo, Combo->Items());
        Dictionary.TranslateTexts(Items);
        const int Index = Combo->ItemIndex();
        Combo->SetItems(Items);
        Combo->SetItemIndex(Index);
        ListShown(Combo, Combo->Items());
        return true;
    }
    return false;
}

// Tool buttons show their item's caption as the hint, with its shortcut.
void TranslateToolButtons(TComponent* Root, TComponent* Component) {
    for (int I = 0; I < Component->ComponentCount(); ++I) {
        TComponent* Sub = Component->Components(I);
        if (dynamic_cast<TMenuItem*>(Sub)) continue;
        if (TMenuItem* Item = ToolButtonItem(Root, Sub)) {
            // The item's caption may already be translated at this point, so the recorded English
            // comes first; the caption itself serves when none was recorded.
            const std::string English = Original(Item, fdCaption).value_or(Item->Caption);
            std::string Hint = TranslateText(StripAccelerator(English));
            if (Item->ShortCut != 0) Hint += " (" + ShortCutToText(Item->ShortCut) + ")";
            static_cast<TControl*>(Sub)->SetHint(Hint);
        }
        TranslateToolButtons(Root, Sub);
    }
}

std::vector<std::pair<int, std::function<void()>>>& Handlers() {
    static std::vector<std::pair<int, std::function<void()>>> List;
    return List;
}

void CheckLanguageItems(TDictionary& Dictionary) {
    if (TMenuItem* Menu = Dictionary.LanguageMenuItem)
        for (int I = 0; I < Menu->Count(); ++I)
            Menu->Items(I)->Checked = Menu->Items(I)->Tag == Dictionary.LanguageIndex;
}

} // namespace

void RegisterControlTranslators() {
    static bool Registered = false;
    if (Registered) return;
    Registered = true;
    RegisterComponentTranslator(TranslateControl);
}

void KeepOriginalTexts(TComponent* Root) {
    if (!Root) return;
    TKeepVisitor Visitor;
    VisitTexts(Root, Root, Visitor);
}

namespace {

void RunLanguageChangeHandlers() {
    // Runs from a copy, since a handler may add or remove handlers and so move the elements being
    // walked; such changes count from the next run.
    const auto List = Handlers();
    for (const auto& [Handle, Handler] : List)
        if (Handler) Handler();
}

} // namespace

void TranslateWindow(TForm* Form) {
    if (!Form) return;
    KeepOriginalTexts(Form);
    RetranslateWindow(Form);
    RunLanguageChangeHandlers();
}

void RetranslateWindow(TForm* Form) {
    if (!Form) return;
    // Has to come first: a text the program set since the last round becomes the new English here,
    // before the later steps compare against it.
    KeepOriginalTexts(Form);
    TRestoreVisitor Restore;
    VisitTexts(Form, Form, Restore);
    TDictionary* D = Dictionary().get();
    if (D && !D->English()) D->TranslateForm(Form);
    TranslateToolButtons(Form, Form);
    // TranslateControl notes its own texts; this pass covers the rest, such as hints and menu
    // captions. Without it the next round would take their translations for new English.
    TShownVisitor Mark;
    VisitTexts(Form, Form, Mark);
    Form->Invalidate();
}

void SwitchLanguage(TDictionary& Dictionary, int LanguageIndex) {
    // With 3 languages, -1 to 2 are accepted; 3 or -2 falls back to English.
    if (LanguageIndex < -1 || LanguageIndex >= Dictionary.AvailableLanguageCount) LanguageIndex = -1;
    std::vector<TForm*> Windows;
    for (TForm* Form : ScreenForms())
        // A window owned by another one is reached through its owner.
        if (!dynamic_cast<TForm*>(Form->Owner())) Windows.push_back(Form);
    // What was never recorded is taken as it shows now.
    for (TForm* Form : Windows) KeepOriginalTexts(Form);
    // Choosing the present language again keeps the loaded entries, yet the windows are still
    // translated anew and the handlers run.
    if (LanguageIndex != Dictionary.LanguageIndex) {
        Dictionary.LanguageIndex = LanguageIndex;
        // The entries of the language chosen now are read on the next translation.
        Dictionary.Loaded = loNo;
        Dictionary.Entries.clear();
        Dictionary.EntryCount = 0;
    }
    for (TForm* Form : Windows) RetranslateWindow(Form);
    CheckLanguageItems(Dictionary);
    RunLanguageChangeHandlers();
}

void InstallLanguageSwitch(TDictionary& Dictionary) {
    TMenuItem* Menu = Dictionary.LanguageMenuItem;
    if (!Menu) return;
    // The items were made in the present language: their English is known here.
    Store()[Menu].Texts[fdCaption] = {"Language", Menu->Caption};
    for (int I = 0; I < Menu->Count(); ++I) {
        TMenuItem* Item = Menu->Items(I);
        // A Tag other than -1 is used as an index into AvailableLanguages, so whoever fills the
        // menu must keep it in range.
        std::string English = Item->Tag == -1 ? "English" : Dictionary.AvailableLanguages[std::size_t(Item->Tag)];
        if (Item->Tag == Dictionary.DefaultLanguageIndex) English += " (Default)";
        // Recording the present caption as Shown lets the next Keep accept this entry instead of
        // taking a translated caption for English.
        Store()[Item].Texts[fdCaption] = {English, Item->Caption};
        // The lambda holds a reference to the dictionary, which must therefore outlive the menu
        // item's use. Tag is read at the click, not now.
        Item->OnClick = [&Dictionary, Item](TObject*) { SwitchLanguage(Dictionary, Item->Tag); };
    }
}

// Handles count up from 1 and are not reused after a removal, so an old handle cannot hit a newer
// entry.
int AddLanguageChangeHandler(std::function<void()> Handler) {
    static int Next = 0;
    Handlers().emplace_back(++Next, std::move(Handler));
    return Next;
}

void RemoveLanguageChangeHandler(int Handle) {
    std::erase_if(Handlers(), [Handle](const auto& Entry) { return Entry.first == Handle; });
}
