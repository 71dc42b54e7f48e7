// The engine reports the bytes of a package download to the progress window while the window's
// wait serves it, and its end once, whatever the download's outcome.

#include "renovo/uCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using TCall = std::pair<S8, S8>;
// Both halves are negative, so the end can't be mistaken for a real count of bytes, and a test can
// pick out the byte reports with Bytes >= 0.
constexpr TCall Ended{-1, -1};

// Each test runs a real update against a loopback server, while the package hook appends every
// call to Calls in order. The checks then read that list as the whole story of one download.
class PackageProgress : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        AppTempDir = Folder / "apptemp/";
        fs::create_directories(AppTempDir);
        // There is no break, so the last executable candidate in the list wins. If none is found
        // the assertion below fails, and the test body is skipped.
        for (const char* Candidate : {"/usr/bin/7z", "/usr/local/bin/7z", "/bin/7z"})
            if (access(Candidate, X_OK) == 0) SevenZip = Candidate;
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        Applications().clear();
        LastStatusFileName() = Folder / "LastStatus.csv";
        UnpackerFileName() = SevenZip;
        // Message texts are collected with their parameters filled in, so a test can require
        // silence on success or look for the wording of a failure.
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel,
                                    const TArrayOfString&, U2, std::size_t) {
            Messages += ReplaceParams(Text, Params) + "\n";
            return -1;
        });
        // Without the window the run's waits still call the engine's meanwhile on this thread.
        SetProgressHooks({});
        SetPackageProgressHook([this](S8 Bytes, S8 Length) { Calls.emplace_back(Bytes, Length); });
    }
    // The hooks set in SetUp capture this fixture, so they are replaced by empty ones before it is
    // destroyed.
    void TearDown() override {
        SetPackageProgressHook({});
        SetProgressHooks({});
        SetMessageWindowHook({});
        Applications().clear();
    }

    // An application of version 1.2.3.4 and its package of 1.3.0.0, stored as it is.
    TMyApplication& Prepare(LoopbackServer& Server) {
        const std::string Dir = Folder / "apps/one/";
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", "1.2.3.4\n");
        const std::string Source = Folder / "source/";
        WriteAll(Source + "app", "new program");
        WriteAll(Source + "version.txt", "1.3.0.0\n");
        WriteAll(Source + "blob.bin", std::string(60000, 'b'));
        WriteAll(Web / "one/version.txt", "1.3.0.0\n");
        // EXPECT is used because ASSERT can't stand in a function that returns a value. Storing
        // without compression (-mx0) keeps the zip above the 60000 bytes of blob.bin.
        EXPECT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-mx0", "-bd", "-y", Web / "one/app.zip", "."}, Source, 0),
                  0);
        TMyApplication A;
        A.Id = 1;
        A.Name = "One";
        A.ExeFileName = Dir + "app";
        A.Web = Server.Url("/one/");
        Applications().push_back(A);
        // The versions are loaded into the list's own element, not the local A, because the caller
        // gets a reference to that element and checks its Status.
        ReloadVersions(Applications().back());
        return Applications().back();
    }

    TTempFolder Folder;
    TTempFolder Web;
    std::string SevenZip;
    std::string Messages;
    std::vector<TCall> Calls;
};

TEST_F(PackageProgress, TheBytesOfATrickledPackageThenItsEnd) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    TMyApplication& A = Prepare(Server);
    ASSERT_EQ(A.Status, asLocalOlder) << Messages;
    const std::string Package = ReadAll(Web / "one/app.zip");
    const auto Size = static_cast<S8>(Package.size());
    LoopbackServer::Answer Slow;
    Slow.Body = Package;
    Slow.TrickleBytes = 6000;
    Slow.TrickleIntervalMs = 30;
    Server.SetAnswer("/one/app.zip", Slow);
    // Only the calls made by UpdateApplication are to be judged.
    Calls.clear();
    ASSERT_TRUE(UpdateApplication(A)) << Messages;
    EXPECT_EQ(Messages, "");
    // The check two lines below indexes size() - 2, which would wrap around with fewer than two
    // calls.
    ASSERT_GE(Calls.size(), 2u);
    EXPECT_EQ(Calls.back(), Ended);
    EXPECT_EQ(Calls[Calls.size() - 2], TCall(Size, Size)) << "the whole package is shown before its end";
    std::set<S8> Between;
    // The bound leaves out the last call, whose -1 would fail both the range check and the check
    // that the bytes never decrease.
    for (std::size_t I = 0; I + 1 < Calls.size(); ++I) {
        const auto [Bytes, Length] = Calls[I];
        EXPECT_GE(Bytes, 0);
        if (Bytes > 0) {
            EXPECT_EQ(Length, Size);
        }
        if (I > 0) {
            EXPECT_GE(Bytes, Calls[I - 1].first);
        }
        // A set counts distinct values, so repeated reports of one position don't help. With more
        // than 60000 bytes sent 6000 at a time, there are ten or more steps, and three seen
        // part-way are enough.
        if (Bytes > 0 && Bytes < Size) Between.insert(Bytes);
    }
    EXPECT_GE(Between.size(), 3u) << "the bytes were shown as they came";
    EXPECT_EQ(ReadAll(Folder / "apps/one/app"), "new program");
}

TEST_F(PackageProgress, AFailedDownloadEndsOnce) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    TMyApplication& A = Prepare(Server);
    Server.SetStatus("/one/app.zip", 404, "Not Found");
    Calls.clear();
    EXPECT_FALSE(UpdateApplication(A));
    EXPECT_NE(Messages.find("can not download"), std::string::npos) << Messages;
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back(), Ended);
    // Checking the last call alone would miss an end reported twice.
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), Ended), 1);
    for (const auto& [Bytes, Length] : Calls)
        if (Bytes >= 0) {
            EXPECT_EQ(Bytes, 0) << "an error page is no part of the package";
        }
    EXPECT_EQ(ReadAll(Folder / "apps/one/app"), "old program");
}

} // namespace
