#include "frame/uCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uNewThread.h"
#include "tests/base/ProgramFolders.h"
#include "tests/base/TempFolder.h"

namespace {

TEST(Common, MinimalStartMakesOnlyOptionsFileAndDictionary) {
    TTempFolder Folder;
    InitializeTestFolders();
    MainIniFileName = Folder / "Tool.ini";
    WriteAll(MainIniFileName, "\xEF\xBB\xBF\r\n[Options]\r\nWebAddress=http://127.0.0.1/\r\n");
    CommonCreate(true);
    ASSERT_TRUE(MainIni());
    EXPECT_TRUE(Dictionary());
    EXPECT_EQ(MainLog(), nullptr);
    EXPECT_EQ(MainIni()->ReadString("Options", "WebAddress", ""), "http://127.0.0.1/");
    CommonFree();
    EXPECT_FALSE(MainIni());
    EXPECT_FALSE(Dictionary());
    // The file was kept (and only gained the dictionary's setting).
    std::string Text = ReadAll(MainIniFileName);
    EXPECT_NE(Text.find("WebAddress=http://127.0.0.1/\r\n"), std::string::npos) << Text;
}

TEST(Common, EndWaitsForTheThreadsStillRunning) {
    TTempFolder Folder;
    InitializeTestFolders();
    MainIniFileName = Folder / "Tool.ini";
    CommonCreate(true);
    std::atomic<bool> Release = false, Finished = false;
    RunInNewThread([&] {
        while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Finished = true;
    });
    ASSERT_EQ(RunningNewThreads(), 1);
    std::thread Releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Release = true;
    });
    CommonFree();
    EXPECT_TRUE(Finished);
    EXPECT_EQ(RunningNewThreads(), 0);
    Releaser.join();
}

} // namespace
