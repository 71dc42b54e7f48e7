#include "frame/fFind.h"

#include "base/uDIniFile.h"
#include "base/uMsg.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "controls/uTextFilter.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/FourRowView.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The view's window with the find window installed and an options file.
class FindWindow : public FourRowViewTest {
protected:
    void BeforeView() override {
        MainIni() = std::make_unique<TDIniFile>(Folder / "Test.ini");
        StartFindDialog();
    }
    void TearDown() override {
        Form.reset();
        SetFindDialogHook(nullptr);
        MainIni().reset();
        FourRowViewTest::TearDown();
    }

    TfFindDialog& OpenByKey() {
        SimulateKeyPress(*View, 'F', ssCtrl);
        TfFindDialog* W = FindDialog();
        EXPECT_NE(W, nullptr);
        return *W;
    }
    // The data rows the view shows, in order.
    std::vector<int> Shown() const {
        const TArrayOfSG& Order = View->RowOrder();
        return {Order.begin(), Order.begin() + View->FilteredRowCount()};
    }
    // What the user's typing does: the box's text, then its change entry.
    static void TypePattern(TfFindDialog& W, const std::string& Text) {
        W.cbPattern->SetText(Text);
        W.cbPattern->DoChange();
    }

    TTempFolder Folder;
};

TEST_F(FindWindow, EditsTheViewsFilterLiveAndClosingShowsAllRows) {
    TfFindDialog& W = OpenByKey();
    EXPECT_TRUE(W.Visible());
    EXPECT_EQ(W.Caption(), "Find Text");
    EXPECT_EQ(W.TextFilter(), &View->TextFilter());
    EXPECT_EQ(W.Owner(), View);
    EXPECT_EQ(W.ClientWidth(), 244);
    // The pattern box reaches to 8 pixels from the right edge.
    EXPECT_EQ(W.cbPattern->Left() + W.cbPattern->Width(), 236);
    EXPECT_FALSE(W.cbWholeWordsOnly->Enabled());
    EXPECT_FALSE(W.cbWholeWordsOnly->Checked());

    // Every keystroke filters.
    TypePattern(W, "a");
    EXPECT_EQ(View->TextFilter().Pattern(), "a");
    EXPECT_EQ(Shown(), (std::vector<int>{0, 3}));
    TypePattern(W, "au");
    EXPECT_EQ(Shown(), (std::vector<int>{0, 3}));
    SaveWindowShot(W, "FindDialog");

    W.cbIgnoreCaseSensitive->SetChecked(false);
    EXPECT_FALSE(View->TextFilter().IgnoreCaseSensitive());
    EXPECT_EQ(Shown(), std::vector<int>{});
    W.cbIgnoreCaseSensitive->SetChecked(true);
    TypePattern(W, "pl");
    EXPECT_EQ(Shown(), std::vector<int>{3});
    W.cbInteligentMode->SetChecked(false);
    EXPECT_FALSE(View->TextFilter().IntelligentMode());
    EXPECT_EQ(Shown(), std::vector<int>{});
    W.cbIgnoreDiacriticMarks->SetChecked(false);
    EXPECT_FALSE(View->TextFilter().IgnoreDiacriticMarks());

    W.ButtonCancel->Click();
    EXPECT_FALSE(W.Visible());
    EXPECT_EQ(View->FilteredRowCount(), 4);
    EXPECT_TRUE(View->TextFilter().IsEmpty());
    EXPECT_TRUE(View->TextFilter().IntelligentMode());
    EXPECT_TRUE(W.cbPattern->Items().empty());

    // The close box clears the filter as well.
    TfFindDialog& Again = OpenByKey();
    EXPECT_EQ(&Again, &W);
    TypePattern(W, "BMI");
    EXPECT_EQ(Shown(), std::vector<int>{1});
    W.DoCloseRequest();
    EXPECT_FALSE(W.Visible());
    EXPECT_EQ(View->FilteredRowCount(), 4);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(FindWindow, OkKeepsThePatternAndTheSettingsComeBack) {
    TfFindDialog& W = OpenByKey();
    TypePattern(W, "au");
    W.cbInteligentMode->SetChecked(false);
    W.ButtonOk->Click();
    EXPECT_FALSE(W.Visible());
    EXPECT_EQ(W.cbPattern->Items(), std::vector<std::string>{"au"});
    EXPECT_EQ(View->FilteredRowCount(), 4);
    TDIniFile& Ini = *MainIni();
    EXPECT_EQ(Ini.ReadString("Options", "cbPattern", ""), "au");
    EXPECT_FALSE(Ini.ReadBool("Options", "cbInteligentMode", true));
    EXPECT_TRUE(Ini.ReadBool("Options", "cbIgnoreCaseSensitive", false));
    EXPECT_FALSE(Ini.ReadBool("Options", "cbWholeWordsOnly", true));
    // Of one size and centred on its main window wherever that is, the window keeps no place.
    EXPECT_FALSE(Ini.SectionExists("fFindDialog"));

    // The history is not stored, the text is; on opening the filter takes the
    // stored pattern and options at once.
    Form.reset();
    EXPECT_EQ(FindDialog(), nullptr) << "the view's window goes with the view";
    SetUp();
    TfFindDialog& Next = OpenByKey();
    EXPECT_TRUE(Next.cbPattern->Items().empty());
    EXPECT_EQ(Next.cbPattern->Text(), "au");
    EXPECT_FALSE(Next.cbInteligentMode->Checked());
    EXPECT_EQ(View->TextFilter().Pattern(), "au");
    EXPECT_FALSE(View->TextFilter().IntelligentMode());
    EXPECT_EQ(Shown(), (std::vector<int>{0, 3}));
    TypePattern(Next, "");
    EXPECT_EQ(View->FilteredRowCount(), 4);
    Next.Close();
}

TEST_F(FindWindow, AStoredPatternTooLongForTheBoxStaysStoredWhenTheWindowCloses) {
    const std::string Stored(70000, 'x');
    MainIni()->WriteString("Options", "cbPattern", Stored);
    std::vector<std::string> Warnings;
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel,
                             const TArrayOfString&, U2, std::size_t) {
        Warnings.push_back(ReplaceParams(Text, Params));
        return -1;
    });
    TfFindDialog& W = OpenByKey();
    EXPECT_EQ(W.cbPattern->Text(), "");
    W.Close();
    EXPECT_EQ(MainIni()->ReadString("Options", "cbPattern", ""), Stored);
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_NE(Warnings[0].find("holds 70,000 bytes"), std::string::npos) << Warnings[0];
    // Typed by the user, the pattern is the setting.
    TfFindDialog& Again = OpenByKey();
    TypePattern(Again, "au");
    Again.Close();
    EXPECT_EQ(MainIni()->ReadString("Options", "cbPattern", ""), "au");
    SetMessageWindowHook({});
}

TEST_F(FindWindow, AFilterOfNoViewGetsTheUnitsWindow) {
    TTextFilter First, Second;
    int Updates = 0;
    First.OnUpdate = [&](TObject*) { ++Updates; };
    ShowFindDialog(First);
    TfFindDialog* W = FindDialog();
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Owner(), nullptr);
    TypePattern(*W, "x");
    EXPECT_EQ(First.Pattern(), "x");
    EXPECT_GT(Updates, 0);
    // Moving to another filter while open clears the first one.
    ShowFindDialog(Second);
    EXPECT_EQ(FindDialog(), W);
    EXPECT_TRUE(First.IsEmpty());
    EXPECT_EQ(Second.Pattern(), "x");
    W->Close();
    EXPECT_TRUE(Second.IsEmpty());

    // The view's window is another one; it goes with the view even while open.
    TfFindDialog& ViewWindow = OpenByKey();
    EXPECT_NE(&ViewWindow, W);
    TypePattern(ViewWindow, "bmi");
    EXPECT_EQ(View->FilteredRowCount(), 1);
    Form.reset();
    EXPECT_EQ(FindDialog(), nullptr);
    ShowFindDialog(First);
    EXPECT_EQ(FindDialog(), W);
    W->Close();
}

} // namespace
