// The real program under a window manager, typed into through the window system as its user
// types: texts whose value cannot be computed or that give none mark their field and show their
// message as its hint, with no other window and no key lost; the fields never disagree; and the
// hint at the error limit stays within the screen; a paste up to the bound of every field is read
// whole and one above it refused; a height whose square underflows greys what it cannot give. A
// field's text is read back as its user would take it: selected with Ctrl+A and copied with Ctrl+C.

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/TextBound.h"
#include "tests/support/ProblemTexts.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The screen of the report: a hint's size is measured against it.
constexpr int ScreenWidth = 1024, ScreenHeight = 768;

[[maybe_unused]] ::testing::Environment* const Display =
    ::testing::AddGlobalTestEnvironment(new TManagedDisplay("1024x768x24"));

const std::string Title = "Body Mass Index";

bool WaitFor(const std::function<bool()>& Done, std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The fields as the window lays them out (client coordinates).
struct TField {
    const char* Name;
    int Left;
};
constexpr int FieldTop = 24, FieldWidth = 81, FieldHeight = 21;
const TField Height{"Height", 16}, Weight{"Weight", 104}, Index{"BMI", 192};

class BMIProgramFields : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        Screen = std::getenv("DISPLAY");
        // The toolkit asks for another program's clipboard through a window of its own; it is
        // shown before the program starts, which then has the focus.
        Reader = MakeForm<TForm>();
        Reader->SetCaption(ReaderTitle);
        Reader->SetBounds(600, 500, 120, 40);
        Reader->Show();
        ASSERT_TRUE(LoopUntil([&] { return Reader->OnScreen(); }));
        const std::string Program = RENOVO_BIN_DIR "/bmi";
        ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program;
        ASSERT_EQ(Child.Start({Program}, RENOVO_BIN_DIR), 0);
        ASSERT_TRUE(WaitFor([&] {
            for (const TClientWindow& W : ClientWindows())
                if (W.Title == Title && !W.ManagedClassName.empty()) return true;
            return false;
        })) << "the window did not open";
        // Its loop runs and has drawn the fields.
        ASSERT_TRUE(WaitFor([&] { return Ink(Height) == TInk::Normal; })) << "the height field was not drawn";
    }
    void TearDown() override {
        if (Child.Running()) {
            kill(Child.Pid(), SIGTERM);
            Child.Wait();
        }
        Reader.reset();
    }

    void Key(std::uint16_t Code, TShiftState Shift = 0) {
        ASSERT_TRUE(SendOtherWindowKey(Screen, Title, Code, Shift)) << "no key " << Code;
    }
    // The keys of a US keyboard that give the text.
    void Type(const std::string& Text) {
        for (const char C : Text) {
            std::uint16_t Code = static_cast<unsigned char>(C);
            TShiftState Shift = 0;
            if (C >= 'a' && C <= 'z') Code = static_cast<std::uint16_t>(C - 'a' + 'A');
            if (C >= 'A' && C <= 'Z') Shift = ssShift;
            switch (C) {
            case '(': Code = '9', Shift = ssShift; break;
            case ')': Code = '0', Shift = ssShift; break;
            case '^': Code = '6', Shift = ssShift; break;
            case '&': Code = '7', Shift = ssShift; break;
            case '*': Code = '8', Shift = ssShift; break;
            case '+': Code = 187, Shift = ssShift; break;
            case '-': Code = 189; break;
            case '.': Code = 190; break;
            case '/': Code = 191; break;
            case ';': Code = 186; break;
            default: break;
            }
            Key(Code, Shift);
        }
    }
    // Replaces the field's text by typing: a click into it, Ctrl+A, the keys.
    void TypeInto(const TField& Field, const std::string& Text) {
        ASSERT_TRUE(SendOtherWindowClick(Screen, Title, Field.Left + 40, FieldTop + 10));
        Key('A', ssCtrl);
        Type(Text);
    }
    // The field's whole text, copied by the user's keys: a click into it, Ctrl+A, Ctrl+C, then
    // End, which takes the selection away again. The clipboard is first taken by an owner of the
    // test's own, so that a text read is one the program copied now, never what an earlier owner
    // offers; and since the program answers only once it has handled the keys sent before, every
    // key has reached it when this returns. It is read until it is Expected (when given) or the
    // same a few times over (an answer to an earlier request may come late).
    std::string TextOf(const TField& Field, const std::string& Expected = {}) {
        static const std::string NotCopied = "(the program copied nothing)";
        const TSelectionOwner Before(Screen, NotCopied, NotCopied.size());
        if (!Before.Owning()) return "(no clipboard)";
        if (!SendOtherWindowClick(Screen, Title, Field.Left + 40, FieldTop + 10)) return "(no window)";
        Key('A', ssCtrl);
        Key('C', ssCtrl);
        Key(VK_END);
        std::string Text = NotCopied;
        int Same = 0;
        const auto Deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < Deadline) {
            Application().ProcessMessages();
            const std::string Read = ClipboardText();
            // Nothing read yet, or not yet the program's copy.
            if (Read.empty() || Read == NotCopied) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            Same = Read == Text ? Same + 1 : 0;
            Text = Read;
            if (!Expected.empty() ? Text == Expected : Same >= 3) break;
            std::this_thread::sleep_for(20ms);
        }
        return Text;
    }

    // What the inside of a field shows: dark text (and caret) when the text reads, only grey
    // when the field is marked; a selection's blue comes first.
    enum class TInk { None, Normal, Grey, Selected };
    TInk Ink(const TField& Field) {
        const TRect Inside{Field.Left + 3, FieldTop + 3, Field.Left + FieldWidth - 3, FieldTop + FieldHeight - 3};
        const std::vector<std::uint32_t> Pixels = ReadOtherWindowPixels(Screen, Title, Inside);
        if (Pixels.empty()) return TInk::None;
        bool Dark = false, Grey = false;
        for (const std::uint32_t P : Pixels) {
            const int R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
            if (B - R > 0x40 && B - G > 0x40) return TInk::Selected;
            const int Darkest = std::max({R, G, B});
            if (Darkest < 0x50) Dark = true;
            if (Darkest < 0xC0) Grey = true;
        }
        return Dark ? TInk::Normal : Grey ? TInk::Grey : TInk::None;
    }

    // The top-level windows the window manager has: only the program's own.
    std::vector<std::string> OtherWindows() {
        std::vector<std::string> Others;
        for (const TClientWindow& W : ClientWindows())
            if (W.Title != Title && W.Title != ReaderTitle) Others.push_back(W.Title.empty() ? "(untitled)" : W.Title);
        return Others;
    }

    // The tooltip that the pointer resting on the field brings up, as the window system shows it.
    std::vector<TUnmanagedWindow> TooltipOver(const TField& Field) {
        MoveOtherWindowPointer(Screen, Title, 2, 2);
        WaitFor(
            [&] {
                for (const TUnmanagedWindow& W : ViewableUnmanagedWindows(Screen))
                    if (W.Bounds.Width() > 1 && W.Bounds.Height() > 1) return false;
                return true;
            },
            5s);
        MoveOtherWindowPointer(Screen, Title, Field.Left + 30, FieldTop + 8);
        MoveOtherWindowPointer(Screen, Title, Field.Left + 32, FieldTop + 9);
        std::vector<TUnmanagedWindow> Shown;
        WaitFor(
            [&] {
                Shown.clear();
                // The toolkit keeps a window of a pixel off the screen.
                for (const TUnmanagedWindow& W : ViewableUnmanagedWindows(Screen))
                    if (W.Bounds.Width() > 1 && W.Bounds.Height() > 1) Shown.push_back(W);
                return !Shown.empty();
            },
            8s);
        MoveOtherWindowPointer(Screen, Title, 2, 2);
        return Shown;
    }

    static constexpr const char* ReaderTitle = "Clipboard reader";
    std::string Screen;
    TComponentPtr<TForm> Reader;
    platform::ChildProcess Child;
};

