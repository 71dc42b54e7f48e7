#include "frame/uMsgDlg.h"

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDLabel.h"
#include "controls/uDTimer.h"
#include "graphics/uColor.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/InputSimulation.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The countdown restarts on any pointer event, so these windows live on an X
// server of their own: pointers moved and windows closed by other tests on the
// shared display never reach them.
[[maybe_unused]] ::testing::Environment* const OwnDisplay = ::testing::AddGlobalTestEnvironment(new test::TOwnDisplay);

class MsgDlgWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        FreeMessageList();
        GlobalIgnore() = iaNone;
    }
    void TearDown() override {
        Polls.clear();
        IdleTimerClock() = {};
        UninstallMessageDialog();
        FreeMessageList();
        GlobalIgnore() = iaNone;
        WindowTest::TearDown();
    }

    // Runs the user's part inside the modal loop of the next posting.
    // Runs the user's part inside the modal loop of the next posting, once the
    // window is open (showing WaitFor if given). The check runs on a timer of
    // the idle loop, a bounded number of times, so a posting from another
    // thread can open the window in between.
    void WhileShown(std::function<void(TfMsgDlg&)> User, std::string WaitFor = {}) {
        auto Poll = std::make_unique<TDTimer>(nullptr);
        TDTimer* P = Poll.get();
        P->SetInterval(1);
        P->OnTimer = [P, User = std::move(User), WaitFor = std::move(WaitFor), Tries = 0](TObject*) mutable {
            TfMsgDlg* W = MsgDlg();
            const bool Ready =
                W && W->Visible() && W->ModalResult == mrNone && (WaitFor.empty() || W->MemoMsg->Text() == WaitFor);
            if (!Ready && ++Tries < 5000) return;
            P->SetEnabled(false);
            ASSERT_TRUE(Ready) << "no window for " << WaitFor;
            User(*W);
        };
        Polls.push_back(std::move(Poll));
    }
    std::vector<std::unique_ptr<TDTimer>> Polls;

    // The timers' clock in milliseconds, moved on by every idle sleep; Step is
    // called with the time after each sleep. Bounded: the sleep count is capped.
    void FakeClock(std::function<void(S8 Now)> Step = {}) {
        Now = 1000000;
        Sleeps = 0;
        IdleTimerClock().Now = [this] { return Now; };
        IdleTimerClock().Frequency = [] { return S8(1000); };
        IdleTimerClock().Sleep = [this, Step = std::move(Step)](int) {
            Now += 250;
            if (++Sleeps > 2000) {
                ADD_FAILURE() << "the window did not close";
                if (MsgDlg()) MsgDlg()->ModalResult = mrCancel;
            }
            if (Step) Step(Now);
        };
    }

    static void ClickButton(TDButton& B) {
        SimulateMouseDown(B, mbLeft, 5, 5);
        SimulateMouseUp(B, mbLeft, 5, 5);
    }

    S8 Now = 0;
    int Sleeps = 0;
};

