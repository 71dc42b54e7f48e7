/*
 * Checks a window of three linked fields, which computes a body mass index from a height in
 * centimetres and a weight in kilograms, or the weight from a typed index. A test sets or types a
 * text in one field and reads the others straight afterwards, because setting a text already
 * recomputes. The expected numbers follow weight / (height / 100)², so the starting 180 and 75
 * give 75 / 3.24 = 23.148. The rest covers the number formatting those values are compared with,
 * and the real program started without a display.
 */
#include "tests/bmi/BMIForm.h"

#include "base/uOutputFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; the last test copies the environment
// from it.
extern char** environ;

namespace {

// Whether a field shows Expected, rounded to as many significant digits as it shows.
::testing::AssertionResult ShowsValue(const std::string& Shown, const std::string& Expected) {
    // Expected carries more digits than a field may show, so it is rounded to the count in Shown:
    // "23.148" has five digits, and formatting 23.1481481481481 with five must give that same
    // text. Commas become dots first, since strtold takes a dot as the decimal point in the C
    // locale.
    std::string Dotted = Expected;
    for (char& C : Dotted)
        if (C == ',') C = '.';
    // Leading zeros and the exponent are not significant digits: "0.000123" counts 3 and
    // "1.7347E-13" counts 5. Zeros after the first other digit do count.
    int Digits = 0;
    for (char C : Shown.substr(0, Shown.find('E')))
        if (C >= '0' && C <= '9' && (Digits > 0 || C != '0')) ++Digits;
    // A shown "0" counts no digits at all, so at least one is asked for. Comparing texts instead
    // of numbers makes the decimal separator and the exponent form matter too.
    if (FloatToText(std::strtold(Dotted.c_str(), nullptr), std::max(Digits, 1)) != Shown)
        return ::testing::AssertionFailure() << "shows " << Shown << " for " << Expected;
    return ::testing::AssertionSuccess();
}

class BMIWindow : public BMIFormTest {
protected:
    void TearDown() override {
        BMIFormTest::TearDown();
        // The settings outlive the form, so a test that switches to a decimal comma would
        // otherwise change what the tests after it read and show.
        FormatSettings() = TFormatSettings{};
    }
};

TEST_F(BMIWindow, LayoutAsDesigned) {
    EXPECT_EQ(Form->Name(), "fMain");
    EXPECT_EQ(Form->Caption(), "Body Mass Index");
    // Designed 286 wide; wider when the font's label of the index needs it.
    EXPECT_GE(Form->ClientWidth(), 286);
    EXPECT_EQ(Form->ClientHeight(), 58);
    EXPECT_EQ(Form->BorderStyle(), bsSingle);
    EXPECT_EQ(Form->Color(), clBtnFace);
    EXPECT_EQ(Form->Font().Name, "MS Sans Serif");
    EXPECT_EQ(Form->Font().Height(), -11);
    struct Field {
        TLabeledEdit* Edit;
        const char* Name;
        int Left;
        const char* Label;
    };
    const Field Fields[] = {{Form->EditHeight, "EditHeight", 16, "Height [cm]"},
                            {Form->EditWeight, "EditWeight", 104, "Weight [kg]"},
                            {Form->EditBMI, "EditBMI", 192, "BMI (20-25 is ok)"}};
    for (const Field& F : Fields) {
        EXPECT_EQ(F.Edit->Name(), F.Name);
        EXPECT_EQ(Form->FindComponent(F.Name), F.Edit);
        // The fields are 81 by 21 units and start 88 apart, which leaves a gap of 7; the last one
        // ends at 273, inside the 286 of the client width.
        EXPECT_EQ(F.Edit->BoundsRect(), Rect(F.Left, 24, F.Left + 81, 45)) << F.Name;
        const TLabel& Label = F.Edit->EditLabel();
        EXPECT_EQ(Label.Caption(), F.Label);
        EXPECT_EQ(Label.Parent(), Form.get());
        EXPECT_EQ(Label.Left(), F.Left);
        // The label's height depends on the font, so its bottom edge is checked and not its top:
        // it ends 3 units above the field.
        EXPECT_EQ(Label.Top() + Label.Height() + 3, 24) << F.Name;
        EXPECT_GT(Label.Width(), 0);
        EXPECT_LE(Label.Left() + Label.Width(), Form->ClientWidth() - 4) << F.Label << " fits the window";
    }
    EXPECT_EQ(Form->EditHeight->Text(), "180");
    EXPECT_EQ(Form->EditWeight->Text(), "75");
}

TEST_F(BMIWindow, StartShowsTheIndexOfTheInitialTexts) {
    EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "23.1481481481481"));
    // ShowsValue rounds to whatever is shown and would accept a bare "23"; eight characters, as in
    // "23.14815", make sure that the field uses its room.
    EXPECT_GE(Form->EditBMI->Text().size(), 8u);
    for (const TLabeledEdit* Edit : {Form->EditHeight, Form->EditWeight, Form->EditBMI}) EXPECT_TRUE(Normal(*Edit));
    EXPECT_FALSE(Form->EditBMI->ShowHint());
}

