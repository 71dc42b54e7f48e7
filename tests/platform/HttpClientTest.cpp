#include "platform/HttpClient.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/base/TempFolder.h"
#include "tests/frame/LoopbackServer.h"

namespace {

using platform::HttpDownloadToFile;
using test::LoopbackServer;

int ClosedPort() {
    // A port that was just free: nothing listens there.
    int port;
    {
        LoopbackServer probe;
        port = probe.Port();
    }
    return port;
}

std::size_t CountEntries(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(HttpClient, FetchesBodyAndFollowsRedirects) {
    LoopbackServer server;
    server.SetText("/a/version.txt", "1.2.3.4\r\n");
    server.SetRedirect("/old/version.txt", "/a/version.txt");
    TTempFolder folder;
    for (const char* path : {"/a/version.txt", "/old/version.txt"}) {
        SCOPED_TRACE(path);
        std::string target = folder / "version.txt";
        platform::HttpResult result = HttpDownloadToFile(server.Url(path), target);
        EXPECT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(result.Status, 200);
        EXPECT_EQ(ReadAll(target), "1.2.3.4\r\n");
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
}

TEST(HttpClient, FailuresKeepTheOldFileAndLeaveNoPart) {
    LoopbackServer server;
    server.SetStatus("/missing", 404, "File not found");
    server.SetStatus("/broken", 500, "Internal Server Error");
    server.SetRedirect("/loop1", "/loop2");
    server.SetRedirect("/loop2", "/loop1");
    server.SetRedirect("/elsewhere", "file:///etc/passwd");
    LoopbackServer::Answer big;
    big.GeneratedBytes = 3000;
    server.SetAnswer("/big", big);
    LoopbackServer::Answer cut;
    cut.GeneratedBytes = 200000;
    cut.CutShort = true;
    server.SetAnswer("/cut", cut);
    std::string unreachable = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";

    struct Case {
        std::string Url;
        std::string ErrorPart;
    };
    const Case cases[] = {
        {server.Url("/missing"), "404"},
        {server.Url("/broken"), "500"},
        {server.Url("/loop1"), "redirect"},
        {server.Url("/elsewhere"), ""},
        {server.Url("/big"), "larger than 1000"},
        {server.Url("/cut"), ""},
        {unreachable, ""},
        {"version.txt", "Invalid web address"},
        {"", "Invalid web address"},
        {"ftp://127.0.0.1/x", "Invalid web address"},
    };
    TTempFolder folder;
    std::string target = folder / "version.txt";
    platform::HttpOptions options;
    options.MaxBytes = 1000;
    options.ConnectTimeoutSeconds = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        WriteAll(target, "old");
        platform::HttpResult result = HttpDownloadToFile(c.Url, target, options);
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Error.empty());
        if (!c.ErrorPart.empty()) {
            EXPECT_NE(result.Error.find(c.ErrorPart), std::string::npos) << result.Error;
        }
        EXPECT_EQ(ReadAll(target), "old");
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
    // No request ever went to a host named after the file.
    for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("version.txt"), std::string::npos);
}

TEST(HttpClient, ReplacesReadOnlyFileAndKeepsTheBodyPrivate) {
    LoopbackServer server;
    server.SetText("/p.zip", "new");
    TTempFolder folder;
    std::string target = folder / "p.zip";
    WriteAll(target, "old");
    chmod(target.c_str(), 0444);
    platform::HttpResult result = HttpDownloadToFile(server.Url("/p.zip"), target);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(ReadAll(target), "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(HttpClient, MissingTargetFolderFails) {
    LoopbackServer server;
    server.SetText("/v", "1");
    TTempFolder folder;
    platform::HttpResult result = HttpDownloadToFile(server.Url("/v"), folder / "no/such/v");
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
}

} // namespace
