/*
 * Checks how a TDictionary built from language files translates forms, menus and single texts, and
 * how its language menu follows and sets the current language. The base fixture supplies the
 * folder, and a test may write its own language file before it creates the dictionary.
 * TranslateForm then changes the captions of a form's components in place, and the tests compare
 * them one by one. The language menu is tied to the dictionary both ways: a click changes
 * LanguageIndex, and reading the setting moves the check mark.
 */
#include "controls/uFormTranslation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DictionaryFixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(DictionaryTest, WithoutLanguageFilesEverythingStaysEnglish) {
    // Must come before the dictionary is created, which is then expected to find no language at
    // all.
    fs::remove_all(Dir / "Languages");
    TDictionary D;
    EXPECT_EQ(D.AvailableLanguageCount, 0);
    EXPECT_EQ(D.Translate("&Save"), "&Save");
    TMenuItem Menu(nullptr);
    D.CreateLanguageMenu(&Menu);
    EXPECT_EQ(Menu.Count(), 0);
}

// Adds the display to the dictionary fixture. The test above needs no window, so it stays on the
// plain base.
class DictionaryWindowTest : public DictionaryTest {
protected:
    void SetUp() override {
        DictionaryTest::SetUp();
        ASSERT_TRUE(Application().Initialize()) << "these tests need a display (run them under xvfb-run)";
    }
};

TEST_F(DictionaryWindowTest, FormsAndTheirControlsAreTranslated) {
    // Each line of the file pairs an English text with its translation, separated by a comma.
    Language("German", "Save,Speichern\nOpen,Öffnen\nFile,Datei\nHelp,Hilfe\nOptions,Optionen\n");
    TDictionary D;
    // The same controls are built on two forms because the caption of fMain must stay as it is,
    // while that of another form is translated.
    for (const char* Name : {"fMain", "fOptions"}) {
        auto Form = MakeForm<TForm>();
        Form->SetName(Name);
        Form->SetCaption("Options");
        auto* Button = Form->Make<TButton>();
        Button->SetCaption("&Save");
        // Hints are translated word by word: "the" has no entry and stays, and "file" finds the
        // entry "File" despite its small letter.
        Button->SetHint("Save the file");
        auto* Check = Form->Make<TCheckBox>();
        Check->SetCaption("Open");
        auto* Label = Form->Make<TLabel>();
        Label->SetCaption("File:");
        auto* Labeled = Form->Make<TLabeledEdit>();
        Labeled->EditLabel().SetCaption("Help");
        // The same word as in the label, but this is the field's content. It must not change when
        // the label does.
        Labeled->SetText("Help");
        auto* Combo = Form->Make<TComboBox>();
        Combo->SetItems({"Open", "Save"});
        // The item texts are replaced during translation, and the choice has to survive that, so
        // an index other than the first is selected.
        Combo->SetItemIndex(1);
        auto* Item = Form->Make<TMenuItem>();
        Item->Caption = "&File";
        D.TranslateForm(Form.get());
        EXPECT_EQ(Form->Caption(), std::string(Name) == "fMain" ? "Options" : "Optionen");
        EXPECT_EQ(Button->Caption(), "Speichern");
        EXPECT_EQ(Button->Hint(), "Speichern the Datei");
        EXPECT_EQ(Check->Caption(), "Öffnen");
        EXPECT_EQ(Label->Caption(), "Datei:");
        EXPECT_EQ(Labeled->EditLabel().Caption(), "Hilfe");
        EXPECT_EQ(Labeled->Text(), "Help");
        EXPECT_EQ(Combo->Items(), (std::vector<std::string>{"Öffnen", "Speichern"}));
        EXPECT_EQ(Combo->ItemIndex(), 1);
        EXPECT_EQ(Item->Caption, "&Datei");
    }
}

