/*
 * Checks how screen modes are listed, chosen, changed and restored, against a display faked in
 * memory and, at the end, a private X server. The fixture hands the fake to the unit as its mode
 * source; a test then asks for a change and looks at what reached the display, what was posted and
 * which mode the unit reports. The unit's mode list, start mode and stack outlast a test, so they
 * are reset before and after it. A source has to be set before the modes are read, and the modes
 * read before a change.
 */
#include "frame/uScreen.h"

#include "base/uOutputFormat.h"
#include "platform/ui/DisplayModeSetup.h"
#include "platform/ui/DisplayModes.h"
#include "tests/support/MessageScript.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A display with a fixed set of modes that records the changes asked of it.
struct TFakeDisplay {
    std::vector<TScreenMode> Modes;
    TScreenMode Current;
    bool Refuse = false;
    std::vector<std::pair<TScreenMode, bool>> Changes;

    // The three functions capture this, so the display has to outlive the source made from it;
    // TearDown takes the source away while the fixture and its Display still exist.
    TScreenModeSource Source() {
        return {[this] { return Modes; }, [this] { return std::optional<TScreenMode>(Current); },
                [this](const TScreenMode& M, bool Save) {
                    if (Refuse) return false;
                    Changes.push_back({M, Save});
                    Current = M;
                    return true;
                }};
    }
};

class uScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mode texts use the thousands separator of the global settings, so the tests run with
        // default ones and the former settings are put back in TearDown.
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings{};
        ResetScreenModes();
    }
    void TearDown() override {
        SetScreenModeSource({});
        ResetScreenModes();
        FormatSettings() = Saved;
    }
    void Use(std::vector<TScreenMode> Modes, TScreenMode Current) {
        Display.Modes = std::move(Modes);
        Display.Current = Current;
        SetScreenModeSource(Display.Source());
        ReadScreenModes();
    }
    TFakeDisplay Display;
    TFormatSettings Saved;
};

TEST_F(uScreenTest, FrequencyFormulas) {
    // The figures fit a frame time less about 0.56 ms of blanking: 1/75 s is 13.333 ms, and 768
    // lines in the remaining 12.773 ms give 60126 Hz.
    EXPECT_EQ(HorizontalFrequency(768, 75), 60126u);
    EXPECT_EQ(RefreshForHorizontalFrequency(768, 60126), 75u);
    // 240 lines count as 480, as if each were drawn twice: 480 lines in 16.667 - 0.56 ms give
    // 29802 Hz, where 240 would give half of that.
    EXPECT_EQ(HorizontalFrequency(240, 60), 29802u);
    EXPECT_EQ(HorizontalFrequency(768, 0), 0u);
    EXPECT_EQ(RefreshForHorizontalFrequency(0, 60126), 0u);
    EXPECT_EQ(RefreshForHorizontalFrequency(768, 0), 0u);
    // A rate the blanking time cannot hold gives no frequency.
    EXPECT_EQ(HorizontalFrequency(768, 1800), 0u);
}

TEST_F(uScreenTest, ModeTexts) {
    // Depth and rate of 0 mean unspecified and are left out of the text.
    EXPECT_EQ(ScreenModeToText(TScreenMode{640, 480, 0, 0}), "640\u00D7480");
    EXPECT_EQ(ScreenModeToText(TScreenMode{640, 480, 32, 60}), "640\u00D7480\u00D732 bit/60 Hz");
    EXPECT_EQ(ScreenModeToText(TScreenMode{1024, 768, 0, 75}), "1,024\u00D7768/75 Hz");
}

TEST_F(uScreenTest, ReadOrdersByAreaWithRatesAndLimits) {
    // Seven modes shrink to four entries: the two 1024x768 modes become one with two rates, and
    // the 250 Hz and the 4 bit mode are dropped. The size of 320x200 is not the reason, since
    // RequestSizesAreLimited keeps 208x156.
    Use({{1024, 768, 32, 60},
         {640, 480, 16, 60},
         {1024, 768, 32, 75},
         {800, 600, 32, 0},
         {640, 480, 32, 250},
         {320, 200, 4, 60},
         {640, 480, 32, 72}},
        {1024, 768, 32, 75});
    const std::vector<TScreenModeEx>& Modes = ScreenModes();
    ASSERT_EQ(Modes.size(), 4u);
    EXPECT_EQ(Modes[0].Mode(), (TScreenMode{640, 480, 16, 60}));
    EXPECT_EQ(Modes[1].Mode(), (TScreenMode{640, 480, 32, 72})); // 250 Hz is out of range
    EXPECT_EQ(Modes[2].Mode(), (TScreenMode{800, 600, 32, 0}));
    EXPECT_TRUE(Modes[2].RefreshRateList.empty());
    EXPECT_EQ(Modes[3].RefreshRateList, (TRefreshRateList{60, 75}));
    EXPECT_EQ(Modes[3].RefreshRate, 75u); // the rate in use
    EXPECT_EQ(ColorDepths(), (std::vector<U4>{32, 16}));
    EXPECT_EQ(NowMode(), (TScreenMode{1024, 768, 32, 75}));
    EXPECT_EQ(StartMode(), NowMode());
    EXPECT_EQ(ActualDriver(), -1);
    EXPECT_EQ(MonitorFigures().MinRefreshRate, 60u);
    EXPECT_EQ(MonitorFigures().MaxRefreshRate, 75u);
    EXPECT_EQ(MonitorFigures().MaxHorizontalFrequency, 60126u);
    EXPECT_EQ(MonitorFigures().LimitPixelRate, 1024u * 60126u);

    // A later read keeps the start mode and the limits.
    Display.Current = {640, 480, 16, 60};
    Display.Modes = {{640, 480, 16, 60}};
    ReadScreenModes();
    EXPECT_EQ(StartMode(), (TScreenMode{1024, 768, 32, 75}));
    EXPECT_EQ(MonitorFigures().MaxRefreshRate, 60u);
    EXPECT_EQ(MonitorFigures().LimitRefreshRate, 75u);
}

