/*
 * Checks how TProjectInfo reads a program's version values from a section of its ELF file. Block
 * builds the section text, WriteElf wraps it in a small ELF file below a temporary folder, and the
 * tests compare what GetProjectInfo returns for it; other tests read probe programs that must have
 * been built beforehand. Missing or damaged data has to give empty strings, while the free
 * function GetProjectInfo fills in some defaults for the running program.
 */
#include "base/uProjectInfo.h"

#include "tests/support/ElfTestFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string Probe(const char* Name) {
    return std::string(RENOVO_BIN_DIR) + "/" + Name;
}

// The block text of key and value pairs, as the build writes it.
std::string Block(const std::vector<std::pair<std::string, std::string>>& Pairs) {
    // The zero bytes are appended as characters; as string literals they would end at once and add
    // nothing. The layout is the mark, a zero, then key, zero, value, zero for each pair.
    std::string Text(VersionBlockMagic);
    Text += '\0';
    for (const auto& [Key, Value] : Pairs) {
        Text += Key;
        Text += '\0';
        Text += Value;
        Text += '\0';
    }
    return Text;
}

class ProjectInfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        Folder = std::filesystem::temp_directory_path() / ("project-info-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    // With the default Name a later call overwrites the earlier file. The temporary stream closes
    // at the end of its statement, so the file is complete when the path is returned.
    std::string WriteElf(const std::string& BlockText, const std::string& Name = "program") {
        std::string Path = (Folder / Name).string();
        std::ofstream(Path, std::ios::binary)
            << elftest::Build({{".text", "code"}, {std::string(VersionBlockSectionName), BlockText}}).Bytes;
        return Path;
    }

    std::filesystem::path Folder;
};

void ExpectAllEmpty(const TProjectInfo& Info, const std::string& What) {
    for (int I = 0; I < ProjectInfoNameCount; ++I)
        EXPECT_EQ(Info.GetProjectInfo(static_cast<TProjectInfoName>(I)), "") << What << " value " << I;
}

} // namespace

TEST(ProjectInfoKeys, NamesWithoutThePrefix) {
    const TArrayOfString& Keys = ProjectInfoKeyNames();
    ASSERT_EQ(Keys.size(), static_cast<size_t>(ProjectInfoNameCount));
    EXPECT_EQ(Keys[piFileVersion], "FileVersion");
    EXPECT_EQ(Keys[piOriginalFilename], "OriginalFilename");
    EXPECT_EQ(Keys[piEMail], "EMail");
    EXPECT_EQ(Keys[piWeb], "Web");
}

TEST(ProjectInfoProbes, BlockWrittenByTheBuild) {
    TProjectInfo Info(Probe("version_probe_block"));
    // Stops here with the path in the message if the probe was not built, instead of failing again
    // on the values below.
    ASSERT_EQ(Info.GetProjectInfo(piInternalName), "Probe") << "built " << Probe("version_probe_block") << "?";
    EXPECT_EQ(Info.GetProjectInfo(piCompanyName), "Probe Company");
    EXPECT_EQ(Info.GetProjectInfo(piProductName), "Probe Product");
    EXPECT_EQ(Info.GetProjectInfo(piFileDescription), "Probe with a version block");
    // The literal is split because the "c" after \xAF is a hexadecimal digit and would be read as
    // part of the escape.
    EXPECT_EQ(Info.GetProjectInfo(piAuthor), "\xC3\x9Cn\xC3\xAF"
                                             "code Author");
    EXPECT_EQ(Info.GetProjectInfo(piWeb), "http://127.0.0.1/probe/");
    EXPECT_EQ(Info.GetProjectInfo(piOriginalFilename), "version_probe_block");
    // "1, 2, 3" reads with points; the bare file version 5 is completed from it.
    EXPECT_EQ(Info.GetProjectInfo(piProductVersion), "1.2.3");
    EXPECT_EQ(Info.GetProjectInfo(piFileVersion), "1.2.3.5");
    EXPECT_EQ(Info.GetProjectInfo(piLegalCopyright), "");
    EXPECT_EQ(Info.ApplicationFileName(), Probe("version_probe_block"));
}

TEST(ProjectInfoProbes, ProgramsWithoutABlock) {
    ExpectAllEmpty(TProjectInfo(Probe("version_probe_plain")), "plain program");
    ExpectAllEmpty(TProjectInfo("/proc/self/exe"), "test program");
    ExpectAllEmpty(TProjectInfo("/nonexistent/program"), "missing file");
    ExpectAllEmpty(TProjectInfo("/"), "folder");
}

