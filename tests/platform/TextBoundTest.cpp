// What a text field holds and what a paste, a key or the program may bring to it: one bound.
// Every kind of field, under a window manager, with the text pasted through the window system
// from a clipboard owner of the test's own (another connection) and keys sent to the window:
// up to the bound a text is taken whole, above it the field refuses it with a message that names
// the figures, keeps its text and shows what it showed.

#include "platform/ui/TextBound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/PasswordEdit.h"
#include "platform/ui/StdControls.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::MaxTextBytes;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

std::string Screen() {
    const char* Name = std::getenv("DISPLAY");
    return Name ? Name : "";
}

// Runs the loop until the condition holds or the time is up; whether it held.
bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
        if (Done()) return true;
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        Application().ProcessMessages();
        std::this_thread::sleep_for(5ms);
    }
}

void RunFor(std::chrono::milliseconds Time) {
    RunUntil([] { return false; }, Time);
}

// Size bytes of digits that end in a mark of their own, so that a text cut anywhere differs.
std::string Digits(std::size_t Size) {
    std::string Text;
    Text.reserve(Size);
    for (std::size_t I = 0; I < Size; ++I) Text += static_cast<char>('0' + I % 10);
    if (Size > 0) Text.back() = 'E';
    return Text;
}

// A long text as a failure shows it: its size and its end.
std::string Brief(const std::string& Text) {
    return std::to_string(Text.size()) + " bytes ending in \"" +
           Text.substr(Text.size() - std::min<std::size_t>(Text.size(), 12)) + "\"";
}

// A kind of field as the programs make them, and what it takes from its user.
struct TKind {
    const char* Name;
    std::size_t Limit;
    std::function<TWinControl*(TForm&)> Make;
};

void PrintTo(const TKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}

template <class T> T* Placed(TForm& Form) {
    T* Field = Form.Make<T>();
    Field->SetParent(&Form);
    Field->SetBounds(10, 30, 300, 60);
    return Field;
}

const TKind Kinds[] = {
    {"edit", MaxTextBytes, [](TForm& F) { return Placed<TEdit>(F); }},
    {"memo", MaxTextBytes, [](TForm& F) { return Placed<TMemo>(F); }},
    {"labeled edit", MaxTextBytes, [](TForm& F) { return Placed<TLabeledEdit>(F); }},
    {"combo box", MaxTextBytes,
     [](TForm& F) {
         auto* Combo = Placed<TComboBox>(F);
         Combo->SetItems({"170", "180"});
         return Combo;
     }},
    // A field that takes fewer from its user, as the text window's password does.
    {"password of at most 16 bytes", 16,
     [](TForm& F) {
         auto* Edit = Placed<TEdit>(F);
         SetPasswordMode(*Edit, true);
         Edit->SetMaxLength(16);
         return Edit;
     }},
};

// A window with one field of a kind, which has the focus.
class TextField : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        Application().OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
    }
    void TearDown() override {
        Form.reset();
        Application().OnException = nullptr;
    }

    void Open(const TKind& Kind) {
        Form = MakeForm<TForm>();
        Form->SetCaption("Field bound");
        Form->SetBounds(100, 100, 320, 110);
        Field = Kind.Make(*Form);
        if (auto* Edit = dynamic_cast<TCustomEdit*>(Field)) Edit->OnChange = [this](TObject*) { ++Changes; };
        if (auto* Combo = dynamic_cast<TComboBox*>(Field)) Combo->OnChange = [this](TObject*) { ++Changes; };
        Form->Show();
        ASSERT_TRUE(RunUntil([&] { return Form->OnScreen(); })) << "the window did not show";
        ASSERT_FALSE(ReadShownPixels(*Form).empty());
        // The field gets the focus as the user gives it, by a click (a combo box's in its line).
        QueueWindowClick(*Field, 5, 5);
        if (dynamic_cast<TCustomEdit*>(Field))
            ASSERT_TRUE(RunUntil([&] { return Field->Focused(); })) << "the field did not get the focus";
        else
            RunFor(300ms);
    }

    // The field's text is Before, the caret at its end.
    void Prepare(const std::string& Before) {
        Field->SetText(Before);
        QueueWindowKey(*Field, VK_END, ssCtrl);
        RunFor(100ms);
        Changes = 0;
        Errors.clear();
    }
    // The clipboard offers Text, in pieces of PieceBytes when it is longer.
    void Offer(const std::string& Text, std::size_t PieceBytes = 1 << 20) {
        Owner = std::make_unique<TSelectionOwner>(Screen(), Text, PieceBytes);
        ASSERT_TRUE(Owner->Owning());
    }
    // Ctrl+V as the keyboard gives it; true when the text changed or a message came.
    bool Paste() {
        const std::string Before = Field->Text();
        QueueWindowKey(*Field, 'V', ssCtrl);
        const bool Answered = RunUntil([&] { return Field->Text() != Before || !Errors.empty(); }, 30s);
        // Nothing more follows.
        RunFor(200ms);
        return Answered;
    }
    // The field was refused with Message, kept Before and shows what it showed.
    void ExpectRefused(const std::string& Before, const std::vector<std::uint32_t>& Shown, const std::string& Message) {
        EXPECT_TRUE(Field->Text() == Before) << "the field holds " << Brief(Field->Text());
        EXPECT_EQ(Changes, 0) << "a handler saw a text the field refused";
        EXPECT_EQ(Errors, std::vector<std::string>{Message});
        EXPECT_TRUE(ReadShownPixels(*Form) == Shown) << "the field does not show what it showed";
    }

    TComponentPtr<TForm> Form;
    TWinControl* Field = nullptr;
    std::unique_ptr<TSelectionOwner> Owner;
    int Changes = 0;
    std::vector<std::string> Errors;
};

