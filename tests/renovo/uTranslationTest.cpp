// Renovo's main window and every library window translated through a language
// file in a temporary program folder, read back through all their texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uStrings.h"
#include "controls/uControlTranslators.h"
#include "controls/uDButton.h"
#include "controls/uDLabel.h"
#include "controls/uDView.h"
#include "frame/fFind.h"
#include "frame/uAbout.h"
#include "frame/uCommon.h"
#include "frame/uGColor.h"
#include "frame/uGetInt.h"
#include "frame/uGetStr.h"
#include "frame/uGetTime.h"
#include "frame/uMemStatus.h"
#include "frame/uMsgDlg.h"
#include "frame/uSounds.h"
#include "frame/uSysInfo.h"
#include "frame/ufOptions.h"
#include "frame/ufStatus.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "renovo/uCore.h"
#include "renovo/uMain.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

namespace {

namespace fs = std::filesystem;

// One text as a window shows it. Where names its place by component names, such as "Menu/Top/Sub"
// for a menu item or "Button.Hint" for a hint, so that a failed check can say which text it was.
struct TText {
    std::string Where;
    std::string Text;
};

// Every translatable text of a component and of what it owns.
void CollectTexts(TComponent* Component, std::vector<TText>& Texts);

// Walks the menu depth first and builds the place from the names on the way down. A separator adds
// no text of its own, and captions lose their accelerator mark, so "&Save" is compared as "Save".
void CollectMenu(const std::string& Where, TMenuItem* Item, std::vector<TText>& Texts) {
    for (int I = 0; I < Item->Count(); ++I) {
        TMenuItem* Sub = Item->Items(I);
        if (!Sub->IsLine()) Texts.push_back({Where + "/" + Sub->Name(), StripAccelerator(Sub->Caption)});
        CollectMenu(Where + "/" + Sub->Name(), Sub, Texts);
    }
}

void CollectTexts(TComponent* Component, std::vector<TText>& Texts) {
    const std::string Where = Component->Name();
    if (auto* Control = dynamic_cast<TControl*>(Component)) {
        if (!Control->Hint().empty()) Texts.push_back({Where + ".Hint", Control->Hint()});
        // Only these kinds count as having a caption to translate. The caption of fMain is left
        // out here and checked by itself in MainWindowMenusColumnsAndCaption, where it stays
        // "Renovo".
        const bool HasCaption = dynamic_cast<TLabel*>(Control) || dynamic_cast<TDLabel*>(Control) ||
                                dynamic_cast<TButton*>(Control) || dynamic_cast<TCheckBox*>(Control) ||
                                (dynamic_cast<TForm*>(Control) && Where != "fMain");
        if (HasCaption) Texts.push_back({Where, StripAccelerator(Control->Caption())});
    }
    // The checks from here on are separate, not a chain of else, because one component can hold
    // several sorts of text: a labelled edit may give a hint above and its label here.
    if (auto* Labeled = dynamic_cast<TLabeledEdit*>(Component))
        Texts.push_back({Where + ".EditLabel", Labeled->EditLabel().Caption()});
    if (auto* Combo = dynamic_cast<TComboBox*>(Component))
        for (const std::string& Item : Combo->Items()) Texts.push_back({Where + ".Items", Item});
    if (auto* View = dynamic_cast<TDView*>(Component))
        for (const TColumn& Column : View->Columns()) Texts.push_back({Where + ".Columns", Column.Caption});
    if (auto* Menu = dynamic_cast<TMenu*>(Component)) CollectMenu(Where, Menu->Items(), Texts);
    // A menu's items were already collected through the menu, so the walk stops at an item instead
    // of going on into what it owns.
    if (dynamic_cast<TMenuItem*>(Component)) return;
    for (int I = 0; I < Component->ComponentCount(); ++I) CollectTexts(Component->Components(I), Texts);
}

// Changes only the letters a to z and keeps the length, so a position found in the result is also
// valid in the original and UTF-8 bytes pass through as they are.
std::string AsciiUpper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

// Digits are not word characters, which is why "Save2" still holds the word "Save" while "Saved"
// and "Save_1" do not.
bool IsWordChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

// Whether Word stands in Text as the dictionary matches it: no letter or "_"
// on either side, no "/" before, and ASCII neighbours.
bool HoldsWord(const std::string& Text, const std::string& Word) {
    const std::string T = AsciiUpper(Text);
    const std::string W = AsciiUpper(Word);
    // An occurrence with a wrong neighbour does not end the search. In "Saved, Save" the one at 0
    // fails on the "d" after it, and the one at 7, between a space and the end, gives true.
    for (size_t Pos = T.find(W); Pos != std::string::npos; Pos = T.find(W, Pos + 1)) {
        const size_t End = Pos + W.size();
        // The test for position 0 comes first and keeps T[Pos - 1] inside the string. The cast is
        // needed because char may be signed: a UTF-8 byte would then be negative and pass as less
        // than 128.
        const bool BeforeOk =
            Pos == 0 || (!IsWordChar(T[Pos - 1]) && T[Pos - 1] != '/' && static_cast<unsigned char>(T[Pos - 1]) < 128);
        const bool AfterOk = End >= T.size() || (!IsWordChar(T[End]) && static_cast<unsigned char>(T[End]) < 128);
        if (BeforeOk && AfterOk && T.size() > 1) return true;
    }
    return false;
}

// Words that every window holds somewhere, the four of the menu bar first.
const std::vector<std::pair<std::string, std::string>> Words{
    {"File", "Datei"},
    {"Open", "Oeffnen"},
    {"Help", "Hilfe"},
    {"Name", "Bezeichnung"},
    {"Options", "Optionen"},
    {"Cancel", "Abbrechen"},
    {"Apply", "Anwenden"},
    {"Close", "Schliessen"},
    {"Status", "Zustand"},
    {"Memory", "Speicher"},
    {"Version", "Fassung"},
    {"Update", "Aktualisieren"},
    {"Value", "Wert"},
    {"Default", "Vorgabe"},
    {"Stop", "Halt"},
    {"Find", "Suchen"},
    {"Sounds", "Klaenge"},
    {"Total", "Gesamt"},
    {"Created", "Erstellt"},
    {"Pattern", "Muster"},
    {"Time", "Zeit"},
    {"Language", "Sprache"},
    {"Save", "Speichern"},
    {"Manual", "Handbetrieb"},
    {"Disabled", "Ausgeschaltet"},
    {"Current", "Aktueller Wert"},
};

// Gives each test a German dictionary made from Words and no applications. WorkDir and the main
// window's services are global, so they are kept in SetUp and put back in TearDown.
class Translation : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        InitializeTestFolders();
        FrameServices = MainWindowServices();
        MainWindowServices() = {};
        Applications().clear();
        SavedWorkDir = WorkDir;
        WorkDir = Program.Path();
        fs::create_directories(Program / "Languages");
        // The file is written in binary so that the "\r\n" line ends stay as given on every
        // platform.
        std::ofstream Csv(Program / "Languages/German.csv", std::ios::binary);
        for (const auto& [En, Other] : Words) Csv << En << ',' << Other << "\r\n";
        // Closing writes out what is still buffered; the dictionary built below must find the
        // whole file.
        Csv.close();
        RegisterControlTranslators();
        Dictionary() = std::make_unique<TDictionary>();
        // The dictionary lists its languages when it is constructed, so WorkDir and the file have
        // to be in place by then. A fatal check is used because index 0 below means German only if
        // this list holds.
        ASSERT_EQ(Dictionary()->AvailableLanguages, std::vector<TFileName>{"German"});
        Dictionary()->LanguageIndex = 0;
    }
    void TearDown() override {
        // The dictionary goes first, while WorkDir still names the folder it was built from.
        Dictionary().reset();
        WorkDir = SavedWorkDir;
        MainWindowServices() = FrameServices;
        WindowTest::TearDown();
    }

    // The main window as the frame sets it up: common menu items, then translation.
    static TComponentPtr<TForm> MainWindow() {
        auto Form = MakeForm<TfMain>();
        // Added before the translation, so that the common items are translated together with the
        // window's own.
        AddCommonMenuItems(Form->MainMenu1);
        Dictionary()->TranslateForm(Form.get());
        return TComponentPtr<TForm>(Form.release());
    }

    TTempFolder Program;
    std::string SavedWorkDir;
    TMainWindowServices FrameServices;
};

