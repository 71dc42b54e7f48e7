/*
 * Feeds the ELF section reader built images, sound and damaged, and checks its answer and the
 * bytes it hands back. The fixture writes each image to a folder of the test's own and asks for
 * the section .wanted. A builder makes the sound images for either class and byte order, and the
 * damage tests patch single fields or random bytes in them. In those tests a read that does not
 * find the section must also leave the output empty.
 */
#include "platform/os/ElfSection.h"

#include "tests/support/ElfTestFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

using platform::ElfSectionResult;

class ElfSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // processes out of each other's folders.
        Folder =
            std::filesystem::temp_directory_path() / ("elf-section-test-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    std::string Write(const std::string& Bytes, const std::string& Name = "file") {
        std::string Path = (Folder / Name).string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(Path, std::ios::binary) << Bytes;
        return Path;
    }

    ElfSectionResult Read(const std::string& Bytes, std::vector<unsigned char>& Data, std::size_t Max = 1 << 20) {
        return platform::ReadElfSection(Write(Bytes), ".wanted", Data, Max);
    }

    std::filesystem::path Folder;
};

// In the built table these are sections 1 to 3, after the null section 0 and before the name table
// at 4. The third name begins with the wanted one: once the name of section 2 is damaged, a
// comparison by prefix would wrongly find section 3.
const std::vector<elftest::Section> Sample{{".other", "xyz"}, {".wanted", "payload"}, {".wantedtoo", "no"}};

} // namespace

TEST_F(ElfSectionTest, FindsTheSectionInEveryClassAndByteOrder) {
    for (bool Wide : {true, false})
        for (bool Big : {false, true}) {
            std::vector<unsigned char> Data;
            ASSERT_EQ(Read(elftest::Build(Sample, Wide, Big).Bytes, Data), ElfSectionResult::Found) << Wide << Big;
            EXPECT_EQ(std::string(Data.begin(), Data.end()), "payload");
        }
}

TEST_F(ElfSectionTest, TheRunningProgram) {
    std::vector<unsigned char> Data;
    // This relies on the toolchain having left a .comment section in the test binary.
    EXPECT_EQ(platform::ReadElfSection("/proc/self/exe", ".comment", Data), ElfSectionResult::Found);
    EXPECT_EQ(platform::ReadElfSection("/proc/self/exe", ".no-such-section", Data), ElfSectionResult::NoSection);
}

TEST_F(ElfSectionTest, OtherFilesAreNotElf) {
    std::vector<unsigned char> Data;
    EXPECT_EQ(Read("", Data), ElfSectionResult::NotElf);
    EXPECT_EQ(Read("#!/bin/sh\necho hi\n", Data), ElfSectionResult::NotElf);
    // Three of the four magic bytes. The literal is split because E is a hex digit and would
    // otherwise be read as part of the \x escape.
    EXPECT_EQ(Read("\x7F"
                   "EL",
                   Data),
              ElfSectionResult::NotElf);
    EXPECT_EQ(platform::ReadElfSection(Folder.string(), ".wanted", Data), ElfSectionResult::NotElf);
    EXPECT_EQ(platform::ReadElfSection((Folder / "missing").string(), ".wanted", Data), ElfSectionResult::ReadError);
}

