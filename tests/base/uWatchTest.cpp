#include "base/uWatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/uMsg.h"
#include "platform/ui/Application.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("watchtest-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
        A = (Dir / "a.csv").string();
        B = (Dir / "b.csv").string();
        // Answers the questions in turn from Answers (index into the buttons), counting them.
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString&, bool, TMessageLevel,
                                    const TArrayOfString& Buttons, U2) {
            Questions.push_back(Text);
            EXPECT_EQ(Buttons, (TArrayOfString{"&Yes", "Yes to &All", "&No", "N&o to All"}));
            if (OnQuestion) OnQuestion();
            if (Answers.empty()) return -1;
            const int Answer = Answers.front();
            Answers.erase(Answers.begin());
            return Answer;
        });
    }
    void TearDown() override {
        SetMessageWindowHook({});
        for (const auto& F : WatchedFiles()) RemoveWatchedFile(F.FileName);
        fs::remove_all(Dir);
    }

    // Writes the file with a last-write time Step seconds after the previous one.
    void Touch(const std::string& Name, int Step) {
        std::ofstream(Name, std::ios::binary) << "x" << Step;
        Clock += std::chrono::seconds(Step);
        fs::last_write_time(Name, Clock);
    }

    static constexpr int Yes = 0, YesToAll = 1, No = 2, NoToAll = 3;
    fs::path Dir;
    std::string A, B;
    std::vector<std::string> Questions;
    std::vector<int> Answers;
    std::function<void()> OnQuestion;
    fs::file_time_type Clock = fs::file_time_type::clock::now() - 1h;
};

TEST_F(WatchTest, MissingFileIsSeenFirstThenChangesAreAsked) {
    int Reloads = 0;
    AddWatchedFile(A, [&](const TFileName& Name) {
        EXPECT_EQ(Name, A);
        ++Reloads;
    });
    ASSERT_EQ(WatchedFiles().size(), 1u);
    EXPECT_EQ(WatchedFiles()[0].LastWriteTime, 0u);
    CheckWatchedFiles();
    Touch(A, 1);
    CheckWatchedFiles(); // first sight only stores the time
    EXPECT_TRUE(Questions.empty());
    EXPECT_NE(WatchedFiles()[0].LastWriteTime, 0u);
    Touch(A, 1);
    Answers = {Yes};
    CheckWatchedFiles();
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].rfind(A + "\nhas been modified ", 0), 0u);
    EXPECT_NE(Questions[0].find(" outside of the application\nReload it?"), std::string::npos);
    EXPECT_EQ(Reloads, 1);
    CheckWatchedFiles(); // no change since
    EXPECT_EQ(Questions.size(), 1u);
}

TEST_F(WatchTest, AnsweringNoKeepsTheNewTime) {
    int Reloads = 0;
    Touch(A, 1);
    AddWatchedFileMethod(A, [&](const TFileName&) { ++Reloads; });
    Touch(A, 1);
    Answers = {No};
    CheckWatchedFiles();
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Reloads, 0);
    Touch(A, 1);
    Answers = {-1}; // window closed without a choice: no reload
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Reloads, 0);
}

TEST_F(WatchTest, AFileIsWatchedOnceAndReaddingReplacesItsEntry) {
    int First = 0, Second = 0;
    Touch(A, 1);
    AddWatchedFile(A, [&](const TFileName&) { ++First; });
    AddWatchedFile((Dir / "." / "a.csv").string(), [&](const TFileName&) { ++Second; });
    ASSERT_EQ(WatchedFiles().size(), 1u);
    Touch(A, 1);
    Answers = {Yes};
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Second, 1);
}

TEST_F(WatchTest, YesToAllAndNoToAllCoverTheRestOfThePass) {
    std::vector<std::string> Reloaded;
    auto Reload = [&](const TFileName& Name) { Reloaded.push_back(Name); };
    Touch(A, 1);
    Touch(B, 0);
    AddWatchedFile(A, Reload);
    AddWatchedFile(B, Reload);
    Touch(A, 1);
    Touch(B, 0);
    Answers = {YesToAll};
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Reloaded, (std::vector<std::string>{A, B}));
    Touch(A, 1);
    Touch(B, 0);
    Answers = {NoToAll};
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Reloaded.size(), 2u);
    // B was not looked at: its change is still pending and asked next time.
    Answers = {Yes};
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 3u);
    EXPECT_EQ(Reloaded.back(), B);
}

TEST_F(WatchTest, ReloadMayChangeTheListAndErrorsAreOnlyLogged) {
    int Reloads = 0;
    Touch(A, 1);
    Touch(B, 0);
    std::function<void(const TFileName&)> Reader = [&](const TFileName& Name) {
        ++Reloads;
        // A reader registers its file again and adds another one.
        AddWatchedFile(Name, Reader);
        AddWatchedFile(B, [](const TFileName&) { throw std::runtime_error("reload failed"); });
        for (int I = 0; I < 20; ++I) AddWatchedFile((Dir / ("n" + std::to_string(I))).string(), nullptr);
    };
    AddWatchedFile(A, Reader);
    Touch(A, 1);
    Answers = {Yes};
    CheckWatchedFiles();
    EXPECT_EQ(Reloads, 1);
    EXPECT_EQ(WatchedFiles().size(), 22u);
    Touch(B, 1);
    Answers = {Yes};
    EXPECT_NO_THROW(CheckWatchedFiles());
    EXPECT_EQ(Questions.size(), 2u);
}

TEST_F(WatchTest, ActivationDuringTheQuestionRunsOneMorePass) {
    int Reloads = 0;
    Touch(A, 1);
    AddWatchedFile(A, [&](const TFileName&) { ++Reloads; });
    Touch(A, 1);
    int Nested = 0;
    OnQuestion = [&] {
        if (Nested++ > 0) return;
        Touch(A, 1); // changed again while the question is open
        CheckWatchedFiles();
        CheckWatchedFiles();
    };
    Answers = {Yes, Yes};
    CheckWatchedFiles();
    EXPECT_EQ(Questions.size(), 2u); // no nested pass, exactly one more afterwards
    EXPECT_EQ(Reloads, 2);
}

TEST_F(WatchTest, RemoveFindsTheFileUnderAnotherWriting) {
    Touch(A, 1);
    fs::create_symlink(A, Dir / "link.csv");
    AddWatchedFile(A, nullptr);
    RemoveWatchedFile((Dir / "nothing.csv").string());
    EXPECT_EQ(WatchedFiles().size(), 1u);
    RemoveWatchedFile((Dir / "link.csv").string());
    EXPECT_TRUE(WatchedFiles().empty());
}

TEST_F(WatchTest, TheApplicationsActivationRunsTheCheck) {
    int Reloads = 0;
    Touch(A, 1);
    AddWatchedFile(A, [&](const TFileName&) { ++Reloads; });
    Touch(A, 1);
    Answers = {Yes};
    Application().Deactivate();
    Application().Activate();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Reloads, 1);
    Application().Deactivate();
}

} // namespace