// Makes a window and hands its ownership on as a plain TForm, so that all entries of the table
// below share one type. Nothing is translated here: these windows have to show translated texts as
// soon as they are made.
template <class T> TComponentPtr<TForm> Window() {
    return TComponentPtr<TForm>(MakeForm<T>().release());
}

TEST_F(Translation, EveryWindowShowsOnlyTranslatedWords) {
    const struct {
        const char* Name;
        std::function<TComponentPtr<TForm>()> Make;
    } Windows[] = {
        {"main", [] { return MainWindow(); }},
        {"message",
         [] {
             // The window translates itself when it shows a message.
             auto Form = MakeForm<TfMsgDlg>();
             TIgnore Message;
             Message.MsgType = mlInformation;
             // Holds two of the Words, one of them in lower case, so a text left in English would
             // be noticed in either case.
             Message.Text = "Open the file";
             Message.Buttons = {"OK"};
             MessageList().push_back(Message);
             // The index of the message just added: with one message in the list it is 1 - 1 = 0.
             Form->ActItem = static_cast<int>(MessageList().size()) - 1;
             Form->ShowActItem();
             return TComponentPtr<TForm>(Form.release());
         }},
        {"options",
         [] {
             auto Form = MakeForm<TfOptions>();
             Form->SetCaption("Options");
             Form->Options = GlobalOptions();
             Form->Params = GlobalOptionValues();
             // The controls are built from the options and values set above, and must exist before
             // TranslateForm walks the window.
             Form->CreateControls();
             Dictionary()->TranslateForm(Form.get());
             return TComponentPtr<TForm>(Form.release());
         }},
        {"progress", Window<TfStatus>},
        {"about", Window<TfAbout>},
        {"memory", Window<TfMemStatus>},
        {"number", Window<TfGetInt>},
        {"text", Window<TfGetStr>},
        {"time", Window<TfGetTime>},
        {"colour", Window<TfGColor>},
        {"find", Window<TfFindDialog>},
        {"sounds", Window<TfSounds>},
        {"system information", Window<TfSysInfo>},
    };
    for (const auto& W : Windows) {
        SCOPED_TRACE(W.Name);
        auto Form = W.Make();
        std::vector<TText> Texts;
        CollectTexts(Form.get(), Texts);
        // Counts matches, not texts: "Aktueller Wert" adds 2, once for itself and once for "Wert".
        // Only zero matters, since a window whose texts were not collected at all would pass every
        // check for English words.
        int Translated = 0;
        for (const TText& T : Texts)
            for (const auto& [En, Other] : Words) {
                EXPECT_FALSE(HoldsWord(T.Text, En)) << T.Where << ": " << T.Text;
                if (T.Text.find(Other) != std::string::npos) ++Translated;
            }
        EXPECT_GT(Translated, 0) << "nothing of the window was translated";
    }
    // The message window's entry added to a list that outlives it. It is emptied after the loop,
    // when each window is already destroyed.
    FreeMessageList();
}