TEST_F(MsgDlgWindow, ShowsTheMessageWithItsButtonsAndAClickAnswers) {
    ASSERT_TRUE(InstallMessageDialog());
    std::string Caption, Text, Count, Index;
    std::vector<std::string> Captions;
    bool FirstDefault = false, LastCancel = false, FirstFocused = false;
    WhileShown([&](TfMsgDlg& W) {
        Caption = W.Caption();
        Text = W.MemoMsg->Text();
        Count = W.PanelCount->Text();
        Index = W.EditIndex->Text();
        for (TDButton* B : W.FButtons)
            if (B->Visible()) Captions.push_back(B->Caption());
        FirstDefault = W.FButtons[0]->Default();
        LastCancel = W.FButtons[2]->Cancel();
        FirstFocused = W.FButtons[0]->Focused();
        // Buttons sit on one row, the last 8 pixels before the right edge.
        EXPECT_EQ(W.FButtons[2]->Left() + W.FButtons[2]->Width(), W.ClientWidth() - 8);
        EXPECT_EQ(W.FButtons[0]->Top(), W.FButtons[2]->Top());
        EXPECT_EQ(W.ButtonAll->Top(), W.FButtons[0]->Top());
        ClickButton(*W.FButtons[1]);
    });
    // Through the message routines, as every program message comes.
    EXPECT_EQ(AskConfirmation("Delete file?", {dbYes, dbNo, dbCancel}), dbNo);
    EXPECT_EQ(Caption, "Confirmation");
    EXPECT_EQ(Text, "Delete file?");
    EXPECT_EQ(Count, "1");
    EXPECT_EQ(Index, "1");
    EXPECT_EQ(Captions, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
    EXPECT_TRUE(FirstDefault);
    EXPECT_TRUE(LastCancel);
    EXPECT_TRUE(FirstFocused);
    EXPECT_EQ(MsgDlg(), nullptr) << "the window is freed after the posting";
    EXPECT_EQ(MessageList()[0].Res, 1);
    EXPECT_TRUE(Errors.empty());
}

// Lines that are not the system's own text show as they are, one a line: an address's "%20" and
// "%41" are no placeholders.
TEST_F(MsgDlgWindow, LinesOfAWarningShowAsTheyAre) {
    ASSERT_TRUE(InstallMessageDialog());
    const std::vector<std::string> Rows{"a: x (http://h/My%20App)", "b: y (http://h/%41pp)"};
    std::vector<std::string> Shown;
    WhileShown([&](TfMsgDlg& W) {
        const std::string Text = W.MemoMsg->Text();
        for (const auto& [Start, End] : W.MemoMsg->Lines()) Shown.push_back(Text.substr(Start, End - Start));
        ClickButton(*W.FButtons[0]);
    });
    ReportWarningLines("Can not receive the published version of:", Rows);
    EXPECT_EQ(Shown, (std::vector<std::string>{"Can not receive the published version of:", Rows[0], Rows[1]}));
}

TEST_F(MsgDlgWindow, MessageFromAnotherThreadIsShownOnTheMainThread) {
    ASSERT_TRUE(InstallMessageDialog());
    const auto Main = std::this_thread::get_id();
    std::thread::id ShownOn;
    WhileShown(
        [&](TfMsgDlg& W) {
            ShownOn = std::this_thread::get_id();
            W.FButtons[0]->Click();
        },
        "Disk full");
    bool Retry = false;
    std::atomic<bool> Done = false;
    TDlgButton Direct = dbOK;
    std::thread Worker([&] {
        Retry = AskErrorQuestion("Disk full");
        // The window's own routines wait for the main thread as well.
        Direct = ShowMessageDlgNoParams("Done?", mlConfirmation, {dbYes, dbNo});
        Done = true;
    });
    WhileShown([&](TfMsgDlg& W) { W.FButtons[1]->Click(); }, "Done?");
    // The worker waits for the main thread, so the loop runs until it is done;
    // the windows' own countdowns bound that.
    for (int I = 0; I < 1000000 && !Done; ++I) Application().HandleMessage([&] { return !Done; });
    if (!Done) {
        ADD_FAILURE() << "the worker's messages were not answered";
        Worker.detach();
        return;
    }
    Worker.join();
    EXPECT_TRUE(Retry);
    EXPECT_EQ(Direct, dbNo);
    EXPECT_EQ(ShownOn, Main);
}

TEST_F(MsgDlgWindow, CountdownClosesWithoutAnswerAndMouseMoveRestartsIt) {
    S8 Start = 0, Closed = 0;
    bool Moved = false;
    std::string FirstLeft;
    FakeClock([&](S8 T) {
        TfMsgDlg* W = MsgDlg();
        if (!W || !W->Visible()) return;
        if (Start == 0) {
            Start = T;
            FirstLeft = W->PanelTimeLeft->Caption();
        }
        if (!Moved && T - Start >= 10000) {
            Moved = true;
            SimulateMouseMove(*W->MemoMsg, 5, 5);
            SimulateMouseMove(*W->MemoMsg, 9, 9);
        }
        Closed = T;
    });
    EXPECT_EQ(AddMessage("Saved %1", {"a.txt"}, false, mlInformation, {"OK"}, 15), -1);
    EXPECT_TRUE(Moved);
    EXPECT_EQ(FirstLeft, "0:00:14");
    // 10 s, then 15 s from the move; one timer period of slack.
    EXPECT_GE(Closed - Start, 25000);
    EXPECT_LE(Closed - Start, 27000);
    EXPECT_EQ(MessageList()[0].Res, -1);
}

TEST_F(MsgDlgWindow, ClickOnTheWindowRemovesTheCountdown) {
    S8 Start = 0;
    bool Clicked = false;
    std::string LeftAfterClick = "?";
    FakeClock([&](S8 T) {
        TfMsgDlg* W = MsgDlg();
        if (!W || !W->Visible()) return;
        if (Start == 0) {
            Start = T;
            SimulateMouseDown(*W->Pane, mbLeft, 2, 2);
            SimulateMouseUp(*W->Pane, mbLeft, 2, 2);
        }
        if (!Clicked && T - Start >= 30000) {
            Clicked = true;
            LeftAfterClick = W->PanelTimeLeft->Caption();
            W->FButtons[0]->Click();
        }
    });
    EXPECT_EQ(AddMessage("Saved", {}, false, mlWarning, {"OK"}, 15), 0);
    EXPECT_TRUE(Clicked) << "still open after 30 s";
    EXPECT_EQ(LeftAfterClick, "");
}

TEST_F(MsgDlgWindow, PagesThroughMessagesAndWalksTheUnanswered) {
    ASSERT_TRUE(InstallMessageDialog());
    int Inner1 = 0, Inner2 = 0;
    std::vector<std::string> Shown;
    bool OldDown = false, OldEnabled = true, AllEnabled = true;
    std::string NeverShow, Terminate;
    WhileShown([&](TfMsgDlg& W) {
        // Postings while the window is open wait in the list.
        Inner1 = AddMessage("Second %1", {"b"}, false, mlWarning, {"OK", "Cancel"}, 15);
        Inner2 = AddMessage("Third", {}, false, mlError, {"OK"}, 15);
        Shown.push_back(W.MemoMsg->Text());
        W.ButtonRight->Click();
        Shown.push_back(W.MemoMsg->Text());
        W.EditIndex->SetText("3");
        Shown.push_back(W.MemoMsg->Text() + "|" + W.Caption());
        W.EditIndex->SetText("4-2");
        EXPECT_EQ(W.ActItem, 1);
        // A typed index outside the list is refused and the message stays.
        W.EditIndex->SetText("9");
        EXPECT_EQ(W.ActItem, 1);
        EXPECT_EQ(W.EditIndex->Font().Color, clGrayText);
        W.ButtonLeft->Click();
        W.ButtonLeft->Click();
        EXPECT_EQ(W.ActItem, 0);
        W.ButtonRight->Click();
        // Answering the shown one moves to the oldest unanswered.
        W.FButtons[1]->Click();
        EXPECT_EQ(W.ActItem, 0);
        W.FButtons[0]->Click();
        EXPECT_EQ(W.ActItem, 2);
        // An answered message shows its answer, with nothing to press.
        W.ButtonLeft->Click();
        OldDown = W.FButtons[1]->Down();
        OldEnabled = W.FButtons[0]->Enabled() || W.FButtons[1]->Enabled();
        AllEnabled = W.ButtonAll->Enabled();
        W.ButtonRight->Click();
        // Shift shows the other meaning of the two program buttons (the key
        // handler itself: the simulated keys have no Shift key).
        W.FormKeyDown(VK_SHIFT);
        NeverShow = W.ButtonAll->Caption();
        Terminate = W.ButtonExit->Caption();
        W.ButtonAll->Click();
        W.FButtons[0]->Click();
    });
    EXPECT_EQ(AddMessage("First", {}, false, mlInformation, {"OK", "Cancel"}, 15), 0);
    EXPECT_EQ(Inner1, -1);
    EXPECT_EQ(Inner2, -1);
    EXPECT_EQ(Shown, (std::vector<std::string>{"First", "Second 'b'", "Third|Error"}));
    EXPECT_TRUE(OldDown);
    EXPECT_FALSE(OldEnabled);
    EXPECT_FALSE(AllEnabled);
    EXPECT_EQ(NeverShow, "Never Show");
    EXPECT_EQ(Terminate, "Terminate");
    ASSERT_EQ(MessageList().size(), 3u);
    EXPECT_EQ(MessageList()[0].Res, 0);
    EXPECT_EQ(MessageList()[1].Res, 1);
    EXPECT_EQ(MessageList()[2].Res, 0);
    EXPECT_EQ(MessageList()[2].Ignore, iaAll);
    EXPECT_TRUE(Errors.empty()) << "an index out of range is marked, not raised";
    // Never Show: no window opens any more.
    EXPECT_EQ(AskConfirmation("Quit?", {dbYes, dbNo}), dbCancel);
    EXPECT_EQ(MessageList().size(), 4u);
}

TEST_F(MsgDlgWindow, ATypedIndexThatGivesNoMessageIsMarkedAndKeptWithoutABox) {
    ASSERT_TRUE(InstallMessageDialog());
    struct TCase {
        std::string Text, Problem;
    };
    const std::vector<TCase> Cases{{"ln(0)", "Floating point division by zero."},
                                   {"x", "Expression has no value."},
                                   {"99999", "out of range 1..3"}};
    struct TSeen {
        std::string Text, Hint;
        bool Grey = false, HintShown = false;
        int ActItem = -1;
        std::string Memo;
    };
    std::vector<TSeen> Seen;
    auto Look = [&](TfMsgDlg& W) {
        Seen.push_back({W.EditIndex->Text(), W.EditIndex->Hint(),
                        W.EditIndex->Font().Color == clGrayText && W.EditIndex->Color() == ContrastColor(clGrayText),
                        W.EditIndex->ShowHint(), W.ActItem, W.MemoMsg->Text()});
    };
    WhileShown([&](TfMsgDlg& W) {
        AddMessage("Second", {}, false, mlWarning, {"OK"}, 15);
        AddMessage("Third", {}, false, mlWarning, {"OK"}, 15);
        W.ButtonRight->Click();
        // Typed key by key: every key reaches the field, none opens a window.
        for (const TCase& C : Cases) {
            W.EditIndex->SelectAll();
            SimulateTyping(*W.EditIndex, C.Text);
            Look(W);
        }
        W.EditIndex->SelectAll();
        SimulateTyping(*W.EditIndex, "3");
        Look(W);
        // An empty field stays empty for the next number.
        SimulateKeyPress(*W.EditIndex, VK_BACK, 0);
        Look(W);
        W.Close();
    });
    EXPECT_EQ(AddMessage("First", {}, false, mlInformation, {"OK"}, 15), -1);
    ASSERT_EQ(Seen.size(), Cases.size() + 2);
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const TSeen& S = Seen[I];
        EXPECT_EQ(S.Text, Cases[I].Text);
        EXPECT_NE(S.Hint.find(Cases[I].Problem), std::string::npos) << Cases[I].Text << ": " << S.Hint;
        EXPECT_TRUE(S.Grey) << Cases[I].Text;
        EXPECT_TRUE(S.HintShown) << Cases[I].Text;
        EXPECT_EQ(S.ActItem, 1) << Cases[I].Text;
        EXPECT_EQ(S.Memo, "Second") << Cases[I].Text;
    }
    const TSeen& Good = Seen[Cases.size()];
    EXPECT_EQ(Good.Text, "3");
    EXPECT_FALSE(Good.Grey);
    EXPECT_EQ(Good.Hint, "");
    EXPECT_EQ(Good.ActItem, 2);
    EXPECT_EQ(Good.Memo, "Third");
    const TSeen& Empty = Seen[Cases.size() + 1];
    EXPECT_EQ(Empty.Text, "");
    EXPECT_FALSE(Empty.Grey);
    EXPECT_EQ(Empty.ActItem, 2);
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(MessageList().size(), 3u) << "no message was posted about the typing";
}