TEST_F(DictionaryWindowTest, MenusKeepTheirAcceleratorsAndShortcuts) {
    Language("German", "Save,Speichern\nOpen,Öffnen\nFile,Datei\nHelp,\nAbout,Über\n");
    TDictionary D;
    // The accelerator follows its letter where the translation has it; otherwise it moves to the
    // first letter it can mark. In "Über" the Ü takes two bytes in UTF-8, so the mark goes before
    // the b. A double ampersand is a literal one and must neither count as a mark nor get lost.
    const struct {
        const char* Caption;
        const char* Expected;
    } Cases[] = {
        {"&Save", "&Speichern"},       // the letter stays
        {"&File", "&Datei"},           // not in the translation: the first letter
        {"Save &As", "Speichern &As"}, // an untranslated part keeps its mark
        {"&About", "Ü&ber"},           // the first ASCII letter: the bar matches one byte
        {"Open", "Öffnen"},            // none before, none after
        {"&Help", "&Help"},            // an entry without translation changes nothing
        {"Fish && &Chips", "Fish && &Chips"},
        {"&Open && Save", "Ö&ffnen && Speichern"},
        {"-", "-"},
    };
    auto Form = MakeForm<TForm>();
    auto* Menu = Form->Make<TPopupMenu>();
    TMenuItem* Top = Menu->Items()->Add("&File");
    // Each item gets the same shortcut, Ctrl (0x4000) plus S (0x53), to show that a changed
    // caption leaves it alone.
    for (const auto& C : Cases) Top->Add(C.Caption)->ShortCut = 0x4053;
    D.TranslateForm(Form.get());
    EXPECT_EQ(Top->Caption, "&Datei");
    ASSERT_EQ(Top->Count(), static_cast<int>(std::size(Cases)));
    for (int I = 0; I < Top->Count(); ++I) {
        EXPECT_EQ(Top->Items(I)->Caption, Cases[I].Expected) << Cases[I].Caption;
        EXPECT_EQ(Top->Items(I)->ShortCut, 0x4053);
    }
}

// What a click does is installed by the frame (the language switch of the controls layer).
TEST_F(DictionaryWindowTest, LanguageMenuListsEveryLanguageByIndex) {
    TDictionary D;
    TMenuItem Menu(nullptr);
    D.CreateLanguageMenu(&Menu);
    ASSERT_EQ(Menu.Count(), 1);
    TMenuItem* Languages = D.LanguageMenuItem;
    ASSERT_EQ(Languages, Menu.Items(0));
    ASSERT_EQ(Languages->Count(), 3);
    EXPECT_EQ(Languages->Items(0)->Caption, "English");
    EXPECT_EQ(Languages->Items(1)->Caption, "Czech");
    EXPECT_EQ(Languages->Items(2)->Caption, "German (Default)");
    EXPECT_TRUE(Languages->Items(2)->Checked);
    for (int I = 0; I < Languages->Count(); ++I) {
        const TMenuItem* Item = Languages->Items(I);
        // The tag is the language index. English comes first without a file and has -1, so Czech
        // at position 1 has 0 and German has 1.
        EXPECT_EQ(Item->Tag, I - 1) << Item->Caption;
        EXPECT_TRUE(Item->RadioItem) << Item->Caption;
        EXPECT_EQ(Item->GroupIndex, 1) << Item->Caption;
        EXPECT_EQ(Item->Checked, I == 2) << Item->Caption;
    }
    // A click chooses the item's language.
    Languages->Items(1)->Click();
    EXPECT_EQ(D.LanguageIndex, 0);
    EXPECT_TRUE(Languages->Items(1)->Checked);
    Languages->Items(0)->Click();
    EXPECT_EQ(D.LanguageIndex, -1);
    Menu.Clear();
    // The pointer refers to an item of Menu. D was declared first and so outlives Menu, and must
    // not be left with a pointer to an item that is gone.
    D.LanguageMenuItem = nullptr;
}

// Reading the setting again (the options file changed on disk) moves the check to the language read.
TEST_F(DictionaryWindowTest, LanguageMenuFollowsTheSettingWhenItIsReadAgain) {
    MainIni() = std::make_unique<TDIniFile>((Dir / "options.ini").string());
    TDictionary D;
    TMenuItem Menu(nullptr);
    D.CreateLanguageMenu(&Menu);
    TMenuItem* Languages = D.LanguageMenuItem;
    ASSERT_EQ(Languages->Count(), 3);
    EXPECT_TRUE(Languages->Items(2)->Checked);
    // The setting holds the language's name, not its index, and is changed behind the dictionary's
    // back. Only the RWLanguage call below makes it take notice.
    MainIni()->WriteString("Options", "Language", "Czech");
    D.RWLanguage(false);
    EXPECT_EQ(D.LanguageIndex, 0);
    EXPECT_FALSE(Languages->Items(2)->Checked);
    EXPECT_TRUE(Languages->Items(1)->Checked);
    Menu.Clear();
    D.LanguageMenuItem = nullptr;
}

} // namespace
