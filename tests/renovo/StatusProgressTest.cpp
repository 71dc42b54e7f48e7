// Status during a package download, with the real program as a child under a window manager and a
// loopback server that trickles the package: its gauge and its remaining time move with the bytes
// (at 96 and at 144 dpi), and a close of Status by the user (Escape, the window manager's close)
// stops the run as Stop does, leaving the application as it was.

#include "tests/renovo/RenovoRun.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <tuple>

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/InputSimulation.h"

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

// Renovo's window on an X server of its own under openbox, its desktop set to Dpi.
class StatusRun : public RenovoWindowTest {
protected:
    void StartDesktop(int Dpi) {
        // An earlier start with a window stored StartMenuIcon (no first start); the row is in mode Auto.
        PrepareWindowRun();
        StartDisplay(Dpi);
    }

    // The window shows the row, and the start's check has read the published version.
    void StartWindow() {
        SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
        RenovoWindowTest::StartWindow();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
    }
    bool StatusShown() { return !ViewableWindows(Screen(), "Status").empty(); }

    // File > Update All from the keyboard until the package is asked for (the start's check may
    // still hold the command back when the first keys come).
    bool UpdateAll(const std::function<bool()>& Started) { return RenovoWindowTest::UpdateAll(Started, 5s); }

    // A package of Size bytes that the archiver stores as they are, so its size is what is sent.
    void PublishLarge(std::size_t Size) {
        const std::string Source = Root / "source-large/";
        WriteAll(Source + "app", "new program");
        WriteAll(Source + "version.txt", "1.3.0.0\n");
        WriteAll(Source + "sub/data.txt", "data");
        std::mt19937 Random(53);
        std::string Blob(Size, '\0');
        for (char& C : Blob) C = static_cast<char>(Random());
        WriteAll(Source + "blob.bin", Blob);
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-mx0", "-bd", "-y", Web / "app/app.zip", "."}, Source, 0),
                  0);
    }
};

class StatusDownload : public StatusRun, public ::testing::WithParamInterface<int> {};

// What Status shows at one moment of the download.
struct TSample {
    // The share of the gauge's inner width that is drawn done, on a row above its text.
    double Done = -1;
    // The pixels of the remaining time's field.
    std::vector<std::uint32_t> Remain;
};

// The gauge's done part and the remaining time follow the bytes while the package trickles in
// with its length; then the package is installed.
TEST_P(StatusDownload, ThePercentageAndTheRemainingTimeMoveWithTheBytes) {
    const int Dpi = GetParam();
    StartDesktop(Dpi);
    if (HasFatalFailure()) return;
    PublishLarge(240000);
    if (HasFatalFailure()) return;
    test::LoopbackServer::Answer Slow;
    Slow.Body = ReadAll(Web / "app/app.zip");
    ASSERT_GT(Slow.Body.size(), 240000u);
    // About 40 KB a second: six seconds.
    Slow.TrickleBytes = 5000;
    Slow.TrickleIntervalMs = 125;
    Server->SetAnswer("/app/app.zip", Slow);
    StartWindow();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(UpdateAll([&] { return Server->RequestCount("/app/app.zip") >= 1; })) << "the download did not start";
    ASSERT_TRUE(WaitUntil([&] { return StatusShown(); }, 5s)) << Errors();
    // The window's layout at the desktop's text size.
    const auto Sizes = ViewableWindows(Screen(), "Status");
    ASSERT_FALSE(Sizes.empty());
    EXPECT_NEAR(Sizes.front().first, 275 * Scale, 1);
    EXPECT_NEAR(Sizes.front().second, 114 * Scale, 1);

    const int GaugeRow = Px(5), GaugeLeft = Px(5), GaugeRight = Px(270);
    const TRect RemainField{Px(80) + 3, Px(56) + 3, Px(80 + 89) - 3, Px(56 + 21) - 3};
    std::vector<TSample> Samples;
    bool Shot = false;
    while (StatusShown() && Samples.size() < 400) {
        TSample S;
        const std::vector<std::uint32_t> Row =
            ReadOtherWindowPixels(Screen(), "Status", {GaugeLeft, GaugeRow, GaugeRight, GaugeRow + 1});
        S.Remain = ReadOtherWindowPixels(Screen(), "Status", RemainField);
        if (!Row.empty() && !S.Remain.empty()) {
            // clAppWorkSpace is the part not done.
            S.Done = double(std::count_if(Row.begin(), Row.end(), [](std::uint32_t P) { return P != 0x808080; })) /
                     double(Row.size());
            Samples.push_back(std::move(S));
            if (!Shot && Samples.back().Done > 0.4) {
                SaveShot("status-download-" + std::to_string(Dpi));
                Shot = true;
            }
        }
        std::this_thread::sleep_for(150ms);
    }
    std::set<double> Parts;
    std::set<std::vector<std::uint32_t>> Remains;
    double Last = 0;
    for (const TSample& S : Samples) {
        if (S.Done <= 0.02 || S.Done >= 0.98) continue;
        Parts.insert(S.Done);
        Remains.insert(S.Remain);
        EXPECT_GE(S.Done + 0.01, Last) << "the gauge went back";
        Last = std::max(Last, S.Done);
    }
    EXPECT_GE(Parts.size(), 5u) << "the gauge did not move with the bytes (" << Samples.size() << " looks)";
    EXPECT_GE(Remains.size(), 3u) << "the remaining time did not move";
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(AppDir + "app") == "new program"; })) << Errors();
    EXPECT_TRUE(WaitUntil([&] { return !PackageUnderWay(); })) << Errors();
    ASSERT_NO_FATAL_FAILURE(ExpectSigtermEnds());
    EXPECT_EQ(Errors().find("can not"), std::string::npos) << Errors();
}

