/*
 * Checks how messages are listed, answered and suppressed, without opening a window. AddMessage
 * either takes a stored answer or adds a record to MessageList; unless messages are suppressed, it
 * then calls the function set with SetMessageDialogRun. The fixture's function plays the user from
 * Script and writes the answers into the records, from which AddMessage takes its result. The
 * list, GlobalIgnore and the hooks are shared by the whole program, so tests have to reset them.
 * The last tests need no fixture: they cover output without a display, parameter text and
 * parameter colours.
 */
#include "frame/uMsgDlg.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the user does in one window: the answer, the toggle and Shift.
struct TUserAnswer {
    // Index of the pressed button, from 0; a record without an answer has -1.
    int Res;
    // Alone it makes the answer hold for repeats of the same message (iaSame); together with Shift
    // it stops all later messages (iaAll).
    bool All = false;
    bool Shift = false;
};

// Stands in for the window: answers the shown message, then walks the
// unanswered ones as the window does, until the script runs out (the window
// closes without an answer) or nothing is left.
class MsgDlgLogic : public ::testing::Test {
protected:
    void SetUp() override {
        FreeMessageList();
        GlobalIgnore() = iaNone;
        SetMessageDialogRun([this] {
            ++Windows;
            auto& List = MessageList();
            // Taken before OnOpen runs, because OnOpen may post more messages and the last record
            // would then be a different one.
            int Act = int(List.size()) - 1;
            if (OnOpen) OnOpen();
            while (!Script.empty()) {
                const TUserAnswer A = Script.front();
                Script.pop_front();
                RecordAnswer(List[std::size_t(Act)], A.Res, A.All, A.Shift, GlobalIgnore());
                // Negative once nothing is left. Otherwise the next answer in Script goes to this
                // record, which may be older than the message that opened the window.
                const int Next = FirstUnanswered(List);
                if (Next < 0) break;
                Act = Next;
            }
        });
    }
    void TearDown() override {
        // The function refers to this fixture and must not stay behind after it.
        SetMessageDialogRun({});
        FreeMessageList();
        GlobalIgnore() = iaNone;
    }

    std::deque<TUserAnswer> Script;
    // Runs once per window, before the first answer is recorded.
    std::function<void()> OnOpen;
    int Windows = 0;
};

struct TPosting {
    std::string Text;
    TArrayOfString Params;
    bool Retry;
    TMessageLevel Level;
    std::optional<TUserAnswer> User; // nothing: the window closes without an answer
    // What AddMessage returns: a button index, or -1 for no answer.
    int Expected;
    bool WindowShown;
};

struct TRuleCase {
    const char* Name;
    std::vector<TPosting> Postings;
};

const TArrayOfString YesNo{"&Yes", "&No"};

TEST_F(MsgDlgLogic, AnswerForAllAndStopShowingRules) {
    const TUserAnswer NoForAll{1, true, false};
    const TUserAnswer NeverShow{0, true, true};
    // The postings of a case share one list, so their order matters. In the first case, "b"
    // matches the raw text "Delete %1?" and gets the stored 1 without a window, since parameters
    // are not compared. After NeverShow even the identical message gives -1 and not the stored 0.
    const std::vector<TRuleCase> Cases{
        {"a repeat with other parameters takes the stored answer",
         {{"Delete %1?", {"a"}, false, mlConfirmation, NoForAll, 1, true},
          {"Delete %1?", {"b"}, false, mlConfirmation, std::nullopt, 1, false},
          {"Delete %1?", {"c"}, false, mlConfirmation, std::nullopt, 1, false}}},
        {"a different text, level or retry flag still shows its window",
         {{"Delete %1?", {"a"}, false, mlConfirmation, NoForAll, 1, true},
          {"Remove %1?", {"a"}, false, mlConfirmation, TUserAnswer{0}, 0, true},
          {"Delete %1?", {"a"}, false, mlWarning, TUserAnswer{0}, 0, true},
          {"Delete %1?", {"a"}, true, mlConfirmation, TUserAnswer{0}, 0, true},
          {"delete %1?", {"a"}, false, mlConfirmation, TUserAnswer{0}, 0, true}}},
        {"an answer without the toggle is not remembered",
         {{"Delete %1?", {"a"}, false, mlConfirmation, TUserAnswer{1}, 1, true},
          {"Delete %1?", {"a"}, false, mlConfirmation, TUserAnswer{0}, 0, true}}},
        {"a repeat closed without answer after the toggle gives no answer",
         {{"Delete %1?", {"a"}, false, mlConfirmation, std::nullopt, -1, true},
          // The window then walks to the unanswered first message and closes there.
          {"Other", {}, false, mlConfirmation, NoForAll, 1, true},
          {"Delete %1?", {"b"}, false, mlConfirmation, std::nullopt, -1, true}}},
        {"never show suppresses every later posting",
         {{"Delete %1?", {"a"}, false, mlConfirmation, NeverShow, 0, true},
          {"Delete %1?", {"a"}, false, mlConfirmation, std::nullopt, -1, false},
          {"Anything else", {}, false, mlError, std::nullopt, -1, false}}},
        {"a later answer without the toggle keeps the global choice",
         {{"Delete %1?", {"a"}, false, mlConfirmation, NoForAll, 1, true},
          {"Other", {}, false, mlInformation, TUserAnswer{0}, 0, true},
          {"Delete %1?", {"z"}, false, mlConfirmation, std::nullopt, 1, false}}},
    };
    for (const TRuleCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case needs an empty list and iaNone; otherwise the never show case would silence
        // the one after it.
        TearDown();
        SetUp();
        for (std::size_t I = 0; I < C.Postings.size(); ++I) {
            SCOPED_TRACE(I);
            const TPosting& P = C.Postings[I];
            if (P.User) Script.push_back(*P.User);
            // Windows keeps counting across postings and cases, so only its growth tells whether
            // this posting opened one.
            const int Before = Windows;
            EXPECT_EQ(AddMessage(P.Text, P.Params, P.Retry, P.Level, YesNo, 15), P.Expected);
            EXPECT_EQ(Windows > Before, P.WindowShown);
            // An answer left over, because no window took it, must not reach the next posting.
            Script.clear();
        }
    }
}

