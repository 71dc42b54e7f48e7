/*
 * SetUp replaces state shared by the whole process and TearDown puts it back, so tests can follow
 * each other in one run. No dictionary is made here: a test creates it after SetUp, and calls
 * Language before that if it needs other files.
 */
#pragma once

// A dictionary test's own program folder: WorkDir points at a private folder with
// "Languages/German.csv" and "Languages/Czech.csv", and the locale variables say German.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel out of each other's folders.
        Dir =
            std::filesystem::temp_directory_path() / ("dicttest-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir / "Languages");
        SavedWorkDir = WorkDir;
        WorkDir = Dir.string() + "/";
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed. An empty optional
        // records a variable that was unset, which TearDown removes again instead of setting it to
        // empty text.
        for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* Value = std::getenv(Name);
            SavedEnv.emplace_back(Name, Value ? std::optional<std::string>(Value) : std::nullopt);
            ::unsetenv(Name);
        }
        ::setenv("LANG", "de_DE.UTF-8", 1);
        Language("German", "Save,uložit\nFile;soubor\nOpen,\"Öffnen, lang\"\nOpen File,Auf\nX,Y\n"
                           "Help,\n#remark,ignored\nday,Tag\ndays,Tage\nReadme,Lies mich\n");
        Language("Czech", "Save,Uložit\n");
    }
    void TearDown() override {
        Dictionary().reset();
        MainIni().reset();
        WorkDir = SavedWorkDir;
        for (const auto& [Name, Value] : SavedEnv) {
            if (Value)
                ::setenv(Name.c_str(), Value->c_str(), 1);
            else
                ::unsetenv(Name.c_str());
        }
        std::filesystem::remove_all(Dir);
    }

    void Language(const std::string& Name, const std::string& Lines) {
        // Replaces a file of the same name, and starts it with the UTF-8 byte order mark.
        std::ofstream(Dir / "Languages" / (Name + ".csv"), std::ios::binary) << "\xEF\xBB\xBF" << Lines;
    }

    std::filesystem::path Dir;
    std::string SavedWorkDir;
    std::vector<std::pair<std::string, std::optional<std::string>>> SavedEnv;
};