TEST_F(Translation, MainWindowMenusColumnsAndCaption) {
    auto Form = MainWindow();
    // The cast holds because MainWindow makes a TfMain and only its pointer type is widened.
    auto* Main = static_cast<TfMain*>(Form.get());
    EXPECT_EQ(Main->Caption(), "Renovo");
    EXPECT_EQ(Main->File1->Caption, "Datei");
    EXPECT_EQ(Main->Options1->Caption, "Optionen");
    EXPECT_EQ(Main->Help1->Caption, "Hilfe");
    EXPECT_EQ(Main->Delete1->ShortCut, VK_DELETE);
    // A caption is translated word by word: "All" has no entry in Words and stays beside the
    // translated one.
    EXPECT_EQ(Main->UpdateAll1->Caption, "Aktualisieren All");
    EXPECT_EQ(Main->ReloadLocalVersion1->Caption, "Reload Local Fassung");
    // "Exit" has no entry either, so the item is still found under its English word, and its
    // shortcut must have survived the translation.
    TMenuItem* Exit = Main->File1->Find("Exit");
    ASSERT_NE(Exit, nullptr);
    EXPECT_NE(Exit->ShortCut, 0);
    EXPECT_EQ(Main->DView1->Columns()[2].Caption, "Bezeichnung");
    // Two entries apply within one caption: "Executable File Name" has both "File" and "Name"
    // replaced and keeps "Executable".
    EXPECT_EQ(Main->DView1->Columns()[3].Caption, "Executable Datei Bezeichnung");
    EXPECT_EQ(Main->DView1->Columns()[4].Caption, "Local Fassung");
}

