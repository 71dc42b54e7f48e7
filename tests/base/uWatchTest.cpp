/*
 * Checks the list of watched files: which changes lead to a question, and what each answer does to
 * the file's reload function and its stored write time. A test registers files, touches them,
 * queues answers and then runs a pass with CheckWatchedFiles. The fixture collects the questions,
 * so their number shows how often a change was noticed. A touch has to come after registration to
 * count as a change, because registering an existing file stores its current time.
 */
#include "base/uWatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/uMsg.h"
#include "tests/support/WatchFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(WatchTest, MissingFileIsSeenFirstThenChangesAreAsked) {
    int Reloads = 0;
    AddWatchedFile(A, [&](const TFileName& Name) {
        EXPECT_EQ(Name, A);
        ++Reloads;
    });
    ASSERT_EQ(WatchedFiles().size(), 1u);
    // A time of 0 stands for a file that is not there yet.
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
    // A result of 0 from rfind with position 0 means that the question begins with this text. The
    // time of the change follows it and is not compared.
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
    // The second pass asks nothing, because the new time is stored although the answer was No.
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
    // The same file written with an extra "." must find the existing entry. The new function
    // replaces the old one, so only Second is called.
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
    // Only one question is added, for B: the time of A was already stored when NoToAll was
    // answered.
    EXPECT_EQ(Questions.size(), 3u);
    EXPECT_EQ(Reloaded.back(), B);
}

TEST_F(WatchTest, ReloadMayChangeTheListAndErrorsAreOnlyLogged) {
    int Reloads = 0;
    Touch(A, 1);
    Touch(B, 0);
    // The function has a named std::function type so that it can register itself again from its
    // own body.
    std::function<void(const TFileName&)> Reader = [&](const TFileName& Name) {
        ++Reloads;
        // A reader registers its file again and adds another one.
        AddWatchedFile(Name, Reader);
        AddWatchedFile(B, [](const TFileName&) { throw std::runtime_error("reload failed"); });
        // Entries added while the pass is calling this function can move the list's storage, so
        // the pass must not rely on a reference into it after the call.
        for (int I = 0; I < 20; ++I) AddWatchedFile((Dir / ("n" + std::to_string(I))).string(), nullptr);
    };
    AddWatchedFile(A, Reader);
    Touch(A, 1);
    Answers = {Yes};
    CheckWatchedFiles();
    EXPECT_EQ(Reloads, 1);
    // A and B have one entry each despite being registered again, plus the 20 new names.
    EXPECT_EQ(WatchedFiles().size(), 22u);
    Touch(B, 1);
    Answers = {Yes};
    // The entry for B now has the throwing function; its exception must not leave the pass.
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
        // Only the first question changes the file, or each further pass would find a new change
        // and ask again.
        if (Nested++ > 0) return;
        Touch(A, 1); // changed again while the question is open
        CheckWatchedFiles();
        CheckWatchedFiles();
    };
    Answers = {Yes, Yes};
    CheckWatchedFiles();
    // Both nested calls return without asking and together request one further pass. That pass
    // sees the second touch only because the time stored for the first question is the one from
    // before it.
    EXPECT_EQ(Questions.size(), 2u); // no nested pass, exactly one more afterwards
    EXPECT_EQ(Reloads, 2);
}

TEST_F(WatchTest, RemoveFindsTheFileUnderAnotherWriting) {
    Touch(A, 1);
    fs::create_symlink(A, Dir / "link.csv");
    AddWatchedFile(A, nullptr);
    // Removing a name that is not watched leaves the list alone.
    RemoveWatchedFile((Dir / "nothing.csv").string());
    EXPECT_EQ(WatchedFiles().size(), 1u);
    // The link has another name but leads to the same file, so comparing the names as text would
    // not find the entry.
    RemoveWatchedFile((Dir / "link.csv").string());
    EXPECT_TRUE(WatchedFiles().empty());
}

} // namespace