TEST_F(ElfSectionTest, DamagedFilesAreRefusedWithoutReadingOutside) {
    struct Case {
        const char* What;
        std::function<void(elftest::File&)> Damage;
        ElfSectionResult Expected;
    };
    // 16 below 2^64, so a sum with it wraps: Huge + 64 is 48, which a plain check of offset plus
    // size against the file's length would accept.
    const std::uint64_t Huge = 0xFFFFFFFFFFFFFFF0ull;
    const Case Cases[] = {
        {"unknown class", [](elftest::File& F) { F.Bytes[4] = 7; }, ElfSectionResult::Malformed},
        {"unknown byte order", [](elftest::File& F) { F.Bytes[5] = 0; }, ElfSectionResult::Malformed},
        {"truncated header", [](elftest::File& F) { F.Bytes.resize(40); }, ElfSectionResult::Malformed},
        {"table beyond the end", [&](elftest::File& F) { F.SetTableOffset(Huge); }, ElfSectionResult::Malformed},
        {"table cut off", [](elftest::File& F) { F.Bytes.resize(F.Bytes.size() - 10); }, ElfSectionResult::Malformed},
        {"entry size too small", [](elftest::File& F) { F.SetEntrySize(8); }, ElfSectionResult::Malformed},
        {"too many entries", [](elftest::File& F) { F.SetCount(0xFF00); }, ElfSectionResult::Malformed},
        {"name table index out of range", [](elftest::File& F) { F.SetNamesIndex(60); }, ElfSectionResult::Malformed},
        {"name table beyond the end", [](elftest::File& F) { F.SetSectionOffset(4, Huge); },
         ElfSectionResult::Malformed},
        {"name table size overflows", [](elftest::File& F) { F.SetSectionSize(4, Huge); }, ElfSectionResult::Malformed},
        {"name offset beyond the table", [](elftest::File& F) { F.SetSectionName(2, 0xFFFFFFF0u); },
         ElfSectionResult::NoSection},
        {"section beyond the end", [&](elftest::File& F) { F.SetSectionOffset(2, Huge); }, ElfSectionResult::Malformed},
        {"section size overflows", [&](elftest::File& F) { F.SetSectionSize(2, Huge); }, ElfSectionResult::Malformed},
        {"section without file bytes", [](elftest::File& F) { F.SetSectionType(2, 8); }, ElfSectionResult::Malformed},
        {"no section table", [](elftest::File& F) { F.SetTableOffset(0); }, ElfSectionResult::NoSection},
        // The extended count lives in the null section's size: a huge one is refused.
        {"extended count too large",
         [&](elftest::File& F) {
             // A count of 0 in the file header sends the reader to the null section for the real
             // one.
             F.SetCount(0);
             F.SetSectionSize(0, Huge);
         },
         ElfSectionResult::Malformed},
    };
    for (bool Wide : {true, false})
        for (const Case& C : Cases) {
            // Each case starts from a fresh image, so damage does not add up.
            elftest::File F = elftest::Build(Sample, Wide);
            C.Damage(F);
            std::vector<unsigned char> Data;
            EXPECT_EQ(Read(F.Bytes, Data), C.Expected) << C.What << (Wide ? " (64-bit)" : " (32-bit)");
            EXPECT_TRUE(Data.empty()) << C.What;
        }
}

TEST_F(ElfSectionTest, ExtendedNumberingAndTheSizeLimit) {
    // Three sample sections, the null section and the name table make a Count of 5. The index
    // 0xFFFF in the file header says that the real one is in the null section.
    elftest::File F = elftest::Build(Sample);
    // The real count in the null section, the name table index through its link field.
    const std::size_t Count = Sample.size() + 2;
    F.SetCount(0);
    F.SetSectionSize(0, Count);
    F.SetNamesIndex(0xFFFF);
    // Byte 40 is where the link field lies in a 64-bit section header, in a 32-bit one it is 24.
    // The name table is the last section, hence Count - 1.
    F.Put(F.HeaderOffset(0) + 40, Count - 1, 4);
    std::vector<unsigned char> Data;
    EXPECT_EQ(Read(F.Bytes, Data), ElfSectionResult::Found);
    // The payload has 7 bytes against a limit of 3. Data still holds the 7 bytes of the read
    // before, so the refusal has to clear it.
    EXPECT_EQ(Read(elftest::Build(Sample).Bytes, Data, 3), ElfSectionResult::Malformed);
    EXPECT_TRUE(Data.empty());
}

TEST_F(ElfSectionTest, RandomDamageNeverReadsOutsideTheFile) {
    // Flipped bytes in the headers and tables: whatever the reader answers, a found section lies
    // inside the file (the sanitizer build checks every access on the way).
    std::mt19937 Random(7);
    // One pass is 64-bit little endian, the other 32-bit big endian. The fixed seed makes the 800
    // images the same on each run, so a failure can be repeated.
    for (bool Wide : {true, false}) {
        const elftest::File Good = elftest::Build(Sample, Wide, !Wide);
        for (int Round = 0; Round < 400; ++Round) {
            std::string Bytes = Good.Bytes;
            int Flips = 1 + static_cast<int>(Random() % 6);
            for (int I = 0; I < Flips; ++I) {
                // Mostly the file header and the section table, where offsets and sizes live.
                std::size_t At =
                    Random() % 2 ? Random() % 64 : Good.TableOffset + Random() % (Bytes.size() - Good.TableOffset);
                // The new byte may equal the old one or fall where nothing is read, so Found stays
                // a legitimate answer below.
                Bytes[At] = static_cast<char>(Random());
            }
            std::vector<unsigned char> Data;
            ElfSectionResult R = Read(Bytes, Data);
            if (R == ElfSectionResult::Found)
                EXPECT_LE(Data.size(), Bytes.size());
            else
                EXPECT_TRUE(Data.empty());
        }
    }
}