// One of every kind of component with one text, translated with the entry Save.
TEST_F(Translation, WholeWordsInEveryKindOfText) {
    // The cases follow the rules of HoldsWord: a digit ends a word, a letter, "_" or a "/" before
    // it prevents the match, and case is ignored. For "&Save all" the expected text has no "&"
    // even in the hint, the combo item and the column, which CollectTexts reads as they stand, so
    // there the translation itself has to drop it.
    const struct {
        const char* Text;
        const char* Expected;
    } Cases[] = {
        {"Save", "Speichern"},          {"Save2", "Speichern2"}, {"Saved", "Saved"},
        {"Save_1", "Save_1"},           {"/Save", "/Save"},      {"save as", "Speichern as"},
        {"&Save all", "Speichern all"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        auto Form = MakeForm<TForm>();
        // Any name but fMain will do; with that one CollectTexts would skip the form's caption.
        Form->SetName("fTest");
        Form->SetCaption(C.Text);
        auto* Label = Form->Make<TLabel>();
        Label->SetName("Label");
        Label->SetCaption(C.Text);
        auto* DLabel = Form->Make<TDLabel>();
        DLabel->SetName("DLabel");
        DLabel->SetCaption(C.Text);
        auto* Button = Form->Make<TButton>();
        Button->SetName("Button");
        Button->SetCaption(C.Text);
        Button->SetHint(C.Text);
        auto* DButton = Form->Make<TDButton>();
        DButton->SetName("DButton");
        DButton->SetCaption(C.Text);
        auto* Check = Form->Make<TCheckBox>();
        Check->SetName("Check");
        Check->SetCaption(C.Text);
        auto* Labeled = Form->Make<TLabeledEdit>();
        Labeled->SetName("Labeled");
        Labeled->EditLabel().SetCaption(C.Text);
        auto* Combo = Form->Make<TComboBox>();
        Combo->SetName("Combo");
        Combo->SetItems({C.Text});
        auto* View = Form->Make<TDView>();
        View->SetName("View");
        View->AddColumn(C.Text, 40);
        auto* Menu = Form->Make<TMainMenu>();
        Menu->SetName("Menu");
        // Three levels of items, read back as "Menu/Top", "Menu/Top/Sub" and
        // "Menu/Top/Sub/SubSub", show that the translation goes down into submenus.
        TMenuItem* Top = Menu->Items()->Add(C.Text);
        Top->SetName("Top");
        TMenuItem* Sub = Top->Add(C.Text);
        Sub->SetName("Sub");
        Sub->Add(C.Text)->SetName("SubSub");
        auto* Popup = Form->Make<TPopupMenu>();
        Popup->SetName("Popup");
        Popup->Items()->Add(C.Text)->SetName("PopupItem");

        Dictionary()->TranslateForm(Form.get());
        std::vector<TText> Texts;
        CollectTexts(Form.get(), Texts);
        // Without the number, a kind of component that CollectTexts failed to reach would go
        // unnoticed, because the loop below checks only what was collected.
        EXPECT_EQ(Texts.size(), 15u);
        for (const TText& T : Texts) EXPECT_EQ(T.Text, C.Expected) << T.Where;
    }
}

TEST_F(Translation, ChoosingALanguageTranslatesAWindowStillInEnglish) {
    // An index of -1 stands for English, the texts built into the windows, so MainWindow leaves
    // them unchanged here.
    Dictionary()->LanguageIndex = -1;
    auto Form = MainWindow();
    auto* Main = static_cast<TfMain*>(Form.get());
    ASSERT_EQ(Main->File1->Caption, "File");
    TMenuItem* Languages = Dictionary()->LanguageMenuItem;
    ASSERT_NE(Languages, nullptr);
    ASSERT_EQ(Languages->Count(), 2);
    EXPECT_EQ(Languages->Caption, "Language");
    // Item 0 of the menu is English and the languages follow, so an item's number is LanguageIndex
    // plus one: item 1 sets index 0, German.
    Languages->Items(1)->Click();
    EXPECT_EQ(Dictionary()->LanguageIndex, 0);
    EXPECT_EQ(Main->File1->Caption, "Datei");
    EXPECT_EQ(Main->Help1->Caption, "Hilfe");
    EXPECT_EQ(Languages->Caption, "Sprache");
    EXPECT_EQ(Main->DView1->Columns()[2].Caption, "Bezeichnung");
    // Back to English and again: each switch translates from the English texts.
    Languages->Items(0)->Click();
    EXPECT_EQ(Main->File1->Caption, "File");
    EXPECT_EQ(Main->DView1->Columns()[2].Caption, "Name");
    Languages->Items(1)->Click();
    EXPECT_EQ(Main->UpdateAll1->Caption, "Aktualisieren All");
}

// The texts of a window by place, for comparing whole windows.
std::map<std::string, std::string> TextsByPlace(TComponent* Component) {
    std::vector<TText> Texts;
    CollectTexts(Component, Texts);
    std::map<std::string, std::string> Result;
    // Items of one combo box, like columns of one grid, share a place, so their texts are joined:
    // "A" and "B" become "A|B|". Plain assignment would keep only the last.
    for (const TText& T : Texts) Result[T.Where] += T.Text + "|";
    return Result;
}

// Started in German as the frame translates it, the main window and an open
// dialog switch to English and back, every text each time; translated buttons
// grow to show their captions whole, and the grid refits its automatic columns.
TEST_F(Translation, SwitchingLanguagesTranslatesTheOpenWindowsEachTime) {
    TMyApplication Row;
    Row.Name = "alpha";
    Row.UpdateMode = umManual;
    // The row is added before the window is made, so that row 0 exists when its cells are asked
    // for below.
    Applications().push_back(Row);
    auto Form = MakeForm<TfMain>();
    auto* Main = Form.get();
    AddCommonMenuItems(Main->MainMenu1);
    TranslateWindow(Main);
    TMenuItem* Languages = Dictionary()->LanguageMenuItem;
    ASSERT_NE(Languages, nullptr);
    ASSERT_EQ(Languages->Count(), 2);
    const auto German = TextsByPlace(Main);
    ASSERT_EQ(Main->File1->Caption, "Datei");
    std::string Text;
    Main->DView1GetData(Main->DView1, Text, 6, 0, {});
    EXPECT_EQ(Text, "Handbetrieb") << "cell texts with a translation are translated";
    const S4 GermanNameWidth = Main->DView1->Columns()[2].Width;
    EXPECT_GE(GermanNameWidth, Main->DView1->CellWidth("Bezeichnung"));

    Languages->Items(0)->Click();
    const auto English = TextsByPlace(Main);
    ASSERT_EQ(English.size(), German.size());
    for (const auto& [Where, Texts] : English) {
        // Looks for the German word anywhere in the text, not only as a whole word, so a
        // half-restored caption fails too.
        for (const auto& [En, Other] : Words) EXPECT_EQ(Texts.find(Other), std::string::npos) << Where << ": " << Texts;
    }
    EXPECT_EQ(Main->File1->Caption, "File");
    EXPECT_EQ(Main->DView1->Columns()[3].Caption, "Executable File Name");
    // Text still holds the German word from the first call, so the check passes only if this call
    // replaces it.
    Main->DView1GetData(Main->DView1, Text, 6, 0, {});
    EXPECT_EQ(Text, "Manual");
    EXPECT_LT(Main->DView1->Columns()[2].Width, GermanNameWidth) << "refitted to the English caption";
    EXPECT_TRUE(Languages->Items(0)->Checked);
    EXPECT_FALSE(Languages->Items(1)->Checked);

    // A dialog open while the language changes switches with the main window.
    auto Dialog = MakeForm<TfGetStr>();
    Dialog->Show();
    // Taken while the language is English, as the reference for the last switch back.
    const auto EnglishDialog = TextsByPlace(Dialog.get());
    Languages->Items(1)->Click();
    EXPECT_EQ(TextsByPlace(Main), German) << "German again, every text";
    EXPECT_EQ(Dialog->ButtonCancel->Caption(), "Abbrechen");
    EXPECT_EQ(StripAccelerator(Dialog->ButtonCur->Caption()), "Aktueller Wert");
    // Painted, each button shows its caption whole: a paint that cuts its
    // caption shows it as the hint, one that does not switches the hint off.
    const std::vector<TDButton*> Buttons{Dialog->ButtonCur, Dialog->ButtonDef, Dialog->ButtonOK, Dialog->ButtonCancel};
    // Switched on by hand first, so that only a paint that shows the whole caption can switch it
    // off. Otherwise a button not yet painted could pass.
    for (TDButton* Button : Buttons) Button->SetShowHint(true);
    const auto AllWhole = [&] {
        return std::none_of(Buttons.begin(), Buttons.end(), [](TDButton* B) { return B->ShowHint(); });
    };
    // Painting happens while messages are handled, so the loop runs until all four buttons are
    // whole, or for at most five seconds. When the time runs out, the checks below name the button
    // that still cuts its caption.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!AllWhole() && std::chrono::steady_clock::now() < Deadline) Application().HandleMessage(AllWhole);
    for (TDButton* Button : Buttons) {
        EXPECT_FALSE(Button->ShowHint()) << Button->Name() << " cuts " << Button->Caption();
        EXPECT_LE(Button->Left() + Button->Width(), Dialog->ClientWidth()) << Button->Name();
    }
    // The right edge of the first button may touch the next one but not pass it: at left 10 and
    // width 90, the next must start at 100 or later.
    EXPECT_LE(Dialog->ButtonCur->Left() + Dialog->ButtonCur->Width(), Dialog->ButtonDef->Left())
        << "the row moved along";
    Languages->Items(0)->Click();
    EXPECT_EQ(TextsByPlace(Dialog.get()), EnglishDialog);
    EXPECT_EQ(TextsByPlace(Main), English);
    // The dialog closes before the main window, which lives to the end of the test. The row is
    // then taken out of the list shared by the whole program.
    Dialog.reset();
    Applications().clear();
}

} // namespace