using test::ProblemTexts;
using test::TProblemText;

// Each text in each field: the field greyed, its hint shown on the pointer, no other window, and
// every key arrived (the field holds the whole text).
TEST_F(BMIProgramFields, ATextWithoutAValueMarksItsFieldAndLosesNoKey) {
    for (const TField* Field : {&Height, &Weight, &Index})
        for (const TProblemText& C : ProblemTexts) {
            SCOPED_TRACE(std::string(Field->Name) + ": " + C.Text);
            TypeInto(*Field, C.Text);
            EXPECT_EQ(TextOf(*Field, C.Text), C.Text);
            EXPECT_TRUE(WaitFor([&] { return Ink(*Field) == TInk::Grey; }, 5s)) << "the field is not greyed";
            EXPECT_EQ(Ink(Height) == TInk::Grey, Field == &Height) << "only the field typed into is greyed";
            EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
            // The hint for every text in the height field, and for the first in the others.
            if (Field == &Height || &C == &ProblemTexts[0]) {
                const std::vector<TUnmanagedWindow> Tooltips = TooltipOver(*Field);
                ASSERT_EQ(Tooltips.size(), 1u) << "no tooltip over the field";
                if (!Tooltips[0].Title.empty()) {
                    EXPECT_NE(Tooltips[0].Title.find(C.Message), std::string::npos) << Tooltips[0].Title;
                }
                EXPECT_GE(Tooltips[0].Bounds.Height(), 8);
            }
            EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
            // A good text clears the mark.
            TypeInto(*Field, "90");
            EXPECT_TRUE(WaitFor([&] { return Ink(*Field) == TInk::Normal; }, 5s)) << "the mark stayed";
        }
}