TEST_F(BMIWindow, StartUsesTheLocaleDecimalSeparator) {
    // The form computes its first index while it is built, so the settings have to change before a
    // new one is made.
    Form.reset();
    FormatSettings().DecimalSeparator = ",";
    FormatSettings().ThousandSeparator = ".";
    Form = MakeForm<TfMain>();
    EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "23,1481481481481"));
    EXPECT_EQ(Form->EditBMI->Text().substr(0, 3), "23,");
    // The comma must be read as well as written: 172.5 cm gives 75 / 1.725² = 25.2048.
    Form->EditHeight->SetText("172,5");
    EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "25,2047889098929"));
}

TEST_F(BMIWindow, HeightAndWeightGiveTheIndex) {
    struct Case {
        const char* Height;
        const char* Weight;
        const char* BMI;
    };
    // An empty height counts as the default 180 and stays unmarked. A height of 0 gives "N/A"
    // without greying either field, while a weight of 0 is an ordinary value with the index 0. The
    // last two rows come to 170 cm and 75 kg again through the signs ×, ÷ and −.
    const Case Cases[] = {
        {"170", "75", "25.9515570934256"},
        {"180/2+100", "75", "20.7756232686981"},
        {"", "75", "23.1481481481481"},
        {"0", "75", "N/A"},
        {"200", "100", "25"},
        {"180", "0", "0"},
        // Signs as a document writes them.
        {"2\u00D785", "75", "25.9515570934256"},
        {"340\u00F72", "80\u22125", "25.9515570934256"},
    };
    for (const Case& C : Cases) {
        Form->EditWeight->SetText(C.Weight);
        Form->EditHeight->SetText(C.Height);
        if (std::string(C.BMI) == "N/A")
            EXPECT_EQ(Form->EditBMI->Text(), C.BMI) << C.Height;
        else
            EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), C.BMI)) << C.Height << " / " << C.Weight;
        EXPECT_TRUE(Normal(*Form->EditHeight)) << C.Height;
        EXPECT_TRUE(Normal(*Form->EditBMI));
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(BMIWindow, TypingIntoTheFieldRecomputes) {
    Form->EditHeight->SetText("");
    SimulateTyping(*Form->EditHeight, "170");
    EXPECT_EQ(Form->EditHeight->Text(), "170");
    EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "25.9515570934256"));
}

TEST_F(BMIWindow, CtrlASelectsAllSoThatTypingReplacesTheText) {
    for (TLabeledEdit* Edit : {Form->EditHeight, Form->EditWeight}) {
        Edit->SetText("180");
        SimulateKeyPress(*Edit, 'A', ssCtrl);
        SimulateTyping(*Edit, "170+5");
        EXPECT_EQ(Edit->Text(), "170+5") << Edit->Name();
        // Puts a plain value back, so that the second field is tried beside an unchanged first
        // one.
        Edit->SetText(Edit == Form->EditHeight ? "180" : "75");
    }
    // With a further modifier the key does not select.
    Form->EditHeight->SetText("180");
    SimulateKeyPress(*Form->EditHeight, 'A', ssCtrl | ssShift);
    SimulateTyping(*Form->EditHeight, "1");
    // Only the survival of the old text is checked, not where the new character lands in it.
    EXPECT_NE(Form->EditHeight->Text(), "1");
}

