/*
 * Checks translation against small language files under Dir/Languages. Tests put files there,
 * build a TDictionary, which lists the languages it finds, choose one through LanguageIndex and
 * compare what Translate returns. Language files must be in place before the first translation,
 * and locale variables and options before the constructor. Tests of TranslateText and
 * DurationToText set the global Dictionary(), which those functions use.
 */
#include "base/uDictionary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "tests/support/DictionaryFixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(DictionaryTest, MatchesWholeWordsInOrderOfTranslationLength) {
    TDictionary D;
    ASSERT_EQ(D.AvailableLanguages, (std::vector<TFileName>{"Czech", "German"}));
    EXPECT_EQ(D.DefaultLanguageIndex, 1);
    EXPECT_EQ(D.LanguageIndex, 1); // no options file: the system's language
    // The same word takes a capital at the start of the text but not further in: "File" gives
    // "Soubor", while in "Open File" it gives "soubor". A letter, underscore or slash beside a
    // word prevents the match, a digit after it does not, so "Saved" stays and "Save2" becomes
    // "Uložit2". A single "&" is dropped even where nothing is translated; "&&" becomes "&".
    const struct {
        const char* Text;
        const char* Expected;
    } Cases[] = {
        {"Save As", "Uložit As"},
        {"save", "uložit"},
        {"Saved", "Saved"},
        {"Save_1", "Save_1"},
        {"/Save", "/Save"},
        {"Save2", "Uložit2"},
        {"a Save", "a uložit"},
        {"éSave", "éSave"},
        {"File", "Soubor"},
        {"file", "soubor"},
        {"Open File", "Öffnen, lang soubor"},
        {"&Open", "Öffnen, lang"},
        {"&Help", "Help"},
        {"Help me", "Help me"},
        {"X", "X"},
        {"X X", "Y Y"},
        {"Fish && Chips", "Fish & Chips"},
        {"", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(D.Translate(C.Text), C.Expected) << C.Text;
    EXPECT_EQ(D.Loaded, loYes);
    EXPECT_EQ(D.EntryCount, 9);
    TDictionary Pair;
    // Pair exists before this file is written, so its entries must be read later than
    // construction. "Open" has the longer translation and goes first, which leaves no "Open File"
    // to match.
    Language("Czech", "Open,Otevřít dlouze\nOpen File,Otevřít\n");
    Pair.LanguageIndex = 0;
    EXPECT_EQ(Pair.Translate("Open File"), "Otevřít dlouze File");
    std::vector<std::string> Texts{"Save", "Open"};
    D.TranslateTexts(Texts);
    EXPECT_EQ(Texts, (std::vector<std::string>{"Uložit", "Öffnen, lang"}));
}

// Translations are never translated again, so entries whose translations hold
// the next entry's text give each word one translation, not a doubling per entry.
TEST_F(DictionaryTest, TranslationsAreNotTranslatedAgain) {
    std::string Lines;
    for (int I = 1; I <= 64; ++I)
        Lines += std::string(I, 'x') + "," + std::string(I, 'x') + " " + std::string(I + 1, 'x') + "\n";
    Language("German", Lines);
    TDictionary D;
    EXPECT_EQ(D.Translate("x xx xxx"), "x xx xx xxx xxx xxxx");
    EXPECT_EQ(D.Translate("xx, xxxxxxxxxx"), "xx xxx, xxxxxxxxxx xxxxxxxxxxx");
    // A match inside another entry's match is left alone.
    Language("German", "Open,Open File\nFile,Datei\nOpen File,Datei öffnen\n");
    TDictionary Nested;
    // "Datei öffnen" is the longest translation and is placed first; "Open" and "File" then find
    // their words already covered.
    EXPECT_EQ(Nested.Translate("Open File"), "Datei öffnen");
    EXPECT_EQ(Nested.Translate("Open a File"), "Open File a Datei");
}

TEST_F(DictionaryTest, TheResultHasABoundedLength) {
    // The text has 3000 bytes, so the limit is 8 * 3000 + 4096 = 28096. Two translations of 10000
    // bytes fit, a third does not; the last word therefore stays "ab".
    Language("German", "ab," + std::string(10000, 'z') + "\n");
    TDictionary D;
    std::string Line;
    for (int I = 0; I < 1000; ++I) Line += "ab ";
    const std::string Result = D.Translate(Line);
    EXPECT_LE(Result.size(), 8 * Line.size() + 4096);
    EXPECT_TRUE(Result.starts_with(std::string(10000, 'z') + " "));
    EXPECT_TRUE(Result.ends_with(" ab "));
}

// A 128-byte file of entries whose translations hold each other's texts once
// kept a translation running for minutes.
TEST_F(DictionaryTest, ASmallFileOfNestedEntriesTranslatesAtOnce) {
    const unsigned char Bytes[] = {
        0xef, 0x76, 0x0e, 0xfe, 0xff, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x25, 0x01, 0x01,
        0x00, 0x00, 0x0a, 0x00, 0x3b, 0x00, 0x00, 0x7a, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74,
        0x25, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x3b, 0x2b, 0x2f, 0x76, 0x38, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74,
        0x25, 0x01, 0x01, 0x00, 0x00, 0x0a, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x10, 0x2b, 0x2f, 0x76, 0x38,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x74, 0x25, 0x01, 0x01, 0x00, 0x00, 0x0a, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x10, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x25, 0x01, 0x01, 0x00, 0x00, 0x0a, 0x00, 0x8e, 0xb9, 0x00};
    static_assert(sizeof(Bytes) == 128);
    fs::remove(Dir / "Languages" / "German.csv");
    std::ofstream(Dir / "Languages" / "Fuzz.csv", std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes), sizeof(Bytes));
    TDictionary D;
    ASSERT_EQ(D.AvailableLanguages, (std::vector<TFileName>{"Czech", "Fuzz"}));
    D.LanguageIndex = 1;
    std::vector<std::string> Texts = {"&File", "Save As", "Language"};
    // After this call the chosen language is loaded, which the reads of EntryCount and Entries
    // below rely on.
    D.Translate("");
    ASSERT_GT(D.EntryCount, 2);
    for (const TDictEntry& E : D.Entries) {
        Texts.push_back(E.En);
        Texts.push_back(E.Other + " " + E.En);
    }
    for (const std::string& T : Texts) {
        const std::string Result = D.Translate(T);
        EXPECT_LE(Result.size(), 3 * (8 * T.size() + 4096)); // UTF-16 units of up to three bytes
    }
}