TEST_F(MsgDlgWindow, AShowingWalksOnlyTheMessagesPostedWhileItIsOpen) {
    ASSERT_TRUE(InstallMessageDialog());
    FakeClock();
    // Start-up warnings that nobody answers close on their countdowns.
    EXPECT_EQ(AddMessage("Server %1 unreachable", {"a"}, false, mlWarning, {"OK"}, 15), -1);
    EXPECT_EQ(AddMessage("Server %1 unreachable", {"b"}, false, mlWarning, {"OK"}, 15), -1);

    // The question the user asks for is answered, and the window goes at once.
    std::vector<std::string> AfterAnswer;
    WhileShown([&](TfMsgDlg& W) {
        W.FButtons[0]->Click();
        AfterAnswer.push_back(W.MemoMsg->Text());
        if (W.ModalResult == mrNone) AfterAnswer.push_back("still open");
    });
    EXPECT_EQ(AddMessage("Delete %1 item?", {"1"}, false, mlConfirmation, {"&Yes", "&No"}, 15), 0);
    EXPECT_EQ(AfterAnswer, std::vector<std::string>{"Delete '1' item?"});

    // A message posted while a question is open is walked to after it.
    int Inner = 0;
    std::vector<std::string> Walked;
    WhileShown([&](TfMsgDlg& W) {
        Inner = AddMessage("Download of %1 failed", {"c"}, false, mlError, {"OK"}, 15);
        W.FButtons[0]->Click();
        Walked.push_back(W.MemoMsg->Text());
        W.FButtons[0]->Click();
        if (W.ModalResult == mrNone) Walked.push_back("still open");
    });
    EXPECT_EQ(AddMessage("Update %1?", {"d"}, false, mlConfirmation, {"&Yes", "&No"}, 15), 0);
    EXPECT_EQ(Inner, -1);
    EXPECT_EQ(Walked, std::vector<std::string>{"Download of 'c' failed"});

    // The warnings wait in the list unanswered; there the run-out countdown
    // shows nothing and the old message can still be answered.
    ASSERT_EQ(MessageList().size(), 5u);
    EXPECT_EQ(MessageList()[0].Res, -1);
    EXPECT_EQ(MessageList()[1].Res, -1);
    std::string OldLeft = "?", OldText;
    bool OldEnabled = false;
    WhileShown([&](TfMsgDlg& W) {
        W.EditIndex->SetText("1");
        OldText = W.MemoMsg->Text();
        OldLeft = W.PanelTimeLeft->Caption();
        OldEnabled = W.FButtons[0]->Enabled();
        W.FButtons[0]->Click();
    });
    ShowMessageList();
    EXPECT_EQ(OldText, "Server 'a' unreachable");
    EXPECT_EQ(OldLeft, "");
    EXPECT_TRUE(OldEnabled);
    EXPECT_EQ(MessageList()[0].Res, 0);
    EXPECT_EQ(MessageList()[1].Res, -1) << "answering in the list walks to no older message";

    // Esc closes the list on an answered message, whose buttons are all disabled.
    bool EscClosed = false;
    WhileShown([&](TfMsgDlg& W) {
        SimulateKeyPress(*W.EditIndex, VK_ESCAPE, 0);
        EscClosed = W.ModalResult != mrNone || !W.Visible();
        if (!EscClosed) W.Close();
    });
    ShowMessageList();
    EXPECT_TRUE(EscClosed);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MsgDlgWindow, TextAreaFitsThreeLinesOrScrollsWhenTooTall) {
    int OneLine = 0, LineH = 0, TallH = 0, TallW = 0, PlainW = 0, WorkH = 0;
    bool OneScroll = true, TallScroll = false;
    WhileShown([&](TfMsgDlg& W) {
        OneLine = W.MemoMsg->Height();
        OneScroll = W.MemoMsg->ScrollBar();
        PlainW = W.ClientWidth();
        LineH = W.MemoMsg->LineHeight();
        WorkH = W.MonitorWorkArea().Height();
        W.FButtons[0]->Click();
    });
    AddMessage("Short", {}, false, mlInformation, {"OK"}, 15);
    std::string Tall = "Many";
    for (int I = 0; I < 300; ++I) Tall += "\nline";
    WhileShown([&](TfMsgDlg& W) {
        TallH = W.MemoMsg->Height();
        TallW = W.ClientWidth();
        TallScroll = W.MemoMsg->ScrollBar();
        W.FButtons[0]->Click();
    });
    AddMessage(Tall, {}, false, mlInformation, {"OK"}, 15);
    EXPECT_EQ(OneLine, 3 * LineH + 6);
    EXPECT_FALSE(OneScroll);
    EXPECT_TRUE(TallScroll);
    EXPECT_LE(TallH, WorkH - 128 + 6);
    EXPECT_EQ((TallH - 6) % LineH, 0);
    EXPECT_EQ(TallW, PlainW + 20);
}

