// The window's waits that are not transfers (another process holds the update lock or the status
// file's lock), the end that comes between waits, end signals that come together, and a table of
// silent servers, with the real program as a child under a window manager: the window is painted
// meanwhile, every end ends it within 2 s with its settings saved, and nothing is asked, run or
// written after the end.

#include "tests/renovo/RenovoRun.h"

#include <cstdio>
#include <fstream>

#include "base/uDIniFile.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/SilentServer.h"

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

class WaitEnd : public RenovoWindowTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        PrepareWindowRun({{1, "Auto"}, {2, "Auto"}});
        Publish("app");
        StartDisplay();
    }

    // File > Update All, until the Status window shows that the run began.
    bool UpdateAll() {
        return RenovoWindowTest::UpdateAll([&] { return !ViewableWindows(Screen(), "Status").empty(); });
    }

    // The program ends within 2 s, as a close: its layout and settings saved, the exit code 0 (1
    // when the status could not be saved).
    void ExpectEndWithin2s(bool LayoutResized, int ExitCode = 0) {
        const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
        EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, ExitCode) << Errors();
        TDIniFile Ini(ProgramDir + "Renovo.ini");
        if (LayoutResized)
            EXPECT_EQ(Ini.ReadString("fMain", "Width", "(missing)"), std::to_string(ResizedWidth)) << Errors();
        else
            EXPECT_NE(Ini.ReadString("fMain", "Width", "(missing)"), "(missing)") << Errors();
        EXPECT_NE(Ini.ReadString("Statistics", "RunCount", "(missing)"), "(missing)") << "the settings are saved";
    }

    bool CheckDone() { return StatusRow().find("1.3.0.0") != std::string::npos; }
};

// Another process updates the same application: Update All waits for the update lock with the
// window painted, and a SIGTERM meanwhile ends the program within 2 s; nothing is downloaded.
TEST_F(WaitEnd, TheWindowIsServedWhileAnotherProcessHoldsTheUpdateLock) {
    SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return CheckDone(); })) << Errors();
    // The update lock is the application folder's.
    HoldLock(AppDir);
    ASSERT_TRUE(UpdateAll()) << Errors();
    ExpectRepaintAfterResize();
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2s(true);
    EXPECT_EQ(Server->RequestCount("/app/app.zip"), 0u);
    EXPECT_TRUE(Untouched(AppDir));
}

// Another process writes the status file: the start's check waits for its lock with the window
// painted, and a SIGTERM meanwhile ends the program within 2 s, saying that the status could not be
// saved (and failing for it), with the window's own settings saved.
TEST_F(WaitEnd, TheWindowIsServedWhileAnotherProcessHoldsTheStatusLock) {
    SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
    HoldLock(UserFolder() + "LastStatus.csv.lock");
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Server->RequestCount("/app/version.txt") >= 1; })) << Errors();
    // The check's result is in and its write waits for the lock: the program holds the lock file
    // open (on a loaded machine the answer may come well after the request).
    ASSERT_TRUE(WaitUntil([&] { return HoldsOpen(Window.Pid(), UserFolder() + "LastStatus.csv.lock"); })) << Errors();
    ExpectRepaintAfterResize();
    EXPECT_FALSE(CheckDone()) << "the status file was written under another's lock";
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2s(true, 1);
    EXPECT_NE(Errors().find("Can not lock"), std::string::npos) << Errors();
    EXPECT_FALSE(CheckDone());
}

// The display goes while Update All waits for the first row's lock: the run ends within 2 s, and
// the second row's server is not asked again, nor is its status written, after the end.
TEST_F(WaitEnd, ADisplayLostDuringTheLockWaitAsksNoFurtherRow) {
    const std::string Second = InstallOld("app2");
    Publish("app2");
    SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n" + "2,app2," + Second + "app,," +
             Server->Url("/app2/") + "\r\n");
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] {
        return CheckDone() && ReadAll(UserFolder() + "LastStatus.csv").find("\"2\",\"Auto\",\"1.2.3.4\",\"1.3.0.0\"") !=
                                  std::string::npos;
    })) << Errors();
    HoldLock(AppDir);
    ASSERT_TRUE(UpdateAll()) << Errors();
    // The run has asked its rows' servers and waits for the lock.
    ASSERT_TRUE(WaitUntil([&] { return Server->RequestCount("/app2/version.txt") >= 1; }));
    std::this_thread::sleep_for(500ms);
    const std::size_t Asked = Server->RequestCount("/app2/version.txt") + Server->RequestCount("/app/version.txt");
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    Display.reset();
    const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
    EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Server->RequestCount("/app2/version.txt") + Server->RequestCount("/app/version.txt"), Asked)
        << "a server was asked after the end";
    EXPECT_EQ(Server->RequestCount("/app2/app.zip"), 0u);
    EXPECT_EQ(ReadAll(UserFolder() + "LastStatus.csv"), Status) << "the status changed after the end";
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_TRUE(Untouched(Second));
    EXPECT_EQ(Errors().find("can not receive"), std::string::npos) << Errors();
}

