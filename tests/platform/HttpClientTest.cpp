/*
 * Downloads from servers on the loopback interface into a temporary folder, then checks the
 * returned result together with what is left on disk. A test registers its answers first,
 * downloads, reads the target back and counts the folder's entries, so a leftover partial file
 * shows up under whatever name it has. The two cancel tests instead hold transfers open on worker
 * threads against a server that stays silent and stop them from the test thread. One of them uses
 * the process-wide token, which later downloads in the same process also obey, so it has to be
 * reset.
 */
#include "platform/os/HttpClient.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

#include "tests/support/LoopbackServer.h"
#include "tests/support/SilentServer.h"
#include "tests/support/StoredGzip.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using platform::HttpDownloadToFile;
using test::LoopbackServer;

int ClosedPort() {
    // A port that was just free: nothing listens there.
    int port;
    {
        // The inner scope destroys the probe before the return, so its port is closed by the time
        // the caller connects to it.
        LoopbackServer probe;
        port = probe.Port();
    }
    return port;
}

// Counts hidden files and subfolders too, but does not descend into them; the iterator leaves out
// "." and "..". A missing folder throws.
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
    // Both rounds write the same target, so the second also shows that an existing file is
    // replaced without a second entry appearing.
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
    // This body is over the 1000-byte limit as well as cut, so its case below accepts any error
    // text.
    cut.GeneratedBytes = 200000;
    cut.CutShort = true;
    server.SetAnswer("/cut", cut);
    LoopbackServer::Answer longer;
    // 900 sent and 100 declared bytes are both under the limit of 1000, so only the mismatch can
    // fail this one.
    longer.Body = std::string(900, 'x');
    longer.DeclaredLength = 100;
    server.SetAnswer("/longer", longer);
    LoopbackServer::Answer shorter;
    shorter.Body = std::string(100, 'x');
    shorter.DeclaredLength = 600;
    server.SetAnswer("/shorter", shorter);
    LoopbackServer::Answer announced;
    // The five bytes would fit; it is the declared 5000 that must be refused, with the limit's
    // message and not the one for a short answer.
    announced.Body = "small";
    announced.DeclaredLength = 5000;
    server.SetAnswer("/announced", announced);
    LoopbackServer::Answer endless;
    // 2^40 bytes with no declared length: the limit has to act on the bytes as they arrive, as
    // there is no length to refuse beforehand.
    endless.GeneratedBytes = std::uint64_t{1} << 40;
    endless.NoLength = true;
    server.SetAnswer("/endless", endless);
    // Answers that are not the whole file, whatever their body.
    for (const auto& [path, status, reason] : {std::tuple{"/partial", 206, "Partial Content"},
                                               {"/nolocation", 302, "Found"},
                                               {"/nocontent", 204, "No Content"},
                                               {"/created", 201, "Created"}}) {
        LoopbackServer::Answer answer;
        answer.Status = status;
        answer.Reason = reason;
        // A 204 carries no body in HTTP. The others get text that would pass for a good file, so
        // only the status can give them away.
        answer.Body = status == 204 ? "" : "1.2.3.4";
        server.SetAnswer(path, answer);
    }
    std::string unreachable = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";

    struct Case {
        std::string Url;
        // Empty where any error text will do; the error itself must still not be empty.
        std::string ErrorPart;
    };
    const Case cases[] = {
        {server.Url("/missing"), "404"},
        {server.Url("/broken"), "500"},
        {server.Url("/loop1"), "redirect"},
        {server.Url("/elsewhere"), ""},
        {server.Url("/big"), "larger than 1000"},
        {server.Url("/cut"), ""},
        {server.Url("/longer"), "The server sent more than the 100 bytes it announced"},
        {server.Url("/shorter"), "The answer ended after 100 of the 600 bytes it announced"},
        {server.Url("/announced"), "larger than 1000"},
        {server.Url("/endless"), "larger than 1000"},
        {server.Url("/partial"), "HTTP/1.0 206 Partial Content (only 200 is a whole answer)"},
        {server.Url("/nolocation"), "HTTP/1.0 302 Found (a redirect that could not be followed)"},
        {server.Url("/nocontent"), "HTTP/1.0 204 No Content"},
        {server.Url("/created"), "HTTP/1.0 201 Created"},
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
        // Written afresh for each case, so a file damaged by one case cannot fail the next.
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

TEST(HttpClient, PathSegmentsAreEncoded) {
    // Characters that would end the segment or start a query, fragment or escape are encoded,
    // while the other punctuation a segment may hold stays. Encoding goes byte by byte: the two
    // UTF-8 bytes C3 A9 become %C3%A9. The name with a zero byte is built with its length, 5,
    // because a plain literal would stop after "nul".
    const std::pair<std::string, std::string> cases[] = {
        {"My App.zip", "My%20App.zip"},
        {"app-1.2_x~y.zip", "app-1.2_x~y.zip"},
        {"a/b?c#d%e", "a%2Fb%3Fc%23d%25e"},
        {"C++!$&'()*,;=:@", "C++!$&'()*,;=:@"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"", ""},
    };
    for (const auto& [name, encoded] : cases) EXPECT_EQ(platform::EncodePathSegment(name), encoded) << name;
}

TEST(HttpClient, ReplacesReadOnlyFileAndKeepsTheBodyPrivate) {
    LoopbackServer server;
    server.SetText("/p.zip", "new");
    TTempFolder folder;
    std::string target = folder / "p.zip";
    WriteAll(target, "old");
    // Without write permission, an ordinary user cannot open the old file for writing; putting a
    // new file in its place needs only write access to the folder.
    chmod(target.c_str(), 0444);
    platform::HttpResult result = HttpDownloadToFile(server.Url("/p.zip"), target);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(ReadAll(target), "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask picks the group and other bits. The old file had 0444 & 0077 = 0044, so its mode
    // must not carry over to the new one.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(HttpClient, DecodesAContentEncodingAndNamesTheClient) {
    LoopbackServer server;
    std::string body;
    // Gives the values 0 to 250 in a pattern that repeats every 251 bytes, so zero bytes and
    // non-text bytes have to survive the decoding.
    for (int i = 0; i < 20000; ++i) body += static_cast<char>(i * 7 % 251);
    LoopbackServer::Answer encoded;
    encoded.Body = test::StoredGzip(body);
    encoded.Headers = {{"Content-Type", "application/zip"}, {"Content-Encoding", "gzip"}};
    server.SetAnswer("/p.zip", encoded);
    TTempFolder folder;
    platform::HttpOptions options;
    options.UserAgent = "Renovo/1.2.3.4";
    // The limit holds for the body as sent and as written.
    options.MaxBytes = static_cast<std::int64_t>(encoded.Body.size());
    platform::HttpResult result = HttpDownloadToFile(server.Url("/p.zip"), folder / "p.zip", options);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(ReadAll(folder / "p.zip"), body);
    // Bytes counts what was written to the file after decoding, not the encoded size that came
    // over the connection.
    EXPECT_EQ(result.Bytes, static_cast<std::int64_t>(body.size()));
    // One byte under the decoded size, 19999, is refused, while the exact encoded size above was
    // still allowed.
    options.MaxBytes = static_cast<std::int64_t>(body.size()) - 1;
    EXPECT_FALSE(HttpDownloadToFile(server.Url("/p.zip"), folder / "q.zip", options).Ok);
    // Covers the refused download's request as well. The leading line break ties the match to the
    // start of a header line.
    for (const std::string& head : server.RequestHeads())
        EXPECT_NE(head.find("\r\nUser-Agent: Renovo/1.2.3.4"), std::string::npos) << head;
}

// The total limit grows with the declared size; the free-space rule refuses a body the disk can
// not take with room to spare.
TEST(HttpClient, TimeGrowsWithTheSizeAndFreeSpaceIsKept) {
    LoopbackServer server;
    LoopbackServer::Answer quick;
    quick.GeneratedBytes = 3000; // 1.5 s at 2000 bytes a second
    quick.TrickleBytes = 200;
    quick.TrickleIntervalMs = 100;
    server.SetAnswer("/quick", quick);
    LoopbackServer::Answer slow = quick; // 6 s at 500 bytes a second
    slow.TrickleBytes = 50;
    server.SetAnswer("/slow", slow);
    TTempFolder folder;
    platform::HttpOptions options;
    // The allowance is 1 s plus 3000 / 1000 = 3 s, so 4 s in all. The quick answer's 1.5 s would
    // break the base second alone, and the slow one's 6 s is over the sum.
    options.TotalTimeoutSeconds = 1;
    options.TotalBytesPerSecond = 1000;
    platform::HttpResult result = HttpDownloadToFile(server.Url("/quick"), folder / "quick", options);
    EXPECT_TRUE(result.Ok) << "1 s and 3 s for its 3000 bytes: " << result.Error;
    result = HttpDownloadToFile(server.Url("/slow"), folder / "slow", options);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Operation timed out after 4 s");
    // Only the quick file is there: the timed-out transfer removed its part.
    EXPECT_EQ(CountEntries(folder.Path()), 1u);

    server.SetText("/small", "small");
    platform::HttpOptions keep;
    // 2^60 bytes is far more than a disk has free, so even a five-byte body is refused.
    keep.KeepFreeBytes = std::int64_t{1} << 60;
    result = HttpDownloadToFile(server.Url("/small"), folder / "small", keep);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("bytes would stay free beside"), std::string::npos) << result.Error;
    keep.KeepFreeBytes = 1;
    result = HttpDownloadToFile(server.Url("/small"), folder / "small", keep);
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(CountEntries(folder.Path()), 2u);
}

TEST(HttpClient, MissingTargetFolderFails) {
    LoopbackServer server;
    server.SetText("/v", "1");
    TTempFolder folder;
    // The server has a good answer ready, so the failure comes from the local path; the download
    // does not create missing folders.
    platform::HttpResult result = HttpDownloadToFile(server.Url("/v"), folder / "no/such/v");
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
}

// Waits until the silent server has taken Count connections (30 s at most).
bool ConnectionsTaken(const test::SilentServer& silent, int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (silent.Connections() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks once more after the loop, so a connection that arrives right at the deadline still
    // counts.
    return silent.Connections() >= count;
}

// The transfer's progress callback comes about once a second while a server is silent; only a
// cancel that shuts the connection ends the wait well before the next one.
constexpr auto AtOnce = std::chrono::milliseconds(200);

// The progress callback comes about once a second: a cancel half a second into the wait is far from
// the next one.
void WaitBetweenCallbacks() {
    // 500 ms here and the 200 ms of AtOnce make 700 ms, so a cancel noticed only at the next
    // callback would come too late for the tests.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The program's end: transfers on any thread that wait on a server that never answers end at
// once; later ones fail until the token is cleared again (a new start in the same process).
TEST(HttpClient, ACancelEndsTransfersUnderWayAtOnce) {
    test::SilentServer silent;
    LoopbackServer server;
    server.SetText("/v", "1");
    TTempFolder folder;
    platform::HttpOptions slow;
    // Both limits lie far beyond the test's waits, so a timeout cannot be mistaken for the cancel.
    slow.LowSpeedSeconds = 120;
    slow.TotalTimeoutSeconds = 120;
    // Declared after the servers, folder and options that the tasks refer to. A future from
    // std::async waits for its task when destroyed, so those objects outlive the transfers even if
    // an assertion leaves the test early.
    std::vector<std::future<platform::HttpResult>> transfers;
    for (const std::string name : {"direct", "other"})
        transfers.push_back(std::async(
            std::launch::async, [&, name] { return HttpDownloadToFile(silent.Url() + name, folder / name, slow); }));
    // Both must be connected before the cancel; a transfer that starts after it fails at once and
    // would not test an open wait.
    ASSERT_TRUE(ConnectionsTaken(silent, 2));
    WaitBetweenCallbacks();
    const auto cut = std::chrono::steady_clock::now();
    platform::ProgramEnd().Cancel();
    for (auto& transfer : transfers) {
        // Both waits count from the same moment, so the second transfer gets no extra time.
        ASSERT_EQ(transfer.wait_until(cut + AtOnce), std::future_status::ready) << "a transfer went on";
        const platform::HttpResult result = transfer.get();
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Cancelled) << result.Error;
    }
    EXPECT_EQ(CountEntries(folder.Path()), 0u) << "no part is left";
    platform::HttpResult later = HttpDownloadToFile(server.Url("/v"), folder / "v");
    EXPECT_TRUE(later.Cancelled);
    EXPECT_EQ(server.RequestCount("/v"), 0u);
    platform::ProgramEnd().Reset();
    later = HttpDownloadToFile(server.Url("/v"), folder / "v");
    EXPECT_TRUE(later.Ok) << later.Error;
    EXPECT_FALSE(later.Cancelled);
}

// A run's own stop: the transfers started with its cancel end at once, the others go on, and a
// later transfer with the same cancel fails before it connects.
TEST(HttpClient, AnOwnCancelEndsOnlyItsTransfersAtOnce) {
    test::SilentServer silent;
    TTempFolder folder;
    platform::HttpOptions slow;
    slow.LowSpeedSeconds = 120;
    slow.TotalTimeoutSeconds = 120;
    platform::CancelToken cancel;
    platform::HttpOptions own = slow;
    // The options hold only a pointer, so the token has to outlive each transfer started with
    // them.
    own.Cancel = &cancel;
    auto mine =
        std::async(std::launch::async, [&] { return HttpDownloadToFile(silent.Url() + "mine", folder / "mine", own); });
    ASSERT_TRUE(ConnectionsTaken(silent, 1));
    platform::CancelToken otherCancel;
    platform::HttpOptions others = slow;
    others.Cancel = &otherCancel;
    auto other = std::async(std::launch::async,
                            [&] { return HttpDownloadToFile(silent.Url() + "other", folder / "other", others); });
    ASSERT_TRUE(ConnectionsTaken(silent, 2));
    WaitBetweenCallbacks();
    const auto cut = std::chrono::steady_clock::now();
    cancel.Cancel();
    ASSERT_EQ(mine.wait_until(cut + AtOnce), std::future_status::ready) << "the transfer went on";
    const platform::HttpResult result = mine.get();
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Cancelled) << result.Error;
    // 1500 ms spans at least one progress callback, so a cancel that leaked to this transfer would
    // show even if noticed only there.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
        << "a transfer of another cancel ended";
    const platform::HttpResult later = HttpDownloadToFile(silent.Url() + "later", folder / "later", own);
    EXPECT_TRUE(later.Cancelled);
    // Still the two earlier connections: the later transfer failed without opening a third.
    EXPECT_EQ(silent.Connections(), 2);
    // Ends the remaining transfer, as get() would otherwise block until its 120 s limits.
    otherCancel.Cancel();
    EXPECT_TRUE(other.get().Cancelled);
    EXPECT_EQ(CountEntries(folder.Path()), 0u) << "no part is left";
}

} // namespace