TEST(ProjectInfoProbes, TheRunningProgramGetsDefaults) {
    // The same executable gives empty values through TProjectInfo in the test above; the defaults
    // come from the free function.
    EXPECT_EQ(GetProjectInfo(piCompanyName), "Tolvane");
    EXPECT_EQ(GetProjectInfo(piInternalName), "uProjectInfoTest");
    EXPECT_EQ(GetProjectInfo(piFileVersion), "");
}

TEST_F(ProjectInfoFiles, TranslationChoosesTheSecondPass) {
    // The values under 040904E4 are the base, and those under the translation replace them where
    // present: CompanyName becomes "C2" while FileDescription stays "First".
    TProjectInfo Info(WriteElf(Block({{"StringFileInfo/040904E4/FileDescription", "First"},
                                      {"StringFileInfo/040904E4/CompanyName", "C1"},
                                      {"StringFileInfo/04070000/CompanyName", "C2"},
                                      {"StringFileInfo/04070000/Web", "W2"},
                                      {"VarFileInfo/Translation", "04070000"}})));
    EXPECT_EQ(Info.GetProjectInfo(piFileDescription), "First");
    EXPECT_EQ(Info.GetProjectInfo(piCompanyName), "C2");
    EXPECT_EQ(Info.GetProjectInfo(piWeb), "W2");
}

TEST_F(ProjectInfoFiles, TranslationOfAnotherLengthIsIgnored) {
    // A usable translation has eight hexadecimal digits. "0407" and "0407000G" have matching "bad"
    // entries, which would show up if such a value were accepted.
    for (const char* Translation : {"0407", "040700001", "0407000G", ""}) {
        TProjectInfo Info(WriteElf(Block({{"StringFileInfo/040904E4/CompanyName", "C1"},
                                          {"StringFileInfo/0407000G/CompanyName", "bad"},
                                          {"StringFileInfo/0407/CompanyName", "bad"},
                                          {"VarFileInfo/Translation", Translation}})));
        EXPECT_EQ(Info.GetProjectInfo(piCompanyName), "C1") << Translation;
    }
    // Hexadecimal digits in either case name the same block.
    TProjectInfo Lower(
        WriteElf(Block({{"StringFileInfo/0405fde9/InternalName", "Low"}, {"VarFileInfo/Translation", "0405FDE9"}})));
    EXPECT_EQ(Lower.GetProjectInfo(piInternalName), "Low");
}

TEST_F(ProjectInfoFiles, VersionsWithCommasAndMissingParts) {
    struct Case {
        const char *File, *Product, *ExpectedFile, *ExpectedProduct;
    };
    const Case Cases[] = {
        {"2, 0, 1, 7", "", "2.0.1.7", ""},
        {"5", "1.2.3", "1.2.3.5", "1.2.3"},
        {"5", "7", "5", "7"},
        // An empty file version stays empty.
        {"", "1.2.3", "", "1.2.3"},
        {"1, 2", "3, 4", "1.2", "3.4"},
    };
    for (const Case& C : Cases) {
        std::vector<std::pair<std::string, std::string>> Pairs;
        // An empty string in the table means that the key is left out of the block, not that it
        // has an empty value.
        if (*C.File) Pairs.emplace_back("StringFileInfo/040904E4/FileVersion", C.File);
        if (*C.Product) Pairs.emplace_back("StringFileInfo/040904E4/ProductVersion", C.Product);
        TProjectInfo Info(WriteElf(Block(Pairs)));
        EXPECT_EQ(Info.GetProjectInfo(piFileVersion), C.ExpectedFile) << C.File << " / " << C.Product;
        EXPECT_EQ(Info.GetProjectInfo(piProductVersion), C.ExpectedProduct) << C.File << " / " << C.Product;
    }
}

TEST_F(ProjectInfoFiles, DamagedBlocksGiveNothing) {
    std::string Good = Block({{"StringFileInfo/040904E4/InternalName", "X"}});
    // The offsets count the mark at the front: 12 bytes without its closing zero, 13 with it.
    const std::pair<const char*, std::string> Cases[] = {
        {"no magic", Good.substr(13)},
        {"other magic", "VERSIONBLOCX" + Good.substr(12)},
        {"unterminated value", Good.substr(0, Good.size() - 1)},
        {"key without value", Block({}) + "StringFileInfo/040904E4/InternalName"},
        {"empty", ""},
    };
    for (const auto& [What, Text] : Cases) ExpectAllEmpty(TProjectInfo(WriteElf(Text)), What);
    // Zero padding after the last pair is no damage.
    TProjectInfo Padded(WriteElf(Good + std::string(16, '\0')));
    EXPECT_EQ(Padded.GetProjectInfo(piInternalName), "X");
    // Neither is a file that is not ELF at all.
    std::ofstream(Folder / "script") << "#!/bin/sh\n";
    ExpectAllEmpty(TProjectInfo((Folder / "script").string()), "script");
}
