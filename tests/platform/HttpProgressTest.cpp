// A transfer's progress as another thread sees it while the transfer runs: the bytes of the
// answer that becomes the file, as they come off the connection, and the length it declared.

#include "platform/os/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "tests/support/StoredGzip.h"
#include "tests/support/TempFolder.h"

namespace {

using test::LoopbackServer;

struct TProgressCase {
    const char* Name;
    std::string Path;
    // The answer at Path, or at the end of its redirect.
    LoopbackServer::Answer Answer;
    bool Redirected = false;
    std::int64_t Length; // the final Length, -1 for none
    std::int64_t Bytes;  // the final Bytes
    std::int64_t FileSize;
};

LoopbackServer::Answer Trickled(std::uint64_t Size) {
    LoopbackServer::Answer A;
    A.GeneratedBytes = Size;
    A.TrickleBytes = 4000;
    A.TrickleIntervalMs = 40;
    return A;
}

TEST(HttpProgress, FollowsTheBytesOfTheAnswerThatBecomesTheFile) {
    LoopbackServer::Answer NoLength = Trickled(40000);
    NoLength.NoLength = true;
    const std::string Plain(30000, 'p');
    LoopbackServer::Answer Encoded;
    Encoded.Body = test::StoredGzip(Plain);
    Encoded.Headers = {{"Content-Encoding", "gzip"}};
    Encoded.TrickleBytes = 3000;
    Encoded.TrickleIntervalMs = 40;
    const auto EncodedSize = static_cast<std::int64_t>(Encoded.Body.size());
    const std::vector<TProgressCase> Cases = {
        {"declared length", "/package.zip", Trickled(40000), false, 40000, 40000, 40000},
        {"no length", "/package.zip", NoLength, false, -1, 40000, 40000},
        // The redirect's own answer is not counted.
        {"redirected", "/old.zip", Trickled(40000), true, 40000, 40000, 40000},
        // The bytes as sent, so they meet the declared length of the encoded body.
        {"content encoding", "/package.zip", Encoded, false, EncodedSize, EncodedSize, 30000},
    };
    for (const TProgressCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        LoopbackServer Server;
        Server.SetAnswer("/package.zip", C.Answer);
        if (C.Redirected) Server.SetRedirect("/old.zip", "/package.zip");
        TTempFolder Folder;
        platform::HttpProgress Progress;
        Progress.Bytes = 123;
        platform::HttpOptions Options;
        Options.Progress = &Progress;
        auto Transfer = std::async(std::launch::async, [&] {
            return platform::HttpDownloadToFile(Server.Url(C.Path), Folder / "p", Options);
        });
        // (bytes, length) as seen from here while it runs.
        std::vector<std::pair<std::int64_t, std::int64_t>> Seen;
        while (Transfer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            if (const std::pair Now{Progress.Bytes.load(), Progress.Length.load()}; Seen.empty() || Seen.back() != Now)
                Seen.push_back(Now);
        const platform::HttpResult Result = Transfer.get();
        ASSERT_TRUE(Result.Ok) << Result.Error;
        EXPECT_EQ(Result.Bytes, C.FileSize);
        EXPECT_EQ(Progress.Bytes, C.Bytes);
        EXPECT_EQ(Progress.Length, C.Length);
        // Until the transfer begins the old figures stand; from then on it moves in steps from 0,
        // never back, and with bytes in, the length shown is that of the file's answer.
        while (!Seen.empty() && Seen.front() == std::pair<std::int64_t, std::int64_t>(123, -1))
            Seen.erase(Seen.begin());
        ASSERT_FALSE(Seen.empty());
        EXPECT_LT(Seen.front().first, C.Bytes) << "the transfer was seen from its start";
        std::size_t Steps = 0;
        for (std::size_t I = 0; I < Seen.size(); ++I) {
            const auto [Bytes, Length] = Seen[I];
            EXPECT_NE(Bytes, 123) << "a transfer starts from 0";
            if (Bytes > 0) {
                EXPECT_EQ(Length, C.Length) << "at " << Bytes;
            }
            if (I > 0 && Bytes > Seen[I - 1].first) ++Steps;
            if (I > 0 && Bytes > 0) {
                EXPECT_GE(Bytes, Seen[I - 1].first);
            }
            EXPECT_LE(Bytes, C.Bytes);
        }
        EXPECT_GE(Steps, 3u) << "the bytes were seen as they came";
    }
}

} // namespace