// Words of one to twelve letters, with a path of 400 characters without a
// blank in the middle, up to Length characters and without a line feed.
std::string LongText(std::size_t Length) {
    std::string Text;
    unsigned Seed = 7;
    while (Text.size() < Length) {
        if (Text.size() >= Length / 2 && Text.find('/') == std::string::npos) {
            Text += "/srv";
            while (Text.size() < Length / 2 + 400) Text += "/folder" + std::to_string(Text.size());
        } else {
            Seed = Seed * 1103515245 + 12345;
            Text.append(1 + (Seed >> 16) % 12, char('a' + (Seed >> 8) % 26));
        }
        Text += ' ';
    }
    Text.resize(Length);
    if (Text.back() == ' ') Text.back() = 'z';
    return Text;
}

bool Ink(std::uint32_t Pixel) {
    return ((Pixel >> 16) & 0xFF) < 0x80 && ((Pixel >> 8) & 0xFF) < 0x80 && (Pixel & 0xFF) < 0x80;
}

TEST_F(MsgDlgWindow, LongTextWrapsWithEveryWordInsideTheMemo) {
    struct TCase {
        std::size_t Length;
        bool Scroll;
    };
    for (const TCase C : {TCase{3000, false}, TCase{40000, true}}) {
        SCOPED_TRACE(C.Length);
        const std::string Text = LongText(C.Length);
        WhileShown([&](TfMsgDlg& W) {
            TMsgMemo& M = *W.MemoMsg;
            EXPECT_EQ(M.Text(), Text) << "the whole text, which Ctrl+C copies";
            EXPECT_EQ(M.ScrollBar(), C.Scroll);
            const auto Lines = M.Lines();
            ASSERT_GT(Lines.size(), 2u);
            // The lines hold the whole text in order; only blanks fall at a wrap, and a word is
            // cut only when it is wider than a line by itself.
            EXPECT_EQ(Lines.front().first, 0);
            EXPECT_EQ(Lines.back().second, int(Text.size()));
            for (std::size_t I = 0; I < Lines.size(); ++I) {
                const auto [From, To] = Lines[I];
                EXPECT_LE(M.LineWidth(int(I)), M.TextAreaWidth()) << "line " << I;
                if (I + 1 == Lines.size()) break;
                const int Next = Lines[I + 1].first;
                ASSERT_LE(To, Next);
                EXPECT_EQ(Text.substr(std::size_t(To), std::size_t(Next - To)).find_first_not_of(' '),
                          std::string::npos);
                if (To == Next) {
                    EXPECT_EQ(Text.substr(std::size_t(From), std::size_t(To - From)).find(' '), std::string::npos)
                        << "line " << I << " cuts a word that fits";
                } else if (Text.find(' ', std::size_t(Next)) - std::size_t(Next) < 20) {
                    EXPECT_GT(M.LineWidth(int(I)), M.TextAreaWidth() * 3 / 4) << "line " << I << " wraps early";
                }
            }
            // The memo lies inside the window, the window inside the work area.
            const TRect Work = W.MonitorWorkArea();
            EXPECT_LE(M.Left() + M.Width(), W.ClientWidth());
            EXPECT_LE(M.Top() + M.Height(), W.FButtons[0]->Top());
            EXPECT_GE(W.Left(), Work.Left);
            EXPECT_LE(W.Left() + W.ClientWidth(), Work.Right);
            EXPECT_LE(W.Top() + W.ClientHeight(), Work.Bottom);
            // Every line can be seen: at once, or by scrolling to the end.
            if (!C.Scroll) {
                EXPECT_LE(int(Lines.size()), M.VisibleLines());
            }
            M.ScrollBy(int(Lines.size()));
            EXPECT_EQ(M.TopLine() + M.VisibleLines(), C.Scroll ? int(Lines.size()) : M.VisibleLines());
            // The picture: the first shown line has ink out to its full width, and the last shown line has ink.
            const int Shown = std::min(int(Lines.size()) - M.TopLine(), M.VisibleLines());
            const int H = M.LineHeight();
            const int FirstWidth = M.LineWidth(M.TopLine());
            const auto Row = [&](int Line) {
                return W.ReadPixels(M.Left() + 3, M.Top() + 2 + Line * H, M.TextAreaWidth(), H);
            };
            const auto First = Row(0);
            ASSERT_FALSE(First.empty());
            bool FarInk = false;
            for (std::size_t P = 0; P < First.size(); ++P)
                if (Ink(First[P]) && int(P % std::size_t(M.TextAreaWidth())) >= FirstWidth - 12) FarInk = true;
            EXPECT_TRUE(FarInk) << "no text at the end of the first line";
            const auto Last = Row(Shown - 1);
            EXPECT_TRUE(std::any_of(Last.begin(), Last.end(), Ink)) << "the last line shows nothing";
            SaveWindowShot(W, "MsgDlgLongText" + std::to_string(C.Length));
            W.FButtons[0]->Click();
        });
        AddMessage(Text, {}, false, mlInformation, {"OK"}, 15);
    }
}