TEST_F(DictionaryTest, TheStoredChoiceWinsAndIsWrittenBack) {
    // The options must exist first, because a new dictionary takes its LanguageIndex from them.
    // Case does not matter: "czech" selects Czech.
    MainIni() = std::make_unique<TDIniFile>((Dir / "options.ini").string());
    MainIni()->WriteString("Options", "Language", "czech");
    Dictionary() = std::make_unique<TDictionary>();
    EXPECT_EQ(Dictionary()->LanguageIndex, 0);
    EXPECT_EQ(TranslateText("Save"), "Uložit");
    Dictionary()->LanguageIndex = -1;
    EXPECT_EQ(TranslateText("&Save"), "&Save"); // English: nothing changes
    Dictionary().reset();                       // unregisters, which stores the choice
    EXPECT_EQ(MainIni()->ReadString("Options", "Language", ""), "English");
    EXPECT_EQ(MainIni()->RegisteredCount(), 0);
    EXPECT_EQ(TranslateText("Save"), "Save");

    MainIni()->WriteString("Options", "Language", "Klingon");
    TDictionary D;
    // An unknown stored name leads to English, not to the system's German.
    EXPECT_EQ(D.LanguageIndex, -1);
}

TEST_F(DictionaryTest, SystemLanguageComesFromTheLocaleVariables) {
    EXPECT_EQ(SystemLanguageName(), "German");
    ::setenv("LC_MESSAGES", "cs_CZ.UTF-8", 1);
    EXPECT_EQ(SystemLanguageName(), "Czech");
    ::setenv("LC_ALL", "C", 1);
    // LC_ALL outranks LC_MESSAGES, which still names Czech, and the "C" locale counts as English.
    EXPECT_EQ(SystemLanguageName(), "English");
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    TDictionary D;
    // -1 is English, which needs no file; -2 below means that the system's language has no file
    // here.
    EXPECT_EQ(D.DefaultLanguageIndex, -1);
    EXPECT_EQ(D.LanguageIndex, -1);
    ::setenv("LC_ALL", "fr_FR", 1);
    TDictionary French;
    EXPECT_EQ(French.DefaultLanguageIndex, -2);
}

TEST_F(DictionaryTest, UnreadableLanguageFileOnlyStripsAccelerators) {
    fs::remove(Dir / "Languages" / "German.csv");
    fs::create_directory(Dir / "Languages" / "German.csv");
    TDictionary D;
    // List and count are set by hand, so index 0 names German whatever the scan made of the
    // directory.
    D.AvailableLanguages = {"German"};
    D.AvailableLanguageCount = 1;
    D.LanguageIndex = 0;
    EXPECT_EQ(D.Translate("&Save"), "Save");
    EXPECT_EQ(D.EntryCount, 0);
}

TEST_F(DictionaryTest, FormattingWordsAreTranslated) {
    Dictionary() = std::make_unique<TDictionary>();
    EXPECT_NE(DurationToText(2 * 86400000LL, 4, 0, false, ofIO).find("Tage"), std::string::npos);
}

TEST_F(DictionaryTest, TranslateFileWritesOnlyBesideTheFile) {
    // The file's name is translated as well, and the slashes of the translation are dropped:
    // "../../Lies mich" becomes "....Lies mich". A name without a translation gets "En" appended,
    // so the source is not overwritten.
    Language("German", "Readme,../../Lies mich\nHello,Hallo\n");
    TDictionary D;
    const auto Source = (Dir / "Readme.txt").string();
    std::ofstream(Source, std::ios::binary) << "Hello world";
    ASSERT_TRUE(D.TranslateFile(Source));
    EXPECT_EQ(ReadFileText((Dir / "....Lies mich.txt").string()), "Hallo world");
    const auto Other = (Dir / "Notes.txt").string();
    std::ofstream(Other, std::ios::binary) << "Hello";
    ASSERT_TRUE(D.TranslateFile(Other));
    EXPECT_EQ(ReadFileText((Dir / "NotesEn.txt").string()), "Hallo");
    EXPECT_FALSE(fs::exists(Dir.parent_path().parent_path() / "Lies mich.txt"));
}

} // namespace
