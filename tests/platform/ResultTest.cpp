#include "platform/os/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using platform::Error;
using platform::Result;

// The tests' process has threads of its own (the toolkit's, the fault registry's): the child of a
// death test starts afresh.
class ResultDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(Result, AValueOrAFailureWithItsPath) {
    const Result<std::string> Value = std::string("text");
    ASSERT_TRUE(Value);
    EXPECT_EQ(*Value, "text");
    EXPECT_EQ(Value->size(), 4u);
    EXPECT_EQ(Value.ErrorCode(), 0);
    EXPECT_EQ(Value.ErrorPath(), "");

    const Result<std::string> Failed = Error{ENOENT, "/x/missing"};
    ASSERT_FALSE(Failed);
    EXPECT_EQ(Failed.ErrorCode(), ENOENT);
    EXPECT_EQ(Failed.ErrorPath(), "/x/missing");
    EXPECT_EQ(Failed.Failure().Path, "/x/missing");
    EXPECT_EQ(Failed.ValueOr("fallback"), "fallback");
    EXPECT_EQ(Value.ValueOr("fallback"), "text");

    Result<std::vector<int>> Moved = std::vector<int>{1, 2, 3};
    const std::vector<int> Taken = *std::move(Moved);
    EXPECT_EQ(Taken.size(), 3u);
}

TEST(Result, AStepWithoutValue) {
    EXPECT_TRUE(platform::ResultOf(0, "/x"));
    const Result<void> Failed = platform::ResultOf(EIO, "/x/f");
    ASSERT_FALSE(Failed);
    EXPECT_EQ(Failed.ErrorCode(), EIO);
    EXPECT_EQ(Failed.ErrorPath(), "/x/f");

    // The first failure of a run of steps is kept.
    Result<void> First;
    platform::KeepFirst(First, platform::ResultOf(0, "/a"));
    EXPECT_TRUE(First);
    platform::KeepFirst(First, platform::ResultOf(EACCES, "/b"));
    platform::KeepFirst(First, platform::ResultOf(EIO, "/c"));
    EXPECT_EQ(First.ErrorCode(), EACCES);
    EXPECT_EQ(First.ErrorPath(), "/b");
}

// Reading what a result does not hold never passes unseen: not in a test, not in a shipped
// program, whatever the build.
TEST_F(ResultDeathTest, ReadingWhatIsNotThereEndsTheProgram) {
    const Result<int> Failed = Error{ENOENT, "/x/missing"};
    EXPECT_DEATH((void)*Failed, "failed result was read \\(errno 2, path '/x/missing'\\)");
    const Result<std::string> FailedText = Error{EIO, "/x/f"};
    EXPECT_DEATH((void)FailedText->size(), "failed result was read \\(errno 5");
    EXPECT_DEATH((void)*Result<std::string>(Error{EIO, {}}), "failed result was read");
    const Result<int> Value = 1;
    EXPECT_DEATH((void)Value.Failure(), "failure of a successful result was read");
    EXPECT_DEATH((void)platform::ResultOf(0).Failure(), "failure of a successful result was read");
}

} // namespace