class FieldBound : public TextField, public ::testing::WithParamInterface<TKind> {
protected:
    void SetUp() override {
        TextField::SetUp();
        Open(GetParam());
    }
};

// Pastes at the bound, one byte above it and with the field's own text, each field kind. The
// refusal names the size of the paste, the bound and what the field keeps of its own.
TEST_P(FieldBound, APasteUpToTheBoundIsTakenWholeAndOneAboveIsRefused) {
    const std::size_t Limit = GetParam().Limit;
    const struct {
        const char* Name;
        std::string Before;
        std::string Pasted;
        bool Taken;
    } Cases[] = {
        {"the bound into an empty field", "", Digits(Limit), true},
        {"one byte more into an empty field", "", Digits(Limit + 1), false},
        {"the bound less the field's two bytes", "12", Digits(Limit - 2), true},
        {"one byte more with the field's two bytes", "12", Digits(Limit - 1), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Prepare(C.Before);
        Offer(C.Pasted);
        const std::vector<std::uint32_t> Shown = ReadShownPixels(*Form);
        ASSERT_TRUE(Paste()) << "neither the text nor a message came";
        if (C.Taken) {
            EXPECT_EQ(Field->Text().size(), Limit);
            EXPECT_TRUE(Field->Text() == C.Before + C.Pasted)
                << "the field did not take the text whole: it holds " << Brief(Field->Text());
            EXPECT_EQ(Changes, 1);
            EXPECT_EQ(Errors, std::vector<std::string>{});
            EXPECT_FALSE(ReadShownPixels(*Form) == Shown);
        } else {
            ExpectRefused(C.Before, Shown, platform::PasteTooLongText(C.Pasted.size(), C.Before.size(), Limit));
        }
    }
}

// A key that a full field cannot take is refused with a message; once there is room it is typed.
TEST_P(FieldBound, AKeyAboveTheBoundIsRefused) {
    const std::size_t Limit = GetParam().Limit;
    const std::string Full = Digits(Limit);
    Prepare(Full);
    const std::vector<std::uint32_t> Shown = ReadShownPixels(*Form);
    QueueWindowKey(*Field, '7');
    ASSERT_TRUE(RunUntil([&] { return !Errors.empty(); })) << "no message said why the key was refused";
    RunFor(200ms);
    ExpectRefused(Full, Shown, platform::FieldFullText(Limit));

    Errors.clear();
    QueueWindowKey(*Field, VK_BACK);
    ASSERT_TRUE(RunUntil([&] { return Field->Text().size() == Limit - 1; }));
    QueueWindowKey(*Field, '7');
    ASSERT_TRUE(RunUntil([&] { return Field->Text().size() == Limit; })) << "the key was not typed";
    EXPECT_TRUE(Field->Text() == Full.substr(0, Limit - 1) + "7") << Brief(Field->Text());
    EXPECT_EQ(Changes, 2);
    RunFor(200ms);
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

// The program sets any text up to the bound (a field's own smaller limit is its user's), and
// none above it: the setting throws and changes nothing.
TEST_P(FieldBound, TheProgramSetsATextUpToTheBound) {
    Field->SetText("kept");
    try {
        Field->SetText(Digits(MaxTextBytes + 1));
        ADD_FAILURE() << "a text above the bound was set";
    } catch (const std::length_error& E) {
        EXPECT_EQ(std::string(E.what()), platform::TextTooLongText(MaxTextBytes + 1));
    }
    EXPECT_TRUE(Field->Text() == "kept") << Brief(Field->Text());
    const std::string Whole = Digits(MaxTextBytes);
    Field->SetText(Whole);
    EXPECT_TRUE(Field->Text() == Whole) << Brief(Field->Text());
    RunFor(100ms);
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

// A selection its owner sends in pieces (the protocol for large selections) arrives whole up to
// the bound; above it the refusal names all the bytes the owner sent, not the part that was read.
TEST_F(TextField, APasteInPiecesIsJudgedByItsWholeSize) {
    Open(Kinds[0]);
    Prepare("");
    Offer(Digits(MaxTextBytes), 4096);
    ASSERT_TRUE(Paste());
    EXPECT_GT(Owner->PiecesSent(), 10);
    EXPECT_TRUE(Field->Text() == Digits(MaxTextBytes))
        << "the field did not take the text whole: it holds " << Brief(Field->Text());
    EXPECT_EQ(Errors, std::vector<std::string>{});

    Prepare("12");
    Offer(Digits(1 << 20), 64 * 1024);
    const std::vector<std::uint32_t> Shown = ReadShownPixels(*Form);
    ASSERT_TRUE(Paste());
    EXPECT_GT(Owner->PiecesSent(), 1);
    ExpectRefused("12", Shown, platform::PasteTooLongText(1 << 20, 2, MaxTextBytes));
}

// A paste that its owner sends in pieces gets what the same text sent in one piece gets, in a
// single line (which drops the blanks at its end and takes a line break as one blank) and in a
// memo: the field's text and the refusal, which names the bytes the owner sent. None of these
// texts can be read whole within the bound, so only a reading that judges the whole gets them right.
TEST_F(TextField, APasteInPiecesGetsWhatTheSameTextInOnePieceGets) {
    const auto Repeated = [](const std::string& Part, std::size_t Times) {
        std::string Text;
        for (std::size_t I = 0; I < Times; ++I) Text += Part;
        return Text;
    };
    const struct {
        const char* Name;
        std::string Text;
        bool EditTakes, MemoTakes;
    } Cases[] = {
        {"a blank then a tail past the bound", Digits(MaxTextBytes) + " 2222", false, false},
        {"a number then blanks past the bound", "170" + std::string(100000, ' '), true, false},
        {"CR LF lines over the bound", Repeated(std::string(68, 'a') + "\r\n", 1002), false, false},
        {"CR LF lines that fit once counted", Repeated("123456789\r\n", 6500), true, true},
        {"CR LF lines with a two-byte character across the bound", Repeated("\xC3\xA9\r\n", 22000), false, false},
        {"a two-byte character at byte 65,537", std::string(MaxTextBytes, 'x') + "\xC3\xA9", false, false},
    };
    struct TOutcome {
        std::string Text;
        std::vector<std::string> Errors;
    };
    // What a field that takes the text holds: a memo's lines end in LF, a single line's breaks are blanks.
    const auto Taken = [](std::string Text, bool Memo) {
        std::string Held;
        for (std::size_t I = 0; I < Text.size(); ++I) {
            if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') continue;
            Held += !Memo && (Text[I] == '\r' || Text[I] == '\n') ? ' ' : Text[I];
        }
        if (!Memo) Held.erase(Held.find_last_not_of(' ') + 1);
        return Held;
    };
    for (const bool Memo : {false, true}) {
        const TKind& Kind = Kinds[Memo ? 1 : 0];
        SCOPED_TRACE(Kind.Name);
        Open(Kind);
        for (const auto& C : Cases) {
            SCOPED_TRACE(C.Name);
            const auto Pasted = [&](std::size_t PieceBytes) {
                Prepare("");
                Offer(C.Text, PieceBytes);
                EXPECT_TRUE(Paste()) << "neither the text nor a message came";
                return TOutcome{Field->Text(), Errors};
            };
            const TOutcome Whole = Pasted(1 << 20);
            const TOutcome Pieces = Pasted(4096);
            EXPECT_GT(Owner->PiecesSent(), 10);
            EXPECT_TRUE(Pieces.Text == Whole.Text)
                << "in pieces the field holds " << Brief(Pieces.Text) << ", in one piece " << Brief(Whole.Text);
            EXPECT_EQ(Pieces.Errors, Whole.Errors);
            if (Memo ? C.MemoTakes : C.EditTakes) {
                EXPECT_TRUE(Whole.Text == Taken(C.Text, Memo)) << Brief(Whole.Text);
                EXPECT_EQ(Whole.Errors, std::vector<std::string>{});
            } else {
                EXPECT_TRUE(Whole.Text.empty()) << Brief(Whole.Text);
                EXPECT_EQ(Whole.Errors,
                          std::vector<std::string>{platform::PasteTooLongText(C.Text.size(), 0, MaxTextBytes)});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FieldBound, ::testing::ValuesIn(Kinds), [](const auto& Info) {
    std::string Name;
    for (const char* C = Info.param.Name; *C; ++C)
        if (std::isalnum(static_cast<unsigned char>(*C))) Name += *C;
    return Name;
});

} // namespace