TEST_F(BMIWindow, IndexGivesTheWeightWithoutReadingItBack) {
    // At 180 cm the weight is 22 * 3.24 = 71.28.
    Form->EditBMI->SetText("22");
    EXPECT_EQ(Form->EditWeight->Text(), "71.28");
    // Had the weight's own handler run, it would have rewritten the index.
    Form->EditBMI->SetText("20+2");
    EXPECT_EQ(Form->EditWeight->Text(), "71.28");
    // The typed expression stays as it is and is not replaced by its value 22.
    EXPECT_EQ(Form->EditBMI->Text(), "20+2");
    EXPECT_TRUE(Normal(*Form->EditWeight));
    // Both handlers are attached again afterwards.
    Form->EditWeight->SetText("81");
    EXPECT_EQ(Form->EditBMI->Text(), "25");
    Form->EditBMI->SetText("20");
    EXPECT_EQ(Form->EditWeight->Text(), "64.8");
}

TEST_F(BMIWindow, IndexWithoutHeightGivesNoWeight) {
    Form->EditHeight->SetText("0");
    Form->EditBMI->SetText("22");
    EXPECT_EQ(Form->EditWeight->Text(), "N/A");
}

// A minus sign pasted from a document is a minus like "-".
TEST_F(BMIWindow, NegativeHeightIsMarkedAndGivesNoIndex) {
    for (const char* Text : {"-5", "\u22125"}) {
        SCOPED_TRACE(Text);
        Form->EditHeight->SetText(Text);
        EXPECT_EQ(Form->EditBMI->Text(), "N/A");
        EXPECT_TRUE(Greyed(*Form->EditHeight));
        EXPECT_TRUE(Form->EditHeight->ShowHint());
        // Both spellings give the same message with the same position, although U+2212 takes three
        // bytes in UTF-8. Unlike a text that cannot be read, a value out of range does not fall
        // back to the default: the index is "N/A".
        EXPECT_EQ(Form->EditHeight->Hint(), "[Error] (1, 3..3): Value -5 out of range 0..2147483647");
        // A good value clears the mark again.
        Form->EditHeight->SetText("180");
        EXPECT_TRUE(Normal(*Form->EditHeight));
        EXPECT_EQ(Form->EditHeight->Hint(), "");
        EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "23.1481481481481"));
    }
}

TEST_F(BMIWindow, TextThatIsNoExpressionUsesTheDefault) {
    Form->EditHeight->SetText("+");
    EXPECT_TRUE(Greyed(*Form->EditHeight));
    EXPECT_FALSE(Form->EditHeight->Hint().empty());
    EXPECT_TRUE(ShowsValue(Form->EditBMI->Text(), "23.1481481481481"));

    Form->EditHeight->SetText("200");
    Form->EditWeight->SetText("+");
    EXPECT_TRUE(Greyed(*Form->EditWeight));
    // The default weight is 75, so at 200 cm the index is 75 / 4 = 18.75.
    EXPECT_EQ(Form->EditBMI->Text(), "18.75");

    Form->EditBMI->SetText("+");
    EXPECT_TRUE(Greyed(*Form->EditBMI));
    // The default index is 22.5, which at 200 cm gives 22.5 * 4 = 90; only the field with the bad
    // text is greyed, not the one computed from it.
    EXPECT_EQ(Form->EditWeight->Text(), "90");
    EXPECT_TRUE(Normal(*Form->EditWeight));
}

