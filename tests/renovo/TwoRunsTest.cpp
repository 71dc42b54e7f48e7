// Two runs of the real program ("renovo AutoUpdate" as children, a loopback server, the real 7z)
// with two configurations (two users, or root's logon run and a user's) that update one
// application: the update lock is the application's, so each run sees the other's whatever its
// configuration.

#include <csignal>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class TwoRuns : public RenovoTest {
protected:
    static constexpr int Modules = 2000;

    void SetUp() override {
        RenovoTest::SetUp();
        if (HasFatalFailure()) return;
        SetTable("1,My App," + (Root / "apps/app/") + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        for (int I = 0; I < Modules; ++I) Zip.AddFile("lib/m" + std::to_string(I), "module " + std::to_string(I));
        Zip.Write(Web / "app/app.zip");
        Package = ReadAll(Web / "app/app.zip");
        for (const std::string& Config : Configs) {
            ConfigHome = Config;
            SetModes({{1, "Auto"}});
            StatusFiles.push_back(UserFolder() + "LastStatus.csv");
        }
        ConfigHome.clear();
        AutoStatus = ReadAll(StatusFiles.front());
    }

    // The application as installed, its row in mode Auto in both configurations.
    std::string Reset() {
        fs::remove_all(Root / "apps");
        for (const std::string& File : StatusFiles) WriteAll(File, AutoStatus);
        return InstallOld("app");
    }

    // The run with the configuration Config, started through Prefix (as another user).
    platform::ChildProcess StartIn(std::size_t Config, const std::string& ErrorFile,
                                   const TArrayOfString& Prefix = {}) {
        ConfigHome = Configs[Config];
        TArrayOfString Arguments = Prefix;
        for (const std::string& A : Command({"AutoUpdate"}, {}, ErrorFile)) Arguments.push_back(A);
        platform::ChildProcess Run;
        EXPECT_EQ(Run.Start(Arguments, Root.Path()), 0);
        ConfigHome.clear();
        return Run;
    }

    const std::vector<std::string> Configs = {Root / "config", Root / "config2"};
    std::vector<std::string> StatusFiles;
    std::string AutoStatus;
    std::string Package;
};

// The second run starts while the first is at each phase of its install of a 2,000-file package
// (held there by SIGSTOP until the second has begun): it waits for the first and finds the
// application updated. Both end with 0 and say nothing, the package is downloaded once, and the
// application holds the new files and one backup, the old program.
TEST_F(TwoRuns, TheSecondRunWaitsForTheFirstAtEachPhase) {
    const struct {
        const char* Phase;
        bool Trickle; // the package's download lasts about a second
        std::function<bool(const std::string& Dir)> Reached;
    } Cases[] = {
        {"download", true, [&](const std::string&) { return Server->RequestCount("/app/app.zip") >= 1; }},
        {"staging", false,
         [](const std::string& Dir) {
             return fs::exists(Dir + "~app.install/files/lib") && !fs::exists(Dir + "~app.install/manifest");
         }},
        {"commit", false, [](const std::string& Dir) { return fs::exists(Dir + "~app.install/manifest"); }},
        {"cleanup", false, [](const std::string& Dir) { return ReadAll(Dir + "app") == "new program"; }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Phase);
        const std::string Dir = Reset();
        test::LoopbackServer::Answer Answer;
        Answer.Body = Package;
        if (C.Trickle) {
            Answer.TrickleBytes = Package.size() / 10 + 1;
            Answer.TrickleIntervalMs = 100;
        }
        Server->SetAnswer("/app/app.zip", Answer);
        const std::size_t Downloads = Server->RequestCount("/app/app.zip");
        const std::string FirstErrors = Root / "first.txt", SecondErrors = Root / "second.txt";
        platform::ChildProcess First = StartIn(0, FirstErrors);
        ASSERT_TRUE(
            test::WaitUntil([&] { return C.Reached(Dir); }, std::chrono::seconds(60), std::chrono::milliseconds(1)))
            << ReadAll(FirstErrors);
        ::kill(First.Pid(), SIGSTOP);
        platform::ChildProcess Second = StartIn(1, SecondErrors);
        // The second run has read its tables and waits for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ::kill(First.Pid(), SIGCONT);
        const platform::ProcessExit FirstExit = First.WaitLimited(120000, nullptr, 0);
        const platform::ProcessExit SecondExit = Second.WaitLimited(120000, nullptr, 0);
        EXPECT_EQ(FirstExit.ExitCode, 0) << ReadAll(FirstErrors);
        EXPECT_EQ(SecondExit.ExitCode, 0) << ReadAll(SecondErrors);
        EXPECT_EQ(ReadAll(FirstErrors), "");
        EXPECT_EQ(ReadAll(SecondErrors), "");
        EXPECT_EQ(Server->RequestCount("/app/app.zip"), Downloads + 1) << "the package is downloaded once";
        EXPECT_EQ(ReadAll(Dir + "app"), "new program");
        EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program") << "the one backup is the old program";
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Dir)) Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        EXPECT_EQ(Names, (std::vector<std::string>{"app", "lib", "version.txt", "~app_1.2.3.4"}));
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "lib"), fs::directory_iterator()), Modules);
        for (const std::string& File : StatusFiles)
            EXPECT_NE(ReadAll(File).find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << File;
    }
}