TEST_F(MsgDlgLogic, ListKeepsEveryPostingAndRepeatsPointAtTheirOriginal) {
    // Button 1 with the toggle: it answers "a" and, through the stored record, also "b".
    Script.push_back({1, true});
    AddMessage("Copy %1", {"a"}, false, mlWarning, YesNo, 15);
    AddMessage("Copy %1", {"b"}, false, mlWarning, YesNo, 15);
    Script.push_back({0, true, true});
    AddMessage("Other", {}, true, mlError, YesNo, 0);
    // Suppressed by the answer to "Other", but still recorded: no window, Res stays -1 and its 15
    // is not used up.
    AddMessage("Late", {"x"}, false, mlInformation, {"OK"}, 15);

    const auto& L = MessageList();
    // The repeat is answered from the first record and adds none.
    ASSERT_EQ(L.size(), 3u);
    EXPECT_EQ(L[0].Text, "Copy %1");
    EXPECT_EQ(L[0].Param, TArrayOfString{"a"});
    EXPECT_EQ(L[0].Res, 1);
    EXPECT_EQ(L[0].Ignore, iaSame);
    EXPECT_EQ(L[0].TimeLeft, 0);
    EXPECT_TRUE(L[1].Retry);
    EXPECT_EQ(L[1].Ignore, iaAll);
    EXPECT_EQ(L[2].Text, "Late");
    EXPECT_EQ(L[2].Res, -1);
    EXPECT_EQ(L[2].TimeLeft, 15);
    EXPECT_EQ(L[2].Buttons, TArrayOfString{"OK"});
    EXPECT_EQ(L[2].MsgType, mlInformation);
    // A loose bound that catches a time left at zero.
    EXPECT_GT(L[2].DateTime, 40000.0);
    EXPECT_EQ(GlobalIgnore(), iaAll);
}

TEST_F(MsgDlgLogic, PostingWhileOpenIsQueuedAndVisitedAfterwards) {
    int Inner = 0;
    // A posting made while the window is open returns -1 at once and opens no second window; its
    // record waits in the list.
    OnOpen = [&] { Inner = AddMessage("Second", {}, false, mlWarning, {"OK", "Cancel"}, 15); };
    // The 0 answers "First"; the walk then finds "Second" unanswered and gives it the 1. The outer
    // call still returns 0, from its own record and not from the last one answered.
    Script = {{0}, {1}};
    // Each caller gets the answer to its own message.
    EXPECT_EQ(AddMessage("First", {}, false, mlWarning, {"OK", "Cancel"}, 15), 0);
    EXPECT_EQ(Inner, -1);
    ASSERT_EQ(MessageList().size(), 2u);
    EXPECT_EQ(MessageList()[0].Res, 0);
    EXPECT_EQ(MessageList()[1].Res, 1);
    EXPECT_EQ(Windows, 1);
}

TEST_F(MsgDlgLogic, ButtonSetsMapToCaptionsAndBack) {
    TArrayOfString Seen;
    U2 TimeLeft = 0;
    OnOpen = [&] {
        // Read while the window is open, since answering sets TimeLeft to 0.
        Seen = MessageList().back().Buttons;
        TimeLeft = MessageList().back().TimeLeft;
    };
    Script = {{1}};
    // Button 1 of the captions is turned back into the second member of the set, dbNo.
    EXPECT_EQ(ShowMessageDlg("Sure %1?", {"x"}, mlConfirmation, {dbYes, dbNo}), dbNo);
    EXPECT_EQ(Seen, (TArrayOfString{"&Yes", "&No"}));
    EXPECT_EQ(TimeLeft, 15);
    EXPECT_FALSE(MessageList().back().Retry);
    Script = {{1}};
    EXPECT_EQ(ShowMessageDlgNoParams("Again?", mlError, {dbRetry, dbIgnore}), dbIgnore);
    // No choice is Cancel, offered or not.
    EXPECT_EQ(ShowMessageDlgNoParams("Again?", mlError, {dbRetry, dbIgnore}), dbCancel);
    OnOpen = nullptr;
    // The message routines reach the window through the hook.
    SetMessageWindowHook(AddMessage);
    Script = {{0}};
    EXPECT_TRUE(AskErrorQuestion("Disk full"));
    // The script is empty now, so the window closes without an answer, which counts as no.
    EXPECT_FALSE(AskErrorQuestion("Disk full"));
    SetMessageWindowHook({});
    EXPECT_EQ(MessageList().back().Text, "Disk full");
}