TEST(FloatToText, GeneralForm) {
    struct Case {
        Extended Value;
        const char* Text;
    };
    // Without a digit count, 15 significant digits are kept and trailing zeros dropped. The
    // exponent form starts below 0.00001 and where the whole part needs more than 15 digits;
    // rounding can carry, as the nines that become "1" show.
    const Case Cases[] = {
        {0, "0"},
        {25, "25"},
        {-2.5L, "-2.5"},
        {71.28L, "71.28"},
        {75 / (1.8L * 1.8L), "23.1481481481481"},
        {1.0L / 3, "0.333333333333333"},
        {0.00001L, "0.00001"},
        {0.000001L, "1E-6"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {1e20L, "1E20"},
        {0.99999999999999999L, "1"},
    };
    for (const Case& C : Cases) EXPECT_EQ(FloatToText(C.Value), C.Text);
}

TEST(FloatToText, FewerDigitsAndFitting) {
    struct Case {
        Extended Value;
        int Digits;
        const char* Text;
    };
    // The digit count also moves the switch to the exponent form: 99999.5 rounded to five digits
    // is 100000, which needs six, so it becomes "1E5". Asking for 99 digits must not bring out the
    // binary remainder of 71.28.
    const Case Cases[] = {
        {1.734723475976807e-13L, 4, "1.735E-13"},
        {123456789012345.0L, 6, "1.23457E14"},
        {23.1481481481481L, 5, "23.148"},
        {0.000012345L, 3, "0.0000123"},
        {99999.5L, 5, "1E5"},
        {-2.6L, 1, "-3"},
        {71.28L, 15, "71.28"},
        {71.28L, 99, "71.28"},
    };
    for (const Case& C : Cases) EXPECT_EQ(FloatToText(C.Value, C.Digits), C.Text) << C.Digits;
    // The longest form that fits keeps the exponent.
    const auto AtMost = [](std::size_t Length) {
        // Length is captured by value because the predicate is used after AtMost has returned.
        return [Length](const std::string& Text) { return Text.size() <= Length; };
    };
    EXPECT_EQ(FittingFloatText(1.734723475976807e-13L, AtMost(10)), "1.7347E-13");
    EXPECT_EQ(FittingFloatText(23.1481481481481L, AtMost(8)), "23.14815");
    EXPECT_EQ(FittingFloatText(25, AtMost(8)), "25");
    EXPECT_EQ(FittingFloatText(1.734723475976807e-13L, AtMost(2)), "2E-13") << "the shortest form when none fits";
}

// The rightmost column of dark (text) pixels inside a control of the window, -1 when none.
int RightmostInk(TForm& Form, const TControl& Control) {
    // The outer rows and columns of the control are left out, so that its frame is not taken for
    // text. The result is -2 when the pixels read do not fill the client area; the caller's lower
    // bound rejects that as it does -1.
    const int W = Form.ClientWidth(), H = Form.ClientHeight();
    const std::vector<std::uint32_t> Pixels = Form.ReadPixels(0, 0, W, H);
    if (Pixels.size() != std::size_t(W) * std::size_t(H)) return -2;
    int Right = -1;
    for (int Y = Control.Top() + 3; Y < Control.Top() + Control.Height() - 3; ++Y)
        for (int X = Control.Left() + 3; X < Control.Left() + Control.Width() - 2 && X < W; ++X) {
            const std::uint32_t C = Pixels[std::size_t(Y) * std::size_t(W) + std::size_t(X)];
            // A pixel counts as ink only if red, green and blue are all below 110.
            if (((C >> 16) & 0xFF) < 110 && ((C >> 8) & 0xFF) < 110 && (C & 0xFF) < 110) Right = std::max(Right, X);
        }
    return Right;
}

TEST_F(BMIWindow, AComputedValueFitsItsFieldWithItsExponent) {
    Form->Show();
    // Several rounds of messages let the window be drawn before its pixels are read.
    for (int I = 0; I < 20; ++I) Application().ProcessMessages();
    const struct {
        const char* Height;
        const char* Weight;
        const char* Exponent;
    } Cases[] = {{"1/0", "75", "E-1"}, {"170", "75", nullptr}, {"0.001", "2000000000", "E19"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Height);
        Form->EditWeight->SetText(C.Weight);
        Form->EditHeight->SetText("");
        SimulateTyping(*Form->EditHeight, C.Height);
        const std::string Text = Form->EditBMI->Text();
        if (C.Exponent)
            EXPECT_NE(Text.find(C.Exponent), std::string::npos) << Text;
        else
            EXPECT_EQ(Text.find('E'), std::string::npos) << Text;
        for (int I = 0; I < 20; ++I) Application().ProcessMessages();
        // The text ends with a margin inside the field: nothing of it is cut off.
        const int Ink = RightmostInk(*Form, *Form->EditBMI);
        EXPECT_GT(Ink, Form->EditBMI->Left() + 10) << Text;
        // The scan reaches three columns beyond this limit, so a text running to the edge is
        // noticed. With the field at 192 and 81 wide, columns 195 to 270 are scanned and the ink
        // has to end between 203 and 267.
        EXPECT_LT(Ink, Form->EditBMI->Left() + Form->EditBMI->Width() - 5) << Text;
    }
    // The label of the index is drawn whole inside the window.
    const TLabel& Label = Form->EditBMI->EditLabel();
    EXPECT_LE(Label.Left() + Label.Width(), Form->ClientWidth() - 4);
    EXPECT_TRUE(Errors.empty());
}

// Every text that does not read whole is marked, and its hint holds the messages.
TEST_F(BMIWindow, ATextThatDoesNotReadWholeIsMarked) {
    const struct {
        const char* Text;
        const char* Message;
    } Cases[] = {
        {"(", "Expression expected"}, {"2**", "Expression expected"}, {"abc", "Undeclared identifier 'abc'"},
        {"2)", "unused chars"},       {"(170", "')' expected"},       {"170 170", "unused chars"},
    };
    // Each field gets every text and then "90", so the mark must be set and cleared afresh each
    // time.
    for (TLabeledEdit* Edit : {Form->EditHeight, Form->EditWeight, Form->EditBMI})
        for (const auto& C : Cases) {
            SCOPED_TRACE(Edit->Name() + ": " + C.Text);
            Edit->SetText("");
            SimulateTyping(*Edit, C.Text);
            ASSERT_EQ(Edit->Text(), C.Text);
            EXPECT_TRUE(Greyed(*Edit));
            EXPECT_TRUE(Edit->ShowHint());
            EXPECT_NE(Edit->Hint().find("[Error]"), std::string::npos) << Edit->Hint();
            EXPECT_NE(Edit->Hint().find(C.Message), std::string::npos) << Edit->Hint();
            Edit->SetText("90");
            EXPECT_TRUE(Normal(*Edit));
        }
    EXPECT_TRUE(Errors.empty());
}

// Without a display the program says so and fails.
TEST(BMIProgram, WithoutDisplayFailsWithAMessage) {
    const std::string Program = RENOVO_BIN_DIR "/bmi";
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program;
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The child's standard error goes into the pipe, and the child drops the reading end, which
    // only the parent uses.
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    std::vector<std::string> Env;
    // Entries are copied except the one that starts with "DISPLAY="; with the equals sign in the
    // prefix, a longer name beginning the same way is kept.
    for (char** E = environ; *E; ++E)
        if (std::string(*E).rfind("DISPLAY=", 0) != 0) Env.emplace_back(*E);
    std::vector<char*> EnvP;
    // These pointers refer into the strings of Env, which must stay alive and unchanged until the
    // spawn; the list has to end with a null pointer.
    for (auto& E : Env) EnvP.push_back(E.data());
    EnvP.push_back(nullptr);
    std::array<char*, 2> Argv{const_cast<char*>(Program.c_str()), nullptr};
    pid_t Pid = 0;
    ASSERT_EQ(posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), EnvP.data()), 0);
    posix_spawn_file_actions_destroy(&Actions);
    // The parent's copy of the writing end must be closed before reading, or read would never
    // report the end of the output.
    close(Pipe[1]);
    std::string Output;
    char Buffer[256];
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Output.append(Buffer, static_cast<size_t>(N));
    close(Pipe[0]);
    int Status = 0;
    // Waiting comes after the pipe is drained, so a child with much to say cannot block on a full
    // pipe while the parent waits for it.
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    // An end by a signal fails here; the exit status below has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_NE(WEXITSTATUS(Status), 0);
    EXPECT_NE(Output.find("cannot open the display"), std::string::npos) << Output;
}

} // namespace
