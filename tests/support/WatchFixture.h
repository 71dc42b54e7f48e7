#pragma once

// A watch list test's files and answers: two files in a private folder, and the
// reload questions answered in turn from Answers (each question counted).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/uMsg.h"
#include "base/uWatch.h"

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir =
            std::filesystem::temp_directory_path() / ("watchtest-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        A = (Dir / "a.csv").string();
        B = (Dir / "b.csv").string();
        // Answers the questions in turn from Answers (index into the buttons), counting them.
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString&, bool, TMessageLevel,
                                    const TArrayOfString& Buttons, U2, std::size_t) {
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
        std::filesystem::remove_all(Dir);
    }

    // Writes the file with a last-write time Step seconds after the previous one.
    void Touch(const std::string& Name, int Step) {
        std::ofstream(Name, std::ios::binary) << "x" << Step;
        Clock += std::chrono::seconds(Step);
        std::filesystem::last_write_time(Name, Clock);
    }

    static constexpr int Yes = 0, YesToAll = 1, No = 2, NoToAll = 3;
    std::filesystem::path Dir;
    std::string A, B;
    std::vector<std::string> Questions;
    std::vector<int> Answers;
    std::function<void()> OnQuestion;
    std::filesystem::file_time_type Clock = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
};