TEST_F(MsgDlgLogic, EmptyListShowsNoMessageFound) {
    ShowMessageList();
    // The placeholder is a real record in the list, so the window has something to show.
    ASSERT_EQ(MessageList().size(), 1u);
    EXPECT_EQ(MessageList()[0].Text, "No message found.");
    EXPECT_EQ(MessageList()[0].MsgType, mlInformation);
    EXPECT_EQ(MessageList()[0].Buttons, TArrayOfString{"OK"});
}

TEST(MsgDlgWithoutDisplay, MessageGoesToStandardErrorWithoutAnswer) {
    // There is no fixture here, so what earlier tests left in the shared state is cleared by hand.
    FreeMessageList();
    GlobalIgnore() = iaNone;
    // Nothing is installed without a display.
    EXPECT_FALSE(InstallMessageDialog());
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddMessage("Cannot open %1", {"a.txt"}, true, mlError, {"&Retry", "&Ignore"}, 15), -1);
    const std::string Err = testing::internal::GetCapturedStderr();
    // The level stands as a letter between tabs and the parameter is filled in with quotes. What
    // precedes the first tab is not checked.
    EXPECT_NE(Err.find("\tE\tCannot open 'a.txt'\n"), std::string::npos) << Err;
    ASSERT_EQ(MessageList().size(), 1u);
    EXPECT_EQ(MessageList()[0].Res, -1);
    FreeMessageList();
}

TEST(MsgDlgText, ParametersAreQuotedAndMarked) {
    struct TCase {
        std::string Text;
        TArrayOfString Params;
        std::string Shown;
        // For each parameter, the byte offset of its first character inside the quotes, or -1 if
        // it is not used. In "Copy 'a' to 'bc'" these are 6 and 13; for a parameter used twice the
        // last place counts, as in "'p' then 'p'" with 10.
        std::vector<int> Start;
        // Lines from this byte on are shown as they stand.
        std::size_t LiteralFrom = std::string::npos;
    };
    const std::vector<TCase> Cases{
        {"Copy %1 to %2", {"a", "bc"}, "Copy 'a' to 'bc'", {6, 13}},
        {"No parameters", {}, "No parameters", {}},
        {"Missing %3 and %0", {"a"}, "Missing % and %", {-1}},
        {"Negative %-1.", {"a"}, "Negative %.", {-1}},
        {"Signs %+1 %+x", {"a"}, "Signs 'a' %+x", {7}},
        {"100% sure %1", {"x"}, "100% sure 'x'", {11}},
        {"Ends with %", {}, "Ends with %", {}},
        {"%1 then %1", {"p"}, "'p' then 'p'", {10}},
        {"Unused %2", {"u", "v"}, "Unused 'v'", {-1, 8}},
        {"Error Code 2 - %1", {"f"}, "Error Code 2 - 'f'", {16}},
        {"Two\nlines %1", {"é"}, "Two\nlines 'é'", {11}},
        {"Rows:\na: %20 (%41)\nb: %", {}, "Rows:\na: %20 (%41)\nb: %", {}, 5},
        {"Copy %1:\nrow %1 %2", {"a"}, "Copy 'a':\nrow %1 %2", {6}, 8},
        {"Error Code 2 - %1\n%1", {"f"}, "Error Code 2 - 'f'\n%1", {16}, 17},
        {"Past the end %1", {"x"}, "Past the end 'x'", {14}, 99},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        TIgnore R;
        R.Text = C.Text;
        R.Param = C.Params;
        R.LiteralFrom = C.LiteralFrom;
        const TMemoText M = MemoText(R);
        EXPECT_EQ(M.Text, C.Shown);
        EXPECT_EQ(M.ParamStart, C.Start);
        for (std::size_t I = 0; I < C.Start.size(); ++I) {
            // As an unsigned position -1 would lie far past the end, and substr would throw.
            if (C.Start[I] < 0) continue;
            EXPECT_EQ(M.Text.substr(std::size_t(C.Start[I]), C.Params[I].size()), C.Params[I]);
        }
    }
}

TEST(MsgDlgText, ParameterColoursWalkTheSpectrum) {
    // Half of black and the hue: red, then orange, wrapping at 1530.
    EXPECT_EQ(ParamColor(0), TColor(0x00007F));
    EXPECT_EQ(ParamColor(1), TColor(0x00407F));
    // The colours fit a hue step of 128: index 1 has green 128, halved to 0x40. Index 12 is at
    // 1536, which wraps to 6 and halves to 3, just beside the first colour.
    EXPECT_EQ(ParamColor(12), ParamColor(0) + 0x000300);
    EXPECT_NE(ParamColor(2), ParamColor(1));
}

} // namespace
