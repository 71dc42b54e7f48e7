/*
 * Fetches version texts and packages from HTTP servers on the loopback interface and checks what
 * the update code returns, reports and leaves on disk. The fixture redirects the program's
 * temporary folder and installs hooks that record messages and opened addresses, so no window or
 * browser appears. A test sets the server's replies and, where a question is expected, the Answer
 * the message hook gives. The hooks and the cancel flag are global state, so they are undone after
 * use.
 */
#include "frame/uWebUpdate.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "platform/os/Cancel.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

using test::LoopbackServer;

// Text is kept with its placeholders, such as %1, and Params separately. Tests can thus check the
// template and the values apart or join them with ReplaceParams.
struct Message {
    TMessageLevel Level;
    std::string Text;
    TArrayOfString Params;
};

// The hooks keep a pointer to the fixture, so calls that may post a message have to end before
// TearDown.
class WebUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        // A temporary folder of this test's own, so tests running at once never see each other's files.
        AppTempDir = Temp.Path();
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString& Buttons, U2, std::size_t) {
            // One test calls the update code from two threads, and both may post a message at the
            // same time.
            std::lock_guard Lock(Mutex);
            Messages.push_back({Level, Text, Params});
            // Replies as the message window would: with the index of the button whose caption
            // equals Answer, or -1 if none does.
            for (std::size_t I = 0; I < Buttons.size(); ++I)
                if (Buttons[I] == Answer) return static_cast<int>(I);
            return -1;
        });
        SetOpenAddressHook([this](const std::string& Address) { Opened.push_back(Address); });
    }
    // Both hooks captured this fixture. Left installed, they would point to a destroyed object as
    // soon as the next message came.
    void TearDown() override {
        SetMessageWindowHook({});
        SetOpenAddressHook({});
    }
    // Files in the temporary folder that a download may have left.
    static std::vector<std::string> VersionFiles() {
        // Tests expect this list to be empty after a fetch, whether it succeeded or failed.
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(AppTempDir)) {
            std::string Name = Entry.path().filename().string();
            if (Name.find("version") != std::string::npos) Names.push_back(Name);
        }
        return Names;
    }

    TTempFolder Temp;
    std::mutex Mutex;
    std::vector<Message> Messages;
    std::string Answer;
    std::vector<std::string> Opened;
};

// The line end is still there in the result, so trimming is left to the caller. A redirect is
// followed without a message.
TEST_F(WebUpdateTest, RemoteVersionIsTheWholeText) {
    LoopbackServer Server;
    Server.SetText("/app/version.txt", "1.2.3.4\r\n");
    Server.SetRedirect("/moved/version.txt", "/app/version.txt");
    EXPECT_EQ(GetRemoteVersion(Server.Url("/app/")), "1.2.3.4\r\n");
    EXPECT_EQ(GetRemoteVersion(Server.Url("/moved/")), "1.2.3.4\r\n");
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(VersionFiles().empty());
}

TEST_F(WebUpdateTest, FailedFetchWarnsAndGivesQuestionMark) {
    LoopbackServer Server;
    Server.SetStatus("/missing/version.txt", 404, "File not found");
    Server.SetStatus("/broken/version.txt", 500, "Internal Server Error");
    // Redirects to itself, so the fetch ends only if the number of redirects is limited.
    Server.SetRedirect("/loop/version.txt", "/loop/version.txt");
    LoopbackServer::Answer Huge;
    // 104857600 bytes, far more than a version text needs; the fetch must give up with a "larger
    // than" message.
    Huge.GeneratedBytes = 100u << 20;
    Server.SetAnswer("/huge/version.txt", Huge);
    std::string Unreachable;
    {
        // The address is taken from a server whose life ends with this block, so by the time of
        // the fetch nobody answers there.
        LoopbackServer Gone;
        Unreachable = Gone.Url("/x/");
    }
    struct Case {
        std::string Base;
        std::string MessagePart;
    };
    const Case Cases[] = {{Server.Url("/missing/"), "404 File not found"},
                          {Server.Url("/broken/"), "500"},
                          {Server.Url("/loop/"), "redirect"},
                          {Server.Url("/huge/"), "larger than"},
                          {Unreachable, ""},
                          {"", "No web address"},
                          {"ftp://127.0.0.1/", "Invalid web address"}};
    // Each failure must give "?" and exactly one warning, with the reason in the first parameter
    // and the full address in the second. An empty MessagePart matches any text, which is why the
    // reason is also checked for not being empty: the wording for an unreachable host is left
    // open.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Base);
        Messages.clear();
        EXPECT_EQ(GetRemoteVersion(C.Base), "?");
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Level, mlWarning);
        EXPECT_EQ(Messages[0].Text, "%1, can not receive project version from %2!");
        ASSERT_EQ(Messages[0].Params.size(), 2u);
        EXPECT_NE(Messages[0].Params[0].find(C.MessagePart), std::string::npos) << Messages[0].Params[0];
        EXPECT_FALSE(Messages[0].Params[0].empty());
        EXPECT_EQ(Messages[0].Params[1], C.Base + "version.txt");
        EXPECT_TRUE(VersionFiles().empty());
    }
    // An empty base address asks no host named after the file.
    for (const std::string& Request : Server.Requests()) EXPECT_NE(Request, "version.txt");
}