// A session manager's SIGTERM and SIGHUP, sent together during a download, end the program as one
// close: exit code 0, layout and settings saved, nothing installed and no install left behind.
TEST_F(WaitEnd, SigtermThenSighupAtOnceEndAsOneClose) {
    SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
    TricklePackage();
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return CheckDone(); })) << Errors();
    ASSERT_TRUE(UpdateAll()) << Errors();
    ASSERT_TRUE(WaitUntil([&] { return Server->RequestCount("/app/app.zip") >= 1; }));
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(Window.Pid(), SIGHUP), 0);
    ExpectEndWithin2s(false);
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_FALSE(fs::exists(AppDir + "~app.install")) << "an interrupted install is left";
}

// The archiver, through a script that notes its start in Started and its end in Ended.
void WaitEndArchiver(const std::string& Script, const std::string& SevenZip, const std::string& Started,
                     const std::string& Ended) {
    fs::remove(Script);
    WriteAll(Script, "#!/bin/sh\necho started >>'" + Started + "'\n'" + SevenZip + "' \"$@\"\nrc=$?\necho ended >>'" +
                         Ended + "'\nexit $rc\n");
    fs::permissions(Script, fs::perms::owner_all);
}

// The display goes during a download: the program ends within 2 s, and no archiver is started
// after the loss, nor anything installed.
TEST_F(WaitEnd, ADisplayLostDuringADownloadStartsNoArchiver) {
    SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
    WaitEndArchiver(ProgramDir + "Unpackers/7z", SevenZip, Root / "archiver-started", Root / "archiver-ended");
    test::LoopbackServer::Answer Slow;
    Slow.Body = ReadAll(Web / "app/app.zip");
    Slow.TrickleBytes = 64;
    Slow.TrickleIntervalMs = 200;
    Server->SetAnswer("/app/app.zip", Slow);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return CheckDone(); })) << Errors();
    ASSERT_TRUE(UpdateAll()) << Errors();
    ASSERT_TRUE(WaitUntil([&] { return Server->RequestCount("/app/app.zip") >= 1; }));
    Display.reset();
    const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
    EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    EXPECT_FALSE(fs::exists(Root / "archiver-started")) << "the archiver was started after the end";
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_FALSE(fs::exists(AppDir + "~app.install"));
}

// A package of many files is checked and synced before it is installed: the window is painted
// meanwhile, and a SIGTERM ends the program within 2 s with the application whole (as it was when
// the staging was cut, also in its wait for a busy disk; new only when the staging had ended) and
// no install left.
TEST_F(WaitEnd, TheWindowIsServedWhileAManyFilePackageIsStaged) {
    // A thousand files take a while to check, and their sync waits for the disk: what shows.
    constexpr int Files = 1000;
    const std::string Source = Root / "source-many/";
    WriteAll(Source + "app", "new program");
    WriteAll(Source + "version.txt", "1.3.0.0\n");
    for (int I = 0; I < Files; ++I)
        WriteAll(Source + "data/" + std::to_string(I % 10) + "/" + std::to_string(I) + ".txt", "data");
    WriteAll(Web / "many/version.txt", "1.3.0.0\n");
    ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", Web / "many/app.zip", "."}, Source, 0), 0);
    SetTable("1,app," + AppDir + "app,," + Server->Url("/many/") + "\r\n");
    WaitEndArchiver(ProgramDir + "Unpackers/7z", SevenZip, Root / "archiver-started", Root / "archiver-ended");
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return CheckDone(); })) << Errors();
    ASSERT_TRUE(UpdateAll()) << Errors();
    // The archiver has unpacked the package: its staging follows.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Root / "archiver-ended"); })) << Errors();
    ExpectRepaintAfterResize();
    const std::string Staging = AppDir + "~app.install/";
    const bool Staged = !fs::exists(Staging) || fs::exists(Staging + "manifest");
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2s(true);
    EXPECT_FALSE(fs::exists(Staging)) << "an install is left";
    if (!Staged)
        EXPECT_TRUE(Untouched(AppDir)) << "a cut staging changed the application";
    else
        EXPECT_TRUE(Untouched(AppDir) || ReadAll(AppDir + "app") == "new program");
}

// Thirty rows on servers that never answer: the start's check asks them together, so the rows
// settle (one warning names them all) within about one row's limit, not thirty.
TEST_F(WaitEnd, ThirtySilentRowsSettleWithinAboutOneRowsLimit) {
    test::SilentServer Silent;
    std::string Rows;
    for (int I = 1; I <= 30; ++I)
        Rows += std::to_string(I) + ",app" + std::to_string(I) + "," + AppDir + "app" + std::to_string(I) + ",," +
                Silent.Url() + "r" + std::to_string(I) + "/\r\n";
    SetTable(Rows);
    constexpr int LimitSeconds = 3;
    const auto Start = std::chrono::steady_clock::now();
    StartWindow({"WEBUPDATE_TEST_VERSION_SECONDS=" + std::to_string(LimitSeconds)});
    EXPECT_TRUE(WaitUntil([&] { return Silent.Connections() >= 30; }, 10s)) << Silent.Connections();
    // One row after the other would take 90 s.
    const bool Settled = WaitUntil([&] { return !ViewableWindows(Screen(), "Warning").empty(); },
                                   std::chrono::seconds(4 * LimitSeconds) + EndBound);
    const auto Took = std::chrono::steady_clock::now() - Start;
    EXPECT_TRUE(Settled) << "the rows did not settle within about one row's limit";
    EXPECT_LT(Took, std::chrono::seconds(30));
    RequestWindowClose(Screen(), "Warning");
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2s(false);
}

} // namespace
} // namespace renovo_test