TEST_F(uScreenTest, NearestModeIsChosenAndReported) {
    TMessageScript Messages;
    Use({{800, 600, 16, 60}, {1024, 768, 32, 60}, {640, 480, 32, 60}}, {1024, 768, 32, 60});
    // Of the five flags, the first only tries the request, the second reaches the display as Save,
    // the third asks the user and the last puts the mode on the stack; the fourth stays false in
    // these tests. Here the size decides: 800x600 wins with 16 bit over two modes of the wanted
    // depth.
    EXPECT_TRUE(SetScreenMode({800, 600, 32, 0}, false, false, false, false, false));
    ASSERT_EQ(Display.Changes.size(), 1u);
    EXPECT_EQ(Display.Changes[0].first, (TScreenMode{800, 600, 16, 60}));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Text,
              "Screen mode 800\u00D7600\u00D732 bit can not be set, using 800\u00D7600\u00D716 bit/60 Hz.");
    EXPECT_EQ(NowMode(), (TScreenMode{800, 600, 16, 60}));

    // Depth 24 where 16 and 32 exist: a smaller depth counts four times as far.
    EXPECT_TRUE(SetScreenMode({640, 480, 24, 0}, false, false, false, false, false));
    // 16 bit is 8 below and so counts as 32, while 32 bit is 8 above and counts as 8.
    EXPECT_EQ(Display.Changes.back().first, (TScreenMode{640, 480, 32, 60}));
    // An exact request reports nothing; a free field is no mismatch.
    Messages.Posted.clear();
    EXPECT_TRUE(SetScreenMode({640, 480, 0, 0}, false, true, false, false, false));
    EXPECT_TRUE(Messages.Posted.empty());
    EXPECT_TRUE(Display.Changes.back().second);
}

TEST_F(uScreenTest, RequestSizesAreLimited) {
    TMessageScript Messages;
    Use({{208, 156, 32, 0}, {1016, 768, 32, 0}, {1024, 768, 32, 0}, {4096, 3072, 32, 0}}, {1024, 768, 32, 0});
    struct Case {
        TScreenMode Request;
        TScreenMode Chosen;
    };
    // 1024 is only 3 away from 1021 and 1016 is 5 away, so this result shows the width being taken
    // down to a multiple of 8 before the nearest mode is sought.
    const Case Cases[] = {{{1021, 768, 32, 0}, {1016, 768, 32, 0}},
                          {{5000, 3072, 32, 0}, {4096, 3072, 32, 0}},
                          {{208, 100, 32, 0}, {208, 156, 32, 0}}};
    for (const Case& C : Cases) {
        EXPECT_TRUE(SetScreenMode(C.Request, false, false, false, false, false));
        EXPECT_EQ(Display.Changes.back().first, C.Chosen) << C.Request.Width << "x" << C.Request.Height;
    }
    EXPECT_EQ(MinModeWidth(), 208u);
    EXPECT_EQ(MinModeHeight(), 156u);
}

TEST_F(uScreenTest, ListedRateBecomesTheRateInUse) {
    TMessageScript Messages;
    Use({{800, 600, 32, 60}, {800, 600, 32, 75}}, {800, 600, 32, 60});
    // The trial call succeeds and sends nothing to the display, yet it moves the mode's rate in
    // use from 60 to 75.
    EXPECT_TRUE(SetScreenMode({800, 600, 32, 75}, true, false, false, false, false));
    EXPECT_TRUE(Display.Changes.empty());
    EXPECT_EQ(ScreenModes()[0].RefreshRate, 75u);
    // A rate the mode does not offer stays a request that is reported.
    EXPECT_TRUE(SetScreenMode({800, 600, 32, 85}, false, false, false, false, true));
    EXPECT_EQ(Display.Changes.back().first, (TScreenMode{800, 600, 32, 75}));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    // The stack holds the mode that was set, not the 85 Hz request.
    EXPECT_EQ(ModeStack(), std::vector<TScreenMode>{(TScreenMode{800, 600, 32, 75})});
}