// The keys after a text that cannot be computed on the way arrive, and the value is that of the
// whole text.
TEST_F(BMIProgramFields, TypingGoesOnThroughAValueThatCannotBeComputed) {
    TypeInto(Height, "ln(0.5)+170");
    EXPECT_EQ(TextOf(Height, "ln(0.5)+170"), "ln(0.5)+170");
    EXPECT_TRUE(WaitFor([&] { return Ink(Height) == TInk::Normal; }, 5s));
    const std::string Shown = TextOf(Index);
    EXPECT_NEAR(std::strtod(Shown.c_str(), nullptr), 26.16448, 1e-3) << Shown;
    EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
}

TEST_F(BMIProgramFields, TheFieldsNeverDisagree) {
    TypeInto(Height, "0");
    TypeInto(Index, "25");
    EXPECT_EQ(TextOf(Weight, "N/A"), "N/A");
    TypeInto(Height, "180");
    EXPECT_EQ(TextOf(Weight, "81"), "81");
    EXPECT_EQ(TextOf(Index, "25"), "25");
    // The weight typed last gives the index again.
    TypeInto(Weight, "90");
    TypeInto(Height, "150");
    EXPECT_EQ(TextOf(Index, "40"), "40");
    EXPECT_EQ(TextOf(Weight, "90"), "90");
    EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
}

// At the error limit the hint shows the first messages and a line that says how many more
// there are, within the screen.
TEST_F(BMIProgramFields, TheHintAtTheErrorLimitFitsTheScreen) {
    TypeInto(Height, std::string(120, '&'));
    EXPECT_EQ(TextOf(Height, std::string(120, '&')), std::string(120, '&'));
    EXPECT_TRUE(WaitFor([&] { return Ink(Height) == TInk::Grey; }, 5s));
    const std::vector<TUnmanagedWindow> Tooltips = TooltipOver(Height);
    ASSERT_EQ(Tooltips.size(), 1u) << "no tooltip over the field";
    const TRect& Shown = Tooltips[0].Bounds;
    EXPECT_GE(Shown.Left, 0);
    EXPECT_GE(Shown.Top, 0);
    EXPECT_LE(Shown.Right, ScreenWidth);
    EXPECT_LE(Shown.Bottom, ScreenHeight);
    // Far more than one message shows.
    EXPECT_GT(Shown.Height(), ScreenHeight / 2);
    if (!Tooltips[0].Title.empty()) {
        EXPECT_EQ(Tooltips[0].Title.rfind("[Error] (1, 1..2): Illegal character in input file: '&' ($26)", 0), 0u)
            << Tooltips[0].Title;
        EXPECT_NE(Tooltips[0].Title.find(" more lines."), std::string::npos) << Tooltips[0].Title;
    }
    EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
}

// An expression of Size bytes that reads Value: Head, then "+0" terms, then Tail.
std::string LongExpression(const std::string& Head, const std::string& Tail, std::size_t Size) {
    std::string Text = Head;
    while (Text.size() + 2 + Tail.size() <= Size) Text += "+0";
    // An odd remainder goes into a term of two zeros.
    if (Text.size() + Tail.size() < Size) Text += "0";
    return Text + Tail;
}

