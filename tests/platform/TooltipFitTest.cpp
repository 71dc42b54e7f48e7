// A hint too large for the screen shows as a tooltip of its first lines and a line that says how
// many more there are; a line too long for the screen is cut short. The pointer really moves, so
// these windows live on an X server of their own.

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const OwnDisplay = ::testing::AddGlobalTestEnvironment(new test::TOwnDisplay);

bool RunUntil(const std::function<bool()>& Done) {
    return test::PumpUntil(Done, std::chrono::seconds(8));
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    for (std::size_t Start = 0; Start <= Text.size();) {
        const std::size_t End = std::min(Text.find('\n', Start), Text.size());
        Result.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Result;
}

class TooltipFit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display";
        Form = MakeForm<TForm>();
        Form->SetBounds(100, 100, 300, 100);
        Edit = Form->Make<TEdit>();
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 200, 24);
        Form->Show();
        ASSERT_TRUE(RunUntil([&] { return Form->OnScreen(); }));
    }
    // The tooltip that the pointer resting on the edit shows for the hint.
    std::string TooltipFor(const std::string& Hint) {
        MovePointer(*Form, 250, 80);
        RunUntil([] { return ShownTooltipText().empty(); });
        Edit->SetHint(Hint);
        Edit->SetShowHint(true);
        MovePointer(*Edit, 30, 10);
        Application().ProcessMessages();
        MovePointer(*Edit, 32, 11);
        RunUntil([] { return !ShownTooltipText().empty(); });
        return ShownTooltipText();
    }

    TComponentPtr<TForm> Form;
    TEdit* Edit = nullptr;
};

TEST_F(TooltipFit, AHintThatFitsShowsWhole) {
    const std::string Hint = "[Error] (1, 1..2): first\r\n[Error] (1, 2..3): second";
    EXPECT_EQ(TooltipFor(Hint), "[Error] (1, 1..2): first\n[Error] (1, 2..3): second");
}

TEST_F(TooltipFit, ATallHintShowsItsFirstLinesAndHowManyMore) {
    std::string Hint;
    for (int I = 1; I <= 150; ++I) Hint += (I > 1 ? "\r\n" : "") + std::string("Message ") + std::to_string(I);
    const std::vector<std::string> Shown = Lines(TooltipFor(Hint));
    ASSERT_GT(Shown.size(), 10u) << "the first lines show";
    ASSERT_LT(Shown.size(), 100u) << "a screen of 1024 pixels holds fewer";
    const std::size_t Kept = Shown.size() - 1;
    for (std::size_t I = 0; I < Kept; ++I) EXPECT_EQ(Shown[I], "Message " + std::to_string(I + 1));
    EXPECT_EQ(Shown.back(), "\u2026 and " + std::to_string(150 - Kept) + " more lines.");
}

TEST_F(TooltipFit, ALineTooLongForTheScreenIsCutShort) {
    const std::string Word(100000, 'a');
    const std::string Shown = TooltipFor("Undeclared identifier '" + Word + "'\r\nsecond");
    const std::vector<std::string> Parts = Lines(Shown);
    ASSERT_GE(Parts.size(), 1u);
    EXPECT_EQ(Parts[0].rfind("Undeclared identifier 'aaa", 0), 0u) << Parts[0].substr(0, 80);
    EXPECT_LT(Parts[0].size(), 1000u);
    EXPECT_TRUE(Parts[0].ends_with("\u2026"));
}

} // namespace