INSTANTIATE_TEST_SUITE_P(Dpi, StatusDownload, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& Info) { return std::to_string(Info.param); });

enum class TWait { Download, SlowArchiver };
enum class TClose { Escape, WindowManagerClose };

class StatusClose : public StatusRun, public ::testing::WithParamInterface<std::tuple<TWait, TClose>> {};

// Escape or the window manager's close on Status during a download or the archiver ends the run
// as Stop does: nothing is installed, the archiver's group is gone, and the window goes on and can
// start the next run.
TEST_P(StatusClose, ClosingStatusStopsTheRun) {
    const TWait Wait = std::get<0>(GetParam());
    const TClose Close = std::get<1>(GetParam());
    StartDesktop(96);
    if (HasFatalFailure()) return;
    Publish("app");
    if (Wait == TWait::Download) {
        TricklePackage();
    } else {
        InstallSlowArchiver();
    }
    StartWindow();
    if (HasFatalFailure()) return;
    const auto Started = [&] {
        return Wait == TWait::Download ? Server->RequestCount("/app/app.zip") >= 1 : ArchiverChild() != 0;
    };
    ASSERT_TRUE(UpdateAll(Started)) << "the run did not start";
    ASSERT_TRUE(WaitUntil([&] { return StatusShown() && PackageUnderWay(); }, 5s)) << Errors();
    const pid_t Child = ArchiverChild();
    std::this_thread::sleep_for(300ms);
    if (Close == TClose::Escape)
        ASSERT_TRUE(SendOtherWindowKey(Screen(), "Status", VK_ESCAPE));
    else
        ASSERT_TRUE(RequestWindowClose(Screen(), "Status"));
    EXPECT_TRUE(WaitUntil([&] { return !StatusShown(); }, EndBound)) << "Status stayed";
    EXPECT_TRUE(WaitUntil([&] { return !PackageUnderWay(); }, EndBound)) << "the run went on unseen";
    if (Child != 0) {
        EXPECT_TRUE(WaitUntil([&] { return Ended(Child); }, EndBound)) << "the archiver's helper lives on";
    }
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_TRUE(MainWindowShown());
    // Nothing goes on behind: the application stays as it was, and the next run can begin.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_FALSE(PackageUnderWay());
    if (Wait == TWait::Download) {
        EXPECT_EQ(Server->RequestCount("/app/app.zip"), 1u);
        EXPECT_TRUE(UpdateAll([&] { return Server->RequestCount("/app/app.zip") >= 2; }))
            << "Update All did not start again";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSigtermEnds());
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_EQ(Errors().find("can not"), std::string::npos) << Errors();
}

INSTANTIATE_TEST_SUITE_P(Runs, StatusClose,
                         ::testing::Combine(::testing::Values(TWait::Download, TWait::SlowArchiver),
                                            ::testing::Values(TClose::Escape, TClose::WindowManagerClose)),
                         [](const ::testing::TestParamInfo<std::tuple<TWait, TClose>>& Info) {
                             return std::string(std::get<0>(Info.param) == TWait::Download ? "Download"
                                                                                           : "SlowArchiver") +
                                    (std::get<1>(Info.param) == TClose::Escape ? "_Escape" : "_WindowManagerClose");
                         });

} // namespace
} // namespace renovo_test