// A paste is taken whole up to the bound of every field, also when its owner sends it in pieces,
// and refused above it with a message; the height the index shows is that of the whole text.
TEST_F(BMIProgramFields, APasteUpToTheBoundIsReadWholeAndOneAboveIsRefused) {
    const struct {
        const char* Name;
        std::string Pasted;
        std::size_t PieceBytes;
        double Index; // 0: refused
    } Cases[] = {
        // Cut where the toolkit's own limit lies (32,767 bytes) it would read 100.
        {"40,005 bytes reading 180", LongExpression("100", "+80", 40005), 1 << 20, 75 / (1.8 * 1.8)},
        {"the bound in pieces reading 150", LongExpression("160-10", "", platform::MaxTextBytes), 4096,
         75 / (1.5 * 1.5)},
        {"a byte above the bound", LongExpression("160-10", "", platform::MaxTextBytes + 1), 1 << 20, 0},
    };
    ASSERT_EQ(Cases[0].Pasted.size(), 40005u);
    ASSERT_EQ(Cases[1].Pasted.size(), platform::MaxTextBytes);
    ASSERT_EQ(Cases[2].Pasted.size(), platform::MaxTextBytes + 1);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TypeInto(Height, "120");
        const std::string Before = TextOf(Index);
        EXPECT_NEAR(std::strtod(Before.c_str(), nullptr), 75 / (1.2 * 1.2), 1e-3) << Before;
        TSelectionOwner Owner(Screen, C.Pasted, C.PieceBytes);
        ASSERT_TRUE(Owner.Owning());
        // The height's text is selected, so that the paste replaces it.
        ASSERT_TRUE(SendOtherWindowClick(Screen, Title, Height.Left + 40, FieldTop + 10));
        Key('A', ssCtrl);
        Key('V', ssCtrl);
        // Keys sent before the program has the whole text would change where it goes.
        ASSERT_TRUE(WaitFor([&] { return Owner.TransfersDone() > 0; }, 60s))
            << "the paste was not fetched (pieces sent: " << Owner.PiecesSent() << ")";
        if (C.Index != 0) {
            // Whole: the field gives back every byte.
            const std::string Held = TextOf(Height, C.Pasted);
            EXPECT_TRUE(Held == C.Pasted) << "the height field holds " << Held.size() << " bytes";
            if (C.PieceBytes < C.Pasted.size()) {
                EXPECT_GT(Owner.PiecesSent(), 10);
            }
            EXPECT_TRUE(WaitFor([&] { return Ink(Height) == TInk::Normal; }, 5s));
            // The index, once the copy of it has replaced the height's on the clipboard.
            std::string Shown;
            EXPECT_TRUE(WaitFor(
                [&] {
                    Shown = TextOf(Index);
                    return std::abs(std::strtod(Shown.c_str(), nullptr) - C.Index) < 1e-3;
                },
                20s))
                << Shown.substr(0, 40);
            EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
        } else {
            ASSERT_TRUE(WaitFor([&] { return OtherWindows() == std::vector<std::string>{"bmi"}; }, 30s))
                << "no message said why the paste was refused";
            ASSERT_TRUE(SendOtherWindowKey(Screen, "bmi", VK_RETURN));
            EXPECT_TRUE(WaitFor([&] { return OtherWindows().empty(); }, 15s));
            EXPECT_EQ(TextOf(Height, "120"), "120") << "the height field took a text it refused";
            EXPECT_EQ(TextOf(Index), Before);
        }
    }
}

// A height whose square in metres underflows gives no index and no weight: the computed field
// shows "N/A", greyed, with the fault as its hint; the height is a value like any other.
TEST_F(BMIProgramFields, AHeightWhoseSquareUnderflowsGreysTheComputedField) {
    TypeInto(Height, "1e-2470");
    EXPECT_TRUE(WaitFor([&] { return Ink(Index) == TInk::Grey; }, 5s)) << "the index field is not greyed";
    EXPECT_EQ(TextOf(Index, "N/A"), "N/A");
    EXPECT_EQ(Ink(Height), TInk::Normal);
    const std::vector<TUnmanagedWindow> Tooltips = TooltipOver(Index);
    ASSERT_EQ(Tooltips.size(), 1u) << "no tooltip over the index field";
    if (!Tooltips[0].Title.empty()) {
        EXPECT_NE(Tooltips[0].Title.find("Floating point underflow."), std::string::npos) << Tooltips[0].Title;
    }
    // An index typed now gives no weight either.
    TypeInto(Index, "25");
    EXPECT_TRUE(WaitFor([&] { return Ink(Weight) == TInk::Grey; }, 5s)) << "the weight field is not greyed";
    EXPECT_EQ(TextOf(Weight, "N/A"), "N/A");
    // A height that can be squared clears the mark.
    TypeInto(Height, "180");
    EXPECT_EQ(TextOf(Weight, "81"), "81");
    EXPECT_TRUE(WaitFor([&] { return Ink(Weight) == TInk::Normal; }, 5s));
    EXPECT_EQ(OtherWindows(), std::vector<std::string>{});
}

} // namespace