// Root's run (a logon run as root) stages the package while a user's run starts for the same
// application, which the user may change too: the user's run waits for root's and finds it done.
TEST_F(TwoRuns, AUsersRunWaitsForRootsRun) {
    if (geteuid() != 0) GTEST_SKIP() << "not run as root, so no run of root's and another user's";
    if (!NobodyReachesRoot()) GTEST_SKIP() << "the user nobody (setpriv) can not reach " << Root.Path();
    const std::string Dir = Reset();
    // The application and the second configuration are the user's; root may change anything.
    ASSERT_EQ(RunProcessAndWait({"chown", "-R", "65534:65534", Root.Path()}, Root.Path(), 0), 0);
    Server->SetText("/app/app.zip", Package);
    const std::string RootErrors = Root / "root.txt", UserErrors = Root / "user.txt";
    platform::ChildProcess First = StartIn(0, RootErrors);
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(Dir + "~app.install/files/lib"); }, std::chrono::seconds(60),
                                std::chrono::milliseconds(1)))
        << ReadAll(RootErrors);
    ::kill(First.Pid(), SIGSTOP);
    platform::ChildProcess Second = StartIn(1, UserErrors, AsNobody());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(First.Pid(), SIGCONT);
    EXPECT_EQ(First.WaitLimited(120000, nullptr, 0).ExitCode, 0) << ReadAll(RootErrors);
    EXPECT_EQ(Second.WaitLimited(120000, nullptr, 0).ExitCode, 0) << ReadAll(UserErrors);
    EXPECT_EQ(ReadAll(RootErrors) + ReadAll(UserErrors), "");
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program");
    EXPECT_FALSE(fs::exists(Dir + "~app_1.2.3.4-2"));
    EXPECT_EQ(Server->RequestCount("/app/app.zip"), 1u);
    EXPECT_NE(ReadAll(StatusFiles[1]).find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos);
}

// A run that finds the application being updated by another waits a bounded time, then says so
// in one line naming the application and leaves it: also when the other run has another
// configuration.
TEST_F(TwoRuns, ARunThatCanNotHaveTheLockSaysSoInOneLine) {
    const std::string Dir = Reset();
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    platform::ChildProcess Holder;
    ASSERT_EQ(Holder.Start({"flock", "--no-fork", "-x", Dir, "sleep", "300"}, Root.Path()), 0);
    ASSERT_TRUE(WaitUntil([&] { return RunProcessAndWait({"flock", "-n", "-x", Dir, "true"}, "/", 0) != 0; }));
    ConfigHome = Configs[1];
    const RunResult Result = Start({"AutoUpdate"}, {"RENOVO_TEST_LOCK_WAIT_MS=300"});
    ConfigHome.clear();
    ::kill(Holder.Pid(), SIGKILL);
    Holder.Wait();
    EXPECT_EQ(Result.ExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("'My App': '" + Dir + "app' is being updated by another run and is skipped."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Snapshot(Dir), Before);
    EXPECT_EQ(Server->RequestCount("/app/app.zip"), 0u);
}

} // namespace
