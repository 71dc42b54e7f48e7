// The pointer on BMI's fields. The pointer really moves, so these windows live
// on an X server of their own: the moves never reach other tests' windows on
// the shared display.

#include "tests/bmi/BMIForm.h"

#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/OwnDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const OwnDisplay = ::testing::AddGlobalTestEnvironment(new test::TOwnDisplay);

using BMIWindow = BMIFormTest;

// Runs the loop until the condition holds (five seconds at most).
bool RunUntil(const std::function<bool()>& Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done() && std::chrono::steady_clock::now() < Deadline) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
}

// The pointer resting on a field shows the messages of its text as a tooltip:
// while the user types there, and when it comes back onto the field. Keys
// and pointer come through the window system.
TEST_F(BMIWindow, ThePointerOnAMarkedFieldShowsItsMessages) {
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return Form->OnScreen(); }));
    TLabeledEdit& Edit = *Form->EditHeight;
    const struct {
        const char* Text;
        std::vector<std::pair<std::uint16_t, TShiftState>> Keys;
    } Cases[] = {
        {"2**", {{'2', 0}, {'8', ssShift}, {'8', ssShift}}},
        {"abc", {{'A', 0}, {'B', 0}, {'C', 0}}},
        {"(", {{'9', ssShift}}},
    };
    auto Tooltip = [&] {
        std::string Hint = Edit.Hint();
        for (std::size_t At; (At = Hint.find("\r\n")) != std::string::npos;) Hint.erase(At, 1);
        return Hint;
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        MovePointer(*Form, 4, 4);
        ASSERT_TRUE(RunUntil([] { return ShownTooltipText().empty(); }));
        Edit.SetText("");
        Edit.SetFocus();
        MovePointer(Edit, 30, 10);
        // The toolkit takes a move in only after the events queued with it.
        Application().ProcessMessages();
        for (const auto& [Key, Shift] : C.Keys) QueueWindowKey(Edit, Key, Shift);
        ASSERT_TRUE(RunUntil([&] { return Edit.Text() == C.Text; })) << Edit.Text();
        EXPECT_TRUE(Greyed(Edit));
        ASSERT_FALSE(Tooltip().empty());
        EXPECT_TRUE(RunUntil([&] { return ShownTooltipText() == Tooltip(); }))
            << "shown \"" << ShownTooltipText() << "\" for the hint " << Tooltip();
        MovePointer(*Form, 4, 4);
        ASSERT_TRUE(RunUntil([] { return ShownTooltipText().empty(); }));
        MovePointer(Edit, 40, 12);
        EXPECT_TRUE(RunUntil([&] { return ShownTooltipText() == Tooltip(); }))
            << "shown \"" << ShownTooltipText() << "\" for the hint " << Tooltip();
    }
    EXPECT_TRUE(Errors.empty());
}

} // namespace