// If both fetches used one file name in the temporary folder, a thread could read the other's
// version. Twenty rounds on each side give them the chance to collide. Each thread writes just its
// own vector, and the results are read after both joins.
TEST_F(WebUpdateTest, TwoChecksAtOnceKeepTheirOwnText) {
    LoopbackServer A, B;
    A.SetText("/version.txt", "1.0.0.0");
    B.SetText("/version.txt", "2.0.0.0");
    std::vector<std::string> FromA(20), FromB(20);
    std::thread First([&] {
        for (std::string& Text : FromA) Text = GetRemoteVersion(A.Url("/"));
    });
    std::thread Second([&] {
        for (std::string& Text : FromB) Text = GetRemoteVersion(B.Url("/"));
    });
    First.join();
    Second.join();
    for (const std::string& Text : FromA) EXPECT_EQ(Text, "1.0.0.0");
    for (const std::string& Text : FromB) EXPECT_EQ(Text, "2.0.0.0");
    EXPECT_TRUE(VersionFiles().empty());
}

TEST_F(WebUpdateTest, DownloadReplacesReadOnlyFileAndFailureLeavesNone) {
    LoopbackServer Server;
    Server.SetText("/p.zip", "new package");
    Server.SetStatus("/gone.zip", 404, "File not found");
    TTempFolder Folder;
    std::string Target = Folder / "~p.zip";
    WriteAll(Target, "old");
    // Read-only, so that opening the existing file for writing would fail for an ordinary user;
    // the download has to replace it.
    chmod(Target.c_str(), 0444);
    DownloadFile(Server.Url("/p.zip"), Target);
    EXPECT_EQ(ReadAll(Target), "new package");

    EXPECT_THROW(DownloadFile(Server.Url("/gone.zip"), Target), EDownloadError);
    // The old file is not left to be taken for the new one.
    EXPECT_FALSE(std::filesystem::exists(Target));
}

// Equal versions are mentioned only in a verbose check, a newer own version gives a warning, and
// an older one asks whether to download. Only the answer "&Yes" opens an address: the base
// followed by the program name and ".zip".
TEST_F(WebUpdateTest, CheckForUpdateTexts) {
    LoopbackServer Server;
    Server.SetText("/version.txt", "1.5.0.0\n");
    Server.SetText("/html/version.txt", "<html><body>Welcome</body></html>");
    struct Case {
        std::string Base;
        std::string Own;
        bool Verbose;
        std::string Answer;
        TMessageLevel Level;
        std::string Text; // empty: no message
        bool Opens;
    };
    const std::string Base = Server.Url("/");
    const Case Cases[] = {
        {Base, "1.5.0.0", false, "", mlInformation, "", false},
        {Base, "1.5.0.0", true, "", mlInformation, "You are using the latest version 1.5.0.0.", false},
        {Base, "2.0.0.0", false, "", mlWarning, "You are using newer version 2.0.0.0 that version 1.5.0.0 on the web!",
         false},
        {Base, "1.0.0.0", false, "&No", mlConfirmation,
         "New version 1.5.0.0 is available. Your version is 1.0.0.0. Do you want to download it?", false},
        {Base, "1.0.0.0", false, "&Yes", mlConfirmation,
         "New version 1.5.0.0 is available. Your version is 1.0.0.0. Do you want to download it?", true},
        // A page is no version; what it holds is not shown.
        {Server.Url("/html/"), "1.0.0.0", false, "", mlWarning,
         "'" + Server.Url("/html/") + "version.txt' holds no version number.", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Own + " " + C.Text);
        // Records from the previous case are dropped and Answer is set before the call, because
        // the hook reads it while the check is still running.
        Messages.clear();
        Opened.clear();
        Answer = C.Answer;
        CheckForUpdateOf(C.Base, C.Own, "Tool", C.Verbose);
        if (C.Text.empty()) {
            EXPECT_TRUE(Messages.empty());
        } else {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].Level, C.Level);
            EXPECT_EQ(ReplaceParams(Messages[0].Text, Messages[0].Params), C.Text);
        }
        if (C.Opens) {
            ASSERT_EQ(Opened.size(), 1u);
            EXPECT_EQ(Opened[0], Base + "Tool.zip");
        } else {
            EXPECT_TRUE(Opened.empty());
        }
    }
    // A check that got no version failed; one cut short by the program's end says nothing.
    EXPECT_EQ(CheckForUpdateOf(Server.Url("/html/"), "1.0.0.0", "Tool", false), ucFailed);
    EXPECT_EQ(CheckForUpdateOf(Base, "1.5.0.0", "Tool", false), ucCompared);
    Messages.clear();
    platform::ProgramEnd().Cancel();
    const TUpdateCheck Ended = CheckForUpdateOf(Base, "1.0.0.0", "Tool", false);
    platform::ProgramEnd().Reset();
    EXPECT_EQ(Ended, ucCutShort);
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0].Text);
}

} // namespace
