#include "frame/uCommon.h"

#include <gtest/gtest.h>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "tests/frame/ScratchFolder.h"

namespace {

TEST(Common, MinimalStartMakesOnlyOptionsFileAndDictionary) {
    test::ScratchFolder Folder;
    InitializeFolders();
    MainIniFileName = Folder / "Tool.ini";
    test::WriteText(MainIniFileName, "\xEF\xBB\xBF\r\n[Options]\r\nWebAddress=http://127.0.0.1/\r\n");
    CommonCreate(true);
    ASSERT_TRUE(MainIni());
    EXPECT_TRUE(Dictionary());
    EXPECT_EQ(MainLog(), nullptr);
    EXPECT_EQ(MainIni()->ReadString("Options", "WebAddress", ""), "http://127.0.0.1/");
    CommonFree();
    EXPECT_FALSE(MainIni());
    EXPECT_FALSE(Dictionary());
    // The file was kept (and only gained the dictionary's setting).
    std::string Text = test::ReadText(MainIniFileName);
    EXPECT_NE(Text.find("WebAddress=http://127.0.0.1/\r\n"), std::string::npos) << Text;
}

} // namespace
