/*
 * Replaces the texts of windows, menus and standard controls by their translations, using the text
 * now shown as the lookup key. TranslateForm walks the components a form owns and hands each to
 * TranslateComponent, which asks the registered translators first and then goes by type, passing
 * menus on to the recursive TranslateMenu. With English chosen these walks change nothing.
 * CreateLanguageMenu builds the radio items that choose the language, and CheckLanguageItem makes
 * their marks follow LanguageIndex.
 */
#include "controls/uFormTranslation.h"

#include <string>
#include <vector>

#include "base/uStrings.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"

namespace {

// A static inside the function exists from its first use, so a translator can be registered during
// the start-up of another unit, whatever the order.
std::vector<TComponentTranslator>& Translators() {
    static std::vector<TComponentTranslator> List;
    return List;
}

// The letter after a single "&", 0 when the caption has none.
char AcceleratorLetter(const std::string& Caption) {
    // Stopping one short means a trailing "&" marks nothing. The second half of "&&" is skipped,
    // so "A && &B" gives B.
    for (size_t I = 0; I + 1 < Caption.size(); ++I)
        if (Caption[I] == '&') {
            if (Caption[I + 1] != '&') return Caption[I + 1];
            ++I;
        }
    return 0;
}

bool IsAsciiAlnum(char C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

char AsciiUpper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// A translated menu caption keeps a keyboard accelerator: the original letter
// when the translation holds it, else its first ASCII letter or digit (the
// menu bar matches accelerators by one byte). Literal "&" are doubled again.
std::string WithAccelerator(const std::string& Original, const std::string& Translated) {
    // Original "Save &as" with "Speichern als" gives "Speichern &als", as the letter a occurs.
    // Original "&File" with "Datei" gives "&Datei", as there is no f and D is the first ASCII
    // letter.
    std::string Result;
    Result.reserve(Translated.size() + 2);
    for (const char C : Translated) {
        Result += C;
        if (C == '&') Result += '&';
    }
    const char Letter = AcceleratorLetter(Original);
    if (Letter == 0) return Result;
    size_t Mark = std::string::npos;
    for (size_t I = 0; I < Result.size(); ++I) {
        // Every "&" is doubled by now, so the pair is skipped whole and the mark cannot land
        // between its halves.
        if (Result[I] == '&') {
            ++I;
            continue;
        }
        if (AsciiUpper(Result[I]) == AsciiUpper(Letter)) {
            Mark = I;
            break;
        }
        // Only a fallback: the search goes on, and the original letter found later replaces it. If
        // neither turns up, the caption stays without an accelerator.
        if (Mark == std::string::npos && IsAsciiAlnum(Result[I])) Mark = I;
    }
    if (Mark != std::string::npos) Result.insert(Mark, 1, '&');
    return Result;
}

} // namespace

// An empty function is dropped, since TranslateComponent calls each entry unchecked.
void RegisterComponentTranslator(TComponentTranslator Translator) {
    if (Translator) Translators().push_back(std::move(Translator));
}

void TDictionary::CheckLanguageItem() {
    if (!LanguageMenuItem) return;
    for (int I = 0; I < LanguageMenuItem->Count(); ++I) {
        TMenuItem* Item = LanguageMenuItem->Items(I);
        // Tag holds the language's index, with -1 for English.
        Item->Checked = Item->Tag == LanguageIndex;
    }
}

void TDictionary::TranslateMenu(TMenuItem* Src) {
    if (!Src || English()) return;
    for (int I = 0; I < Src->Count(); ++I) {
        TMenuItem* Item = Src->Items(I);
        TranslateMenuCaption(Item);
        TranslateMenu(Item);
    }
}

void TDictionary::TranslateMenuCaption(TMenuItem* Item) {
    if (Item->IsLine()) return;
    const std::string Translated = Translate(Item->Caption);
    // A translation equal to the plain caption leaves the item untouched, and so its own "&" stays
    // where it was.
    if (Translated != StripAccelerator(Item->Caption)) Item->Caption = WithAccelerator(Item->Caption, Translated);
}

void TDictionary::TranslateComponent(TComponent* Component) {
    if (!Component || English()) return;
    if (auto* Control = dynamic_cast<TControl*>(Component); Control && !Control->Hint().empty())
        Control->SetHint(Translate(Control->Hint()));
    // The first translator that returns true ends the work on this component. The hint is already
    // translated by then, so a translator need not do it.
    for (const auto& Translator : Translators())
        if (Translator(*this, Component)) return;
    if (auto* Label = dynamic_cast<TLabel*>(Component)) {
        Label->SetCaption(Translate(Label->Caption()));
    } else if (auto* Labeled = dynamic_cast<TLabeledEdit*>(Component)) {
        Labeled->EditLabel().SetCaption(Translate(Labeled->EditLabel().Caption()));
    } else if (auto* Menu = dynamic_cast<TMenu*>(Component)) {
        TranslateMenu(Menu->Items());
    } else if (auto* Item = dynamic_cast<TMenuItem*>(Component); Item && !Item->Parent() && !Item->GetParentMenu()) {
        // An item outside any menu; items of a menu are reached through it.
        TranslateMenuCaption(Item);
        TranslateMenu(Item);
    } else if (auto* Check = dynamic_cast<TCheckBox*>(Component)) {
        Check->SetCaption(Translate(Check->Caption()));
    } else if (auto* Form = dynamic_cast<TForm*>(Component)) {
        TranslateForm(Form);
    } else if (auto* Button = dynamic_cast<TButton*>(Component)) {
        Button->SetCaption(Translate(Button->Caption()));
    } else if (auto* Combo = dynamic_cast<TComboBox*>(Component)) {
        // Replacing the items can lose the selection, so it is kept by position, which translating
        // does not change.
        const int Index = Combo->ItemIndex();
        std::vector<std::string> Items = Combo->Items();
        TranslateTexts(Items);
        Combo->SetItems(Items);
        Combo->SetItemIndex(Index);
    }
}

void TDictionary::TranslateForm(TForm* Form) {
    if (!Form || English()) return;
    // The main window's caption is left alone. The loop goes by ownership, not by parent, which is
    // how menus are reached as well.
    if (Form->Name() != "fMain") Form->SetCaption(Translate(Form->Caption()));
    for (int I = 0; I < Form->ComponentCount(); ++I) TranslateComponent(Form->Components(I));
}

void TDictionary::CreateLanguageMenu(TMenuItem* Menu) {
    if (!Menu || AvailableLanguageCount == 0) return;
    LanguageMenuItem = Menu->Add("Language");
    FCheckLanguageItem = [this] { CheckLanguageItem(); };
    // Starts at -1 so that English, which is not in AvailableLanguages, gets the first item.
    for (int I = -1; I < AvailableLanguageCount; ++I) {
        std::string Caption = I == -1 ? "English" : AvailableLanguages[I];
        if (I == DefaultLanguageIndex) Caption += " (" + Translate("Default") + ")";
        TMenuItem* Item = LanguageMenuItem->Add(Caption);
        Item->Tag = I;
        Item->RadioItem = true;
        Item->GroupIndex = 1;
        // The choice alone; the frame's switch replaces this and also translates the open windows.
        Item->OnClick = [this, Item](TObject*) {
            Item->Checked = true;
            LanguageIndex = Item->Tag;
        };
    }
    CheckLanguageItem();
}