TEST_F(uScreenTest, FailedChangeIsReportedAndKeepsTheMode) {
    TMessageScript Messages;
    Use({{800, 600, 32, 60}, {640, 480, 32, 60}}, {800, 600, 32, 60});
    Display.Refuse = true;
    EXPECT_FALSE(SetScreenMode({640, 480, 32, 60}, false, false, false, false, true));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    // The message keeps its %1 and carries the mode apart in Params, unlike the message about the
    // nearest mode, whose Text is already complete.
    EXPECT_EQ(Messages.Posted[0].Text, "Can not change screen mode to %1.");
    EXPECT_EQ(Messages.Posted[0].Params, TArrayOfString{"640\u00D7480\u00D732 bit/60 Hz"});
    // A mode the display refused becomes neither the current mode nor a stack entry.
    EXPECT_EQ(NowMode(), (TScreenMode{800, 600, 32, 60}));
    EXPECT_TRUE(ModeStack().empty());
}

TEST_F(uScreenTest, AskSwitchesBackUnlessKept) {
    Use({{800, 600, 32, 60}, {640, 480, 32, 60}, {1024, 768, 32, 60}}, {1024, 768, 32, 60});
    TMessageScript Messages({1, 0}); // No, then Yes (captions Yes, No)
    EXPECT_TRUE(SetScreenMode({800, 600, 32, 60}, false, false, false, false, true));
    // With a mode on the stack the user is asked; No goes back to it.
    EXPECT_TRUE(SetScreenMode({640, 480, 32, 60}, false, false, true, false, true));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Text, "Use mode 640\u00D7480\u00D732 bit/60 Hz?");
    EXPECT_EQ(Display.Current, (TScreenMode{800, 600, 32, 60}));
    EXPECT_EQ(NowMode(), (TScreenMode{800, 600, 32, 60}));
    EXPECT_EQ(ModeStack().size(), 1u);
    // Yes keeps it.
    EXPECT_TRUE(SetScreenMode({640, 480, 32, 60}, false, false, true, false, true));
    EXPECT_EQ(NowMode(), (TScreenMode{640, 480, 32, 60}));
    EXPECT_EQ(ModeStack().size(), 2u);
    // The restore goes back to the start, saved.
    EXPECT_TRUE(RestoreScreenMode());
    // RestoreScreenMode passes over the 800x600 entry on the stack and takes the mode of the first
    // read.
    EXPECT_EQ(Display.Changes.back(), std::make_pair(TScreenMode{1024, 768, 32, 60}, true));
}

TEST_F(uScreenTest, NoModesNoChange) {
    TMessageScript Messages;
    Use({}, {});
    EXPECT_FALSE(SetScreenMode({640, 480, 32, 0}, false, false, false, false, false));
    EXPECT_EQ(Messages.Posted.size(), 1u);
}

TEST_F(uScreenTest, DisplayModesOfAnXServer) {
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Running()) << "this test starts its own Xvfb with RandR; it could not be started";
    // With an empty source the unit reads and changes the modes of the platform's display.
    SetScreenModeSource({});
    // Two rates of one size make one entry, so these three modes and the server's own 1280x1024
    // give three entries.
    for (U4 Rate : {60u, 75u}) ASSERT_TRUE(platform::AddDisplayMode(800, 600, Rate));
    ASSERT_TRUE(platform::AddDisplayMode(640, 480, 60));
    ReadScreenModes();
    ASSERT_EQ(ScreenModes().size(), 3u);
    EXPECT_EQ(ScreenModes()[1].RefreshRateList, (TRefreshRateList{60, 75}));
    EXPECT_EQ(ColorDepths(), std::vector<U4>{32});
    EXPECT_EQ(StartMode(), (TScreenMode{1280, 1024, 32, 0}));

    TMessageScript Messages;
    EXPECT_TRUE(SetScreenMode({640, 480, 32, 0}, false, false, false, false, true));
    EXPECT_EQ(platform::CurrentDisplayMode(), (platform::TDisplayMode{640, 480, 60}));
    EXPECT_TRUE(SetScreenMode({800, 600, 32, 75}, false, false, false, false, true));
    EXPECT_EQ(platform::CurrentDisplayMode(), (platform::TDisplayMode{800, 600, 75}));
    EXPECT_TRUE(Messages.Posted.empty());
    EXPECT_TRUE(RestoreScreenMode());
    EXPECT_EQ(platform::CurrentDisplayMode()->Width, 1280u);
}

} // namespace