TEST_F(MsgDlgWindow, MouseMovesOverTheControlsRestartTheCountdown) {
    std::vector<std::string> Missed;
    int Checked = 0;
    WhileShown([&](TfMsgDlg& W) {
        const std::vector<TControl*> Controls{W.LabelMessage, W.ButtonLeft,    W.ButtonRight,   W.EditIndex,
                                              W.LabelX,       W.PanelCount,    W.ButtonExit,    W.ButtonAll,
                                              W.Image,        W.LabelTimeLeft, W.PanelTimeLeft, W.LabelCreated,
                                              W.PanelCreated, W.MemoMsg,       W.FButtons[0],   W.FButtons[1]};
        // The mouse goes over the window to the control's middle (entering it), then moves inside.
        auto Restarts = [&](int X, int Y) {
            W.CountdownStart = W.NowTick - 5000;
            SimulateMouseMove(W, X, Y);
            return W.CountdownStart == W.NowTick;
        };
        for (TControl* C : Controls) {
            const int X = C->Left() + C->Width() / 2, Y = C->Top() + C->Height() / 2;
            if (!Restarts(X, Y)) Missed.push_back(C->Name() + " entered");
            if (!Restarts(X + 1, Y)) Missed.push_back(C->Name() + " moved over");
            ++Checked;
        }
        // The window itself, between the text and the buttons.
        const int GapY = W.MemoMsg->Top() + W.MemoMsg->Height() + 4;
        if (!Restarts(W.ClientWidth() - 3, GapY)) Missed.push_back("window");
        W.FButtons[0]->Click();
    });
    AddMessage("Retry?", {}, false, mlConfirmation, {"&Retry", "Cancel"}, 15);
    EXPECT_EQ(Checked, 16);
    EXPECT_TRUE(Missed.empty()) << ::testing::PrintToString(Missed);
}

TEST_F(MsgDlgWindow, MessageWithoutButtonsClosesByItsCountdown) {
    int Visible = 0;
    FakeClock([&](S8) {
        if (MsgDlg() && MsgDlg()->Visible()) ++Visible;
    });
    EXPECT_EQ(AddMessage("Nothing to press", {}, false, mlNone, {}, 15), -1);
    EXPECT_GT(Visible, 0);
}

TEST_F(MsgDlgWindow, MessageListOpensOnTheNewest) {
    SetMessageDialogRun([] {});
    AddMessage("Old", {}, false, mlWarning, {"OK"}, 15);
    AddMessage("New", {}, false, mlWarning, {"OK"}, 15);
    SetMessageDialogRun({});
    std::string Text, Count;
    WhileShown([&](TfMsgDlg& W) {
        Text = W.MemoMsg->Text();
        Count = W.PanelCount->Text();
        W.Close();
    });
    ShowMessageList();
    EXPECT_EQ(Text, "New");
    EXPECT_EQ(Count, "2");
}

} // namespace
