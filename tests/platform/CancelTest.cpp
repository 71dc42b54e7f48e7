// The cancel token and the wait that runs work on a thread of its own: whatever throws and
// whenever the end comes, the wait returns only once its worker has ended, and the work is cut.

#include "platform/os/Cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::CancelToken;

enum class TCase {
    WorkEnds,        // work ends by itself
    WorkThrows,      // its exception is raised by the wait
    StopThrows,      // the stop test throws: the work is cut, then the throw goes on
    MeanwhileThrows, // the same for the calling thread's own work
    ServeThrows,     // and for its service
    CutThrows,       // a cut that throws does not end the wait; the token still ends the work
    StopSaysYes,     // the stop test cuts the work
    EndBefore,       // the program ended before the wait: the work does not run
    EndDuring,       // another thread ends the program: the cut runs at once
    EndFromSignal,   // only the flag is set (as a signal handler does): the wait brings the cut
};

struct TExpected {
    bool Runs;          // the work began
    bool Cut;           // the work's cut ran
    std::string Throws; // what the wait raises; empty for nothing
    bool Result;        // the wait's result, when it returns
};

TExpected Expected(TCase Case) {
    switch (Case) {
    case TCase::WorkEnds: return {true, false, "", true};
    case TCase::WorkThrows: return {true, false, "work", true};
    case TCase::StopThrows: return {true, true, "stop", true};
    case TCase::MeanwhileThrows: return {true, true, "meanwhile", true};
    case TCase::ServeThrows: return {true, true, "serve", true};
    case TCase::CutThrows: return {true, true, "", true};
    case TCase::StopSaysYes: return {true, true, "", true};
    case TCase::EndBefore: return {false, false, "", false};
    case TCase::EndDuring: return {true, true, "", true};
    case TCase::EndFromSignal: return {true, true, "", true};
    }
    return {};
}

std::string CaseName(TCase Case) {
    switch (Case) {
    case TCase::WorkEnds: return "WorkEnds";
    case TCase::WorkThrows: return "WorkThrows";
    case TCase::StopThrows: return "StopThrows";
    case TCase::MeanwhileThrows: return "MeanwhileThrows";
    case TCase::ServeThrows: return "ServeThrows";
    case TCase::CutThrows: return "CutThrows";
    case TCase::StopSaysYes: return "StopSaysYes";
    case TCase::EndBefore: return "EndBefore";
    case TCase::EndDuring: return "EndDuring";
    case TCase::EndFromSignal: return "EndFromSignal";
    }
    return {};
}

class RunWaiting : public ::testing::TestWithParam<TCase> {};

TEST_P(RunWaiting, ReturnsOnlyOnceItsWorkerEndedAndCutsTheWork) {
    const TCase Case = GetParam();
    const TExpected Expect = Expected(Case);
    CancelToken End; // the program's end, as the wait's parent
    std::atomic<bool> Began{false}, Ended{false}, CutRan{false};
    std::atomic<int> Rounds{0};
    const bool WaitsForCut = Case != TCase::WorkEnds && Case != TCase::WorkThrows;

    platform::WaitOptions Options;
    Options.stop = [&] {
        if (Case == TCase::StopThrows && Rounds > 2) throw std::runtime_error("stop");
        return Case == TCase::StopSaysYes && Rounds > 2;
    };
    Options.meanwhile = [&] {
        ++Rounds;
        if (Case == TCase::MeanwhileThrows && Rounds > 2) throw std::runtime_error("meanwhile");
    };
    if (Case == TCase::ServeThrows)
        Options.serve = [&](const std::function<bool()>&) {
            if (Rounds > 2) throw std::runtime_error("serve");
            std::this_thread::sleep_for(10ms);
        };
    if (Case == TCase::EndBefore) End.Cancel();
    std::thread Ender;
    if (Case == TCase::EndDuring || Case == TCase::EndFromSignal)
        Ender = std::thread([&] {
            while (!Began) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(100ms);
            if (Case == TCase::EndDuring)
                End.Cancel();
            else
                End.CancelFromSignal();
        });

    const auto Work = [&](const CancelToken& Token) {
        Began = true;
        const CancelToken::Cut OnCut(Token, [&] {
            CutRan = true;
            if (Case == TCase::CutThrows) throw std::runtime_error("cut");
        });
        if (Case == TCase::WorkThrows) {
            Ended = true;
            throw std::runtime_error("work");
        }
        // Only the cut ends the work, as a shutdown ends a transfer that waits on a silent server.
        const auto Until = std::chrono::steady_clock::now() + (WaitsForCut ? 30s : 50ms);
        while (!CutRan && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(Token.Cancelled(), WaitsForCut);
        // A worker that outlived the wait would write here after the test's frame is gone.
        std::this_thread::sleep_for(20ms);
        Ended = true;
    };
    if (Case == TCase::CutThrows) Options.stop = [&] { return Rounds > 2; };

    const auto Start = std::chrono::steady_clock::now();
    std::string Thrown;
    bool Result = false;
    try {
        Result = platform::RunWaiting(Work, End, Options);
    } catch (const std::exception& E) {
        Thrown = E.what();
    }
    const auto Took = std::chrono::steady_clock::now() - Start;
    if (Ender.joinable()) Ender.join();

    EXPECT_EQ(Began.load(), Expect.Runs);
    EXPECT_EQ(Ended.load(), Expect.Runs) << "the wait returned before its worker ended";
    EXPECT_EQ(CutRan.load(), Expect.Cut);
    EXPECT_EQ(Thrown, Expect.Throws);
    if (Expect.Throws.empty()) {
        EXPECT_EQ(Result, Expect.Result);
    }
    EXPECT_LT(Took, 10s) << "the work was not cut";
}

INSTANTIATE_TEST_SUITE_P(Cases, RunWaiting,
                         ::testing::Values(TCase::WorkEnds, TCase::WorkThrows, TCase::StopThrows,
                                           TCase::MeanwhileThrows, TCase::ServeThrows, TCase::CutThrows,
                                           TCase::StopSaysYes, TCase::EndBefore, TCase::EndDuring,
                                           TCase::EndFromSignal),
                         [](const ::testing::TestParamInfo<TCase>& Info) { return CaseName(Info.param); });

// A child token counts as set with its parent, and a cut registered with it runs at the parent's
// cancel; one registered after the cancel runs at once, and a token cleared again runs new cuts
// only at its next cancel.
TEST(CancelToken, CutsFollowTheParentAndRunOnce) {
    CancelToken Parent;
    CancelToken Child(&Parent);
    int Cuts = 0;
    {
        const CancelToken::Cut Cut(Child, [&] { ++Cuts; });
        EXPECT_FALSE(Child.Cancelled());
        Parent.Cancel();
        EXPECT_TRUE(Child.Cancelled());
        Parent.Cancel();
        EXPECT_EQ(Cuts, 1);
    }
    const CancelToken::Cut Late(Child, [&] { ++Cuts; });
    EXPECT_EQ(Cuts, 2);
    Parent.Reset();
    EXPECT_FALSE(Child.Cancelled());
    Child.Cancel();
    EXPECT_EQ(Cuts, 2) << "a cut runs once";
    Child.Reset();
    const CancelToken::Cut Fresh(Child, [&] { ++Cuts; });
    EXPECT_EQ(Cuts, 2);
    Child.Cancel();
    EXPECT_EQ(Cuts, 3);
}

} // namespace
