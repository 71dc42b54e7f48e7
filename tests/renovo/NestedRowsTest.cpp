// Two rows whose folders nest (an application at x/app and its plugin row at x/app/plugins),
// updated by two processes at once (the logon run beside the window, two users): one is held at
// each change of its install in turn while the other runs. The end is always what one order of the
// two updates gives, byte for byte, and each says what it would say in that order.

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/FaultPoints.h"
#include "renovo/uInstall.h"
#include "tests/renovo/RenovoRun.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using renovo_test::Snapshot;

// A row's update: its program, the backup of its old version and its unpacked package.
struct TRowUpdate {
    std::string Program;
    std::string Backup;
    std::map<std::string, std::string> Package; // relative name: content
};

class NestedRows : public ::testing::Test {
protected:
    void SetUp() override { platform::ClearFaults(); }
    void TearDown() override { platform::ClearFaults(); }

    // Foo 1.0 at x/app with its plugins, among them Bar 1.0, the plugin row's program.
    void MakeOld() {
        fs::remove_all(Root / "x");
        WriteAll(App + "app", "Foo 1.0");
        WriteAll(App + "plugins/bar", "Bar 1.0");
        WriteAll(App + "plugins/shared.so", "shared of Foo 1.0");
    }

    TRowUpdate Foo(const std::map<std::string, std::string>& Plugins) const {
        TRowUpdate Row{App + "app", App + "~app_1.0", {{"app", "Foo 2.0"}}};
        for (const auto& [Name, Content] : Plugins) Row.Package["plugins" + Name] = Content;
        return Row;
    }
    TRowUpdate Bar() const {
        return {
            App + "plugins/bar", App + "plugins/~bar_1.0", {{"bar", "Bar 1.1"}, {"shared.so", "shared of Bar 1.1"}}};
    }

    // The update as a run makes it, in a child: the lock, what an earlier run left, the install.
    // Held at its Step-th change (0: never). Its messages go to Said.
    pid_t Start(const TRowUpdate& Row, int Step, const std::string& Said) {
        const pid_t Child = fork();
        if (Child != 0) return Child;
        platform::ClearFaults();
        platform::StopAtInstallChange(Step);
        Messages.Posted.clear();
        const TPackage Package{Row.Program,
                               "http://updates.example.invalid/" + platform::FileNameOnly(Row.Program) + ".zip",
                               [&](const std::string& Folder) {
                                   for (const auto& [Name, Content] : Row.Package) WriteAll(Folder + Name, Content);
                                   return true;
                               }};
        TUpdateLock Lock;
        const bool Installed = Lock.Acquire(Row.Program, Row.Program) &&
                               FinishInterruptedInstall(Row.Program, nullptr, Row.Program) &&
                               InstallPackage(Package, Row.Program, Row.Backup);
        std::string Text;
        for (const TPostedMessage& M : Messages.Posted) Text += ReplaceParams(M.Text, M.Params) + "\n";
        WriteAll(Said, Text);
        _exit(Installed ? 0 : 1);
    }

    static int ExitOf(pid_t Child) {
        int Status = 0;
        EXPECT_EQ(waitpid(Child, &Status, 0), Child);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    // What the application folder and the runs' exits and messages are at the end.
    struct TEnd {
        std::map<std::string, std::string> Folder;
        int FirstExit, SecondExit;
        std::string FirstSaid, SecondSaid;
        bool operator==(const TEnd&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& Out, const TEnd& E) {
        return Out << testing::PrintToString(E.Folder) << "\nexits " << E.FirstExit << ", " << E.SecondExit
                   << "\nsaid:\n"
                   << E.FirstSaid << "--\n"
                   << E.SecondSaid;
    }

    // Each run the other way round: A (then B), and B (then A).
    TEnd InOrder(const TRowUpdate& A, const TRowUpdate& B, bool AFirst) {
        MakeOld();
        const TRowUpdate& One = AFirst ? A : B;
        const TRowUpdate& Two = AFirst ? B : A;
        const int OneExit = ExitOf(Start(One, 0, Root / "one.txt"));
        const int TwoExit = ExitOf(Start(Two, 0, Root / "two.txt"));
        const std::string OneSaid = ReadAll(Root / "one.txt"), TwoSaid = ReadAll(Root / "two.txt");
        return AFirst ? TEnd{Snapshot(Root / "x/"), OneExit, TwoExit, OneSaid, TwoSaid}
                      : TEnd{Snapshot(Root / "x/"), TwoExit, OneExit, TwoSaid, OneSaid};
    }

    TTempFolder Root;
    const std::string App = Root / "x/app/";
    TMessageScript Messages;
};

TEST_F(NestedRows, ARunHeldAtAnyChangeLeavesWhatOneOrderGives) {
    const struct {
        const char* What;
        TRowUpdate A; // the run held at each change in turn, while B runs
        TRowUpdate B;
    } Cases[] = {
        // Held between its two plugin files, Foo would leave Bar 1.1 with Foo's shared.so.
        {"the application brings the plugin and a file it shares",
         Foo({{"/bar", "Bar 1.0 of Foo 2.0"}, {"/shared.so", "shared of Foo 2.0"}}), Bar()},
        // Foo would move away the plugin row's staging folder under it.
        {"the plugin row installs where the application's package brings a file", Bar(),
         Foo({{"", "plugins is a file now"}})},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const TEnd AThenB = InOrder(C.A, C.B, true);
        const TEnd BThenA = InOrder(C.A, C.B, false);
        int Steps = 0;
        for (int Step = 1;; ++Step) {
            SCOPED_TRACE("held at change " + std::to_string(Step));
            ASSERT_LT(Step, 80) << "the install was still held";
            MakeOld();
            const pid_t Held = Start(C.A, Step, Root / "a.txt");
            int Status = 0;
            ASSERT_EQ(waitpid(Held, &Status, WUNTRACED), Held);
            if (!WIFSTOPPED(Status)) break; // the install has fewer changes
            ++Steps;
            const pid_t Other = Start(C.B, 0, Root / "b.txt");
            // Time for the other run to get where it waits, or, where it does not, to its end.
            bool OtherEndedMeanwhile = false;
            for (int Waited = 0; Waited < 40 && !OtherEndedMeanwhile; ++Waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                OtherEndedMeanwhile = waitpid(Other, &Status, WNOHANG) == Other;
            }
            ASSERT_EQ(kill(Held, SIGCONT), 0);
            const int HeldExit = ExitOf(Held);
            const int OtherExit = OtherEndedMeanwhile ? (WIFEXITED(Status) ? WEXITSTATUS(Status) : -1) : ExitOf(Other);
            EXPECT_FALSE(OtherEndedMeanwhile) << "the other run did not wait";
            const TEnd End{Snapshot(Root / "x/"), HeldExit, OtherExit, ReadAll(Root / "a.txt"),
                           ReadAll(Root / "b.txt")};
            EXPECT_TRUE(End == AThenB || End == BThenA) << "the end:\n"
                                                        << End << "\n\nin one order:\n"
                                                        << AThenB << "\n\nin the other:\n"
                                                        << BThenA;
        }
        EXPECT_GT(Steps, 5);
    }
}

} // namespace
